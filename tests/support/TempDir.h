#pragma once
// A fresh temporary directory, removed with everything in it, and a guard
// that restores the process's current directory.

#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Makes the directory name (with its parents) and answers its path.
  std::string mkdir(const std::string& name) const {
    std::filesystem::create_directories(path_ / name);
    return *this / name;
  }
  // Writes a regular file name with this content and answers its path.
  std::string file(const std::string& name, const std::string& content = "") const {
    std::ofstream(path_ / name) << content;
    return *this / name;
  }
  // Writes the content gzip-compressed into name and answers its path.
  std::string gzipFile(const std::string& name, const std::string& content) const {
    const std::string path = *this / name;
    gzFile out = gzopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("gzopen failed");
    const int written = gzwrite(out, content.data(), static_cast<unsigned>(content.size()));
    if (gzclose(out) != Z_OK || written != static_cast<int>(content.size()))
      throw std::runtime_error("gzwrite failed");
    return path;
  }
  // Copies the first size bytes of the file from into name and answers its
  // path (a truncated file).
  std::string head(const std::string& name, const std::string& from, std::size_t size) const {
    std::ifstream in(from, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return *this / name;
  }

 private:
  std::filesystem::path path_;
};

class CwdGuard {
 public:
  CwdGuard() : saved_(std::filesystem::current_path()) {}
  // Also makes into the current directory.
  explicit CwdGuard(const std::filesystem::path& into) : CwdGuard() {
    std::filesystem::current_path(into);
  }
  ~CwdGuard() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace testsupport
