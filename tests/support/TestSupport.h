#pragma once
// Helpers shared by the unit tests: the builders of Builders.h and small
// checks. Test files take what they use with using-declarations.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "qiro/verbose.h"
#include "support/Builders.h"

namespace testsupport {

// Sets the global verbosity for one scope and restores it after.
class VerboseGuard {
 public:
  explicit VerboseGuard(int level) : saved_(verbose) { verbose = level; }
  ~VerboseGuard() { verbose = saved_; }
  VerboseGuard(const VerboseGuard&) = delete;
  VerboseGuard& operator=(const VerboseGuard&) = delete;

 private:
  int saved_;
};

// Sets a process memory budget for one scope, and takes it away again.
struct MemoryBudget {
  explicit MemoryBudget(uint64_t bytes) { core::setMemoryBudget(bytes); }
  ~MemoryBudget() { core::setMemoryBudget(std::nullopt); }
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;
};

// Bounds the process's address space to what it holds now and bytes more,
// for one scope (outside a sanitizer build, whose reservations take
// terabytes): a fault that reads or grows without end then fails the test
// at that bound instead of taking the machine's memory.
class AddressSpaceBound {
 public:
  explicit AddressSpaceBound(uint64_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "re")) {
      if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    if (pages == 0 || ::getrlimit(RLIMIT_AS, &saved_) != 0) return;
    rlimit limit = saved_;
    const uint64_t want = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + bytes;
    if (limit.rlim_cur == RLIM_INFINITY || want < limit.rlim_cur) limit.rlim_cur = want;
    bound_ = ::setrlimit(RLIMIT_AS, &limit) == 0;
#else
    (void)bytes;
#endif
  }
  ~AddressSpaceBound() {
    if (bound_) ::setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceBound(const AddressSpaceBound&) = delete;
  AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

 private:
  bool bound_ = false;
  rlimit saved_{};
};

// Expects f to raise a core::Exception with this code and exactly this text.
inline void expectError(const std::function<void()>& f, int code, const std::string& text) {
  try {
    f();
    FAIL() << "no exception, expected " << text;
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// The text of the core::Exception f raises, or "no exception".
inline std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::Exception& e) {
    return e.what();
  }
  return "no exception";
}

// The last line of that text: the kind and message of a positioned error.
inline std::string errorMessage(const std::function<void()>& f) {
  const std::string text = errorText(f);
  return text.substr(text.rfind('\n') + 1);
}

// The text of whatever exception f raises: "out_of_range" for
// std::out_of_range (whose text is the library's own), what() for any other,
// "no exception" when f returns.
inline std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::out_of_range&) {
    return "out_of_range";
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// The text of the std::out_of_range f raises, for positions whose message
// is ours; "not out_of_range: " and what() for any other exception, "no
// exception" when f returns.
inline std::string outOfRange(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::out_of_range& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not out_of_range: ") + e.what();
  }
  return "no exception";
}

// What f prints on standard output, C stdio included. The capture is ended
// when f throws, and the exception passed on.
inline std::string printed(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// What write puts into a stream (an in-memory one).
inline std::string written(const std::function<void(std::FILE*)>& write) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  try {
    write(f);
  } catch (...) {
    std::fclose(f);
    std::free(buf);
    throw;
  }
  std::fclose(f);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

// The peak resident set of this process so far, in KiB.
inline long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A bound in KB on the growth of the peak resident size over a step: the
// AddressSanitizer build keeps freed blocks in quarantine (up to 256 MB), so
// there the step may also hold what it freed.
inline long rssGrowthBoundKb(long kb) {
#if defined(__SANITIZE_ADDRESS__)
  // Its own redzones and shadow double what the step holds; the quarantine
  // comes on top.
  return kb * 2 + 256 * 1024;
#else
  return kb;
#endif
}

// Runs fn on a new thread with a stack of this many bytes (four times as
// many in the AddressSanitizer build, whose frames are larger) and waits
// for it; what fn throws is thrown again here.
inline void runWithStack(std::size_t bytes, const std::function<void()>& fn) {
#if defined(__SANITIZE_ADDRESS__)
  bytes *= 4;
#endif
  struct Job {
    const std::function<void()>* fn;
    std::exception_ptr error;
  } job{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  const int sized = pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  const int made = sized != 0 ? sized : pthread_create(&thread, &attr, [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    try {
      (*j->fn)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  }, &job);
  pthread_attr_destroy(&attr);
  if (made != 0) throw std::runtime_error("cannot start a thread with that stack size");
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace testsupport
