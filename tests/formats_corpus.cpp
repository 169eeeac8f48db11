// Test-only corpus for the round trips that check that the .nl, MPS and LP
// files of one model describe the same model (tests/roundtrip/
// test_same_model.py). Each model is built through the model store's C++
// interface and written through the write dispatcher:
//
//   formats_corpus --list              one JSON line per model: its name, the
//                                      status and optimum every reader must
//                                      find, per format the readers that take
//                                      it, and the formats whose write must be
//                                      refused (with a text of the message)
//   formats_corpus NAME nl|mps|lp OUT  writes model NAME to OUT; a refused
//                                      write prints the error on stderr and
//                                      exits with 3
//   formats_corpus --numbers nl|mps|lp OUT
//                                      writes the model of awkward numbers and
//                                      prints one JSON line with the doubles
//                                      the file must carry (see numbersModel)
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/ModelWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "support/Json.h"
#include "support/ModelBuilder.h"

namespace {

using core::Var;
using core::VarPtr;
using Builder = testsupport::ModelBuilder;

constexpr double kInf = Builder::kInf;

using Readers = std::vector<const char*>;
const Readers kNl = {"gjh", "nlsolve"};
const Readers kAll = {"cbc", "glpsol", "highs"};
// glpsol refuses integer columns with fractional bounds.
const Readers kNoGlpsol = {"cbc", "highs"};

struct Model {
  std::string name;
  const char* status;  // "optimal" or "infeasible"
  double optimum;      // NaN when infeasible
  Readers nl, mps, lp;
  std::map<std::string, std::string> refused;  // format -> text of the error
  std::function<void(Builder&)> build;
};

// x >= 1 style rows: name, variable, bound.
void atLeast(Builder& b, const std::string& row, const VarPtr& v, double lb) {
  b.ge(row, Builder::lin({{1, v}}), lb);
}

std::vector<Model> models() {
  std::vector<Model> list = {
      // A range whose lower bound is above its upper bound: infeasible. No
      // MPS row holds an empty range, so MPS refuses it.
      {"range_upside_down", "infeasible", NAN, kNl, {}, kAll,
       {{"mps", "MPS cannot hold the range of constraint 'r'"}},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         b.cons("r", 3, Builder::lin({{1, x}}), 5, 3);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      // Rows whose body is empty: 0 cannot equal 2, nor reach 1. (Each model
      // has a row with entries too: gjh stops on a file without any.)
      {"empty_cancelled", "infeasible", NAN, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         b.cons("r", 4, Builder::lin({{1, x}, {-1, x}}), 2, 2);
         atLeast(b, "c", x, 1);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      {"empty_at_least_one", "infeasible", NAN, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         b.ge("r", std::make_shared<core::Term>(), 1);
         atLeast(b, "c", x, 1);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      // An empty row that admits 0 constrains nothing.
      {"empty_admits_zero", "optimal", 1.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         b.le("r", Builder::lin({{1, x}, {-1, x}}), 3);
         atLeast(b, "c", x, 1);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      // Columns and rows named like the sections and fixed names of MPS
      // (the readers compare some of them without regard to case).
      {"mps_reserved_names", "optimal", 8.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto goal = std::make_shared<core::Term>();
         for (const char* w : {"RHS", "BOUND", "NAME", "OBJSENSE", "MARKER", "OBJROW", "name"}) {
           auto v = b.var(w, Var::Continuous, 0, 10);
           atLeast(b, w, v, 1);
           goal->addVarMono(v, 1, MF_PRODUCT);
         }
         auto r = b.var("RNG", Var::Continuous, 0, 10);
         b.cons("RNG", 3, Builder::lin({{1, r}}), 1, 5);
         goal->addVarMono(r, 1, MF_PRODUCT);
         b.objective("o", goal, false);
       }},
      // Names the LP readers take for keywords or numbers.
      {"lp_keyword_names", "optimal", 3.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto st = b.var("st", Var::Continuous, 0, 10);
         auto subject = b.var("subject", Var::Continuous, 0, 10);
         auto x1 = b.var("1x", Var::Continuous, 0, 10);
         auto half = b.var(".5", Var::Continuous, 0, 10);
         auto two = b.var("2", Var::Continuous, 0, 10);
         auto stDots = b.var("s.t.", Var::Continuous, 0, 10);
         auto bounds = b.var("bounds", Var::Continuous, 0, 10);
         atLeast(b, "s.t.", st, 1);
         atLeast(b, "st", subject, 1);
         atLeast(b, "2", x1, 1);
         atLeast(b, "end", half, 0);
         atLeast(b, "subject", two, 0);
         atLeast(b, ".5", stDots, 0);
         atLeast(b, "inf", bounds, 0);
         b.objective("o",
                     Builder::lin({{1, st}, {1, subject}, {1, x1}, {1, half}, {1, two},
                                   {1, stDots}, {1, bounds}}),
                     false);
       }},
      // Constants of bodies move into the bounds on every path.
      {"constant_linear", "optimal", 2.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         b.ge("r", Builder::lin({{1, x}}, 5), 7);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      {"constant_quadratic", "optimal", -std::sqrt(2.0), kNl, {}, {}, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         auto square = std::make_shared<core::Mono>(1.0, x, MF_PRODUCT);
         square->multiplyVar(x);
         auto body = Builder::lin({}, 5);
         body->appendMono(square);
         b.le("r", body, 7);
         b.objective("o", Builder::lin({{-1, x}}), false);
       }},
      {"constant_nonlinear", "optimal", std::log(2.0), kNl, {}, {}, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         auto body = std::make_shared<core::Term>(5.0);
         body->addVarMono(x, 1, MF_EXP);
         b.ge("r", body, 7);
         b.objective("o", Builder::lin({{1, x}}), false);
       }},
      // An integer column fixed at a fraction: no integer point exists.
      {"fixed_integer_fraction", "infeasible", NAN, kNl, kNoGlpsol, kNoGlpsol, {},
       [](Builder& b) {
         auto k = b.var("k", Var::Integer, 0, 10);
         k->fixAt(2.5);
         auto y = b.var("y", Var::Continuous, 0, 10);
         b.ge("r", Builder::lin({{1, k}, {1, y}}), 1);
         b.objective("o", Builder::lin({{1, y}}), false);
       }},
      // Binary columns with other bounds than [0, 1]: the integers of their
      // bounds within [0, 1].
      {"binary_bounds", "optimal", -1.0, kNl, kNoGlpsol, kNoGlpsol, {},
       [](Builder& b) {
         auto half = b.var("half", Var::Binary, 0, 0.5);
         auto wide = b.var("wide", Var::Binary, -5, 3);
         auto open = b.var("open", Var::Binary, 0, kInf);
         b.le("r", Builder::lin({{1, half}, {1, wide}, {1, open}}), 10);
         b.objective("o", Builder::lin({{-1, half}, {1, wide}, {-1, open}}), false);
       }},
      // An objective constant, whose sign the readers must keep.
      {"objective_constant", "optimal", -5.25, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         auto k = b.var("k", Var::Integer, 0, 10);
         b.ge("r", Builder::lin({{1, x}, {2, k}}), 3);
         b.objective("o", Builder::lin({{1, x}, {1, k}}, -7.25), false);
       }},
      // Infinite bounds of rows, given as infinities.
      {"infinite_row_bounds", "optimal", -5.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         auto x = b.var("x", Var::Continuous, 0, 10);
         auto y = b.var("y", Var::Continuous, 0, 10);
         b.cons("r1", 2, Builder::lin({{1, x}}), 0, INFINITY);
         b.cons("r2", 1, Builder::lin({{1, x}, {1, y}}), -INFINITY, 0);
         b.cons("r3", 3, Builder::lin({{1, x}, {1, y}}), -INFINITY, 5);
         b.cons("r4", 3, Builder::lin({{1, x}}), 1, INFINITY);
         b.objective("o", Builder::lin({{-1, x}, {-1, y}}), false);
       }},
      // Files without an objective, with an empty one, without rows.
      {"no_objective", "optimal", 0.0, {"nlsolve"}, kAll, kAll, {},
       [](Builder& b) { atLeast(b, "r", b.var("x", Var::Continuous, 0, 10), 2); }},
      {"empty_objective", "optimal", 0.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         atLeast(b, "r", b.var("x", Var::Continuous, 0, 10), 2);
         b.objective("o", std::make_shared<core::Term>(), false);
       }},
      {"no_rows", "optimal", 3.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         b.objective("o", Builder::lin({{1, b.var("x", Var::Continuous, 3, 10)}}), false);
       }},
      // Names too long for the readers, equal in their first 299 characters.
      {"long_mps_names", "optimal", 5.0, kNl, kAll, kAll, {},
       [](Builder& b) {
         const std::string stem(299, 'n');
         auto a = b.var(stem + "a", Var::Continuous, 0, 10);
         auto c = b.var(stem + "c", Var::Continuous, 0, 10);
         atLeast(b, stem + "a", a, 2);
         atLeast(b, stem + "c", c, 3);
         b.objective("o", Builder::lin({{1, a}, {1, c}}), false);
       }},
  };
  // Objective labels that need cleaning in LP (one objective per model).
  const char* labels[] = {"x*y", "-x2", "q[1,2]", "E+1", ".x"};
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    const std::string label = labels[i];
    list.push_back({"objective_label_" + std::to_string(i + 1), "optimal", 3.0, kNl, kAll, kAll,
                    {}, [label](Builder& b) {
                      auto x = b.var("x", Var::Continuous, 0, 10);
                      atLeast(b, "r", x, 3);
                      b.objective(label, Builder::lin({{1, x}}), false);
                    }});
  }
  // NaN numbers are refused by every writer, naming their entity.
  const std::vector<std::pair<std::string, std::string>> nans = {
      {"nan_coefficient", "constraint 'r' has a NaN coefficient"},
      {"nan_right_hand_side", "constraint 'r' has a NaN upper bound"},
      {"nan_objective", "objective 'o' has a NaN coefficient"},
  };
  for (const auto& [name, text] : nans) {
    list.push_back({name, "", NAN, {}, {}, {}, {{"nl", text}, {"mps", text}, {"lp", text}},
                    [name = name](Builder& b) {
                      auto x = b.var("x", Var::Continuous, 0, 10);
                      b.le("r", Builder::lin({{name == "nan_coefficient" ? NAN : 1.0, x}}),
                           name == "nan_right_hand_side" ? NAN : 1.0);
                      b.objective("o", Builder::lin({{name == "nan_objective" ? NAN : 1.0, x}}),
                                  false);
                    }});
  }
  return list;
}

using testsupport::json::number;
using testsupport::json::quoted;

std::string names(const Readers& readers) {
  return testsupport::json::array(readers, [](const char* r) { return quoted(r); });
}

void printList() {
  for (const auto& m : models()) {
    std::string refused = "{";
    for (const auto& [format, text] : m.refused)
      refused += (refused.size() > 1 ? ", " : "") + quoted(format) + ": " + quoted(text);
    std::printf(
        "{\"name\": %s, \"status\": %s, \"optimum\": %s, \"nl\": %s, \"mps\": %s, \"lp\": %s, "
        "\"refused\": %s}\n",
        quoted(m.name).c_str(), quoted(m.status).c_str(), number(m.optimum).c_str(),
        names(m.nl).c_str(), names(m.mps).c_str(), names(m.lp).c_str(),
        (refused + "}").c_str());
  }
}

// The awkward numbers: each is the lower bound of a column lo<i>, the upper
// bound of a column up<i>, the coefficient of lo<i> and the right-hand side
// of the row r<i>: value * lo<i> + up<i> >= value, and the cost of lo<i>.
const std::vector<double>& awkwardNumbers() {
  static const std::vector<double> values = {
      0.1 + 0.2, 1.0 / 3, 2.0 / 3, 9007199254740992.0, 1 + 1e-15, 1e300, 5e-324, -0.0, 0.1};
  return values;
}

void numbersModel(Builder& b) {
  auto goal = std::make_shared<core::Term>();
  const auto& values = awkwardNumbers();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string n = std::to_string(i);
    auto lo = b.var("lo" + n, Var::Continuous, values[i], kInf);
    auto up = b.var("up" + n, Var::Continuous, -kInf, values[i]);
    b.ge("r" + n, Builder::lin({{values[i], lo}, {1, up}}), values[i]);
    goal->addVarMono(lo, values[i], MF_PRODUCT);
  }
  b.objective("o", goal, false);
}

// What the numbers model must carry, with the columns and rows of the .nl
// file (after a .nl write).
void printNumbers(const Builder& b) {
  std::string out = "{\"values\": [";
  const auto& values = awkwardNumbers();
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + number(values[i]);
  out += "], \"nl_columns\": {";
  bool first = true;
  for (const auto& [name, v] : b.store.variables) {
    out += (first ? "" : ", ") + quoted(name) + ": " + std::to_string(v->nlColumn);
    first = false;
  }
  out += "}, \"nl_rows\": {";
  first = true;
  for (const auto& [name, c] : b.store.constraints) {
    out += (first ? "" : ", ") + quoted(name) + ": " + std::to_string(c->nlRow);
    first = false;
  }
  std::printf("%s}}\n", out.c_str());
}

int codeOf(const std::string& format) {
  if (format == "nl") return 5;
  if (format == "mps") return 2;
  if (format == "lp") return 0;
  return -1;
}

// Builds the model (when build is given) and writes it to path; 0, or 3
// after printing a refusal of the store or the writer on stderr.
int write(Builder& b, const std::string& format, const char* path,
          const std::function<void(Builder&)>& build = nullptr) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::perror(path);
    return 1;
  }
  int status = 0;
  try {
    if (build) build(b);
    core::writeModel(b.store, f, codeOf(format), "");
  } catch (const core::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 3;
  }
  std::fclose(f);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    printList();
    return 0;
  }
  if (args.size() != 3 || codeOf(args[1]) < 0) {
    std::fprintf(stderr, "usage: formats_corpus --list | NAME|--numbers nl|mps|lp OUT\n");
    return 2;
  }
  Builder b;
  if (args[0] == "--numbers") {
    numbersModel(b);
    const int status = write(b, args[1], argv[3]);
    if (status == 0) printNumbers(b);
    return status;
  }
  for (const auto& m : models()) {
    if (args[0] != m.name) continue;
    return write(b, args[1], argv[3], m.build);
  }
  std::fprintf(stderr, "formats_corpus: no model %s\n", args[0].c_str());
  return 2;
}
