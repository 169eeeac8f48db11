#include "workspace/lineedit/LineEdit.h"

#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace lineedit {

namespace {

// How long an ESC waits for the rest of a key sequence before it counts as
// the Esc key by itself; terminals send a sequence in one piece.
constexpr int kEscapeWaitMs = 100;

struct EditorState {
  History history;
  CompletionCallback completion = nullptr;
  bool multiLine = false;
  bool endOfInput = false;
  bool interrupted = false;
};

EditorState& editor() {
  static EditorState state;
  return state;
}

// The terminal's settings before raw mode, put back by RawMode's end, by
// the exit handler, or both (restoring twice does no harm).
termios savedTerminal;
bool rawActive = false;

void restoreTerminal() {
  if (!rawActive) return;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTerminal);
  rawActive = false;
}

// Raw mode for the span of one read.
class RawMode {
 public:
  RawMode() {
    static const bool exitHandler = std::atexit(restoreTerminal) == 0;
    (void)exitHandler;
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    termios raw = savedTerminal;
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return;
    rawActive = true;
  }
  ~RawMode() { restoreTerminal(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool active() const noexcept { return rawActive; }
};

bool lineEditingTerminal() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return true;
  for (const char* plain : {"dumb", "cons25", "emacs"})
    if (::strcasecmp(term, plain) == 0) return false;
  return true;
}

int terminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void writeOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the read goes on
    done += static_cast<std::size_t>(n);
  }
}

bool inputWithin(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&input, 1, milliseconds);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Answers whether a signal broke the read off.
bool readPlain(std::string& line) {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  errno = 0;
  const ssize_t n = ::getline(&buffer, &capacity, stdin);
  if (n < 0 && errno == EINTR) {
    std::clearerr(stdin);
    line.clear();
    std::free(buffer);
    return true;
  }
  // A line that cannot be held is no end of the input.
  if (n < 0 && errno == ENOMEM && !std::feof(stdin)) {
    std::free(buffer);
    throw std::bad_alloc();
  }
  if (n < 0) {
    editor().endOfInput = true;
    line.clear();
  } else {
    try {
      line.assign(buffer, static_cast<std::size_t>(n));
    } catch (...) {
      std::free(buffer);
      throw;
    }
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
  }
  std::free(buffer);
  return false;
}

bool readRaw(const std::string& prompt, std::string& line) {
  EditorState& state = editor();
  EditSession session(prompt, state.history, state.completion, state.multiLine, terminalColumns);
  session.start();
  writeOut(session.takeOutput());
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The terminal is gone (hung up, or a read error): end of input.
      writeOut("\r\n");
      state.endOfInput = true;
      line.clear();
      return false;
    }
    ReadState result = session.feed(byte);
    if (result == ReadState::Editing && session.escapePending() && !inputWithin(kEscapeWaitMs))
      result = session.escapeAlone();
    writeOut(session.takeOutput());
    if (result == ReadState::Done) {
      line = session.line();
      return false;
    }
    if (result == ReadState::Quit) {
      state.interrupted = byte == 0x03;
      line.clear();
      return true;
    }
  }
}

}  // namespace

bool readLine(const std::string& prompt, std::string& line) {
  EditorState& state = editor();
  state.endOfInput = false;
  state.interrupted = false;
  std::fflush(stdout);
  if (!::isatty(STDIN_FILENO)) {
    state.interrupted = readPlain(line);
    return state.interrupted;
  }
  if (lineEditingTerminal()) {
    RawMode raw;
    if (raw.active()) return readRaw(prompt, line);
  }
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fflush(stdout);
  state.interrupted = readPlain(line);
  if (state.interrupted) std::fputs("\n", stdout);
  return state.interrupted;
}

bool atEndOfInput() { return editor().endOfInput; }

bool interrupted() { return editor().interrupted; }

void addHistory(const std::string& line) { editor().history.add(line); }

void loadHistory(const std::string& path) { editor().history.load(path); }

void setMultiLine(bool on) { editor().multiLine = on; }

void setHistoryMaxLen(std::size_t maxLen) { editor().history.setMaxLen(maxLen); }

void setCompletionCallback(CompletionCallback callback) { editor().completion = callback; }

}  // namespace lineedit
