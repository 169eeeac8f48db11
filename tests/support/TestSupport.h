#pragma once
// Helpers shared by the unit tests: the builders of Builders.h and small
// checks. Test files take what they use with using-declarations.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "Core/values/Exception.h"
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

}  // namespace testsupport
