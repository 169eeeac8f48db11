#pragma once
// What the code that runs HiGHS shares: a handle that destroys its
// instance, the time a run may take, and the magnitudes of matrix entries
// HiGHS takes.

#include <algorithm>
#include <chrono>

#include "Words.h"
#include "interfaces/highs_c_api.h"

namespace pelmora {

class Highs {
 public:
  Highs() : h_(Highs_create()) {}
  ~Highs() { Highs_destroy(h_); }
  Highs(const Highs&) = delete;
  Highs& operator=(const Highs&) = delete;
  void* get() const { return h_; }

 private:
  void* h_;
};

// Ends HiGHS's worker threads of this thread's runs and waits for them, so
// that none is still awake while the program ends (a worker woken among
// the destructors run at exit could touch what is gone). Nothing to do when
// HiGHS has not run.
inline void endHighsThreads() { Highs_resetThreadScheduler(1); }

// The seconds left before the deadline of the settings (a thousandth at
// least, so that a run given it stops at once).
inline double timeLeft(const Settings& s) {
  const std::chrono::duration<double> left = s.deadline - std::chrono::steady_clock::now();
  return std::max(1e-3, left.count());
}

// Whether the settings have a time limit and its deadline has passed.
inline bool pastDeadline(const Settings& s) {
  return s.timeLimit > 0 && std::chrono::steady_clock::now() >= s.deadline;
}

// HiGHS ignores matrix entries of this magnitude and below (its least
// small_matrix_value, asked for; kHighsSmall is its default), and refuses
// those of large_matrix_value.
constexpr double kEngineSmall = 1e-12, kHighsSmall = 1e-9, kEngineLarge = 1e15;

}  // namespace pelmora
