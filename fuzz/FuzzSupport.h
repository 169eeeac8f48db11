#pragma once
// What every fuzz target shares: one scratch directory for the whole run,
// entered before each input (a model may change the current directory), and
// the rule that bad input ends in one of the system's own errors. Any other
// exception escapes the target, which the fuzzing engine and the replay
// driver report as a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Core/values/Exception.h"
#include "support/TempDir.h"

namespace fuzzsupport {

// The run's scratch directory; the current directory on return.
inline const testsupport::TempDir& scratch() {
  static const testsupport::TempDir dir;
  std::filesystem::current_path(dir.path());
  return dir;
}

inline std::string bytes(const uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs f, taking the system's own errors as the expected end of bad input.
template <class F>
void expectOwnErrors(F f) {
  try {
    f();
  } catch (const core::Exception&) {
  }
}

}  // namespace fuzzsupport
