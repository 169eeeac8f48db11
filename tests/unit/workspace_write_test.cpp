// Writing the workspace's model: format words, directories and file names,
// what is recorded of the file written, and that failures record nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Core/interp/CodeNode.h"
#include "Core/algebra/NDCon.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/NDVar.h"
#include "Core/model/ModelStore.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/ModelBuilder.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CwdGuard;
using testsupport::ModelBuilder;
using testsupport::TempDir;
using testsupport::VerboseGuard;
using testsupport::errorText;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What write recorded: "FORMAT MODEL-FILE SOLUTION-FILE".
std::string recorded(const core::Workspace& ws) {
  return std::to_string(ws.writtenFormat()) + " " + ws.modelFile() + " " + ws.solutionFile();
}

// A model "m" of one variable in a fresh current directory.
struct Fixture {
  TempDir dir;
  CwdGuard cwd{dir.path()};
  core::Workspace ws{"m"};
  explicit Fixture(const std::string& text = "var x >= 0 <= 4;") {
    if (!text.empty()) ws.eval(text);
  }
};

TEST(WriteModel, FormatWordsChooseTheFileAndTheCode) {
  struct Case {
    const char* word;
    const char* file;
    int code;
  };
  const Case cases[] = {{"nl", "m.nl", 5},       {".nl", "m.nl", 5},   {"mps", "m.mps", 2},
                        {".mps", "m.mps", 2},    {"lp", "m.lp", 0},    {".lp", "m.lp", 0},
                        {"flat", "m.flat", 7},   {".flat", "m.flat", 7}};
  for (const Case& c : cases) {
    Fixture f;
    testing::internal::CaptureStderr();  // the .nl writer's default-objective warning
    f.ws.write("", c.word);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorded(f.ws), std::to_string(c.code) + " " + c.file + " m.sol") << c.word;
    EXPECT_TRUE(fs::is_regular_file(c.file)) << c.word;
    EXPECT_FALSE(fs::exists("m.sol")) << c.word;
  }
}

TEST(WriteModel, WordsWithAndWithoutPointWriteTheSameFile) {
  Fixture f;
  f.ws.write("", "lp");
  const std::string plain = contents("m.lp");
  f.ws.write("", ".lp");
  EXPECT_EQ(contents("m.lp"), plain);
  EXPECT_NE(plain.find("x"), std::string::npos);
}

// Each text ends a line, so that a comment closing one cannot swallow the
// next; of a text that failed, what ran before the failing statement stays.
TEST(WriteModel, SourceCopyHoldsWhatRanAndRecordsNothing) {
  Fixture f;
  f.ws.eval("var b >= 0 <= 1;  # spare");
  for (const char* refused : {"var ;", "var c >= 0; param q := 1 / 0; var d;", "var e;\n var y >= ;"})
    EXPECT_NE(errorText([&] { f.ws.eval(refused); }), "no exception") << refused;
  f.ws.queueChunk("later.qmd", "var y;\r\n# pending\n", 3);  // a pending one
  f.ws.queueChunk("empty.qmd", "", 1);
  f.ws.write("", "qmd");
  EXPECT_EQ(contents("m.qmd"),
            "var x >= 0 <= 4;\nvar b >= 0 <= 1;  # spare\nvar c >= 0; \nvar e;\n \n"
            "var y;\r\n# pending\n");
  EXPECT_EQ(recorded(f.ws), "5  ");
  f.ws.write("", "mps");
  f.ws.write("", ".qmd");
  EXPECT_EQ(recorded(f.ws), "2 m.mps m.sol");
}

TEST(WriteModel, RefusedWordsChangeNothing) {
  Fixture f;
  f.ws.write("", "mps");
  for (const char* word : {"NL", "model.nl", "", ".", "..nl", "qmd "}) {
    EXPECT_EQ(errorText([&] { f.ws.write("", word); }),
              "ValueError: unknown format `" + std::string(word) +
                  "`: the formats are lp, mps, nl, flat and qmd")
        << word;
    EXPECT_EQ(recorded(f.ws), "2 m.mps m.sol") << word;
  }
}

TEST(WriteModel, Directories) {
  struct Case {
    const char* modelName;  // the option model_name
    const char* dir;        // the directory given to write
    const char* format;
    const char* expected;   // the recorded files
  };
  const Case cases[] = {
      {"m", "", "mps", "2 m.mps m.sol"},
      {"./m", "", "mps", "2 ./m.mps ./m.sol"},
      {"m", "out\\sub", "lp", "0 out\\sub/m.lp out\\sub/m.sol"},  // one name, not a path
      {"m", "out/sub/", "lp", "0 out/sub/m.lp out/sub/m.sol"},
      {"m", "/", "lp", "0 m.lp m.sol"},
      {"out/m.qmd", "", "nl", "5 out/m.nl out/m.sol"},
      {"elsewhere/m", "out", "nl", "5 out/m.nl out/m.sol"},  // dir wins over the model's own
  };
  for (const Case& c : cases) {
    Fixture f;
    f.dir.mkdir("out/sub");
    f.dir.mkdir("out\\sub");
    f.ws.setOption("model_name", c.modelName);
    testing::internal::CaptureStderr();
    f.ws.write(c.dir, c.format);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorded(f.ws), c.expected) << c.modelName << " " << c.dir;
    EXPECT_TRUE(fs::is_regular_file(f.ws.modelFile())) << c.modelName << " " << c.dir;
  }
}

TEST(WriteModel, AbsoluteModelDirectory) {
  Fixture f;
  const std::string abs = f.dir.mkdir("abs");
  f.ws.setOption("model_name", abs + "/m.qmd");
  f.ws.write("", "lp");
  EXPECT_EQ(recorded(f.ws), "0 " + abs + "/m.lp " + abs + "/m.sol");
  EXPECT_TRUE(fs::is_regular_file(abs + "/m.lp"));
}

TEST(WriteModel, FailuresBeforeTheFileRecordNothing) {
  struct Case {
    const char* modelName;
    const char* dir;
    const char* error;
  };
  const Case cases[] = {
      {"m", "nodir", "FileNotFoundError: nodir does not exist"},
      {"m", "nodir\\", "FileNotFoundError: nodir\\ does not exist"},
      {"m", "sub\\dir", "FileNotFoundError: sub\\dir does not exist"},  // sub/dir is there
      {"m", "f", "NotDirectoryError: f is not a directory"},
      {"nodir/m", "", "FileNotFoundError: nodir does not exist"},
      {"x/", "", "RuntimeError: model name is not specify"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.dir.file("f", "a file");
    f.dir.mkdir("sub/dir");
    f.ws.write("", "nl");
    f.ws.setOption("model_name", c.modelName);
    EXPECT_EQ(errorText([&] { f.ws.write(c.dir, "mps"); }), c.error) << c.dir;
    EXPECT_EQ(recorded(f.ws), "5 m.nl m.sol") << c.dir;
    EXPECT_FALSE(fs::exists("m.mps"));
  }
}

TEST(WriteModel, VerboseAnnouncesTheFile) {
  for (int level : {0, 1}) {
    Fixture f;
    VerboseGuard v(level);
    testing::internal::CaptureStdout();
    f.ws.write("", "lp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), level > 0 ? "Writing [m.lp]\n" : "")
        << level;
  }
}

// Declared bounds that evaluate to -0 are 0 in the files (and in what the
// variables read back).
TEST(WriteModel, BoundsOfMinusZeroAreWrittenZero) {
  Fixture f("var x >= ceil(-0.5) <= 5; var y >= -3 <= -1*0; var z integer >= -0 <= -1*0;"
            "subto c: x + y + z <= 3; minimize o: x + y + z;");
  f.ws.write("", "lp");
  f.ws.write("", "mps");
  const std::string lp = contents("m.lp"), mps = contents("m.mps");
  EXPECT_NE(lp.find(" 0 <= x <= 5\n -3 <= y <= 0\n z = 0\n"), std::string::npos) << lp;
  EXPECT_NE(mps.find(" LO BOUND     x         0\n"), std::string::npos) << mps;
  EXPECT_NE(mps.find(" UP BOUND     y         0\n FX BOUND     z         0\n"),
            std::string::npos)
      << mps;
  EXPECT_EQ(lp.find("-0"), std::string::npos) << lp;
  EXPECT_EQ(mps.find("-0"), std::string::npos) << mps;
}

TEST(WriteModel, WriterFailureRemovesTheFileAndKeepsTheRecord) {
  Fixture f;
  f.ws.write("", "nl");
  const std::string nl = contents("m.nl");
  f.ws.eval("subto n: sin(x) <= 1;");
  EXPECT_EQ(errorText([&] { f.ws.write("", "mps"); }),
            "UnsupportedOperationError: MPS does not support the nonlinear part of constraint 'n_1'");
  EXPECT_FALSE(fs::exists("m.mps"));
  EXPECT_EQ(recorded(f.ws), "5 m.nl m.sol");
  EXPECT_EQ(contents("m.nl"), nl);
}

// A model of more than one objective is refused by every format a solver
// reads, and by the solve, which writes one of them, before a file is
// touched; the flat text and the source copy show it as it is.
TEST(WriteModel, AModelOfSeveralObjectivesIsNeitherWrittenNorSolved) {
  Fixture f("var x >= 0 <= 4; maximize o2: 2*x; minimize o1: x;");
  const std::string refused =
      "ValueError: the model has 2 objectives, `o1` and `o2`: a model is solved and written with "
      "one objective";
  for (const char* format : {"nl", "mps", "lp"}) {
    EXPECT_EQ(errorText([&] { f.ws.write("", format); }), refused) << format;
    EXPECT_FALSE(fs::exists(std::string("m.") + format)) << format;
  }
  f.ws.setOption("solver_path", f.dir.path());
  f.ws.setOption("solver", "pelmora");
  EXPECT_EQ(errorText([&] { f.ws.solve(); }), refused);
  f.ws.write("", "flat");
  f.ws.write("", "qmd");
  f.ws.eval("minimize o3: 3*x; minimize o4: 4*x;");
  EXPECT_EQ(errorText([&] { f.ws.write("", "lp"); }),
            "ValueError: the model has 4 objectives, `o1`, `o2`, `o3`, ...: a model is solved and "
            "written with one objective");
}

TEST(WriteModel, FileThatCannotBeOpened) {
  Fixture f;
  f.ws.write("", "nl");
  f.dir.mkdir("m.lp");
  EXPECT_EQ(errorText([&] { f.ws.write("", "lp"); }),
            "IOWriteError: cannot write 'm.lp': it is a directory");
  EXPECT_EQ(recorded(f.ws), "5 m.nl m.sol");
  EXPECT_TRUE(fs::is_directory("m.lp"));
}

// Every name of x{i in 1..n} holds characters that the LP writer replaces.
TEST(WriteModel, ChangedNamesPassTheLimiterOncePerWrite) {
  const std::string first =
      "Warning: lp writer converts invalid name: from [x@@[100000]] to [x___100000_].\n";
  struct Case {
    int verbose;
    const char* write;  // "api" (the workspace's write) or the model text
    std::string err;
  };
  const Case cases[] = {
      {0, "api", ""},
      {1, "api", first + "Warning:  601 suppressed 99999 further message(s)\n"},
      {2, "write lp;", first + "Warning:  601 suppressed 99999 further message(s)\n"},
      {1, "write lp; write lp;",
       first + "Warning:  601 suppressed 99999 further message(s)\n" + first +
           "Warning:  601 suppressed 99999 further message(s)\n"},
      {1, "write mps;", ""},
  };
  for (const Case& c : cases) {
    Fixture f("var x{i in 1..100000} >= 0;");
    VerboseGuard v(c.verbose);
    testing::internal::CaptureStdout();  // "Writing [m.lp]"
    testing::internal::CaptureStderr();
    if (std::string(c.write) == "api")
      f.ws.write("", "lp");
    else
      f.ws.eval(c.write);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, c.err) << c.verbose << " " << c.write;
  }
}

// A model of n rows x_i + x_{i+1} <= i.
void addRows(ModelBuilder& b, int n) {
  core::VarPtr prev = b.var("x0", 0, 0, 10);
  for (int i = 1; i <= n; ++i) {
    core::VarPtr next = b.var("x" + std::to_string(i), 0, 0, 10);
    b.le("c" + std::to_string(i), ModelBuilder::lin({{1, prev}, {1, next}}), i);
    prev = next;
  }
}

// A write that fails on the way (here the file-size limit) raises, removes
// what it wrote and leaves the file the first write made as it was.
TEST(WriteModel, WriteErrorIsRaisedAndTheFileLeftAsItWas) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string log = dir / "stderr.txt";
  const std::string result = dir / "result.txt";
  // The child's file-size limit would also cut gtest's own output; the
  // child reports through result.txt and its exit status.
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    ModelBuilder b;
    b.ws.setOption("model_name", "m");
    addRows(b, 10000);
    std::ofstream out(result);
    try {
      b.ws.write("", "nl");
      out << "first " << fs::file_size("m.nl") << "\n";
      rlimit limit{64 * 1024, 64 * 1024};
      std::signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      std::FILE* err = std::freopen(log.c_str(), "w", stderr);
      if (err == nullptr) _exit(4);
      out << errorText([&] { b.ws.write("", "nl"); }) << "\n";
      std::size_t others = 0;
      for (const auto& entry : fs::directory_iterator("."))
        others += entry.path().filename() != "m.nl" && entry.path().filename() != "stderr.txt" &&
                  entry.path().filename() != "result.txt";
      out << (fs::exists("m.nl") ? "file left " + std::to_string(fs::file_size("m.nl"))
                                 : std::string("no file"))
          << " " << others << "\n"
          << recorded(b.ws) << "\n";
    } catch (const std::exception& e) {
      out << "unexpected: " << e.what() << "\n";
    }
    out.close();
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream lines(contents(result));
  std::string first, error, file, fields;
  std::getline(lines, first);
  std::getline(lines, error);
  std::getline(lines, file);
  std::getline(lines, fields);
  EXPECT_GT(std::stoul(first.substr(6)), 64u * 1024) << first;
  EXPECT_EQ(error, "IOWriteError: File write error: m.nl");
  EXPECT_EQ(file, "file left " + first.substr(6) + " 0");
  EXPECT_EQ(fields, "5 m.nl m.sol");
  EXPECT_EQ(contents(log), "*** Error 102: File write error\nm.nl: " + std::string(strerror(EFBIG)) +
                               "\n");
}

// A tensor model: x (3 x 1) in [0, 10], x >= (1, 2, 3), minimize sum of x.
void tensorModel(core::Workspace& ws) {
  using namespace testsupport;
  core::TensorModel& tm = ws.store().tensorModel;
  core::NDVarPtr x = tm.addVar("x", {3, 1});
  tm.setVarLowerBound("x", 0);
  tm.setVarUpperBound("x", 10);
  ws.symbols().addSymbol("x", core::MatrixVarType, core::makeSetPseudo(), 10, nullptr);
  tm.addCon("c", expr({mono(nullptr, 0, {x})}), ">=", nullptr, constants({3, 1}, {1, 2, 3}));
  tm.setObjective("o", expr({mono(constants({1, 3}, {1, 1, 1}), 0, {x})}), 0);
  ws.parser().setMode(1);
}

TEST(WriteModel, VectorModeConvertsFirst) {
  Fixture f("");
  tensorModel(f.ws);
  f.ws.write("", "nl");
  const std::string first = contents("m.nl");
  EXPECT_EQ(f.ws.store().constraints.size(), 3u);
  f.ws.write("", "nl");
  EXPECT_EQ(contents("m.nl"), first);
  EXPECT_EQ(f.ws.store().constraints.size(), 3u);
  f.ws.write("", "flat");
  const std::string flat = contents("m.flat");
  EXPECT_NE(flat.find(f.ws.store().tensorModel.toString()), std::string::npos) << flat;
  EXPECT_NE(flat.find("a_0"), std::string::npos) << flat;  // named by the refresh
}

TEST(WriteModel, VectorModeWithAdmmRecordsOnlyTheFormat) {
  Fixture f("");
  f.ws.write("", "nl");
  tensorModel(f.ws);
  f.ws.setOption("solver", "admm");
  f.ws.write("", "mps");
  EXPECT_EQ(recorded(f.ws), "2 m.nl m.sol");
  EXPECT_FALSE(fs::exists("m.mps"));
  EXPECT_TRUE(f.ws.store().constraints.empty());  // nothing converted
  f.ws.parser().setMode(0);
  f.ws.write("", "mps");
  EXPECT_EQ(recorded(f.ws), "2 m.mps m.sol");
}

}  // namespace

namespace {
extern "C" void wakeOnly(int) {}
}  // namespace

// A write waits for whoever holds the lock of its model name (another
// run's solve, of any format) and writes once it is given up; a Ctrl-C
// passed on by the caller's handler breaks the wait off with nothing
// written. The lock's file goes once the lock is given up.
TEST(WriteModel, AWriteWaitsForTheLockOfItsModelName) {
  Fixture f;
  testing::internal::CaptureStderr();
  f.ws.write("", "nl");
  EXPECT_FALSE(fs::exists("m.lock"));
  const std::string nl = contents("m.nl");
  const int held = ::open("m.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::ofstream("m.nl") << "another run's model";

  struct sigaction wake {}, saved {};
  wake.sa_handler = wakeOnly;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR1, &wake, &saved);
  const pthread_t self = ::pthread_self();
  std::thread interrupter([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    core::requestInterrupt();
    ::pthread_kill(self, SIGUSR1);
  });
  // Each wait is timed: a thread that wakes late on a busy machine makes
  // it a long one, which rightly says whom it waits for.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorText([&] { f.ws.write("", "nl"); }), "InterruptedError: interrupted");
  const auto interruptedWait = std::chrono::steady_clock::now() - start;
  interrupter.join();
  EXPECT_EQ(contents("m.nl"), "another run's model");

  std::thread releaser([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(held);
  });
  start = std::chrono::steady_clock::now();
  f.ws.write("", "nl");
  const auto releasedWait = std::chrono::steady_clock::now() - start;
  EXPECT_GE(releasedWait, std::chrono::milliseconds(150));
  releaser.join();
  // A short wait (under the second after which a wait is told) says
  // nothing; a longer one may say whom it waits for, once.
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string told = "waiting for m.lock, held by process " + std::to_string(::getpid()) + "\n";
  const int longWaits = static_cast<int>(interruptedWait >= std::chrono::seconds(1)) +
                        static_cast<int>(releasedWait >= std::chrono::seconds(1));
  std::string rest = said;
  int toldTimes = 0;
  for (std::size_t at; (at = rest.find(told)) != std::string::npos; ++toldTimes)
    rest.erase(at, told.size());
  EXPECT_EQ(rest.find("waiting"), std::string::npos) << said;
  EXPECT_LE(toldTimes, longWaits) << said;
  ::sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(contents("m.nl"), nl);
  EXPECT_FALSE(fs::exists("m.lock"));
}

// A wait of more than a second says whom it waits for, and goes on to
// write once the lock is given up.
TEST(WriteModel, ALongWaitForTheLockSaysWhoHoldsIt) {
  Fixture f;
  const int held = ::open("m.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Standard error goes into a pipe; the lock is given up once the wait
  // has been told there, however long that takes on a busy machine.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  ::dup2(pipeFds[1], 2);
  ::close(pipeFds[1]);
  std::string told;
  std::thread releaser([&told, held, in = pipeFds[0]] {
    char buffer[256];
    while (told.find('\n') == std::string::npos) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n <= 0) break;
      told.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(held);
  });
  const auto start = std::chrono::steady_clock::now();
  f.ws.write("", "nl");
  const auto waited = std::chrono::steady_clock::now() - start;
  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  releaser.join();
  ::close(pipeFds[0]);
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_EQ(told, "waiting for m.lock, held by process " + std::to_string(::getpid()) + "\n");
  EXPECT_TRUE(fs::exists("m.nl"));
  EXPECT_FALSE(fs::exists("m.lock"));
}
