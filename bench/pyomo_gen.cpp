// The cost of the Pyomo generator: n statements, alternating
//   param p_k[I] := <1> k, <2> 2 default 0;   and   set S_k := {k, k + 1};
// evaluated as one chunk by a fresh workspace, one mode per process: with the
// generator off, or on with the script going to a file. Prints the
// microseconds per statement and the size of the script.
//   pyomo_gen off|on n
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/front/BaseParser.h"
#include "workspace/Workspace.h"

namespace {

// Microseconds per statement of evaluating text (after the set I).
double run(const std::string& text, long n, const std::string& script) {
  auto ws = std::make_unique<core::Workspace>("bench");
  ws->eval("set I := {1, 2};");
  if (!script.empty()) {
    ws->parser().settings()["pygen"] = "on";
    ws->parser().settings()["output"] = script;
  }
  bench::Timer timer;
  ws->eval(text);
  return timer.seconds() / static_cast<double>(n) * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool on = argc > 1 && std::string(argv[1]) == "on";
  const long n = argc > 2 ? std::atol(argv[2]) : 10000;
  std::string text;
  for (long k = 0; k < n; ++k) {
    const std::string s = std::to_string(k);
    text += k % 2 == 0 ? "param p_" + s + "[I] := <1> " + s + ", <2> 2 default 0;\n"
                       : "set S_" + s + " := {" + s + ", " + s + " + 1};\n";
  }
  const std::string script =
      (std::filesystem::temp_directory_path() / ("pyomo_gen_" + std::to_string(n) + ".py")).string();
  const double perStatement = run(text, n, on ? script : std::string());
  std::uintmax_t bytes = 0;
  if (on) {
    bytes = std::filesystem::file_size(script);
    std::filesystem::remove(script);
  }
  std::printf("pyomo_gen %s statements=%ld per_statement=%.3fus script_bytes=%ju\n",
              on ? "on" : "off", n, perStatement, bytes);
  return 0;
}
