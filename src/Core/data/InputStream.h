#pragma once
#include <cstdint>
#include <string>

struct stat;

namespace core {

// Where a name handed to an opener comes from. A host's names (a path a
// program or the shell passes in) are always file names. A name from model
// text (an include, a read) may be a shell command "#COMMAND", which runs
// only when the workspace's pipe input is switched on.
enum class NameOrigin { Host, ModelText };

// The one reader of text files: a plain file, the output of a shell command
// or a gzip-compressed file, chosen from the name. Owns what it opened and
// closes it when destroyed (then without checking); never copied.
class InputStream {
 public:
  enum Kind : int32_t { NotOpen = 0, PlainFile = 1, Pipe = 2, GzipFile = 3 };

  InputStream() = default;
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Opens name:
  // - from model text with pipeInput on, a name starting with "#" runs the
  //   rest as a shell command and reads its output; with pipeInput off such
  //   a name raises IOReadError "pipe input is disabled: NAME" and nothing
  //   runs. A host's name is never a command: its "#" is part of the name.
  // - a file name is put inside directory (joinPath; the test for a command
  //   is made on the name before that). When that path is not readable but
  //   the path followed by extension is, the longer one is opened.
  // - a file whose own name is longer than ".gz" and ends with it is read
  //   through gzip decompression, any other as a plain file.
  // A failure to open raises IOReadError "REASON: PATH" with the path tried
  // last (the command with its "#"); a device raises TypeError "PATH is not
  // a regular file" (openDataForReading). An open stream is closed first.
  void open(const std::string& name, const char* extension, NameOrigin origin, bool pipeInput,
            const std::string& directory = std::string());
  // Opens the file path (never a command) as open does, reaching it as
  // name from the directory descriptor at (AT_FDCWD: the current
  // directory): path is how it is named (name()) and in messages.
  void openAt(int at, const std::string& name, const std::string& path, const char* extension);
  // The status of the file open (fstat on its descriptor); false for a
  // command's output or when nothing is open.
  bool fileStatus(struct stat& st) const;

  // Reads at most size - 1 bytes of one line (its line end included when it
  // fits) into buffer and ends them with a NUL. Answers buffer, or null at
  // the end of the input. A read error raises IOReadError "PATH: REASON".
  char* gets(char* buffer, int size);
  // Reads one whole line, NUL bytes in it kept and its line end included
  // when the input has one, into line; false at the end of the input.
  // Errors as gets. A line longer than limit is read only a little further
  // (line is then longer than limit; the rest of it stays unread).
  bool readLine(std::string& line, std::size_t limit = SIZE_MAX);
  // Closes the stream. A command that did not exit with status 0 raises
  // IOReadError "NAME: command exited with status N" (or "... killed by
  // signal N"); a failing close raises IOReadError "PATH: REASON". The
  // stream is closed either way. A reader that stops before the end of the
  // input passes drained = false: how the command then ends (often by the
  // broken pipe) says nothing about the lines read, and is not looked at.
  void close(bool drained = true);

  Kind kind() const noexcept { return kind_; }
  // The size of the file read, as it is stored (compressed for a gzip
  // file); 0 for a command's output, a FIFO or another stream whose size
  // is not known.
  uint64_t inputBytes() const noexcept { return inputBytes_; }
  // How much of that input has been read so far, as it is stored: the
  // compressed bytes of a gzip file taken in (its buffer included), the
  // bytes of the lines of another stream.
  uint64_t consumed() const;
  // The path or command opened (a command with its "#").
  const std::string& name() const noexcept { return name_; }

 private:
  [[noreturn]] void readError();
  // Closes what is open and forgets it, before another open.
  void reset();

  void* handle_ = nullptr;
  Kind kind_ = NotOpen;
  // The descriptor of the file open (-1 for a command's output).
  int fd_ = -1;
  std::string name_;
  uint64_t inputBytes_ = 0;
  uint64_t consumed_ = 0;
};

}  // namespace core
