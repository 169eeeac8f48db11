/*
 * Small file-system and string helpers. The open helpers refuse names with a NUL byte and refuse
 * character and block devices twice: once by fstatat before opening, and again on the opened
 * descriptor. A device put in place between the two calls is therefore still refused. The type
 * checks use std::filesystem status and treat any error as the path being absent.
 */
#include "workspace/Utilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Core/values/Exception.h"

namespace core {

namespace fs = std::filesystem;

namespace {

bool isDevice(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }

[[noreturn]] void refuseDevice(const std::string& path) {
  throw Exception(TypeError, path + " is not a regular file");
}

fs::file_type typeAt(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return error ? fs::file_type::not_found : status.type();
}

}  // namespace

// An embedded NUL would cut the name short at the c_str calls, so such a name is refused outright.
void checkFileName(const std::string& name) {
  if (name.find('\0') != std::string::npos)
    throw Exception(ValueError, "file name contains a NUL byte");
}

int openDataForReading(const std::string& path) { return openDataForReadingAt(AT_FDCWD, path, path); }

// name is resolved against the directory descriptor at (AT_FDCWD means the working directory);
// path only names the file in the TypeError. Returns -1 when openat fails.
int openDataForReadingAt(int at, const std::string& name, const std::string& path) {
  checkFileName(name);
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, 0) == 0 && isDevice(st)) refuseDevice(path);
  const int fd = ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) == 0 && isDevice(st)) {
    ::close(fd);
    refuseDevice(path);
  }
  return fd;
}

bool pathExists(const std::string& path) {
  checkFileName(path);
  // An empty path counts as existing here, and as a directory below, without any lookup.
  return path.empty() || typeAt(path) != fs::file_type::not_found;
}

bool isDirectory(const std::string& path) {
  checkFileName(path);
  return path.empty() || typeAt(path) == fs::file_type::directory;
}

bool isRegularFile(const std::string& path) {
  checkFileName(path);
  return typeAt(path) == fs::file_type::regular;
}

// Strips one pair of matching quotes: 'a' gives a. A lone quote, or a mismatched pair such as "a',
// is returned unchanged.
std::string unquoted(const std::string& name) {
  if (name.size() >= 2 && name.front() == name.back() && (name.front() == '"' || name.front() == '\''))
    return name.substr(1, name.size() - 2);
  return name;
}

// Starts with 1024 bytes and doubles the buffer while getcwd reports ERANGE. Any other failure
// gives an empty string, and on success the string is cut at the terminating NUL.
std::string currentDirectory() {
  std::string buffer(1024, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) return std::string();
    buffer.assign(buffer.size() * 2, '\0');
  }
}

std::string joinPath(const std::string& directory, const std::string& name) {
  // An absolute name, or an empty directory, gives name unchanged; ("dir/", "f") and ("dir", "f")
  // both give dir/f.
  if (directory.empty() || (!name.empty() && name.front() == '/')) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string stripExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return path;
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory, so a.b/c stays whole while a/b.c gives
  // a/b. A hidden name such as a/.x becomes a/.
  if (slash != std::string::npos && slash > dot) return path;
  return path.substr(0, dot);
}

// Empty fields are dropped, and with trim also the blank ones: ("a,, b ,", ',', true) gives a and
// b. A trailing delimiter adds no field, since the loop stops at the end of the text.
std::vector<std::string> splitString(const std::string& text, char delimiter, bool trim) {
  static constexpr const char* kBlanks = " \n\r\t\f\v";
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    std::string field = text.substr(start, end - start);
    if (trim) {
      const auto first = field.find_first_not_of(kBlanks);
      if (first == std::string::npos) {
        field.clear();
      } else {
        field = field.substr(first, field.find_last_not_of(kBlanks) - first + 1);
      }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    start = end + 1;
  }
  return fields;
}

}  // namespace core
