/*
 * Reads the names file beside a model and accepts it only if it is a regular file owned by the
 * effective user, no larger than the name count allows, and not older than the model's
 * modification time. Each line becomes one name, cut to 200 bytes by shortened.
 */
#include "NameFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileText.h"
#include "Problem.h"

namespace pelmora {

// A name cut to at most 200 bytes, at the start of a character.
std::string_view shortened(std::string_view name) {
  if (name.size() <= 200) return name;
  std::size_t end = 200;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80) --end;
  return name.substr(0, end);
}

namespace {

bool olderThan(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

std::vector<std::string> namesBeside(const std::string& path, int count,
                                     const struct stat& model) {
  std::vector<std::string> names;
  if (count <= 0) return names;
  const int fd = openInDirectory(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return names;
  struct stat st {};
  // A file of names holds at most about 256 bytes a name.
  const off_t most = 256 * static_cast<off_t>(count) + 4096;
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size <= most && !olderThan(st.st_mtim, model.st_mtim)) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  // Stops at count + 1 names, so a file with too many lines is not split to its end.
  for (std::size_t pos = 0; pos < text.size() && static_cast<int>(names.size()) <= count;) {
    const std::string_view name = takeLine(text, pos);
    // An unprintable name stays as an empty entry, so later names keep their positions.
    names.emplace_back(printableName(name) ? shortened(name) : std::string_view());
  }
  if (static_cast<int>(names.size()) != count) names.clear();
  return names;
}

}  // namespace pelmora
