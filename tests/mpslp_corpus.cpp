// Test-only corpus of small models for the MPS and LP round trips
// (tests/roundtrip/test_mps_lp.py). Each model is built through the model
// store's C++ interface and written through the write dispatcher:
//
//   mpslp_corpus --list             one JSON line per model: its name, the
//                                   known optimum and, per format, the
//                                   readers that can read what it holds
//   mpslp_corpus NAME mps|lp OUT    writes model NAME to OUT
#include <cfloat>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/ModelStore.h"
#include "Core/model/ModelWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "support/ModelBuilder.h"
#include "workspace/Workspace.h"

namespace {

using core::VarPtr;
using Builder = testsupport::ModelBuilder;

constexpr double kInf = Builder::kInf;

struct Model {
  const char* name;
  double optimum;
  std::vector<const char*> mpsReaders;
  std::vector<const char*> lpReaders;
  std::function<void(Builder&)> build;
};

const std::vector<const char*> kMpsAll = {"cbc", "highs"};
const std::vector<const char*> kLpAll = {"cbc", "glpsol", "highs"};

const std::vector<Model>& models() {
  static const std::vector<Model> list = {
      // Free, lower-only and upper-only integer columns, and binaries. Each
      // integer column meets a row with a fractional right-hand side beyond
      // 0, so a lost type or a lost infinite bound changes the optimum.
      // (Bounds stay integral: glpsol refuses fractional bounds of integer
      // columns.)
      {"intcols", -1.0, kMpsAll, kLpAll,
       [](Builder& b) {
         auto f = b.var("f", core::Var::Integer, -kInf, kInf);
         auto l = b.var("l", core::Var::Integer, -2, kInf);
         auto u = b.var("u", core::Var::Integer, -kInf, 5);
         auto b1 = b.var("b1", core::Var::Binary, 0, 1);
         auto b2 = b.var("b2", core::Var::Binary, 0, 1);
         auto b3 = b.var("b3", core::Var::Binary, 0, 1);
         b.ge("cf", Builder::lin({{1, f}}), -2.5);
         b.ge("cl", Builder::lin({{2, l}}), -3);
         b.ge("cu", Builder::lin({{2, u}}), -7);
         b.ge("cb", Builder::lin({{1, b1}, {1, b2}, {1, b3}}), 1.5);
         b.objective("obj", Builder::lin({{1, f}, {1, l}, {1, u}, {3, b1}, {2, b2}, {4, b3}}),
                     false);
       }},
      // An integer fixed at 3, beside a free integer it drives.
      {"fixedint", 5.5, kMpsAll, kLpAll,
       [](Builder& b) {
         auto x = b.var("x", core::Var::Integer, 0, 10);
         x->fixAt(3);
         auto y = b.var("y", core::Var::Continuous, 0, kInf);
         auto z = b.var("z", core::Var::Integer, -kInf, kInf);
         b.ge("c1", Builder::lin({{1, y}, {-1, x}}), 0.5);
         b.ge("c2", Builder::lin({{1, z}, {-0.5, x}}), 0);
         b.objective("obj", Builder::lin({{1, y}, {1, z}}), false);
       }},
      // Ranges (one active at each side, two with an infinite side) and an
      // equality.
      {"ranges", -5.5, kMpsAll, kLpAll,
       [](Builder& b) {
         auto x = b.var("x", core::Var::Continuous, 0, 10);
         auto y = b.var("y", core::Var::Continuous, 0, 10);
         auto z = b.var("z", core::Var::Continuous, 0, 10);
         b.cons("r1", 3, Builder::lin({{1, x}, {1, y}}), 2, 6);
         b.cons("e1", 4, Builder::lin({{1, x}, {-1, y}}), 1, 1);
         b.cons("r2", 3, Builder::lin({{1, z}, {1, x}}), 4, 100);
         b.cons("r3", 3, Builder::lin({{1, y}}), -kInf, 2);
         b.cons("r4", 3, Builder::lin({{1, z}}), 1.5, kInf);
         b.objective("obj", Builder::lin({{-1, x}, {-2, y}, {1, z}}), false);
       }},
      // An objective constant. Of the LP readers only HiGHS takes one: glpsol
      // refuses it and cbc drops it.
      {"objconst", 16.5, kMpsAll, {"highs"},
       [](Builder& b) {
         auto x = b.var("x", core::Var::Continuous, 0, 3);
         auto y = b.var("y", core::Var::Continuous, 0, kInf);
         b.ge("c", Builder::lin({{1, x}, {1, y}}), 4);
         b.objective("obj", Builder::lin({{2, x}, {3, y}}, 7.5), false);
       }},
      // A maximised objective; cbc ignores the MPS objective sense.
      {"maximize", 11.0, {"highs"}, kLpAll,
       [](Builder& b) {
         auto x = b.var("x", core::Var::Continuous, 0, 3);
         auto y = b.var("y", core::Var::Continuous, 0, kInf);
         b.le("c1", Builder::lin({{1, x}, {1, y}}), 4);
         b.le("c2", Builder::lin({{1, x}, {3, y}}), 6);
         b.objective("profit", Builder::lin({{3, x}, {2, y}}), true);
       }},
      // Special ordered sets, which only cbc reads.
      {"sos1", -3.0, {"cbc"}, {"cbc"},
       [](Builder& b) {
         auto x1 = b.var("x1", core::Var::Continuous, 0, 1);
         auto x2 = b.var("x2", core::Var::Continuous, 0, 1);
         auto x3 = b.var("x3", core::Var::Continuous, 0, 1);
         b.le("c", Builder::lin({{1, x1}, {1, x2}, {1, x3}}), 1.5);
         b.sos("s", 1, {x1, x2, x3});
         b.objective("obj", Builder::lin({{-1, x1}, {-2, x2}, {-3, x3}}), false);
       }},
      {"sos2", -1.5, {"cbc"}, {"cbc"},
       [](Builder& b) {
         std::vector<VarPtr> x;
         for (int i = 1; i <= 4; ++i)
           x.push_back(b.var("x" + std::to_string(i), core::Var::Continuous, 0, 1));
         b.le("c", Builder::lin({{1, x[0]}, {1, x[1]}, {1, x[2]}, {1, x[3]}}), 4);
         b.sos("s", 2, x);
         b.objective("obj", Builder::lin({{-1, x[0]}, {-0.5, x[1]}, {-0.5, x[2]}, {-1, x[3]}}),
                     false);
       }},
      // Variables in no row: one in the objective only, two in nothing.
      {"loose", 3.0, kMpsAll, kLpAll,
       [](Builder& b) {
         auto x = b.var("x", core::Var::Continuous, 0, kInf);
         auto w = b.var("w", core::Var::Continuous, 1, 4);
         b.var("v", core::Var::Continuous, 0, 5);
         b.var("k", core::Var::Integer, 0, 5);
         b.ge("c", Builder::lin({{1, x}}), 1);
         b.objective("obj", Builder::lin({{1, x}, {2, w}}), false);
       }},
      // Names that need conversion, among them pairs that convert to the
      // same text; a merge of any two would change the optimum.
      {"names", 204.0, kMpsAll, kLpAll,
       [](Builder& b) {
         const std::vector<std::pair<const char*, const char*>> pairs = {
             {"a,b", "c 1"},
             {"a_b", "c_1"},
             {"x__1", "OBJROW"},
             {"x1", "r[1]"},
             {"y_", "r_1_"},
             {"long_variable_name_number_one", "long_constraint_name_number_one"},
             {"long_variable_name_number_two", "long_constraint_name_number_two"},
             {"sp ace", "c,1"},
         };
         auto obj = std::make_shared<core::Term>();
         for (std::size_t i = 0; i < pairs.size(); ++i) {
           const double k = static_cast<double>(i + 1);
           auto v = b.var(pairs[i].first, core::Var::Continuous, 0, 100);
           b.ge(pairs[i].second, Builder::lin({{1, v}}), k);
           obj->addVarMono(v, k, MF_PRODUCT);
         }
         b.objective("total cost", obj, false);
       }},
      // A convex quadratic objective: 3x^2 + 2y^2 + xy - 4x - 5y + 2.
      {"quadobj", -41.0 / 23.0, {}, {"highs"},
       [](Builder& b) {
         auto x = b.var("x", core::Var::Continuous, -kInf, kInf);
         auto y = b.var("y", core::Var::Continuous, -kInf, kInf);
         b.le("c", Builder::lin({{1, x}, {1, y}}), 10);
         auto t = Builder::lin({{-4, x}, {-5, y}}, 2);
         auto mono = [](double k, const VarPtr& a, const VarPtr& c) {
           auto m = std::make_shared<core::Mono>(k, a, MF_PRODUCT);
           m->multiplyVar(c);
           return m;
         };
         t->appendMono(mono(3, x, x));
         t->appendMono(mono(2, y, y));
         t->appendMono(mono(1, x, y));
         b.objective("obj", t, false);
       }},
      // A user-cut row (valid for the integer points); only cbc reads the
      // LP section, MPS holds it as an ordinary row.
      {"usercut", -3.0, kMpsAll, {"cbc"},
       [](Builder& b) {
         auto x = b.var("x", core::Var::Integer, 0, 5);
         auto y = b.var("y", core::Var::Integer, 0, 5);
         b.le("c", Builder::lin({{2, x}, {2, y}}), 7);
         b.cons("cut", 2, Builder::lin({{1, x}, {1, y}}), 0, 3, 2);
         b.objective("obj", Builder::lin({{-1, x}, {-1, y}}), false);
       }},
      // A small mixed-integer model with an equality and seven terms in a row
      // (a line break inside the row).
      {"mixed", -34.5, kMpsAll, kLpAll,
       [](Builder& b) {
         std::vector<VarPtr> x;
         for (int i = 0; i < 7; ++i)
           x.push_back(b.var("x" + std::to_string(i), i % 2 ? core::Var::Integer
                                                            : core::Var::Continuous,
                             0, 4));
         auto sum = std::make_shared<core::Term>();
         auto obj = std::make_shared<core::Term>();
         for (int i = 0; i < 7; ++i) {
           sum->addVarMono(x[i], 1, MF_PRODUCT);
           obj->addVarMono(x[i], -(i + 1), MF_PRODUCT);
         }
         b.le("all", sum, 5.5);
         b.cons("tie", 4, Builder::lin({{1, x[6]}, {-1, x[5]}}), 0.5, 0.5);
         b.objective("obj", obj, false);
       }},
  };
  return list;
}

void printList() {
  auto names = [](const std::vector<const char*>& readers) {
    std::string s = "[";
    for (std::size_t i = 0; i < readers.size(); ++i)
      s += (i ? ", \"" : "\"") + std::string(readers[i]) + "\"";
    return s + "]";
  };
  for (const auto& m : models())
    std::printf("{\"name\": \"%s\", \"optimum\": %.17g, \"mps\": %s, \"lp\": %s}\n", m.name,
                m.optimum, names(m.mpsReaders).c_str(), names(m.lpReaders).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    printList();
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: mpslp_corpus --list | NAME mps|lp OUT\n");
    return 2;
  }
  const std::string name = argv[1], format = argv[2];
  for (const auto& m : models()) {
    if (name != m.name) continue;
    Builder b;
    m.build(b);
    std::FILE* f = std::fopen(argv[3], "w");
    if (!f) {
      std::perror(argv[3]);
      return 1;
    }
    int status = 0;
    try {
      if (format == "mps")
        core::writeModel(b.store, f, 2, "* corpus model " + name + "\n");
      else
        core::writeModel(b.store, f, 0, "\\ corpus model " + name + "\n");
    } catch (const core::Exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      status = 1;
    }
    std::fclose(f);
    return status;
  }
  std::fprintf(stderr, "mpslp_corpus: no model %s\n", name.c_str());
  return 2;
}
