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
// Interpreted work that runs longer than kInterruptAfter is interrupted, as
// Ctrl-C interrupts it at the prompt: a loop of many legitimate steps ends
// in InterruptedError instead of the engine's timeout, while work that
// cannot be interrupted and runs past the engine's timeout is still a
// finding (a user could not stop it either).

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "support/TempDir.h"

namespace fuzzsupport {

inline constexpr uint64_t kMemoryBudget = uint64_t{8} << 20;
inline constexpr std::chrono::milliseconds kInterruptAfter{500};

// Requests an interrupt, every few milliseconds, while the input it was
// armed for has run longer than kInterruptAfter. Disarming takes back a
// request not yet taken, so none reaches the next input.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* made = new Watchdog;  // its thread outlives every input
    return *made;
  }

  void arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    core::clearInterrupt();
    start_ = std::chrono::steady_clock::now();
    armed_ = true;
  }

  void disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    core::clearInterrupt();
  }

 private:
  Watchdog() {
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(mutex_);
        if (armed_ && std::chrono::steady_clock::now() - start_ > kInterruptAfter)
          core::requestInterrupt();
      }
    }).detach();
  }

  std::mutex mutex_;
  bool armed_ = false;
  std::chrono::steady_clock::time_point start_;
};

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
  struct Armed {
    Armed() { Watchdog::instance().arm(); }
    ~Armed() { Watchdog::instance().disarm(); }
  } armed;
  try {
    f();
  } catch (const core::Exception&) {
  }
}

}  // namespace fuzzsupport
