// The command shell as the program starts it: the first line of the input
// holds the command line's switches, split at blanks; the rest is a command
// script, script.qsh, that a last "-f" hands to the read loop (so no
// terminal is read).

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "qiro/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  // The line editor's history file is looked for in the home directory.
  static const bool home = ::setenv("HOME", dir.path().c_str(), 1) == 0;
  (void)home;
  const std::string input = fuzzsupport::bytes(data, size);
  const std::size_t end = input.find('\n');
  const std::string switches = input.substr(0, end);
  const std::string script =
      dir.file("script.qsh", end == std::string::npos ? std::string() : input.substr(end + 1));

  std::vector<std::string> words{"qiro"};
  for (std::size_t at = 0; at < switches.size();) {
    const std::size_t start = switches.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    at = std::min(switches.find_first_of(" \t", start), switches.size());
    words.push_back(switches.substr(start, at - start));
  }
  words.push_back("-f");
  words.push_back(script);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  fuzzsupport::expectOwnErrors([&] { interactive(static_cast<int>(words.size()), argv.data()); });
  return 0;
}
