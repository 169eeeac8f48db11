#include "workspace/TerminalText.h"

#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "workspace/lineedit/CharWidth.h"

namespace core {

std::string shownOnTerminal(std::string_view piece, std::string& pending) {
  std::string joined;
  std::string_view text = piece;
  if (!pending.empty()) {
    joined = std::move(pending);
    joined.append(piece);
    text = joined;
  }
  pending.clear();
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    const auto lead = static_cast<unsigned char>(text[k]);
    if (lead < 0x80) {
      std::size_t end = k + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      out.append(text.substr(k, end - k));
      k = end;
      continue;
    }
    const std::size_t length = lineedit::utf8SequenceLength(lead);
    if (length > 1 && k + length > text.size()) {
      // Unfinished at the end of the piece, so far well formed: its rest
      // comes with the next piece.
      bool continues = true;
      for (std::size_t i = k + 1; i < text.size(); ++i)
        continues = continues && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
      if (continues) {
        pending.assign(text.substr(k));
        break;
      }
    }
    const lineedit::Utf8Char c = lineedit::decodeUtf8(text, k);
    if (c.valid && lineedit::changesLayout(c.code)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(k, c.length));
    }
    k += c.length;
  }
  return out;
}

namespace {

// A stream written to a terminal through shownOnTerminal.
struct TerminalCookie {
  int fd;
  std::string pending;
};

ssize_t writeShown(void* cookie, const char* bytes, std::size_t size) {
  auto& terminal = *static_cast<TerminalCookie*>(cookie);
  const std::string shown = shownOnTerminal(std::string_view(bytes, size), terminal.pending);
  std::size_t done = 0;
  while (done < shown.size()) {
    const ssize_t n = ::write(terminal.fd, shown.data() + done, shown.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

// The stream over fd shown safely, buffered as mode asks; the old stream
// when fd is no terminal or the new one cannot be made.
std::FILE* shownStream(std::FILE* old, int fd, int mode) {
  if (::isatty(fd) != 1) return old;
  // Kept for the whole run: the stream may be written until the process
  // ends.
  auto* cookie = new TerminalCookie{fd, {}};
  cookie_io_functions_t functions{};
  functions.write = writeShown;
  std::FILE* stream = ::fopencookie(cookie, "w", functions);
  if (stream == nullptr) {
    delete cookie;
    return old;
  }
  std::setvbuf(stream, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace

void showTerminalTextSafely() {
  std::FILE* out = shownStream(stdout, STDOUT_FILENO, _IOLBF);
  std::FILE* err = shownStream(stderr, STDERR_FILENO, _IONBF);
  if (out != stdout) {
    std::fflush(stdout);
    stdout = out;
    static __gnu_cxx::stdio_sync_filebuf<char> outBuffer(out);
    std::cout.rdbuf(&outBuffer);
  }
  if (err != stderr) {
    std::fflush(stderr);
    stderr = err;
    static __gnu_cxx::stdio_sync_filebuf<char> errBuffer(err);
    std::cerr.rdbuf(&errBuffer);
    std::clog.rdbuf(&errBuffer);
  }
}

}  // namespace core
