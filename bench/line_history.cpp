// Loads a history file of the line editor under the shell's cap of 65,535
// entries (of the lines in the file's last History::kTailBytes). Writes LINES distinct lines of 80 characters to a temporary file
// first (not timed); one case per process:
//   line_history LINES
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchUtil.h"
#include "workspace/lineedit/History.h"

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 65535;
  constexpr std::size_t kCap = 65535;
  constexpr int kWidth = 80;

  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/line_history-XXXXXX";
  const int fd = ::mkstemp(path.data());
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    std::perror("line_history: temporary file");
    return 1;
  }
  std::string line(kWidth, '-');
  for (long i = 0; i < lines; ++i) {
    const std::string number = std::to_string(i);
    line.replace(0, number.size(), number);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
    line.pop_back();
  }
  std::fclose(f);

  const long baseKb = bench::peakRssKb();
  lineedit::History history;
  history.setMaxLen(kCap);
  bench::Timer timer;
  history.load(path);
  const double seconds = timer.seconds();
  std::remove(path.c_str());

  const std::size_t inTail = lineedit::History::kTailBytes / (kWidth + 1);
  const std::size_t expected = std::min({static_cast<std::size_t>(lines), kCap, inTail});
  if (history.size() != expected || history.newest(0).substr(0, std::to_string(lines - 1).size()) !=
                                        std::to_string(lines - 1)) {
    std::fprintf(stderr, "line_history: kept %zu entries, expected %zu\n", history.size(), expected);
    return 1;
  }
  std::printf(
      "line_history file_lines=%ld width=%d cap=%zu kept=%zu load=%.4fs (%.0f ns/kept line) "
      "peak_rss=%ldKB load_rss=%ldKB\n",
      lines, kWidth, kCap, history.size(), seconds, seconds * 1e9 / history.size(),
      bench::peakRssKb(), bench::peakRssKb() - baseKb);
  return 0;
}
