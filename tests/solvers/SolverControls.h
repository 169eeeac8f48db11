#pragma once
// The test controls of the solver programs: the test builds of pelmoraampl
// and pelmora (built from the same sources beside the tests) take these
// words on their command line, PROGRAM MODEL [word...], before the words
// of the programs themselves.
//
// Words: the flags the program names (such as "-AMPL" or "-e"), and
// key=value words. Keys the tests use:
//   iis=1     an infeasible model's solution also carries the suffix "iis";
//   fail=N    exit with status N at once, writing nothing;
//   nosol=1   exit with status 0 at once, writing nothing;
//   nosolve=1 write the start point as the solution, without solving;
//   sleep=S   wait S seconds before anything else;
//   perturb=D the solver's point is moved by D in every column before it
//             is checked against the model (so the check fails);
//   firstinfeasible=1  the first run of HiGHS reads "infeasible", whatever
//             it found (so the second look decides);
//   nopresolve=1  HiGHS runs without presolve (which leaves some integer
//             columns off whole numbers);
//   stall=S   the engine waits S seconds before it solves, as one that does
//             not stop at the time limit would;
//   unknownruns=N  the first N runs of HiGHS read "unknown", as runs HiGHS
//             ends without an answer (so the next ways decide).
// Other key=value words are left to the program. A word without "=" that is
// not a flag is refused with a message and exit status 1, as solvers refuse
// unknown keywords.
//
// When the environment variable QIRO_TEST_ARGV_LOG names a file, the whole
// argument vector is appended to it first: each entry followed by a NUL
// byte, the record ended by a line end.

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testsolver {

struct Controls {
  std::string model;
  bool iis = false;
  bool nosolve = false;
  double perturb = 0;
  bool firstInfeasible = false;
  bool noPresolve = false;
  double stall = 0;
  int unknownRuns = 0;
};

// Whether a word is one of the controls above.
inline bool isControl(std::string_view word) {
  for (std::string_view key : {"iis=", "fail=", "nosol=", "nosolve=", "sleep=", "perturb=",
                               "firstinfeasible=", "nopresolve=", "stall=", "unknownruns="})
    if (word.starts_with(key)) return true;
  return false;
}

inline void logArguments(int argc, char** argv) {
  const char* log = std::getenv("QIRO_TEST_ARGV_LOG");
  if (log == nullptr || *log == '\0') return;
  std::FILE* out = std::fopen(log, "ab");
  if (out == nullptr) return;
  for (int i = 0; i < argc; ++i) {
    std::fputs(argv[i], out);
    std::fputc('\0', out);
  }
  std::fputc('\n', out);
  std::fclose(out);
}

inline void pause(double seconds) {
  timespec left{static_cast<time_t>(seconds),
                static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Logs and reads the command line and carries out the controls that end the
// run (fail, nosol) or delay it (sleep); returns what is left to do.
inline Controls startRun(int argc, char** argv, std::initializer_list<std::string_view> flags) {
  logArguments(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODEL [word...]\n", argv[0]);
    std::exit(1);
  }
  Controls c;
  c.model = argv[1];
  int fail = -1;
  bool nosol = false;
  double sleep = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    bool flag = false;
    for (std::string_view f : flags) flag = flag || word == f;
    if (flag) continue;
    const auto eq = word.find('=');
    if (eq == std::string_view::npos) {
      std::fprintf(stderr, "%s: unknown keyword \"%s\"\n", argv[0], argv[i]);
      std::exit(1);
    }
    const std::string key(word.substr(0, eq));
    const std::string value(word.substr(eq + 1));
    if (key == "iis") c.iis = std::atoi(value.c_str()) != 0;
    if (key == "fail") fail = std::atoi(value.c_str());
    if (key == "nosol") nosol = std::atoi(value.c_str()) != 0;
    if (key == "nosolve") c.nosolve = std::atoi(value.c_str()) != 0;
    if (key == "sleep") sleep = std::atof(value.c_str());
    if (key == "perturb") c.perturb = std::atof(value.c_str());
    if (key == "firstinfeasible") c.firstInfeasible = std::atoi(value.c_str()) != 0;
    if (key == "nopresolve") c.noPresolve = std::atoi(value.c_str()) != 0;
    if (key == "stall") c.stall = std::atof(value.c_str());
    if (key == "unknownruns") c.unknownRuns = std::atoi(value.c_str());
  }
  if (sleep > 0) pause(sleep);
  if (fail >= 0) std::exit(fail);
  if (nosol) std::exit(0);
  return c;
}

}  // namespace testsolver
