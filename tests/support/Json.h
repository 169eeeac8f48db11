#pragma once
// The JSON texts the corpus programs print for the round-trip tests.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport::json {

// A number with 17 digits (it reads back as the same double); null for NaN
// and the infinities.
inline std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

inline std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// [text(item), ...]
template <class T, class F>
std::string array(const std::vector<T>& items, F text) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += text(items[i]);
  }
  return out + "]";
}

}  // namespace testsupport::json
