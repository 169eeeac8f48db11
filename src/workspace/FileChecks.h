#pragma once
// The checks made on the files a solve or a write makes, reads or removes:
// nothing but a regular file is opened or removed (a FIFO would block, a
// device be read without end), no file is written through a symbolic link,
// and no file that the workspace read as model text is written over or
// removed.
#include <sys/types.h>
#include <time.h>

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

// The directory of a file, opened once (the links on the way to it are
// followed: they are the user's) and checked, so that the files made, read
// and removed beside that file all lie in the directory that was checked:
// they are reached relative to it, never through a link at their own name.
// A Directory not open (made empty, or by tryOpen when the directory cannot
// be opened) stands for the current directory with whole paths.
class Directory {
 public:
  Directory() = default;
  // Opens the directory of path ("." for a bare name): IOWriteError
  // "cannot write 'PATH': directory DIR does not exist" ("is not a
  // directory", "cannot be examined: REASON").
  explicit Directory(const std::string& path);
  // The directory of path, or one not open when it cannot be opened.
  static Directory tryOpen(const std::string& path) noexcept;
  ~Directory();
  Directory(Directory&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool isOpen() const noexcept { return fd_ >= 0; }
  // The directory's path as it was opened ("." for the current one).
  const std::string& path() const noexcept { return path_; }
  // The descriptor for the *at calls: AT_FDCWD when not open.
  int at() const noexcept;
  // The name by which file, a path in this directory, is reached from at():
  // its last component, or file itself when not open.
  std::string nameOf(const std::string& file) const;
  // Whether file lies in this directory by its path.
  bool holds(const std::string& file) const;
  // How path is reached through this directory: the descriptor and the
  // rest of path after the directory's own path (a relative path as it is
  // for the current directory "."), for a path that lies inside it by its
  // text; AT_FDCWD and path itself for any other, and when not open.
  std::pair<int, std::string> reach(const std::string& path) const;
  // A second descriptor of the same directory (one not open when this is
  // not or the descriptor cannot be copied).
  Directory duplicate() const;
  // IOWriteError "cannot write 'PATH': directory DIR is not writable" when
  // no file can be made in it.
  void checkWritable(const std::string& path) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// A descriptor that holds an exclusive flock lock on a file while it is
// open; closed (and the lock given up) when it goes out of scope. A lock
// taken on a file of its own (lockModelName) removes that file first. It
// keeps the directory the lock file was found in, for the files written
// under the lock.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) noexcept : fd_(fd) {}
  FileLock(int fd, Directory directory, std::string ownFile) noexcept
      : fd_(fd), directory_(std::move(directory)), ownFile_(std::move(ownFile)) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept
      : fd_(other.fd_), directory_(std::move(other.directory_)), ownFile_(std::move(other.ownFile_)) {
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
  // The directory of the lock file (not open when none is held).
  const Directory& directory() const noexcept { return directory_; }

 private:
  int fd_ = -1;
  Directory directory_;
  // The lock file's name in directory_, when it is to be removed.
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
// (also for root, when the file has no write permission at all); a regular
// file or FIFO of another user, whatever its permissions, is refused with
// "cannot write 'PATH': it belongs to USER". Answers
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
// another user's. The directory is opened once: the lock file is reached
// relative to it, as are the files written and read under the lock
// (FileLock::directory): held, when it holds written (the model's
// directory, opened when the model was read), or else the directory of
// written, opened here.
FileLock lockModelName(const std::string& base,
                       const std::vector<std::pair<FileIdentity, std::string>>& readFiles,
                       const std::string& written, const Directory* held = nullptr);

// Checks that a file can be made in the directory of path: IOWriteError
// "cannot write 'PATH': directory DIR does not exist" ("is not a
// directory", "is not writable"), DIR being "." for a bare name.
void checkDirectoryFor(const std::string& path);

// Opens path for reading without ever blocking: IOReadError "can not open
// the file 'PATH'" when it cannot be opened, IOReadError "cannot read
// 'PATH': it is a FIFO" (a directory, a device, a socket) for anything but
// a regular file. Given an open directory, path is opened relative to it
// and a symbolic link at its name is not followed ("cannot read 'PATH': it
// is a symbolic link").
std::FILE* openRegularForReading(const std::string& path, const Directory& dir = Directory());

// Checks, on the descriptor it is read through, that the file open at fd
// (read as path) is the user's own and was made no earlier than notBefore
// (its data and its status both changed since): IOReadError "cannot read
// 'PATH': it belongs to USER", "cannot read 'PATH': it was made before the
// solve started".
void checkOwnNewFile(int fd, const std::string& path, const struct timespec& notBefore);

// Opens a new file for writing in the directory of path, to be renamed
// over path once it holds the whole content (replaceWith). The file at path
// is looked at first: IOWriteError "cannot write 'PATH': it is a FIFO" (a
// directory, a device, a socket, a symbolic link) for anything but a regular
// file or nothing, "cannot write 'PATH': it is the model file NAME" for a
// file of readFiles (NAME being the name it was read by), and "cannot write
// 'PATH': Permission denied" for a file the user could not write in place
// (also one without any write permission when root writes it), and
// "cannot write 'PATH': it belongs to USER" for another user's file,
// whatever its permissions. Then its
// directory is checked (checkDirectoryFor), all of it relative to dir,
// path's directory (whole paths when it is not open). The new one is made with O_EXCL
// and O_NOFOLLOW under a name of its own beside it (temporary; a hash
// stands for a name too long to be extended), readable and writable by its
// owner only until replaceWith. IOWriteError "cannot write 'PATH': REASON"
// when it cannot be made. temporary is its name in dir.
std::FILE* openReplacementFor(const Directory& dir, const std::string& path,
                              const std::vector<std::pair<FileIdentity, std::string>>& readFiles,
                              std::string& temporary);

// Gives temporary the permissions of the user's own regular file at path
// (those of a new file, 0666 less the umask, when there is none or
// something else is there, such as another user's file) and renames it
// over path;
// IOWriteError "cannot write 'PATH': REASON" (temporary removed) when it
// cannot. Both are reached relative to dir (openReplacementFor's).
void replaceWith(const Directory& dir, const std::string& temporary, const std::string& path);

// Removes path when something is there: a regular file or a symbolic link.
// IOWriteError "cannot remove 'PATH': it is a FIFO" (and the like) for
// anything else, "cannot remove 'PATH': it is the model file NAME" for a
// file of readFiles, and "cannot remove 'PATH': REASON" when removing fails.
// Reached relative to dir when it is open (path's directory).
void removeChecked(const Directory& dir, const std::string& path,
                   const std::vector<std::pair<FileIdentity, std::string>>& readFiles);

}  // namespace core
