// A native program of the public interface: compiled with include/ as its
// only include directory and linked with libqiro.so alone. It reads the
// steel production model (tests/pyomo/models/steel4.qmd), solves it with the
// solver in the directory given as its first argument, prints the optimum
// through the handles and checks it against the known one (exit status 1 on
// any difference).
//   consumer SOLVER_DIR MODEL_FILE
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "qiro/qiro.h"

namespace {

// The optimum: the objective, Make[bands], Make[coils], Make[plate], and
// the bodies of the two Time constraints (reheat, roll).
const std::vector<std::pair<std::string, double>> kOptimum = {
    {"Total_Profit", 190071.428571}, {"Make[\"bands\"]", 3357.142857},
    {"Make[\"coils\"]", 500},        {"Make[\"plate\"]", 3142.857143},
    {"Time_1", 35},                  {"Time_2", 40}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer SOLVER_DIR MODEL_FILE\n");
    return 2;
  }
  try {
    qiro::QIRO model;
    model.read(argv[2]);
    model.setOption(qiro::SOLVER_PATH, argv[1]);
    model.setOption(qiro::SOLVER, "pelmora");
    model.setOption(qiro::SOLVER_OUTPUT, 0);
    model.solve();
    std::vector<std::pair<std::string, double>> found;
    found.emplace_back("Total_Profit", model.getObjective("Total_Profit").value());
    for (const qiro::Variable& make : model.getVariable("Make"))
      found.emplace_back(make.name(), make.value());
    for (const qiro::Constraint& time : model.getConstraint("Time"))
      found.emplace_back(time.name(), time.body());
    for (const auto& [name, value] : found) std::printf("%s = %.6f\n", name.c_str(), value);
    std::fflush(stdout);
    bool same = found.size() == kOptimum.size();
    for (std::size_t i = 0; same && i < found.size(); ++i)
      same = found[i].first == kOptimum[i].first &&
             std::fabs(found[i].second - kOptimum[i].second) <=
                 1e-6 * std::fabs(kOptimum[i].second);
    if (!same) {
      std::fprintf(stderr, "not the optimum of the steel model\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
