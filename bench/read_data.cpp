// The cost of a read statement over a data file of n lines "i j value",
// read with the template "<1n,2n> 3n", one run per process:
//   read_data plain n   the plain file
//   read_data gz n      the same file gzip-compressed
//   read_data match n   the plain file, keeping the lines that match "^[0-9]+ 7"
// The file is written first; the figures are the time of the read alone
// (from opening the file to the finished list of entries) as MB/s of
// uncompressed text and µs per line, the items made, and the peak RSS.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/data/ReadInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/Stmt.h"
#include "Core/values/List.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "plain";
  const long n = argc > 2 ? std::atol(argv[2]) : 1000000;
  const bool gz = std::strcmp(mode, "gz") == 0;
  const bool match = std::strcmp(mode, "match") == 0;

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qiro-read-data-" + std::to_string(::getpid()) + ".txt"))
                               .string();
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 20);
  for (long k = 0; k < n; ++k)
    text += std::to_string(k / 1000) + " " + std::to_string(k % 1000) + " " + std::to_string(k % 97) +
            ".5\n";
  if (gz) {
    gzFile out = gzopen((path + ".gz").c_str(), "wb");
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
  } else {
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  std::string().swap(text);

  auto ws = std::make_unique<core::Workspace>("bench");
  core::BaseParser& p = ws->parser();
  p.currentStatement = std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", "read;", 1);
  core::CodeNodePtr def = core::CodeNode::make(
      &p, core::i_read_new, 2, {p.makeStringNode(path), p.makeStringNode("<1n,2n> 3n")});
  if (match) {
    def = core::CodeNode::make(
        &p, core::i_read_param, 2,
        {def, core::CodeNode::make(&p, core::i_read_match, 1, {p.makeStringNode("^[0-9]+ 7")})});
  }
  const core::CodeNodePtr read = core::CodeNode::make(&p, core::i_read, 1, {def});

  bench::Timer timer;
  std::size_t items = 0;
  try {
    items = read->eval()->getList()->size();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "read_data: %s\n", e.what());
    std::filesystem::remove(gz ? path + ".gz" : path);
    return 1;
  }
  const double seconds = timer.seconds();
  std::filesystem::remove(gz ? path + ".gz" : path);
  const bool complete = match ? items > 0 && items < static_cast<std::size_t>(n)
                              : items == static_cast<std::size_t>(n);
  if (!complete) {
    std::fprintf(stderr, "read_data: %s n=%ld made %zu items\n", mode, n, items);
    return 1;
  }
  std::printf("read_data %s lines=%ld items=%zu time=%.3fs MB/s=%.1f per_line=%.3fus peak_rss=%ldKB\n",
              mode, n, items, seconds, megabytes / seconds, seconds / static_cast<double>(n) * 1e6,
              bench::peakRssKb());
  return 0;
}
