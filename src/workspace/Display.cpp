// Printing symbols and the values of the variables for a person.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/interp/CodeNode.h"
#include "Core/model/SolveResult.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void Workspace::displaySymbol(const std::string& name) const {
  std::string text;
  // A text too large for the memory left names the statement that asked
  // for it.
  const auto shown = [&name](const Symbol& symbol) {
    try {
      return symbol.toString(1) + "\n";
    } catch (const Exception& e) {
      if (e.code() != MemoryError) throw;
      throw Exception(MemoryError,
                      "display" + (name.empty() ? "" : " " + name) + ": " + e.message());
    }
  };
  if (name.empty()) {
    for (const auto& [n, symbol] : symbols_.symbols()) text += shown(*symbol);
  } else {
    const SymbolPtr symbol = symbols_.find(name);
    if (symbol) {
      text = shown(*symbol);
    } else {
      // A name given a value by an assignment or by a parameter without an
      // index (param k := 3;): its value, as print shows it.
      const CodeNodePtr value = parser_.findNamedValue(name).value;
      if (!value) throw Exception(NameError, "name `" + name + "` is not defined");
      std::string shown;
      if (const double* number = std::get_if<NumberKind>(&value->value))
        shown = fmt::format("{:g}", *number);
      else if (const std::string* string = std::get_if<StringKind>(&value->value))
        shown = *string;
      else
        throw Exception(TypeError, "`" + name + "` holds a " + value->kindName(true, 0) +
                                       ": print it with `print " + name + ";`");
      text = fmt::format("Name  : {}\nValue : {}\n", name, shown);
    }
  }
  writeOut(text);
  std::fflush(stdout);
}

void Workspace::displaySolution() const {
  if (solutionFile_.empty()) throw Exception(RuntimeError, "solution is not available");
  if (solutionWithheld()) {
    const int32_t code = store_.solveResult()->code;
    writeOut(fmt::format("Solve result: {} ({})\n", solveResultWord(code), code));
    std::fflush(stdout);
    return;
  }
  if (store_.variables.empty()) return;
  // One pass over the store in name order; a stable sort by index then
  // gives the column order with ties by name. After an .nl write the
  // auxiliary variables keep indexes that may equal real columns, so the
  // rows are never looked up by index.
  struct Row {
    const Var* var;
    std::string name;
  };
  std::vector<Row> rows;
  rows.reserve(store_.variables.size());
  std::size_t longest = 0;
  for (const auto& [n, v] : store_.variables) {
    // The variables the system makes (for "!=", conditions, logical
    // constraints, absolute values, powers) are not the model's own: their
    // names begin with "@@", or their class says so.
    if (v->vclass == Var::Auxiliary || v->key().starts_with("@@")) continue;
    rows.push_back({v.get(), v->displayName()});
    longest = std::max(longest, rows.back().name.size());
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.var->index < b.var->index; });
  const std::size_t width = longest;

  static constexpr std::size_t kChunk = 1 << 16;
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "Primal Solution:\n");
  for (const Row& row : rows) {
    fmt::format_to(std::back_inserter(out), "{:<{}} = ", row.name, width);
    const bool integral = row.var->vclass == Var::Integer || row.var->vclass == Var::Binary;
    const double v = row.var->val;
    if (integral && std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= 9007199254740992.0) {
      // A whole value in full (123456789, 2000000000000000), not rounded
      // to six digits.
      fmt::format_to(std::back_inserter(out), "{:.0f}\n", v == 0 ? 0.0 : v);
    } else if (integral) {
      fmt::format_to(std::back_inserter(out), "{:g}\n", v);
    } else {
      fmt::format_to(std::back_inserter(out), "{:9.9e}\n", row.var->val);
    }
    if (out.size() >= kChunk) {
      writeOut(std::string_view(out.data(), out.size()));
      out.clear();
    }
  }
  writeOut(std::string_view(out.data(), out.size()));
  std::fflush(stdout);
}

void printWorkingDirectory() {
  const std::string dir = currentDirectory() + "\n";
  writeOut(dir);
  std::fflush(stdout);
}

}  // namespace core
