#include "Core/data/InputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "Core/values/Exception.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

constexpr unsigned kGzipBuffer = 128 * 1024;
constexpr int kLinePiece = 4096;

bool readable(int at, const std::string& name) {
  return ::faccessat(at, name.c_str(), R_OK, 0) == 0;
}

// Whether the file's own name (its last path component) is longer than
// ".gz" and ends with it.
bool gzipName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string_view base =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return base.size() > 3 && base.ends_with(".gz");
}

std::string systemError(int error) {
  return error != 0 ? std::strerror(error) : "cannot open";
}

// Closes without looking at the result.
void closeHandle(InputStream::Kind kind, void* handle) {
  switch (kind) {
    case InputStream::PlainFile:
      std::fclose(static_cast<std::FILE*>(handle));
      break;
    case InputStream::Pipe:
      ::pclose(static_cast<std::FILE*>(handle));
      break;
    case InputStream::GzipFile:
      gzclose(static_cast<gzFile>(handle));
      break;
    case InputStream::NotOpen:
      break;
  }
}

}  // namespace

InputStream::~InputStream() { closeHandle(kind_, handle_); }

bool InputStream::fileStatus(struct stat& st) const {
  return kind_ != NotOpen && fd_ >= 0 && ::fstat(fd_, &st) == 0;
}

void InputStream::reset() {
  closeHandle(kind_, handle_);
  kind_ = NotOpen;
  handle_ = nullptr;
  fd_ = -1;
  inputBytes_ = consumed_ = 0;
}

void InputStream::open(const std::string& name, const char* extension, NameOrigin origin,
                       bool pipeInput, const std::string& directory) {
  reset();
  checkFileName(name);
  checkFileName(directory);
  if (origin == NameOrigin::ModelText && name.starts_with('#')) {
    if (!pipeInput) throw Exception(IOReadError, "pipe input is disabled: " + name);
    name_ = name;
    errno = 0;
    std::FILE* pipe = ::popen(name.c_str() + 1, "r");
    if (pipe == nullptr) throw Exception(IOReadError, systemError(errno) + ": " + name);
    handle_ = pipe;
    kind_ = Pipe;
    return;
  }
  const std::string path = joinPath(directory, name);
  openAt(AT_FDCWD, path, path, extension);
}

void InputStream::openAt(int at, const std::string& name, const std::string& path,
                         const char* extension) {
  reset();
  checkFileName(name);
  name_ = path;
  std::string reached = name;
  if (!readable(at, name) && extension != nullptr && readable(at, name + extension)) {
    name_ = path + extension;
    reached = name + extension;
  }
  errno = 0;
  const int fd = openDataForReadingAt(at, reached, name_);
  if (fd < 0) throw Exception(IOReadError, systemError(errno) + ": " + name_);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) inputBytes_ = static_cast<uint64_t>(st.st_size);
  if (gzipName(name_)) {
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr) {
      const int error = errno;
      ::close(fd);
      throw Exception(IOReadError, systemError(error) + ": " + name_);
    }
    gzbuffer(file, kGzipBuffer);
    handle_ = file;
    kind_ = GzipFile;
    fd_ = fd;
  } else {
    std::FILE* file = ::fdopen(fd, "r");
    if (file == nullptr) {
      const int error = errno;
      ::close(fd);
      throw Exception(IOReadError, systemError(error) + ": " + name_);
    }
    handle_ = file;
    kind_ = PlainFile;
    fd_ = fd;
  }
}

void InputStream::readError() {
  std::string reason;
  if (kind_ == GzipFile) {
    int code = Z_OK;
    reason = gzerror(static_cast<gzFile>(handle_), &code);
    // zlib puts the path it was given in front of its message.
    const std::string prefix = name_ + ": ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  } else {
    reason = std::strerror(errno);
  }
  throw Exception(IOReadError, name_ + ": " + reason);
}

char* InputStream::gets(char* buffer, int size) {
  if (kind_ == NotOpen) throw Exception(LogicError, "the input stream is not open");
  if (kind_ == GzipFile) {
    auto* file = static_cast<gzFile>(handle_);
    char* result = gzgets(file, buffer, size);
    if (result == nullptr) {
      int code = Z_OK;
      gzerror(file, &code);
      if (code != Z_OK) readError();
    }
    return result;
  }
  auto* file = static_cast<std::FILE*>(handle_);
  errno = 0;
  char* result = std::fgets(buffer, size, file);
  if (result == nullptr && std::ferror(file)) readError();
  return result;
}

uint64_t InputStream::consumed() const {
  if (kind_ == GzipFile) {
    const z_off_t offset = gzoffset(static_cast<gzFile>(handle_));
    return offset > 0 ? static_cast<uint64_t>(offset) : 0;
  }
  return consumed_;
}

bool InputStream::readLine(std::string& line, std::size_t limit) {
  line.clear();
  char piece[kLinePiece];
  bool read = false;
  // A line may hold NUL bytes, so the piece's length is not found by its
  // first NUL: the buffer is filled with line ends first, and the NUL the
  // read puts after the piece is the last one in the buffer.
  std::memset(piece, '\n', sizeof piece);
  while (gets(piece, kLinePiece) != nullptr) {
    read = true;
    std::size_t n = sizeof piece - 1;
    while (piece[n] != '\0') --n;
    // A long line gets room up to the limit at once (pages it never
    // fills cost nothing) instead of doubling past it.
    if (line.size() + n > line.capacity() && line.capacity() >= limit / 8 && limit < SIZE_MAX / 2)
      line.reserve(limit + kLinePiece);
    line.append(piece, n);
    consumed_ += n;
    // A piece shorter than the buffer ends the line (at its line end or at
    // the end of the input).
    if (n + 1 < static_cast<std::size_t>(kLinePiece) || piece[n - 1] == '\n') break;
    if (line.size() > limit) break;
    std::memset(piece, '\n', sizeof piece);
  }
  return read;
}

void InputStream::close(bool drained) {
  const Kind kind = kind_;
  void* handle = handle_;
  kind_ = NotOpen;
  handle_ = nullptr;
  fd_ = -1;
  switch (kind) {
    case PlainFile:
      if (std::fclose(static_cast<std::FILE*>(handle)) != 0)
        throw Exception(IOReadError, name_ + ": " + std::strerror(errno));
      break;
    case Pipe: {
      const int status = ::pclose(static_cast<std::FILE*>(handle));
      if (status == -1 && errno == ECHILD) {
        // A host that ignores SIGCHLD, or reaps every child, took the
        // command's status: what it printed has been read all the same.
        if (drained)
          std::cerr << "Warning: " << name_
                    << ": the host program took the command's exit status (it ignores SIGCHLD "
                       "or reaps every child); what the command printed is read as it came\n";
        break;
      }
      if (status == -1) throw Exception(IOReadError, name_ + ": " + std::strerror(errno));
      if (!drained) break;
      if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        throw Exception(IOReadError, name_ + ": command exited with status " +
                                         std::to_string(WEXITSTATUS(status)));
      if (WIFSIGNALED(status))
        throw Exception(IOReadError,
                        name_ + ": command killed by signal " + std::to_string(WTERMSIG(status)));
      break;
    }
    case GzipFile: {
      const int code = gzclose(static_cast<gzFile>(handle));
      if (code == Z_ERRNO) throw Exception(IOReadError, name_ + ": " + std::strerror(errno));
      if (code != Z_OK) throw Exception(IOReadError, name_ + ": " + zError(code));
      break;
    }
    case NotOpen:
      break;
  }
}

}  // namespace core
