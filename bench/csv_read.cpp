// Reading CSV files: writes a file of n rows of three numeric columns under
// a header line (about 25 bytes a row), or n GBK-encoded rows with a Chinese
// key, into a temporary directory and reads it once:
//   csv_read reader [n]  CSVReader::read alone
//   csv_read param [n]   param : I : a b := read_csv(FILE, header=0);
//   csv_read gbk [n]     CSVReader::read of the GBK file, converted to UTF-8
// Checks what was read and prints the time, MB/s, microseconds per row, the
// peak RSS and the peak RSS added per row. One case per process, so the
// peak RSS belongs to it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "BenchUtil.h"
#include "Core/data/CSVReader.h"
#include "Core/values/Entry.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/Workspace.h"

namespace {

// Writes the file and answers its size in bytes.
long writeFile(const std::string& path, long n, bool gbk) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return -1;
  // 北京 in GBK.
  const char* key = "\xb1\xb1\xbe\xa9";
  std::fputs(gbk ? "key,a,b\n" : "id,a,b\n", f);
  for (long i = 1; i <= n; ++i) {
    if (gbk)
      std::fprintf(f, "%s%ld,%.2f,%ld\n", key, i, i * 0.5 + 0.25, i % 1000);
    else
      std::fprintf(f, "%ld,%.2f,%.2f\n", i, i * 0.5 + 0.25, (i % 1000) * 3.75);
  }
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "reader";
  const long n = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (mode != "reader" && mode != "param" && mode != "gbk") {
    std::fprintf(stderr, "usage: csv_read reader|param|gbk [n]\n");
    return 2;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "qiro-csv-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  const std::string path = dir + "/data.csv";
  const long bytes = writeFile(path, n, mode == "gbk");
  if (bytes <= 0) return 1;

  auto ws = std::make_unique<core::Workspace>("bench");
  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  bool ok = false;
  double seconds = 0;
  if (mode == "param") {
    ws->eval("param : I : a b := read_csv(\"" + path + "\", header=0);");
    seconds = timer.seconds();
    const core::SymbolPtr b = ws->symbols().find("b");
    ok = b && static_cast<long>(b->entries().size()) == n &&
         b->entries().back()->getNumber() == (n % 1000) * 3.75;
  } else {
    core::CSVReader reader;
    reader.setFilePath(path).setHeader(0).setEncode(mode == "gbk" ? core::CSVReader::GBK
                                                                   : core::CSVReader::UTF8);
    reader.read();
    seconds = timer.seconds();
    const auto& rows = reader.rows();
    ok = static_cast<long>(rows.size()) == n && rows.back()->size() == 3;
    if (ok && mode == "gbk")
      ok = std::get<std::string>(rows.back()->at(0)) == "北京" + std::to_string(n);
    if (ok && mode == "reader") ok = std::get<double>(rows.back()->at(2)) == (n % 1000) * 3.75;
  }
  const long peakKb = bench::peakRssKb();
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "csv_read %s: n=%ld read wrongly\n", mode.c_str(), n);
    return 1;
  }
  std::printf(
      "csv_read %s rows=%ld file=%.1fMB time=%.3fs speed=%.1fMB/s per_row=%.3fus peak_rss=%ldKB "
      "bytes_per_row=%.1f\n",
      mode.c_str(), n, bytes / 1e6, seconds, bytes / 1e6 / seconds, seconds / n * 1e6, peakKb,
      (peakKb - baseKb) * 1024.0 / static_cast<double>(n));
  return 0;
}
