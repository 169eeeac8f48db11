// Test-only program of the round trips of model text (tests/roundtrip/
// test_workspace_files.py): reads a model file into a fresh workspace and
// writes its model.
//
//   wsrun MODEL.qmd FORMAT DIR   reads MODEL.qmd with Workspace::read, writes
//                                it with Workspace::write(DIR, FORMAT) and
//                                prints one JSON line: the recorded model
//                                file, solution file and format code, the
//                                store's counts and the text of its tensor
//                                model. An error of the library is printed
//                                on stderr and exits with 3.
//   wsrun MODEL.qmd FORMAT DIR SOLVER SOLVER_DIR
//                                the same, then solves with SOLVER found in
//                                SOLVER_DIR (its output discarded); the
//                                JSON line also holds "solved" (the store's
//                                flag) and "values" (variable name: value).
#include <cstdio>
#include <string>

#include "Core/algebra/TensorModel.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "support/Json.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: wsrun MODEL.qmd FORMAT DIR [SOLVER SOLVER_DIR]\n");
    return 2;
  }
  namespace json = testsupport::json;
  try {
    core::Workspace ws("qiro_default_name");
    ws.read(argv[1]);
    ws.write(argv[3], argv[2]);
    std::string solved;
    if (argc == 6) {
      ws.setOption("solver", argv[4]);
      ws.setOption("solver_path", argv[5]);
      ws.setOption("solver_output", "0");
      ws.solve();
      solved = ",\"solved\":" + std::to_string(ws.store().solved()) + ",\"values\":{";
      bool first = true;
      for (const auto& [name, v] : ws.store().variables) {
        solved += (first ? "" : ",") + json::quoted(name) + ":" + json::number(v->val);
        first = false;
      }
      solved += "}";
    }
    const core::ModelStore& store = ws.store();
    std::printf(
        "{\"model_file\":%s,\"solution_file\":%s,\"format\":%d,\"variables\":%zu,"
        "\"constraints\":%zu,\"objectives\":%zu,\"tensor\":%s%s}\n",
        json::quoted(ws.modelFile()).c_str(), json::quoted(ws.solutionFile()).c_str(),
        ws.writtenFormat(), store.variables.size(), store.constraints.size(),
        store.objectives.size(), json::quoted(store.tensorModel.toString()).c_str(), solved.c_str());
  } catch (const core::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  return 0;
}
