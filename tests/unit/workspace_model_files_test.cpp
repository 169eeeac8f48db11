// Model files: loading them into chunks at include lines, the include
// statement, pipe input and the listing of the chunks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/interp/CodeNode.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using core::NameOrigin;
using testsupport::CwdGuard;
using testsupport::TempDir;
using Lines = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// path without the directory of dir in front.
std::string relative(const std::string& path, const TempDir& dir) {
  // The prefix ends in a slash, so "DIR/m.qmd" becomes "m.qmd"; names outside dir, such as
  // "<stdin>", come back unchanged.
  const std::string prefix = dir.path().string() + "/";
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

// The queued chunks as "FILE:FIRST-LINE [TEXT]", a text of more than 100
// bytes as "[N bytes]".
Lines chunks(const core::Workspace& ws, const TempDir& dir) {
  Lines out;
  for (const auto& chunk : ws.statements()) {
    const std::string& text = chunk->text();
    out.push_back(relative(chunk->filename(), dir) + ":" + std::to_string(chunk->firstLine()) +
                  " [" + (text.size() > 100 ? std::to_string(text.size()) + " bytes" : text) +
                  "]");
  }
  return out;
}

// A workspace that logs its statements (commands of one word) as "WORD
// FILE" instead of running them; include statements still load and run
// their files.
struct Logging {
  explicit Logging(const TempDir& dir) {
    // The observer captures this and dir, so a Logging must stay where it was built and dir must
    // outlive it; each entry is the first child's string of the statement's root and the
    // statement's file relative to dir.
    ws.parser().setStatementObserver(
        [this, &dir](const core::CodeNodePtr& root) {
          log.push_back(root->children[0]->getString() + " " +
                        relative(root->statement->filename(), dir));
        },
        true);
  }
  core::Workspace ws{"m"};
  Lines log;
};

// The number of open file descriptors of this process.
int openDescriptors() {
  int count = 0;
  // The listing also holds the descriptor that opendir itself opens, but since every count
  // includes it, two counts still compare.
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count;
}

TEST(ModelFiles, IncludeLinesCutFilesIntoChunks) {
  // Lines of the old reader's piece sizes must not turn a long line's middle
  // into an include line.
  std::string longLine = "#";
  // Builds a 100000-byte line that starts with "#" and carries include text at every length
  // divisible by 1023 or 4095, so include text falls on the boundaries of those piece sizes.
  while (longLine.size() < 100000) {
    for (const std::size_t piece : {1023u, 4095u})
      if (longLine.size() % piece == 0) longLine += "include \"missing.qmd\"";
    longLine += 'x';
  }
  // Trimming to exactly 100000 bytes makes the chunk 100001 bytes with its newline, as the case
  // expects.
  longLine.resize(100000);
  struct Case {
    const char* title;
    Files files;  // m.qmd is loaded
    Lines chunks;
  };
  // A line consisting only of an include line leaves no empty chunk behind, and the chunk after an
  // include starts at the next line; " include" with a leading space or "includes" stays text,
  // "include\t" and "include\"" are include lines, with or without text after the name or a
  // closing quote, and an empty name stays text.
  const Case cases[] = {
      {"text around an include line beside the file",
       {{"m.qmd", "a;\nb;\ninclude \"b.qmd\"\nc;\n"}, {"b.qmd", "x;\n"}},
       {"m.qmd:1 [a;\nb;\n]", "b.qmd:1 [x;\n]", "m.qmd:4 [c;\n]"}},
      {"a name without its extension",
       {{"m.qmd", "include \"sub\"\n"}, {"sub.qmd", "s;\n"}},
       {"sub:1 [s;\n]"}},
      {"the forms of include lines",
       {{"m.qmd",
         " include \"b.qmd\";\ninclude\t\"b.qmd\"; rest\ninclude\"b.qmd\nincludes \"b.qmd\"\n"
         "include \"\"\n"},
        {"b.qmd", "x;"}},
       {"m.qmd:1 [ include \"b.qmd\";\n]", "b.qmd:1 [x;]", "b.qmd:1 [x;]",
        "m.qmd:4 [includes \"b.qmd\"\ninclude \"\"\n]"}},
      {"includes of includes, each beside its file",
       {{"m.qmd", "include \"d/n.qmd\"\nm;"},
        {"d/n.qmd", "n;\ninclude \"e/leaf.qmd\"\n\n\nn;\n"},
        {"d/e/leaf.qmd", "l;\n"}},
       {"d/n.qmd:1 [n;\n]", "d/e/leaf.qmd:1 [l;\n]", "d/n.qmd:3 [\n\nn;\n]", "m.qmd:2 [m;]"}},
      {"a long line",
       {{"m.qmd", longLine + "\ninclude \"b.qmd\"\nc;\n"}, {"b.qmd", "x;\n"}},
       {"m.qmd:1 [100001 bytes]", "b.qmd:1 [x;\n]", "m.qmd:3 [c;\n]"}},
      {"an empty file", {{"m.qmd", ""}}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, content] : c.files) {
      std::filesystem::create_directories((dir.path() / name).parent_path());
      dir.file(name, content);
    }
    core::Workspace ws("m");
    ws.loadModelFile(dir / "m.qmd", NameOrigin::Host);
    EXPECT_EQ(chunks(ws, dir), c.chunks) << c.title;
    // Loading only queues chunks; nothing has run, so the next statement is still the first.
    EXPECT_EQ(ws.nextStatement(), 0u) << c.title;
    // chunks() shortens long texts, so the long line is compared in full here.
    if (c.title == std::string("a long line") && !ws.statements().empty()) {
      EXPECT_TRUE(ws.statements()[0]->text() == longLine + "\n");
    }
  }
}

TEST(ModelFiles, CompressedFilesGiveTheSameChunks) {
  TempDir dir;
  const std::string text = "a;\ninclude \"b.qmd\"\nc;\n";
  dir.file("b.qmd", "x;\n");
  core::Workspace plain("m");
  plain.loadModelFile(dir.file("m.qmd", text), NameOrigin::Host);
  core::Workspace packed("m");
  packed.loadModelFile(dir.gzipFile("m.qmd.gz", text), NameOrigin::Host);
  Lines expected = chunks(plain, dir);
  // Position 5 is just after "m.qmd", so "m.qmd:1" becomes "m.qmd.gz:1"; the included b.qmd is
  // plain and keeps its name.
  for (std::string& chunk : expected)
    if (chunk.starts_with("m.qmd:")) chunk.insert(5, ".gz");
  EXPECT_EQ(chunks(packed, dir), expected);
  // Guards against both lists being empty and comparing equal.
  EXPECT_EQ(expected.size(), 3u);
}

TEST(ModelFiles, FailuresToReadAreErrors) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "p" + std::to_string(i) + ";\n";
  const std::string whole = dir.gzipFile("whole.qmd.gz", text);
  // Keeps all but the last 30 bytes of the compressed file; only the start of the resulting error
  // is checked, as what follows the name is not fixed here.
  dir.head("cut.qmd.gz", whole, std::filesystem::file_size(whole) - 30);
  dir.mkdir("folder");
  dir.file("m.qmd", "a;\ninclude \"gone.qmd\"\nb;\n");
  struct Case {
    std::string name;
    std::string error;  // the start of the text
    Lines queued;
  };
  const Case cases[] = {
      {"nope", "IOReadError: No such file or directory: nope", {}},
      {"folder", "IOReadError: folder: Is a directory", {}},
      {dir / "cut.qmd.gz", "IOReadError: " + dir / "cut.qmd.gz" + ": ", {}},
      // The chunks before a failing include line stay queued; the error is
      // at the include line.
      {"m.qmd", "*** File \"m.qmd\", line 2, column 9\n", {"m.qmd:1 [a;\n]"}},
  };
  for (const auto& c : cases) {
    core::Workspace ws("m");
    const std::string error =
        testsupport::errorText([&] { ws.loadModelFile(c.name, NameOrigin::Host); });
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(chunks(ws, dir), c.queued) << c.name;
  }
}

// A device is never read (/dev/zero has no end); a line longer than the
// longest the workspace takes is read no further, and refused where it
// starts.
TEST(ModelFiles, EndlessInputIsRefused) {
  TempDir dir;
  dir.file("m.qmd", "a;\ninclude \"/dev/zero\"\nb;\n");
  core::Workspace ws("m");
  // The file is refused before reading; the carets cover the 11 characters of the quoted name,
  // starting at column 9.
  EXPECT_EQ(testsupport::errorText([&] { ws.loadModelFile(dir / "m.qmd", NameOrigin::Host); }),
            "*** File \"" + dir / "m.qmd" + "\", line 2, column 9\n"
            "***   include \"/dev/zero\"\n"
            "              ^^^^^^^^^^^\n"
            "TypeError: /dev/zero is not a regular file");
  EXPECT_EQ(chunks(ws, dir), Lines{"m.qmd:1 [a;\n]"});

  const std::string packed =
      dir.gzipFile("long.qmd.gz", "a;\nb;\n" + std::string(5000, 'x') + "\nc;\n");
  core::Workspace small("m");
  small.setMaxLineLength(100);
  EXPECT_EQ(testsupport::errorText([&] { small.loadModelFile(packed, NameOrigin::Host); }),
            "*** File \"" + packed + "\", line 3, column 1\n***   " + std::string(1000, 'x') +
                "...\n      ^\nMemoryError: a line of model text longer than 100 bytes");
  // A line of the limit itself is taken.
  core::Workspace fits("m");
  // The long line with its newline is 5001 bytes, equal to the limit, so it is taken; the single
  // chunk is 3 + 3 + 5001 + 3 = 5010 bytes.
  fits.setMaxLineLength(5001);
  fits.loadModelFile(packed, NameOrigin::Host);
  EXPECT_EQ(chunks(fits, dir), Lines{"long.qmd.gz:1 [5010 bytes]"});
}

// A NUL byte is read as part of its line, and the scanner stops there; the
// echoed line shows it as a blank so that printing keeps the message.
TEST(ModelFiles, ANulByteIsAnInvalidCharacterOfItsLine) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  // The NUL is byte 13 of the line, so the scanner reports it at column 14.
  const std::string line = std::string("param p := 1;") + '\0' + " param q := 2;\n";
  dir.file("m.qmd", line + "param r := 3;\n");
  core::Workspace ws("m");
  ws.loadModelFile("m.qmd", NameOrigin::Host);
  EXPECT_EQ(chunks(ws, dir), Lines{"m.qmd:1 [" + line + "param r := 3;\n]"});
  // Evaluating empty text runs the chunks already queued.
  EXPECT_EQ(testsupport::errorText([&] { ws.eval(""); }),
            "*** File \"m.qmd\", line 1, column 14\n"
            "***   param p := 1;  param q := 2;\n"
            "                   ^\n"
            "SyntaxError: invalid character \\x00");
  // Scanning stopped at the NUL, so the statement after it on the same line never ran.
  EXPECT_EQ(ws.symbols().find("q"), nullptr);
}

TEST(ModelFiles, FailingLoadsLeaveNoDescriptorOrChild) {
  TempDir dir;
  const std::string whole = dir.gzipFile("whole.qmd.gz", std::string(100000, 'x'));
  dir.head("cut.qmd.gz", whole, std::filesystem::file_size(whole) / 2);
  dir.mkdir("folder");
  dir.file("outer.qmd", "a;\ninclude \"inner.qmd\"\n");
  dir.file("inner.qmd", "b;\ninclude \"gone.qmd\"\n");
  dir.file("self.qmd", "include \"self.qmd\"\n");
  dir.file("command.qmd", "include \"#echo a; exit 1\"\n");
  // Each name fails differently: a cut compressed file, a directory, a missing file two includes
  // down, a file that includes itself, and a command exiting with status 1.
  const std::string failing[] = {"cut.qmd.gz", "folder", "outer.qmd", "self.qmd",
                                 "command.qmd"};
  core::Workspace ws("m");
  ws.setPipeInput(true);
  // Counted after the workspace exists, so only descriptors opened by the loads can change the
  // count.
  const int before = openDescriptors();
  for (int i = 0; i < 1000; ++i) {
    const std::string name = dir / failing[i % 5];
    EXPECT_NE(testsupport::errorText([&] { ws.loadModelFile(name, NameOrigin::Host); }),
              "no exception");
  }
  EXPECT_EQ(openDescriptors(), before);
  errno = 0;
  // With no child at all, running or finished, waitpid returns -1 and sets ECHILD; any child left
  // by a command would show here.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(IncludeStatement, RunsItsFileBeforeTheRestOfTheChunk) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("f.qmd", "f1;\n include \"h.qmd\";\nf2;\n");
  dir.file("h.qmd", "h1;\n");
  dir.file("g.qmd", "g1;\n");
  dir.file("empty.qmd", "");
  dir.file("m.qmd", "a;\n include \"f.qmd\";\nb;\ninclude \"g.qmd\"\nc;\n");

  Logging s(dir);
  s.ws.eval("a;\n include \"f.qmd\";\nb;\n");
  // An include statement loads its file and runs it, with any nested include, before the rest of
  // its own chunk; text given to eval is named "<stdin>".
  EXPECT_EQ(s.log, (Lines{"a <stdin>", "f1 f.qmd", "h1 h.qmd", "f2 f.qmd", "b <stdin>"}));

  // The chunks pending when the include runs keep their place after the
  // included ones, and every chunk runs once.
  s.log.clear();
  s.ws.loadModelFile(dir / "m.qmd", NameOrigin::Host);
  s.ws.eval("");
  EXPECT_EQ(s.log, (Lines{"a m.qmd", "f1 f.qmd", "h1 h.qmd", "f2 f.qmd", "b m.qmd", "g1 g.qmd",
                          "c m.qmd"}));
  // Every queued chunk has run once, so the next statement index reaches the end of the queue.
  EXPECT_EQ(s.ws.nextStatement(), s.ws.statements().size());
  s.log.clear();
  // Only the new text runs; the earlier chunks are not run again.
  s.ws.eval("z;");
  EXPECT_EQ(s.log, (Lines{"z <stdin>"}));

  // An empty file changes nothing.
  s.log.clear();
  const std::size_t queued = s.ws.statements().size();
  s.ws.eval("c;\n include \"empty.qmd\";\nd;\n");
  EXPECT_EQ(s.log, (Lines{"c <stdin>", "d <stdin>"}));
  // The evaluated text adds one chunk and the empty file adds none.
  EXPECT_EQ(s.ws.statements().size(), queued + 1);
}

TEST(IncludeStatement, ErrorsPointIntoTheirFile) {
  TempDir dir;
  const std::string f = dir.file("f.qmd", "f1;\nf2;\n  $\n");
  const std::string ok = dir.file("ok.qmd", "k;\n");
  const std::string g = dir.file("g.qmd", "g1;\n");
  const std::string m =
      dir.file("m.qmd", "include \"g.qmd\"\na;\n include \"" + ok + "\"; b;\n  $\n");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir.file("in.qmd", "a;\n include \"" + f + "\";\nb;\n"),
       "*** File \"" + f + "\", line 3, column 3\n***     $\n        ^\n"
       "SyntaxError: invalid character $"},
      // After an include, positions are in the including chunk again.
      {m, "*** File \"" + m + "\", line 4, column 3\n***     $\n        ^\n"
          "SyntaxError: invalid character $"},
  };
  for (const auto& c : cases) {
    Logging s(dir);
    s.ws.loadModelFile(c.path, NameOrigin::Host);
    EXPECT_EQ(testsupport::errorText([&] { s.ws.eval(""); }), c.error);
  }
}

TEST(IncludeStatement, SelfInclusionIsARecursionError) {
  TempDir dir;
  const std::string a = dir / "a.qmd";
  const std::string b = dir / "b.qmd";
  struct Case {
    const char* title;
    std::string a;
    std::string b;
    long runs;  // of the statement x
  };
  const Case cases[] = {
      {"an include line", "include \"a.qmd\"\n", "", 0},
      {"a cycle of include lines", "include \"b.qmd\"\n", "include \"a.qmd\"\n", 0},
      // The file loaded by the host and 64 nested includes run.
      {"an include statement", "x;\n include \"" + a + "\";\n", "", 65},
      {"a cycle of statements", "x;\n include \"" + b + "\";\n", " include \"" + a + "\";\n",
       33},
      // A line counts while its file is read, not while its chunks run.
      {"a statement and a line", "x; include \"" + b + "\";\n", "include \"a.qmd\"\n", 64},
  };
  // ok.qmd is written once; a.qmd and b.qmd are rewritten for every case.
  const std::string ok = dir.file("ok.qmd", "k;\n");
  for (const auto& c : cases) {
    dir.file("a.qmd", c.a);
    dir.file("b.qmd", c.b);
    // A new Logging per case starts with an empty log and an empty include nesting.
    Logging s(dir);
    const std::string error = testsupport::errorText([&] {
      s.ws.loadModelFile(a, NameOrigin::Host);
      s.ws.eval("");
    });
    // The error name is looked for at the start of a line, after any position header.
    EXPECT_NE(error.find("\nRecursionError: include nested too deeply: "), std::string::npos)
        << c.title;
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "x a.qmd"), c.runs) << c.title;
    // The workspace goes on, and includes nest again from the top.
    s.log.clear();
    // After the failure the same workspace runs includes again, so the nesting depth starts
    // afresh.
    s.ws.eval("z;\n include \"" + ok + "\";\n");
    EXPECT_EQ(s.log, (Lines{"z <stdin>", "k ok.qmd"})) << c.title;
  }
}

TEST(PipeInput, CommandsRunOnlyFromModelTextWithTheSwitchOn) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string ran = dir / "ran";
  dir.file("#m.qmd", "h;\n");
  dir.file("line.qmd", "include \"#echo 'x;'; touch ran\"\n");
  enum Load { Text, HostFile };
  struct Case {
    bool pipes;
    Load load;
    std::string name;  // the text to evaluate or the file to load
    Lines log;
    std::string error;
  };
  // An include name that starts with "#" runs the rest as a command whose output is taken as model
  // text, here the statement "x;", logged under that name; with the switch off it is refused, the
  // carets covering the quoted name from column 10 in the statement and column 9 in the line.
  const Case cases[] = {
      {false, Text, " include \"#echo 'x;'; touch ran\";", {},
       "*** File \"<stdin>\", line 1, column 10\n"
       "***    include \"#echo 'x;'; touch ran\";\n"
       "               ^^^^^^^^^^^^^^^^^^^^^^^\n"
       "IOReadError: pipe input is disabled: #echo 'x;'; touch ran"},
      {false, HostFile, "line.qmd", {},
       "*** File \"line.qmd\", line 1, column 9\n"
       "***   include \"#echo 'x;'; touch ran\"\n"
       "              ^^^^^^^^^^^^^^^^^^^^^^^\n"
       "IOReadError: pipe input is disabled: #echo 'x;'; touch ran"},
      {true, Text, " include \"#echo 'x;'; touch ran\";", {"x #echo 'x;'; touch ran"}, ""},
      {true, HostFile, "line.qmd", {"x #echo 'x;'; touch ran"}, ""},
      {true, Text, " include \"#exit 3\";", {},
       "*** File \"<stdin>\", line 1, column 10\n"
       "***    include \"#exit 3\";\n"
       "               ^^^^^^^^^\n"
       "IOReadError: #exit 3: command exited with status 3"},
      // A host's name is a file name.
      {false, HostFile, "#m.qmd", {"h #m.qmd"}, ""},
      {true, HostFile, "#m.qmd", {"h #m.qmd"}, ""},
  };
  for (const auto& c : cases) {
    // Removing the marker first means its presence shows only that this case ran its command.
    std::filesystem::remove(ran);
    Logging s(dir);
    // Each new workspace starts with pipe input off.
    EXPECT_FALSE(s.ws.pipeInput());
    s.ws.setPipeInput(c.pipes);
    const std::string error = testsupport::errorText([&] {
      if (c.load == Text) {
        s.ws.eval(c.name);
      } else {
        s.ws.loadModelFile(c.name, NameOrigin::Host);
        s.ws.eval("");
      }
    });
    EXPECT_EQ(error, c.error.empty() ? "no exception" : c.error) << c.name;
    EXPECT_EQ(s.log, c.log) << c.name;
    // The marker exists only where the command ran, which excludes the host-loaded "#m.qmd" even
    // though its log is not empty.
    EXPECT_EQ(std::filesystem::exists(ran), !c.log.empty() && c.name != "#m.qmd") << c.name;
  }
}

TEST(ModelFiles, ListStatementsShowsEveryChunk) {
  TempDir dir;
  dir.file("b.qmd", "x;\n");
  const std::string m = dir.file("m.qmd", "a;\ninclude \"b.qmd\"\nc;\n");
  core::Workspace ws("m");
  ws.loadModelFile(m, NameOrigin::Host);
  std::ostringstream out;
  ws.listStatements(out);
  // The listing gives the number of chunks, then each chunk's full file name, the word Chunk and
  // its text in brackets, in queue order.
  EXPECT_EQ(out.str(), "Statements: 3\n" + m + " Chunk   [a;\n]\n" + dir / "b.qmd" +
                           " Chunk   [x;\n]\n" + m + " Chunk   [c;\n]\n");
}

}  // namespace
