// Builds a small model through the C++ API and writes it as an AMPL .nl
// file to standard output:
//   model m; x, y >= 0; c: x + y >= 1; minimize x.
#include <cfloat>
#include <cstdio>
#include <memory>

#include "Core/algebra/Term.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Obj.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

int main() {
  using namespace core;
  try {
    Workspace ws("m");
    ModelStore& store = ws.store();
    const Bound zero{Bound::Finite, 0.0};
    const Bound plusInf{Bound::PlusInf, DBL_MAX};
    VarPtr x = store.addVar("x", 0, zero, plusInf, 0, 0);
    VarPtr y = store.addVar("y", 0, zero, plusInf, 0, 0);

    auto body = std::make_shared<Term>();
    body->addVarMono(x, 1.0, MF_PRODUCT);
    body->addVarMono(y, 1.0, MF_PRODUCT);
    store.addCons(ws, "c", 1, 0, body, 1.0, 0.0);

    auto goal = std::make_shared<Term>();
    goal->addVarMono(x, 1.0, MF_PRODUCT);
    store.addObj("cost", goal)->sense = 0;

    writeNl(store, stdout);
  } catch (const Exception& e) {
    std::fprintf(stderr, "demo: %s\n", e.what());
    return 1;
  }
  return std::ferror(stdout) ? 1 : 0;
}
