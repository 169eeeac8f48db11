// Test program of the line editor: reads lines with the shell's prompt and
// set-up (multi-line on, 65,535 history entries, a completion callback) and
// reports each read on standard output:
//   [line]     a line read (control bytes written as \xNN)
//   <quit>     a quit; the program ends
//   <end>      the end of standard input; the program ends
//
//   probe [--history FILE] [--complete list|throw|exit]
//
// --history loads FILE first. --complete chooses the callback: "list" (the
// default) offers "alpha" and "beta"; "throw" raises an exception, which
// ends the program after "<error: TEXT>" and the terminal's mode
// ("<terminal: cooked>" or "<terminal: raw>"); "exit" ends the process
// with status 3 from inside the read.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "workspace/lineedit/LineEdit.h"

namespace {

void offerList(const char*, std::vector<std::string>& out) {
  out.push_back("alpha");
  out.push_back("beta");
}

void offerThrow(const char* line, std::vector<std::string>&) {
  throw std::runtime_error(std::string("no candidates for '") + line + "'");
}

void offerExit(const char*, std::vector<std::string>&) { std::exit(3); }

void printLine(const std::string& line) {
  std::string out = "[";
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "]\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

const char* terminalMode() {
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return "none";
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) ? "cooked" : "raw";
}

}  // namespace

int main(int argc, char** argv) {
  lineedit::CompletionCallback callback = offerList;
  std::string history;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--history" && i + 1 < argc) {
      history = argv[++i];
    } else if (arg == "--complete" && i + 1 < argc) {
      const std::string kind = argv[++i];
      callback = kind == "throw" ? offerThrow : kind == "exit" ? offerExit : offerList;
    } else {
      std::fprintf(stderr, "usage: probe [--history FILE] [--complete list|throw|exit]\n");
      return 2;
    }
  }

  lineedit::setMultiLine(true);
  lineedit::setHistoryMaxLen(65535);
  lineedit::setCompletionCallback(callback);
  if (!history.empty()) lineedit::loadHistory(history);

  const std::string prompt = "\x1b[32mQIRO\x1b[0m: ";
  std::string line;
  try {
    for (;;) {
      if (lineedit::readLine(prompt, line)) {
        std::puts("<quit>");
        return 0;
      }
      if (lineedit::atEndOfInput()) {
        std::puts("<end>");
        return 0;
      }
      lineedit::addHistory(line);
      printLine(line);
    }
  } catch (const std::exception& e) {
    std::printf("<error: %s>\n<terminal: %s>\n", e.what(), terminalMode());
    return 1;
  }
}
