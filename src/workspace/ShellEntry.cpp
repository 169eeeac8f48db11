// Stand-in entry points of the command shell, until the shell itself is
// built: the banner, and a shell that knows only -v and --version.
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "qiro/shell.h"

std::string qiro_banner() {
  return fmt::format("Pelmora Vek 2.6.0 | ({}, {}, {}) built on Linux (x86_64)", "00000000",
                     __DATE__, __TIME__);
}

int interactive(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", qiro_banner().c_str());
      std::fflush(stdout);
      return 0;
    }
  }
  std::fprintf(stderr, "CommandError: the command shell is not available\n");
  return 1;
}
