// The cost of the Pyomo generator.
//
//   pyomo_gen off|on n
// n statements, alternating
//   param p_k[I] := <1> k, <2> 2 default 0;   and   set S_k := {k, k + 1};
// evaluated as one chunk by a fresh workspace, one mode per process: with the
// generator off, or on with the script going to a file. Prints the
// microseconds per statement and the size of the script.
//
//   pyomo_gen model transport n
//   pyomo_gen model rows n
// Whole models, each evaluated three times by a fresh workspace: with the
// generator off while every statement's tree is handed to a generator of the
// bench's own, which times the translation alone and then the script's
// write; then with the generator off and on (the script going to a file). transport is an n x n
// transportation model: computed supplies, demands and costs, n * n
// variables, an objective over all of them and 2n rows of n nonzeros each
// (3 n^2 nonzeros). rows is a series of n one-row statements
//   subto r_k: c * x[k] + 2.5 * x[k + 1] >= k;
// after the untimed declaration of x. Prints the seconds of each evaluation,
// the microseconds per statement, and the generator's share of the
// evaluation without it; the generator reads trees, never the instances the
// statements build, so its share of the transportation model stays small.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/front/BaseParser.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/pyomo/PyomoGen.h"
#include "Core/values/Exception.h"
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

int statementSeries(bool on, long n) {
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

// A model: untimed declarations, the timed statements, their count, and the
// rows and nonzeros the store must hold afterwards.
struct Model {
  std::string setup;
  std::string text;
  long statements = 0;
  std::size_t rows = 0;
  long nonzeros = 0;
};

Model transport(long n) {
  const std::string size = std::to_string(n);
  Model model;
  model.text =
      "set I := 1 .. " + size + ";\n"
      "set J := 1 .. " + size + ";\n"
      "param supply[i in I] := 1000 + i;\n"
      "param demand[j in J] := 500 + j;\n"
      "param cost[i in I, j in J] := 1 + i / 7 + j / 11;\n"
      "var x[I * J] >= 0;\n"
      "minimize total: sum {<i, j> in I * J} cost[i, j] * x[i, j];\n"
      "subto supplies {i in I}: sum {j in J} x[i, j] <= supply[i];\n"
      "subto demands {j in J}: sum {i in I} x[i, j] >= demand[j];\n";
  model.statements = 9;
  model.rows = static_cast<std::size_t>(2 * n);
  model.nonzeros = 3 * n * n;
  return model;
}

Model rowSeries(long n) {
  Model model;
  model.setup = "set I := 1 .. " + std::to_string(n + 1) + "; var x[I] >= 0;";
  for (long k = 1; k <= n; ++k) {
    const std::string s = std::to_string(k);
    model.text += "subto r_" + s + ": " + std::to_string(k % 9 + 1) + " * x[" + s +
                  "] + 2.5 * x[" + s + " + 1] >= " + s + ";\n";
  }
  model.statements = n;
  model.rows = static_cast<std::size_t>(n);
  model.nonzeros = 2 * n;
  return model;
}

enum class Generator { Off, On, Timed };

struct Evaluation {
  double seconds = 0;
  // With Generator::Timed: the translation of every statement, and the
  // script's write.
  double translate = 0;
  double write = 0;
};

// Evaluates the model's text in a fresh workspace; the script, if any, goes
// to the file script.
Evaluation evaluate(const Model& model, Generator generator, const std::string& script) {
  auto ws = std::make_unique<core::Workspace>("bench");
  if (!model.setup.empty()) ws->eval(model.setup);
  core::BaseParser& parser = ws->parser();
  Evaluation result;
  std::unique_ptr<core::PyomoGen> own;
  if (generator == Generator::On) {
    parser.settings()["pygen"] = "on";
    parser.settings()["output"] = script;
  } else if (generator == Generator::Timed) {
    own = std::make_unique<core::PyomoGen>(&parser);
    parser.setStatementObserver([&](const core::CodeNodePtr& root) {
      bench::Timer timer;
      if (auto entry = own->translate(root)) own->commit(std::move(*entry));
      result.translate += timer.seconds();
    });
  }
  bench::Timer timer;
  ws->eval(model.text);
  result.seconds = timer.seconds();
  if (own) {
    parser.setStatementObserver({});
    result.seconds -= result.translate;
    bench::Timer writeTimer;
    std::ofstream file(script, std::ios::out | std::ios::trunc);
    own->output(file);
    file.close();
    result.write = writeTimer.seconds();
  }
  const core::ModelStore& store = ws->store();
  long nonzeros = 0;
  for (const auto& [name, row] : store.constraints) nonzeros += row->nzCount;
  for (const auto& [name, objective] : store.objectives) nonzeros += objective->nzCount;
  if (store.constraints.size() != model.rows || nonzeros != model.nonzeros)
    throw core::Exception(core::StmtError, "the model built " +
                                               std::to_string(store.constraints.size()) +
                                               " rows and " + std::to_string(nonzeros) +
                                               " nonzeros");
  return result;
}

// Size and soundness of a written script: every statement translated.
std::uintmax_t checkedScript(const std::string& script) {
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("raise NotImplementedError"))
      throw core::Exception(core::StmtError, "the script holds an untranslated statement");
  return std::filesystem::file_size(script);
}

int wholeModel(const std::string& kind, long n) {
  if (kind != "transport" && kind != "rows") {
    std::fprintf(stderr, "usage: pyomo_gen model transport|rows n\n");
    return 2;
  }
  const Model model = kind == "transport" ? transport(n) : rowSeries(n);
  const std::string script =
      (std::filesystem::temp_directory_path() / ("pyomo_gen_" + kind + ".py")).string();
  try {
    // The first evaluation of a process also grows the heap; the timed run
    // takes that cost, so that off and on compare alike.
    const Evaluation timed = evaluate(model, Generator::Timed, script);
    const std::uintmax_t timedBytes = checkedScript(script);
    const Evaluation off = evaluate(model, Generator::Off, "");
    const Evaluation on = evaluate(model, Generator::On, script);
    const std::uintmax_t bytes = checkedScript(script);
    std::filesystem::remove(script);
    if (timedBytes != bytes)
      throw core::Exception(core::StmtError, "the bench's generator wrote another script");
    const double generator = timed.translate + timed.write;
    const double perStatement = 1e6 / static_cast<double>(model.statements);
    std::printf(
        "pyomo_gen model %s n=%ld statements=%ld nonzeros=%ld off=%.3fs on=%.3fs "
        "per_statement off=%.3fus on=%.3fus generator=%.4fs (translate %.4fs, write %.4fs) "
        "share=%.3f%% script_bytes=%ju\n",
        kind.c_str(), n, model.statements, model.nonzeros, off.seconds, on.seconds,
        off.seconds * perStatement, on.seconds * perStatement, generator, timed.translate,
        timed.write, generator / off.seconds * 100.0, bytes);
  } catch (const core::Exception& e) {
    std::filesystem::remove(script);
    std::fprintf(stderr, "pyomo_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "off";
  if (mode == "model")
    return wholeModel(argc > 2 ? argv[2] : "transport", argc > 3 ? std::atol(argv[3]) : 1000);
  return statementSeries(mode == "on", argc > 2 ? std::atol(argv[2]) : 10000);
}
