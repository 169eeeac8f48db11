// A model object in a host program that does what services, GUIs and
// notebooks do: it sets a locale with a decimal comma, ignores or reaps
// SIGCHLD, installs signal handlers while a solve runs, is killed while its
// solver runs, and sets the solver's directory and words again; and the
// failures a solver reports say why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qiro/qiro.h"

#include "support/CommaLocale.h"
#include "support/FakeSolver.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using testsupport::FakeSolver;
using testsupport::TempDir;
using testsupport::failure;

// The furniture model with capacities that make every answer a fraction:
// profit 1063.75, chairs 10.25, tables 15.125, the machine's dual 11.25.
constexpr const char* kFurniture =
    "var chairs >= 0;\nvar tables >= 0;\nsubto machine: 2*chairs + 4*tables <= 81;\n"
    "subto workshop: 3*chairs + 2*tables <= 61;\nmaximize profit: 30*chairs + 50*tables;\n";
constexpr const char* kFurnitureAnswer = "1063.75 10.25 15.125 11.25";

// A number as the C locale writes it, whatever locale the thread has.
std::string text(double x) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// The furniture model in a directory of its own (the current directory is
// left alone, so threads may each solve one), solved by the solvers of
// solverPath with their output off; through an MPS file when mps is set.
struct Furniture {
  TempDir dir;
  qiro::QIRO q;
  explicit Furniture(const std::string& solverPath, bool mps = false)
      : q(dir / "furniture.qmd") {
    q.eval(kFurniture);
    q.setOption(qiro::SOLVER_PATH, solverPath);
    q.setOption(qiro::SOLVER_OUTPUT, 0);
    if (mps) q.write(dir.path().string(), "mps");
  }
  // "profit chairs tables dual" of a new solve (the dual of the machine
  // row when the route gives duals), or what the solve raised.
  std::string solved() {
    const std::string raised = failure([&] { q.solve(); });
    if (raised != "no exception") return raised;
    std::string plan = text(q.getObjective("profit").value()) + " " +
                       text(q.getVariable("chairs").value()) + " " +
                       text(q.getVariable("tables").value());
    failure([&] { plan += " " + text(q.getConstraint("machine").dual()); });
    return plan;
  }
};

// A model of testsupport::kSmallLp in a directory of its own, solved by the
// solver of solverPath with its output off.
struct SmallLp {
  TempDir dir;
  qiro::QIRO q;
  explicit SmallLp(const std::string& solverPath) : q(dir / "m.qmd") {
    q.eval(testsupport::kSmallLp);
    q.setOption(qiro::SOLVER_PATH, solverPath);
    q.setOption(qiro::SOLVER_OUTPUT, 0);
  }
  std::string x() const { return text(q.getVariable("x").value()); }
};

TEST(PublicHost, ADecimalCommaLocaleChangesNoNumberReadBack) {
  testsupport::SolverDir solvers;
  for (const bool mps : {false, true}) {
    SCOPED_TRACE(mps ? "through an MPS file" : "through an .nl file");
    Furniture f(solvers.path(), mps);
    const testsupport::CommaLocaleScope comma;
    // The MPS route's text solution holds no duals.
    EXPECT_EQ(f.solved(), mps ? "1063.75 10.25 15.125" : kFurnitureAnswer);
  }
}

std::atomic<int> hostReaped{0};

extern "C" void reapAnyChild(int) {
  const int saved = errno;
  while (::waitpid(-1, nullptr, WNOHANG) > 0) hostReaped.fetch_add(1);
  errno = saved;
}

extern "C" void hostHandler(int) {}

struct sigaction disposition(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now;
}

void setDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

// Whether a child of the process has ended and still waits to be reaped
// after up to seconds.
bool childLeftUnreaped(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
      return false;
    if (std::chrono::steady_clock::now() > until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A service that ignores SIGCHLD, or reaps any child in its handler, solves
// on a worker thread while it starts (and never waits for) short children
// of its own: every solve gets its answer, the host's disposition is in
// force afterwards, and its own children were reaped as it asked.
TEST(PublicHost, SolvesAreRightWhateverTheHostDoesWithSIGCHLD) {
  struct Case {
    const char* what;
    void (*handler)(int);
  };
  const Case cases[] = {{"SIGCHLD ignored", SIG_IGN}, {"a handler that reaps any child", reapAnyChild}};
  testsupport::SolverDir solvers;
  const struct sigaction before = disposition(SIGCHLD);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setDisposition(SIGCHLD, c.handler);
    std::atomic<bool> done{false};
    std::vector<std::string> answers;
    std::thread worker([&] {
      for (int i = 0; i < 10; ++i) answers.push_back(Furniture(solvers.path()).solved());
      done = true;
    });
    char program[] = "true";
    char* argv[] = {program, nullptr};
    while (!done) {
      pid_t pid = 0;
      ::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    EXPECT_EQ(answers, std::vector<std::string>(10, kFurnitureAnswer));
    EXPECT_EQ(disposition(SIGCHLD).sa_handler, c.handler);
    EXPECT_FALSE(childLeftUnreaped(10));
  }
  ::sigaction(SIGCHLD, &before, nullptr);
}

// A fake solver that tells it has started (the file "started" in dir) and
// waits for the file "go" there before it goes on with body.
std::string waitingSolver(const TempDir& dir, const std::string& body) {
  return "touch '" + (dir / "started") + "'\nwhile [ ! -e '" + (dir / "go") +
         "' ]; do sleep 0.01; done\n" + body;
}

// Runs act once the solver of a solve on another thread has started, then
// lets the solver go on.
void whileTheSolverRuns(const TempDir& dir, const std::function<void()>& act) {
  while (!std::filesystem::exists(dir / "started"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  act();
  std::ofstream(dir / "go") << "";
}

// A host that ignores SIGCHLD from the time its solver runs takes the
// solver's exit status: the solution is read all the same, and the solve
// says so (on standard error when the solver's output is shown, in the
// failure when the solution cannot be read).
TEST(PublicHost, ASolveWhoseStatusTheHostTookReadsTheSolutionAndSaysSo) {
  struct Case {
    const char* what;
    const char* script;
    const char* raised;  // {sol}: the solution file
    const char* x;
  };
  const Case cases[] = {
      {"the solver wrote its solution", "write_sol 'objno 0 0' 1.5 1.25\n", "no exception",
       "1.5"},
      {"the solver wrote none", "exit 0\n",
       "RuntimeError: solve result: failure (500): can not open the file '{sol}'; the exit status "
       "of pelmoraampl was collected elsewhere in the program (a wait for any child process), so "
       "its solution file was read without it",
       "0"},
  };
  const std::string note =
      "Warning: the exit status of pelmoraampl was collected elsewhere in the program (a wait "
      "for any child process), so its solution file was read without it\n";
  const struct sigaction before = disposition(SIGCHLD);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir signals;
    FakeSolver solver(waitingSolver(signals, c.script));
    SmallLp m(solver.path());
    m.q.setOption(qiro::SOLVER_OUTPUT, 1);
    std::thread host([&] { whileTheSolverRuns(signals, [] { setDisposition(SIGCHLD, SIG_IGN); }); });
    testing::internal::CaptureStderr();
    std::string raised;
    testsupport::printed([&] { raised = failure([&] { m.q.solve(); }); });
    const std::string err = testing::internal::GetCapturedStderr();
    host.join();
    std::string expected = c.raised;
    if (const auto at = expected.find("{sol}"); at != std::string::npos)
      expected.replace(at, 5, m.dir / "m.sol");
    EXPECT_EQ(raised, expected);
    EXPECT_EQ(m.x(), c.x);
    if (expected == "no exception") {
      EXPECT_NE(err.find(note), std::string::npos) << err;
    }
    // What the host set while the solver ran stays.
    EXPECT_EQ(disposition(SIGCHLD).sa_handler, SIG_IGN);
    ::sigaction(SIGCHLD, &before, nullptr);
  }
}

// A disposition the host sets while a solve runs on another thread stays
// when the solve ends; the library's own dispositions give way to what the
// host had before.
TEST(PublicHost, ADispositionTheHostSetsDuringASolveStays) {
  struct Case {
    int signal;
    void (*handler)(int);
  };
  const Case cases[] = {{SIGTERM, hostHandler},
                        {SIGINT, SIG_IGN},
                        {SIGHUP, hostHandler},
                        {SIGQUIT, hostHandler},
                        {SIGCHLD, hostHandler}};
  const int watched[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD};
  struct sigaction before[std::size(watched)];
  for (std::size_t i = 0; i < std::size(watched); ++i) before[i] = disposition(watched[i]);
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    for (const int s : watched) setDisposition(s, SIG_DFL);
    TempDir signals;
    FakeSolver solver(waitingSolver(signals, "write_sol 'objno 0 0' 1.5 1.25\n"));
    SmallLp m(solver.path());
    std::string raised;
    std::thread worker([&] { raised = failure([&] { m.q.solve(); }); });
    whileTheSolverRuns(signals, [&] { setDisposition(c.signal, c.handler); });
    worker.join();
    EXPECT_EQ(raised, "no exception");
    EXPECT_EQ(m.x(), "1.5");
    for (const int s : watched)
      EXPECT_EQ(disposition(s).sa_handler, s == c.signal ? c.handler : SIG_DFL) << strsignal(s);
  }
  for (std::size_t i = 0; i < std::size(watched); ++i)
    ::sigaction(watched[i], &before[i], nullptr);
}

std::atomic<int> hostInterrupts{0};

extern "C" void countInterrupt(int) { hostInterrupts.fetch_add(1); }

// Processes that keep every processor busy beside the test while they live.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0)
        for (;;) {
        }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// Ctrl-C while a solver runs stops it (InterruptedError) and the host's own
// SIGINT handler runs once; a program the host starts meanwhile starts
// with the host's dispositions (here, SIGQUIT not ignored).
TEST(PublicHost, CtrlCStopsTheSolveAndRunsTheHostsHandlerOnce) {
  const struct sigaction before = disposition(SIGINT);
  setDisposition(SIGINT, countInterrupt);
  hostInterrupts = 0;
  TempDir signals;
  FakeSolver solver(waitingSolver(signals, "sleep 30\n"));
  SmallLp m(solver.path());
  std::string raised;
  std::thread worker([&] { raised = failure([&] { m.q.solve(); }); });
  std::string ignoredByChild;
  whileTheSolverRuns(signals, [&] {
    // The signals a program the host starts now ignores, as the system
    // reports them.
    const std::string status = signals / "status";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, status.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char shell[] = "sh", dashC[] = "-c", script[] = "grep '^SigIgn' /proc/$$/status";
    char* argv[] = {shell, dashC, script, nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ) == 0)
      ::waitpid(child, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    ignoredByChild = testsupport::fileText(status);
    ::kill(::getpid(), SIGINT);
  });
  worker.join();
  EXPECT_EQ(raised, "InterruptedError: interrupted");
  EXPECT_EQ(hostInterrupts.load(), 1);
  unsigned long long mask = 0;
  ASSERT_EQ(std::sscanf(ignoredByChild.c_str(), "SigIgn: %llx", &mask), 1) << ignoredByChild;
  EXPECT_EQ(mask & (1ull << (SIGQUIT - 1)), 0u) << ignoredByChild;
  ::sigaction(SIGINT, &before, nullptr);
}

// A host sends itself SIGINT at random moments 20 to 80 ms apart into a
// loop of quick solves, with busy processes beside it: whether it comes
// while a solver runs, after it ended or between solves, every SIGINT
// reaches the host's handler (and one that came while a solver ran also
// stops that solve); none is lost. 10 runs of 60.
TEST(PublicHost, NoCtrlCIsLostInALoopOfQuickSolves) {
  const BusyProcesses busy(4);
  FakeSolver solver("write_sol 'objno 0 0' 1.5 1.25\n");
  const struct sigaction before = disposition(SIGINT);
  setDisposition(SIGINT, countInterrupt);
  hostInterrupts = 0;
  std::atomic<bool> done{false};
  std::atomic<int> solved{0};
  std::atomic<int> stopped{0};
  std::vector<std::string> wrong;
  // The loop of solves runs on the main thread, which a signal sent to the
  // process reaches first; the sender blocks SIGINT.
  std::thread sender;
  int lost = 0;
  {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, &interrupt, &mask);
    sender = std::thread([&] {
      std::mt19937 random(12345);
      std::uniform_int_distribution<int> pause(20, 80);
      for (int run = 0; run < 10; ++run) {
        for (int i = 0; i < 60; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
          // Taken once the host's handler ran: it runs for every SIGINT,
          // inside a solve too (which is stopped only after it, as the
          // solve unwinds), so the next signal waits for it alone.
          const int seen = hostInterrupts.load();
          ::kill(::getpid(), SIGINT);
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (hostInterrupts.load() == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (hostInterrupts.load() == seen) ++lost;
        }
      }
      done = true;
    });
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  while (!done) {
    SmallLp m(solver.path());
    const std::string raised = failure([&] { m.q.solve(); });
    if (raised == "no exception" && m.x() == "1.5") {
      ++solved;
    } else if (raised == "InterruptedError: interrupted") {
      ++stopped;
    } else {
      wrong.push_back(raised + " x = " + m.x());
    }
  }
  sender.join();
  ::sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(lost, 0) << hostInterrupts.load() << " handler runs, " << stopped.load()
                     << " solves stopped, " << solved.load() << " solved";
  EXPECT_EQ(hostInterrupts.load(), 600);
  EXPECT_GT(stopped.load(), 0);
  EXPECT_EQ(wrong, std::vector<std::string>());
}

// A host killed while its solver runs takes the solver with it: nothing is
// left to write the solution file later.
TEST(PublicHost, ASolverEndsWithItsHost) {
  TempDir dir;
  testsupport::CwdGuard cwd(dir.path());
  FakeSolver solver("echo $$ > pid.part && mv pid.part pid\nsleep 2\nwrite_sol 'objno 0 0' 1 1\n");
  dir.file("m.qmd", testsupport::kSmallLp);
  const pid_t host =
      testsupport::startProgram(testsupport::routeCommand("-m", "m.qmd", solver.path()));
  while (!std::filesystem::exists(dir / "pid"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pid_t solverPid = 0;
  std::ifstream(dir / "pid") >> solverPid;
  ASSERT_GT(solverPid, 0);
  ::kill(host, SIGKILL);
  testsupport::finishProgram(host);
  EXPECT_TRUE(testsupport::processGone(solverPid));
  EXPECT_FALSE(std::filesystem::exists(dir / "m.sol"));
}

struct Case {
  const char* what;
  std::function<std::string()> call;
  std::string expected;
};

// A solution of kSmallLp with x and y, the solver's message and result.
std::string fakeSolution(const std::string& message, int code, const char* x = "1",
                         const char* y = "1") {
  return "printf '%s\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n2\\n%s\\n%s\\nobjno 0 %s\\n' '" +
         message + "' " + x + " " + y + " " + std::to_string(code) + " > \"$sol\"\n";
}

// The program's setters replace what was set before; model text's option
// adds a directory after those set.
std::vector<Case> settersReplace() {
  return {
      {"SOLVER_PATH replaces the directories set before",
       [] {
         const FakeSolver one(fakeSolution("one", 0, "1")), two(fakeSolution("two", 0, "2"));
         SmallLp m(one.path());
         std::string seen;
         for (const FakeSolver* s : {&one, &two, &one}) {
           m.q.setOption(qiro::SOLVER_PATH, s->path());
           m.q.solve();
           seen += m.x();
         }
         return seen;
       },
       "121"},
      {"a SOLVER_PATH that is refused keeps the directories before",
       [] {
         const FakeSolver one(fakeSolution("one", 0, "1"));
         SmallLp m(one.path());
         std::string raised = failure([&] { m.q.setOption(qiro::SOLVER_PATH, "/nonexistent/s"); });
         m.q.solve();
         return raised + " | " + m.x();
       },
       "FileNotFoundError: solver directory /nonexistent/s does not exist | 1"},
      {"model text's option solver_path adds after the directories set",
       [] {
         const FakeSolver one(fakeSolution("one", 0, "1")), two(fakeSolution("two", 0, "2"));
         SmallLp m(two.path());
         m.q.eval("option solver_path \"" + one.path() + "\";");
         m.q.solve();
         std::string seen = m.x();
         m.q.setOption(qiro::SOLVER_PATH, one.path());
         m.q.solve();
         return seen + m.x();
       },
       "21"},
      {"SOLVER_OPTIONS replaces the words: a bad word spoils no later solve",
       [] {
         testsupport::SolverDir solvers;
         Furniture f(solvers.path());
         std::string seen;
         for (const char* words : {"bogus=1", "", "timelim=5"}) {
           f.q.setOption(qiro::SOLVER_OPTIONS, words);
           seen += f.solved() + " | ";
         }
         return seen;
       },
       "RuntimeError: solve result: failure (500): pelmoraampl: unknown keyword \"bogus\" (exit "
       "1) | " +
           std::string(kFurnitureAnswer) + " | " + kFurnitureAnswer + " | "},
  };
}

// A failure with a result code raises with what the solver said of it.
std::vector<Case> failuresSayWhy() {
  return {
      {"no feasible point found (520), a file without values",
       [] {
         const FakeSolver solver(
             "printf 'pelmora (ipopt): no feasible point found from 4 starts; the model may "
             "still be feasible\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n0\\nobjno 0 520\\n' > "
             "\"$sol\"\n");
         return failure([&] { SmallLp(solver.path()).q.solve(); });
       },
       "RuntimeError: solve result: failure (520): pelmora (ipopt): no feasible point found from "
       "4 starts; the model may still be feasible"},
      {"a point that fails the check (510), from the solver",
       [] {
         testsupport::SolverDir solvers;
         Furniture f(solvers.path());
         f.q.setOption(qiro::SOLVER_OPTIONS, "perturb=1");
         return f.solved();
       },
       // The solver names the rows as the model does (from the names files
       // the solve writes beside the .nl file).
       "RuntimeError: solve result: failure (510): pelmora (highs): the point found fails the "
       "check: row machine is 87, above its upper bound 81 by 6"},
  };
}

TEST(PublicHost, SettersReplaceAndFailuresSayWhy) {
  std::vector<Case> cases;
  for (const auto& group : {settersReplace(), failuresSayWhy()})
    cases.insert(cases.end(), group.begin(), group.end());
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

}  // namespace
