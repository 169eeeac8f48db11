#pragma once
// Standard output of the solver programs. The solvers' libraries talk on it
// whatever their log level: StdoutAside sends it elsewhere for one scope,
// into the given file or nowhere. restoreStdout sends it back for good,
// from any thread (the watchdog's message must be seen while a solve has
// it aside). quit ends a program that cannot go on; endOnMemoryExhaustion
// makes memory running out anywhere, in the libraries too, end it the same
// way.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>

namespace pelmora {

namespace stdout_detail {
// The lock over the swaps of standard output; a copy of it as the program
// got it, made by the first aside and never closed; whether it was
// restored for good.
inline std::mutex& lock() {
  static std::mutex m;
  return m;
}
inline int& original() {
  static int fd = -1;
  return fd;
}
inline bool& restored() {
  static bool done = false;
  return done;
}
}  // namespace stdout_detail

class StdoutAside {
 public:
  explicit StdoutAside(std::FILE* into = nullptr) {
    std::lock_guard hold(stdout_detail::lock());
    if (stdout_detail::restored()) return;
    std::fflush(stdout);
    if (stdout_detail::original() < 0) stdout_detail::original() = dup(STDOUT_FILENO);
    saved_ = dup(STDOUT_FILENO);
    const int target = into ? dup(fileno(into)) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);
  }
  ~StdoutAside() {
    std::lock_guard hold(stdout_detail::lock());
    std::fflush(stdout);
    if (saved_ < 0) return;
    if (!stdout_detail::restored()) dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutAside(const StdoutAside&) = delete;
  StdoutAside& operator=(const StdoutAside&) = delete;

 private:
  int saved_ = -1;
};

// Sends standard output back to where the program got it, whatever asides
// are in force; asides made or ended later leave it there.
inline void restoreStdout() {
  std::lock_guard hold(stdout_detail::lock());
  std::fflush(stdout);  // what was written aside stays aside
  stdout_detail::restored() = true;
  if (stdout_detail::original() >= 0) dup2(stdout_detail::original(), STDOUT_FILENO);
}

// Writes "PROGRAM: MESSAGE" on standard error, after what standard output
// holds, and ends the program with status 1.
[[noreturn]] inline void quit(const char* program, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(1);
}

// The program named in the message of memoryExhausted.
inline const char* exhaustedProgram = "";

// Writes "PROGRAM: out of memory" on standard error, after what standard
// output holds, and ends the program with status 1, without allocating.
[[noreturn]] inline void memoryExhausted() {
  std::fflush(stdout);
  const char tail[] = ": out of memory\n";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, exhaustedProgram, std::strlen(exhaustedProgram));
  n = ::write(STDERR_FILENO, tail, sizeof tail - 1);
  std::_Exit(1);
}

// An allocation that fails ends the program (memoryExhausted), wherever it
// is made: the libraries' own catches, or an exception that cannot pass
// where they call back, would otherwise abort it or go on without memory.
// So does a thread that cannot be started for want of memory (HiGHS starts
// its workers where no exception gets out); any other exception that ends
// the program still aborts it.
inline void endOnMemoryExhaustion(const char* program) {
  exhaustedProgram = program;
  std::set_new_handler([] { memoryExhausted(); });
  static const std::terminate_handler before = std::set_terminate([] {
    if (const std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::bad_alloc&) {
        memoryExhausted();
      } catch (const std::length_error&) {
        memoryExhausted();
      } catch (const std::system_error& error) {
        if (error.code() == std::errc::resource_unavailable_try_again ||
            error.code() == std::errc::not_enough_memory)
          memoryExhausted();
      } catch (...) {
      }
    }
    if (before != nullptr) before();
    std::abort();
  });
}

// The main function of a solver program: run(argc, argv), with memory
// running out anywhere a message and status 1 (endOnMemoryExhaustion).
inline int mainOf(const char* program, int (*run)(int, char**), int argc, char** argv) {
  endOnMemoryExhaustion(program);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    memoryExhausted();
  } catch (const std::length_error&) {
    memoryExhausted();
  }
}

}  // namespace pelmora
