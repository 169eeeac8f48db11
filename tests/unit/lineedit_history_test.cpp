// The line editor's history: adding, the length cap and loading files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "workspace/lineedit/History.h"

namespace {

using lineedit::History;
using Entries = std::deque<std::string>;

// A file in a fresh temporary directory, removed with it.
class TempFile {
 public:
  explicit TempFile(const std::string& content = "") {
    char pattern[] = "/tmp/lineedit-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/history";
    write(content);
  }
  ~TempFile() {
    std::remove(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void write(const std::string& content) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

History withEntries(const std::vector<std::string>& lines, std::size_t maxLen) {
  History h;
  h.setMaxLen(maxLen);
  for (const auto& line : lines) h.add(line);
  return h;
}

// What loading must give: the file's lines added one by one.
Entries addedLineByLine(History h, const std::string& content) {
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    h.add(line);
    start = end + 1;
  }
  return h.entries();
}

TEST(LineEditHistory, AddAndCap) {
  EXPECT_EQ(withEntries({"1", "2", "3", "4", "5"}, 3).entries(), (Entries{"3", "4", "5"}));
  // Only a repeat of the newest entry is dropped.
  EXPECT_EQ(withEntries({"a", "b", "b", "a", "", ""}, 10).entries(), (Entries{"a", "b", "a", ""}));

  History h = withEntries({"1", "2", "3", "4"}, 10);
  EXPECT_EQ(h.newest(0), "4");
  EXPECT_EQ(h.newest(3), "1");
  h.setMaxLen(2);
  EXPECT_EQ(h.entries(), (Entries{"3", "4"}));
  h.setMaxLen(0);
  h.add("x");
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(History().maxLen(), History::kDefaultMaxLen);
}

TEST(LineEditHistory, LoadsLikeAddingEachLine) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::size_t maxLen;
    std::string content;
  };
  const Case cases[] = {
      {"plain lines", {}, 100, "a\nb\nc\n"},
      {"CR LF line ends", {}, 100, "a\r\nb\r\n"},
      {"a last line without a line end", {}, 100, "a\nb"},
      {"empty lines count", {}, 100, "a\n\n\nb\n"},
      {"a file of one line end", {}, 100, "\n"},
      {"an empty file", {"x"}, 100, ""},
      {"only a CR before the line end goes", {}, 100, "a\r\r\nb\rc\n"},
      {"repeated lines", {}, 100, "a\na\nb\nb\nb\na\n"},
      {"after entries, a repeat of the newest", {"x", "a"}, 100, "a\nb\n"},
      {"the cap cuts the file", {"x"}, 3, "1\n2\n3\n4\n5\n"},
      {"the cap in a run of repeats", {"x"}, 2, "1\n2\n2\n2\n3\n"},
      {"exactly the cap, the first line repeats the newest", {"x", "1"}, 3, "1\n2\n3\n"},
      {"one more than the cap, the oldest kept repeats the newest", {"x", "2"}, 3,
       "1\n2\n3\n4\n"},
      {"the file fits beside older entries", {"x", "y"}, 4, "1\n2\n"},
      {"a cap of zero", {}, 0, "1\n2\n"},
  };
  for (const auto& c : cases) {
    const History before = withEntries(c.before, c.maxLen);
    TempFile file(c.content);
    History loaded = before;
    loaded.load(file.path());
    EXPECT_EQ(loaded.entries(), addedLineByLine(before, c.content)) << c.name;
  }
}

TEST(LineEditHistory, LargeFiles) {
  // 70,000 lines under a cap of 65,535: the last 65,535 stay.
  std::string content;
  for (int i = 1; i <= 70000; ++i) content += "line " + std::to_string(i) + "\n";
  TempFile many(content);
  History h;
  h.setMaxLen(65535);
  h.load(many.path());
  ASSERT_EQ(h.size(), 65535u);
  EXPECT_EQ(h.entries().front(), "line 4466");
  EXPECT_EQ(h.newest(0), "line 70000");

  // The longest line taken loads whole; a longer one is passed over.
  const std::string longest(History::kMaxLineBytes, 'q');
  const std::string tooLong(History::kMaxLineBytes + 1, 'r');
  TempFile lengths("short\n" + longest + "\nend\n" + tooLong + "\r\nlast");
  History h2;
  h2.load(lengths.path());
  EXPECT_EQ(h2.entries(), (Entries{"short", longest, "end", "last"}));
}

// Of a file longer than the part read, the lines wholly in its last
// kTailBytes load; a line that begins before them does not.
TEST(LineEditHistory, ReadsOnlyTheEndOfALongFile) {
  constexpr std::size_t kTail = History::kTailBytes;
  // Whole lines of exactly kTail bytes.
  std::string body;
  for (int i = 1; body.size() + 3002 < kTail; ++i)
    body += std::string((i * 7919) % 3001, static_cast<char>('a' + i % 26)) + "\n";
  body += std::string(kTail - body.size() - 1, 'z') + "\n";
  const std::string older = "old\nolder\n";
  struct Case {
    const char* name;
    std::string content;
    std::size_t firstKept;  // where the lines that load begin
  };
  const Case cases[] = {
      {"the part read begins with a line", older + body, older.size()},
      {"the part read begins in a line", older + "cut" + body,
       older.size() + 3 + body.find('\n') + 1},
      {"the part read ends without a line end", older + body.substr(1) + "last",
       older.size() + body.find('\n')},
  };
  for (const Case& c : cases) {
    TempFile file(c.content);
    History h;
    h.setMaxLen(1000000);
    h.load(file.path());
    EXPECT_EQ(h.entries(),
              addedLineByLine(withEntries({}, 1000000), c.content.substr(c.firstKept)))
        << c.name;
  }
}

// A file of gigabytes, one line or a long one ending in short ones, loads
// what its end holds and no more (the file is sparse: it takes no disk).
TEST(LineEditHistory, HugeFiles) {
  struct Case {
    const char* name;
    std::string end;
    Entries loaded;
  };
  const Case cases[] = {
      {"one line of 2 GB", "", {}},
      {"one line of 2 GB with its line end", "\n", {}},
      {"short lines after a line of 2 GB", "\nrecent\nnewest\n", {"recent", "newest"}},
  };
  for (const Case& c : cases) {
    TempFile file;
    const int fd = ::open(file.path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const off_t size = off_t{2} << 30;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, c.end.data(), c.end.size(), size),
              static_cast<ssize_t>(c.end.size()));
    ::close(fd);
    History h = withEntries({"keep"}, 100);
    h.load(file.path());
    Entries want{"keep"};
    want.insert(want.end(), c.loaded.begin(), c.loaded.end());
    EXPECT_EQ(h.entries(), want) << c.name;
  }
}

TEST(LineEditHistory, UnreadableFilesAddNothingSilently) {
  TempFile file("a\n");
  const std::string missing = file.dir() + "/missing";
  for (const std::string& path : {missing, file.dir(), std::string()}) {
    History h = withEntries({"keep"}, 10);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    h.load(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
    EXPECT_EQ(h.entries(), (Entries{"keep"})) << path;
  }
}

// Only a regular file is read: a pipe with lines in it, a FIFO without a
// writer (which would block) and an endless device add nothing, at once.
TEST(LineEditHistory, ReadsOnlyRegularFiles) {
  TempFile file;
  const std::string fifo = file.dir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string content = "first\r\nsecond\nthird";
  ASSERT_EQ(::write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fds[1]);
  for (const std::string& path : {"/dev/fd/" + std::to_string(fds[0]), fifo, std::string("/dev/zero")}) {
    History h = withEntries({"keep"}, 10);
    h.load(path);
    EXPECT_EQ(h.entries(), (Entries{"keep"})) << path;
  }
  ::close(fds[0]);
  ::unlink(fifo.c_str());
}

}  // namespace
