// The input streams: plain files, gzip-compressed files and command output,
// read by pieces and by whole lines.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/data/InputStream.h"
#include "Core/values/Exception.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using core::InputStream;
using core::NameOrigin;
using testsupport::CwdGuard;
using testsupport::TempDir;
using Lines = std::vector<std::string>;

// Collects every line readLine yields, then closes. Because the close happens inside the helper,
// any test that uses it also meets errors raised on closing, and the stream is left NotOpen.
Lines readAll(InputStream& in) {
  Lines lines;
  std::string line;
  while (in.readLine(line)) lines.push_back(line);
  in.close();
  return lines;
}

// Each content is read through all three stream kinds: a plain file, the same bytes
// gzip-compressed, and a "#cat" command. Every kind must give the same lines, each keeping its own
// terminator.
TEST(InputStream, ReadsWholeLinesOfEveryKind) {
  // Lengths around the 4096-byte pieces the lines are read in.
  const std::string a(4094, 'a');
  // 4095 bytes plus "\n" fill one 4096-byte piece exactly, 8190 bytes span two pieces, and 10000
  // bytes cross two piece ends.
  const std::string b(4095, 'b');
  const std::string c(8190, 'c');
  const std::string d(10000, 'd');
  const std::string nul(1, '\0');
  struct Case {
    std::string content;
    Lines lines;
  };
  // Empty input gives no lines, "\r" alone does not end a line, and a last line without "\n" is
  // returned as it stands.
  const Case cases[] = {
      {"", {}},
      {"\n", {"\n"}},
      {"x\r\ny", {"x\r\n", "y"}},
      {a + "\n" + b + "\n" + c + "\n", {a + "\n", b + "\n", c + "\n"}},
      {b + "\n" + b, {b + "\n", b}},
      {std::string(4096, 'e'), {std::string(4096, 'e')}},
      {d + "\nz\n", {d + "\n", "z\n"}},
      // NUL bytes are part of a line, also across a piece's end and at the
      // end of the input.
      {nul + "b\n" + nul + "\n" + nul, {nul + "b\n", nul + "\n", nul}},
      {a + nul + "yz\nw", {a + nul + "yz\n", "w"}},
  };
  // One directory serves every case; each case writes over plain.txt and packed.txt.gz.
  TempDir dir;
  for (const auto& c : cases) {
    dir.file("plain.txt", c.content);
    dir.gzipFile("packed.txt.gz", c.content);
    struct Opened {
      std::string name;
      NameOrigin origin;
      InputStream::Kind kind;
    };
    // The command needs ModelText origin, because a host's "#" is part of the file name; the path
    // is single-quoted for the shell.
    const Opened opens[] = {
        {dir / "plain.txt", NameOrigin::Host, InputStream::PlainFile},
        {dir / "packed.txt.gz", NameOrigin::Host, InputStream::GzipFile},
        {"#cat '" + dir / "plain.txt" + "'", NameOrigin::ModelText, InputStream::Pipe},
    };
    for (const auto& o : opens) {
      InputStream in;
      // Pipes are on so the "#cat" entry runs; ".gz" is the extension offered for names that
      // cannot be read as written.
      in.open(o.name, ".gz", o.origin, true);
      EXPECT_EQ(in.kind(), o.kind) << o.name;
      // The message gives the size rather than the content, since contents run to thousands of
      // bytes.
      EXPECT_EQ(readAll(in), c.lines) << o.name << " of " << c.content.size() << " bytes";
      EXPECT_EQ(in.kind(), InputStream::NotOpen);
    }
  }
}

// gets behaves like fgets: a 4-byte buffer takes 3 bytes plus the NUL. So "abcdefg\nh" comes back
// as "abc", "def", "g\n", "h", and then nullptr at the end.
TEST(InputStream, GetsReadsPiecesOfALine) {
  TempDir dir;
  InputStream in;
  in.open(dir.file("t.txt", "abcdefg\nh"), ".gz", NameOrigin::Host, false);
  char buffer[4];
  Lines pieces;
  while (in.gets(buffer, sizeof buffer) != nullptr) pieces.push_back(buffer);
  EXPECT_EQ(pieces, (Lines{"abc", "def", "g\n", "h"}));
}

TEST(InputStream, TheNameChoosesWhatIsOpened) {
  TempDir dir;
  // Relative names such as "sub" resolve inside the temporary directory while the guard lives.
  CwdGuard cwd(dir.path());
  dir.file("sub", "as written\n");
  dir.file("sub.qmd", "extended\n");
  dir.file("only.qmd", "extended\n");
  dir.gzipFile("data.gz", "unpacked\n");
  // A file named exactly ".gz" holds gzip bytes, to show that such a name is opened plain.
  dir.gzipFile(".gz", "packed\n");
  dir.file("#m.qmd", "a file\n");
  dir.mkdir("d");
  dir.file("d/b.qmd", "beside\n");
  struct Case {
    std::string name;
    const char* extension;
    NameOrigin origin;
    bool pipes;
    std::string directory;
    InputStream::Kind kind;
    // On success, this is what name() reports; on failure, it is the whole error text.
    std::string opened;  // or the error
  };
  const NameOrigin host = NameOrigin::Host;
  const NameOrigin text = NameOrigin::ModelText;
  // The directory is put in front as a path: both "d/" and dir / "d" (no trailing slash) lead to
  // .../d/b.qmd.
  const Case cases[] = {
      // A readable name is never extended.
      {"sub", ".qmd", host, false, "", InputStream::PlainFile, "sub"},
      {"only", ".qmd", host, false, "", InputStream::PlainFile, "only.qmd"},
      {"data", ".gz", host, false, "", InputStream::GzipFile, "data.gz"},
      // A file's own name must be longer than ".gz".
      {".gz", ".gz", host, false, "", InputStream::PlainFile, ".gz"},
      {dir / ".gz", ".gz", host, false, "", InputStream::PlainFile, dir / ".gz"},
      {"b.qmd", ".qmd", text, false, "d/", InputStream::PlainFile, "d/b.qmd"},
      {"b", ".qmd", text, false, dir / "d", InputStream::PlainFile, dir / "d/b.qmd"},
      // A host's "#" is part of the file name, even with pipes on.
      {"#m.qmd", ".qmd", host, false, "", InputStream::PlainFile, "#m.qmd"},
      {"#m.qmd", ".qmd", host, true, "", InputStream::PlainFile, "#m.qmd"},
      // Model text: the command is tested before the directory is put in
      // front, and runs only with pipes on.
      {"#m.qmd", ".qmd", text, false, "", InputStream::NotOpen,
       "IOReadError: pipe input is disabled: #m.qmd"},
      {"#echo x", ".qmd", text, false, "d/", InputStream::NotOpen,
       "IOReadError: pipe input is disabled: #echo x"},
      {"#echo x", ".qmd", text, true, "d/", InputStream::Pipe, "#echo x"},
      {"nope", ".qmd", host, false, "", InputStream::NotOpen,
       "IOReadError: No such file or directory: nope"},
      {"nope", ".qmd", text, false, "d/", InputStream::NotOpen,
       "IOReadError: No such file or directory: d/nope"},
      {"nope.gz", ".gz", host, false, "", InputStream::NotOpen,
       "IOReadError: No such file or directory: nope.gz"},
  };
  // Either open succeeds and at least one line is read, or it throws IOReadError with the expected
  // text. In both cases the stream must end NotOpen.
  for (const auto& c : cases) {
    InputStream in;
    try {
      in.open(c.name, c.extension, c.origin, c.pipes, c.directory);
      EXPECT_EQ(in.name(), c.opened) << c.name;
      EXPECT_FALSE(readAll(in).empty()) << c.name;
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::IOReadError) << c.name;
      EXPECT_EQ(std::string(e.what()), c.opened) << c.name;
    }
    EXPECT_EQ(in.kind(), InputStream::NotOpen) << c.name;
  }
  // ".gz" was read as it is stored, compressed.
  InputStream in;
  // Opened again because readAll discarded its lines. The first two bytes are gzip's magic number,
  // so nothing was decompressed.
  in.open(".gz", ".gz", host, false);
  std::string line;
  ASSERT_TRUE(in.readLine(line));
  EXPECT_EQ(line.substr(0, 2), "\x1f\x8b");
}

TEST(InputStream, ReadAndCloseFailuresAreErrors) {
  TempDir dir;
  std::string packed;
  // Enough lines that the compressed file has bytes to cut: cut.gz loses its last 20 bytes,
  // half.gz its second half.
  for (int i = 0; i < 5000; ++i) packed += "line " + std::to_string(i) + "\n";
  const std::string whole = dir.gzipFile("whole.gz", packed);
  const std::size_t size = std::filesystem::file_size(whole);
  dir.head("cut.gz", whole, size - 20);
  dir.head("half.gz", whole, size / 2);
  dir.mkdir("folder");
  struct Case {
    std::string name;
    // Only the start is compared, because what follows the name for the gzip cases is not fixed
    // here.
    std::string error;  // the start of the text
  };
  const Case cases[] = {
      {dir / "cut.gz", "IOReadError: " + dir / "cut.gz" + ": "},
      {dir / "half.gz", "IOReadError: " + dir / "half.gz" + ": "},
      {dir / "folder", "IOReadError: " + dir / "folder" + ": Is a directory"},
      {"#exit 3", "IOReadError: #exit 3: command exited with status 3"},
      {"#echo partial; exit 1", "IOReadError: #echo partial; exit 1: command exited with status 1"},
      {"#kill -9 $$", "IOReadError: #kill -9 $$: command killed by signal 9"},
      {"#no-such-command-here 2>/dev/null",
       "IOReadError: #no-such-command-here 2>/dev/null: command exited with status 127"},
  };
  for (const auto& c : cases) {
    InputStream in;
    // Open and read share one lambda, so an error from opening, reading or closing is caught
    // alike.
    const std::string error = testsupport::errorText([&] {
      // In the shell, "kill -9 $$" kills the shell itself, and 127 is its status for a command it
      // cannot find.
      in.open(c.name, ".gz", NameOrigin::ModelText, true);
      readAll(in);
    });
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

// A host that ignores SIGCHLD has its children reaped unseen: the command's
// output is read all the same, and the lost status is said, not an error.
TEST(InputStream, APipeWhoseStatusTheHostTookIsReadAndSaid) {
  // The old SIGCHLD disposition is saved so it can be restored. With SIG_IGN the system reaps
  // children itself, so waiting finds no exit status.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
  Lines lines;
  std::string error;
  // Capture starts before open, so the notice printed while reading or closing is caught.
  testing::internal::CaptureStderr();
  try {
    InputStream in;
    in.open("#printf 'a 1\\nb 2\\n'", ".gz", NameOrigin::ModelText, true);
    lines = readAll(in);
  } catch (const std::exception& e) {
    error = e.what();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  // The saved disposition comes back before the checks, so later tests see their children's
  // statuses again.
  sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(lines, (Lines{"a 1\n", "b 2\n"}));
  EXPECT_NE(said.find("the host program took the command's exit status"), std::string::npos) << said;
}

}  // namespace
