#pragma once
// Standard output of the solver programs. The solvers' libraries talk on it
// whatever their log level: StdoutAside sends it elsewhere for one scope,
// into the given file or nowhere. quit ends a program that cannot go on;
// endOnMemoryExhaustion makes memory running out anywhere, in the
// libraries too, end it the same way.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>

namespace pelmora {

class StdoutAside {
 public:
  explicit StdoutAside(std::FILE* into = nullptr) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int target = into ? dup(fileno(into)) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);
  }
  ~StdoutAside() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutAside(const StdoutAside&) = delete;
  StdoutAside& operator=(const StdoutAside&) = delete;

 private:
  int saved_ = -1;
};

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

}  // namespace pelmora
