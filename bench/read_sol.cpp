// The cost of reading a solution file: a store of n variables in 1000
// symbols (every hundredth variable integer), a solution file made here, and
// Workspace::readSolution timed on it. Forms:
//   ampl  an AMPL solution of n primal values (after an .nl model);
//   text  the default solver's text solution of n value lines (after an MPS
//         model, whose column names the write handed out);
//   iis   an AMPL solution without values and an "iis" suffix block of n
//         lines for the variables.
// Prints the time, the time per value, the peak RSS and the RSS the reading
// added. One form and size per process:
//   read_sol [ampl|text|iis] [n]
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "BenchUtil.h"
#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

namespace {

constexpr long kSymbols = 1000;

// Variable i: symbol i % 1000, integer when i % 100 is 0, bounds [0, 1e9].
void buildStore(core::Workspace& ws, long n) {
  const core::SetPtr pseudo = core::makeSetPseudo();
  for (long s = 0; s < kSymbols; ++s)
    ws.symbols().addSymbol(fmt::format("s{}", s), core::VarType, pseudo, 16, nullptr);
  const core::Bound lo{core::Bound::Finite, 0}, hi{core::Bound::Finite, 1e9};
  for (long i = 0; i < n; ++i)
    ws.store().addVar(fmt::format("s{}@@[{}]", i % kSymbols, i / kSymbols),
                      i % 100 == 0 ? core::Var::Integer : core::Var::Continuous, lo, hi, 0, 0);
  // A constant objective, so that the .nl write adds none.
  ws.store().addObj("o", std::make_shared<core::Term>(0.0));
}

// The value the file gives the variable of column (or index) k.
double valueOf(long k) { return static_cast<double>(k % 1000003); }

void writeAmpl(std::FILE* f, long n) {
  fmt::print(f, "bench: done\n\nOptions\n3\n1\n1\n0\n0\n0\n{}\n{}\n", n, n);
  for (long k = 0; k < n; ++k) fmt::print(f, "{}\n", valueOf(k));
  std::fputs("objno 0 0\n", f);
}

void writeIis(std::FILE* f, long n) {
  std::fputs("bench: infeasible\n\nOptions\n3\n1\n1\n0\n0\n0\n0\n0\nobjno 0 200\n", f);
  fmt::print(f, "suffix 0 {} 4 0 0\niis\n", n);
  for (long k = 0; k < n; ++k) fmt::print(f, "{} {}\n", k, k % 2);
}

// The value lines name the columns as the MPS file does, in its order; a
// column's value is that of its variable's index.
void writeText(std::FILE* f, const core::Workspace& ws, const std::string& mps) {
  std::fputs(
      "bench solver\nPRIMAL OBJECTIVE : 0\nDUAL OBJECTIVE   : 0\nPROBLEM STATUS   : OPTIMAL\n"
      "--------\nVARIABLES\n",
      f);
  std::FILE* in = std::fopen(mps.c_str(), "r");
  char line[512];
  bool columns = false;
  std::string last;
  auto var = ws.store().variables.begin();
  while (std::fgets(line, sizeof line, in)) {
    const std::string text(line);
    if (text == "COLUMNS\n" || text == "RHS\n") columns = text == "COLUMNS\n";
    char name[256];
    if (!columns || line[0] != ' ' || std::sscanf(line, "%255s", name) != 1 || last == name ||
        std::string_view(name) == "MARKER")
      continue;
    last = name;
    fmt::print(f, "{} basic {}\n", last, valueOf(var->second->index));
    ++var;
  }
  std::fclose(in);
  std::fputs("\nCONSTRAINTS\n\n", f);
}

bool check(const core::Workspace& ws, const std::string& form) {
  for (const auto& [name, v] : ws.store().variables) {
    const bool ok = form == "iis" ? v->iis() == v->index % 2 : v->val == valueOf(v->index);
    if (!ok) {
      std::fprintf(stderr, "read_sol %s: %s holds %g (iis %d)\n", form.c_str(), name.c_str(),
                   v->val, v->iis());
      return false;
    }
  }
  const bool solved = ws.store().solved() == (form == "iis" ? 0 : 1);
  const bool marked = ws.symbols().find("s7")->type() ==
                      (form == "iis" ? core::VarType : core::VarSolvedType);
  if (!solved || !marked) std::fprintf(stderr, "read_sol %s: flag or symbols wrong\n", form.c_str());
  return solved && marked;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string form = argc > 1 ? argv[1] : "ampl";
  const long n = argc > 2 ? std::atol(argv[2]) : 100000;
  if (form != "ampl" && form != "text" && form != "iis") {
    std::fprintf(stderr, "usage: read_sol [ampl|text|iis] [n]\n");
    return 2;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "qiro-read-sol-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  const std::string sol = dir + "/m.sol";

  auto ws = std::make_unique<core::Workspace>("m");
  buildStore(*ws, n);
  // The model file the solution belongs to; the write numbers the columns.
  ws->setOption("solver", "pelmora");
  ws->write(dir, form == "text" ? "mps" : "nl");
  std::FILE* f = std::fopen(sol.c_str(), "w");
  if (form == "ampl") writeAmpl(f, n);
  if (form == "iis") writeIis(f, n);
  if (form == "text") writeText(f, *ws, dir + "/m.mps");
  std::fclose(f);

  const long baseKb = bench::currentRssKb();
  bench::Timer timer;
  ws->readSolution();
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();
  const long addedKb = bench::currentRssKb() - baseKb;
  std::filesystem::remove_all(dir);
  if (!check(*ws, form)) return 1;
  std::printf("read_sol %s values=%ld time=%.3fs per_value=%.1fns peak_rss=%ldKB rss_added=%ldKB\n",
              form.c_str(), n, seconds, seconds / static_cast<double>(n) * 1e9, peakKb, addedKb);
  return 0;
}
