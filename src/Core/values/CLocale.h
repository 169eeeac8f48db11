#pragma once
#include <locale.h>

namespace core {

// The C locale, for reading and writing numbers in files whatever locale
// the host program set (strtod_l and the like take it); made once a
// process.
inline locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

}  // namespace core
