#pragma once
// The checks made on the files a solve or a write makes, reads or removes:
// nothing but a regular file is opened or removed (a FIFO would block, a
// device be read without end), no file is written through a symbolic link,
// and no file that the workspace read as model text is written over or
// removed.
#include <sys/types.h>

#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace core {

// A file by its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (symbolic links followed); false when it
// cannot be examined.
bool fileIdentity(const std::string& path, FileIdentity& id);

// A descriptor that holds an exclusive flock lock on a file while it is
// open; closed (and the lock given up) when it goes out of scope. A lock
// taken on a file of its own (lockModelName) removes that file first.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd, std::string ownFile = std::string()) noexcept
      : fd_(fd), ownFile_(std::move(ownFile)) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept : fd_(other.fd_), ownFile_(std::move(other.ownFile_)) {
    other.fd_ = -1;
  }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  void release() noexcept;
  bool held() const noexcept { return fd_ >= 0; }
  // Hands the descriptor over, lock and all, to the caller.
  int take() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
  std::string ownFile_;
};

// Opens path for writing, created (0666 less the umask) when nothing is
// there, with O_WRONLY, O_CREAT, O_CLOEXEC and the open flags given (such
// as O_TRUNC or O_APPEND), never through a symbolic link: a link at path,
// whether it names a file, a directory or nothing, is refused with
// IOWriteError "cannot write 'PATH': it is a symbolic link" (directories
// on the way are followed: they are the user's). A FIFO without a reader
// fails (ENXIO) instead of blocking. A file of readFiles is refused, before
// anything is written or emptied, with IOWriteError "cannot write 'PATH':
// it is the model file NAME", and a file the user could not write is kept
// as openReplacementFor keeps it: "cannot write 'PATH': Permission denied"
// (also for root, when the file has no write permission at all). Answers
// the descriptor, in blocking mode; -1, errno set, when it cannot be opened
// for another reason. Every file qiro
// writes in place is opened through here.
int openForWriting(const std::string& path, int flags,
                   const std::vector<std::pair<FileIdentity, std::string>>& readFiles);

// An output stream on a descriptor it owns (openForWriting's), closed with
// the stream.
class FileOutStream : public std::ostream {
 public:
  // Takes fd; IOWriteError "failed to open PATH" (and fd closed) when no
  // stream can be made on it.
  FileOutStream(int fd, const std::string& path);
  FileOutStream(const FileOutStream&) = delete;
  FileOutStream& operator=(const FileOutStream&) = delete;
  // Flushes and closes the file.
  void close();

 private:
  __gnu_cxx::stdio_filebuf<char> buf_;
};

// Takes the lock of the files of a model name, base being the model's path
// without extension (DIR/NAME): an exclusive flock on the file base +
// ".lock" (a hash standing for NAME when that is too long for a file
// name), made when missing, so that every run writing or solving that
// name in that directory takes its turn, whatever format it writes
// (NAME.nl, NAME.mps, NAME.sol). Only a lock file of the user's own is
// taken. Waits for whoever holds it, up to a Ctrl-C that a handler passed
// on by requestInterrupt (InterruptedError "interrupted"); a wait of more
// than a second is told on standard error ("waiting for LOCK, held by
// process N"). The lock file is removed when the lock is given up,
// unless it holds something (then it is not one of ours) or it is a file
// of readFiles. Failures are told as failures to write written, the file
// the lock is taken for: first those of checkDirectoryFor(written); then
// IOWriteError "cannot write 'WRITTEN': REASON" when the lock file cannot
// be made or opened, "cannot write 'WRITTEN': its lock file LOCK is a
// symbolic link" (a FIFO, a directory) for anything but a regular file,
// and "cannot write 'WRITTEN': its lock file LOCK belongs to USER" for
// another user's.
FileLock lockModelName(const std::string& base,
                       const std::vector<std::pair<FileIdentity, std::string>>& readFiles,
                       const std::string& written);

// Checks that a file can be made in the directory of path: IOWriteError
// "cannot write 'PATH': directory DIR does not exist" ("is not a
// directory", "is not writable"), DIR being "." for a bare name.
void checkDirectoryFor(const std::string& path);

// Opens path for reading without ever blocking: IOReadError "can not open
// the file 'PATH'" when it cannot be opened, IOReadError "cannot read
// 'PATH': it is a FIFO" (a directory, a device, a socket) for anything but
// a regular file.
std::FILE* openRegularForReading(const std::string& path);

// Opens a new file for writing in the directory of path, to be renamed
// over path once it holds the whole content (replaceWith). The file at path
// is looked at first: IOWriteError "cannot write 'PATH': it is a FIFO" (a
// directory, a device, a socket, a symbolic link) for anything but a regular
// file or nothing, "cannot write 'PATH': it is the model file NAME" for a
// file of readFiles (NAME being the name it was read by), and "cannot write
// 'PATH': Permission denied" for a file the user could not write in place
// (also one without any write permission when root writes it). Then its
// directory is checked (checkDirectoryFor). The new one is made with O_EXCL
// and O_NOFOLLOW under a name of its own beside it (temporary; a hash
// stands for a name too long to be extended), readable and writable by its
// owner only until replaceWith. IOWriteError "cannot write 'PATH': REASON"
// when it cannot be made.
std::FILE* openReplacementFor(const std::string& path,
                              const std::vector<std::pair<FileIdentity, std::string>>& readFiles,
                              std::string& temporary);

// Gives temporary the permissions of the file at path (those of a new
// file, 0666 less the umask, when there is none) and renames it over path;
// IOWriteError "cannot write 'PATH': REASON" (temporary removed) when it
// cannot.
void replaceWith(const std::string& temporary, const std::string& path);

// Removes path when something is there: a regular file or a symbolic link.
// IOWriteError "cannot remove 'PATH': it is a FIFO" (and the like) for
// anything else, "cannot remove 'PATH': it is the model file NAME" for a
// file of readFiles, and "cannot remove 'PATH': REASON" when removing fails.
void removeChecked(const std::string& path,
                   const std::vector<std::pair<FileIdentity, std::string>>& readFiles);

}  // namespace core
