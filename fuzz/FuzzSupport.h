#pragma once
// What every fuzz target shares: one scratch directory for the whole run,
// entered before each input (a model may change the current directory), and
// the rule that bad input ends in one of the system's own errors. Any other
// exception escapes the target, which the fuzzing engine and the replay
// driver report as a finding. Each input may build at most kMemoryBudget
// bytes of what is sized before it is made (a declaration of many
// variables): more ends at once in the library's own MemoryError, where
// millions of variables would take longer than an input's time under the
// sanitizers without finding anything.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "support/TempDir.h"

namespace fuzzsupport {

inline constexpr uint64_t kMemoryBudget = uint64_t{8} << 20;

// The run's scratch directory; the current directory on return. The first
// call sets the memory budget of the run.
inline const testsupport::TempDir& scratch() {
  static const bool budgeted = (core::setMemoryBudget(kMemoryBudget), true);
  (void)budgeted;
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
