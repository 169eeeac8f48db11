#pragma once
// The checks made on the files a solve or a write makes, reads or removes:
// nothing but a regular file is opened or removed (a FIFO would block, a
// device be read without end), and no file that the workspace read as model
// text is written over or removed.
#include <sys/types.h>

#include <cstdio>
#include <string>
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
// open; closed (and the lock given up) when it goes out of scope.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) noexcept : fd_(fd) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  void release() noexcept;
  bool held() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens path for reading without ever blocking: IOReadError "can not open
// the file 'PATH'" when it cannot be opened, IOReadError "cannot read
// 'PATH': it is a FIFO" (a directory, a device, a socket) for anything but
// a regular file.
std::FILE* openRegularForReading(const std::string& path);

// Opens path for writing, empty, without ever blocking, after it has been
// checked: IOWriteError "cannot write 'PATH': it is a FIFO" (a directory, a
// device, a socket) for anything but a regular file or nothing,
// IOWriteError "cannot write 'PATH': it is the model file NAME" for a file
// of readFiles (NAME being the name it was read by), and IOReadError "open
// file error" when it cannot be opened. The file is not emptied before
// those checks. When lock is given, an exclusive lock is taken on the file
// (waiting for whoever holds one, up to a Ctrl-C that a handler passed on
// by requestInterrupt: InterruptedError "interrupted") before it is
// emptied, and kept in *lock.
std::FILE* openCheckedForWriting(const std::string& path,
                                 const std::vector<std::pair<FileIdentity, std::string>>& readFiles,
                                 FileLock* lock);

// Removes path when something is there: a regular file or a symbolic link.
// IOWriteError "cannot remove 'PATH': it is a FIFO" (and the like) for
// anything else, "cannot remove 'PATH': it is the model file NAME" for a
// file of readFiles, and "cannot remove 'PATH': REASON" when removing fails.
void removeChecked(const std::string& path,
                   const std::vector<std::pair<FileIdentity, std::string>>& readFiles);

}  // namespace core
