#pragma once
// A locale whose decimal separator is a comma, for tests that number texts do
// not follow the host's locale. The locale (de_DE.UTF-8) is compiled with
// localedef from the system's locale sources into a temporary directory,
// loaded through LOCPATH, and the directory is removed again; this works
// without any locale installed on the machine. Build it while no other thread
// runs: loading it briefly changes the process's numeric locale.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

extern char** environ;

namespace testsupport {

namespace commalocale {

inline locale_t build() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qiro-locale-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  const fs::path dir = pattern;
  const std::string target = (dir / "de_DE.UTF-8").string();
  char* argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"),
                  const_cast<char*>("de_DE"),     const_cast<char*>("-f"),
                  const_cast<char*>("UTF-8"),     const_cast<char*>(target.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);

  // The locale is loaded while LOCPATH names the directory; once loaded, the
  // files are no longer needed. It is loaded through the global locale and
  // copied from there, since newlocale keeps memory of its own when LOCPATH
  // is set.
  const char* before = std::getenv("LOCPATH");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("LOCPATH", dir.c_str(), 1);
  const std::string global = setlocale(LC_NUMERIC, nullptr);
  const bool loaded = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  locale_t made = loaded ? duplocale(LC_GLOBAL_LOCALE) : locale_t(nullptr);
  setlocale(LC_NUMERIC, global.c_str());
  if (saved) {
    setenv("LOCPATH", saved->c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (!made) throw std::runtime_error("cannot build the locale de_DE.UTF-8 with localedef");
  if (std::string(nl_langinfo_l(RADIXCHAR, made)) != ",") {
    freelocale(made);
    throw std::runtime_error("de_DE.UTF-8 does not use a decimal comma");
  }
  return made;
}

}  // namespace commalocale

// The comma locale, built on first use and kept for the process. Throws
// std::runtime_error when it cannot be built (localedef or the locale
// sources missing).
inline locale_t commaLocale() {
  static const locale_t locale = commalocale::build();
  return locale;
}

// Makes the comma locale the calling thread's locale for one scope.
class CommaLocaleScope {
 public:
  CommaLocaleScope() : saved_(uselocale(commaLocale())) {}
  ~CommaLocaleScope() { uselocale(saved_); }
  CommaLocaleScope(const CommaLocaleScope&) = delete;
  CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

 private:
  locale_t saved_;
};

}  // namespace testsupport
