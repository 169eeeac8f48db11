#pragma once
// Ends a solver program whose solve runs past its time limit. The engines
// stop on their own at the limit; a run stuck where it does not look at the
// clock is not waited for: after the limit and a grace of half a second the
// watchdog sends standard output back to where the program got it (a solve
// may have set it aside, Stdout.h), calls giveUp (which writes what the
// program reports for a limit reached: the best point found so far, or
// none) and ends the process with status 0. Destroying the watchdog before
// then calls it off.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "Stdout.h"

namespace pelmora {

class Watchdog {
 public:
  // seconds <= 0: no limit, no watch.
  Watchdog(double seconds, std::function<void()> giveUp) {
    if (!(seconds > 0)) return;
    const auto wait = std::chrono::duration<double>(seconds + 0.5);
    thread_ = std::thread([this, wait, giveUp = std::move(giveUp)] {
      std::unique_lock lock(mutex_);
      if (called_off_.wait_for(lock, wait, [this] { return done_; })) return;
      restoreStdout();
      giveUp();
      std::fflush(nullptr);
      std::_Exit(0);
    });
  }
  ~Watchdog() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    called_off_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable called_off_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace pelmora
