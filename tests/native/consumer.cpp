// A native program of the public interface: compiled with include/ as its
// only include directory and linked with libqiro.so alone. It loads the
// steel production model, solves it with the solver in the directory given
// as its argument and prints the optimum through the handles.
//   consumer SOLVER_DIR WORK_DIR
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "qiro/qiro.h"

namespace {

const char* const kSteel = R"(set PROD := {"bands", "coils", "plate"};
set STAGE := {"reheat", "roll"};
set D := {"profit", "commit", "market"};
param rate[PROD, STAGE] := | "reheat", "roll" |
                           | "bands" | 200, 200 |
                           | "coils" | 200, 140 |
                           | "plate" | 200, 160 |;
param data[PROD, D] := | "profit", "commit", "market" |
                       | "bands" | 25, 1000, 6000 |
                       | "coils" | 30, 500, 4000 |
                       | "plate" | 29, 750, 3500 |;
param avail[STAGE] := <"reheat"> 35, <"roll"> 40;
var Make[p in PROD] >= data[p, "commit"] <= data[p, "market"];
maximize Total_Profit: sum {p in PROD} data[p, "profit"] * Make[p];
subto Time {s in STAGE}: sum {p in PROD} 1 / rate[p, s] * Make[p] <= avail[s];
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer SOLVER_DIR WORK_DIR\n");
    return 2;
  }
  const std::string work = argv[2];
  const std::string path = work + "/steel4.qmd";
  std::ofstream(path) << kSteel;
  try {
    qiro::QIRO model;
    model.read(path);
    model.setOption(qiro::SOLVER_PATH, argv[1]);
    model.setOption(qiro::SOLVER, "pelmora");
    model.setOption(qiro::SOLVER_OUTPUT, 0);
    model.write(work, "nl");
    std::printf("Total_Profit = %.6f\n", model.getObjective("Total_Profit").value());
    for (const qiro::Variable& make : model.getVariable("Make"))
      std::printf("%s = %.6f\n", make.name().c_str(), make.value());
    for (const qiro::Constraint& time : model.getConstraint("Time"))
      std::printf("%s = %.6f\n", time.name().c_str(), time.body());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
