// The proof that Ipopt's answer to a convex model is stationary, at the
// edges of its tolerances: fixed points of one model, each just inside or
// just beyond what a move may gain before the point is not stationary.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "NlSolve.h"
#include "Stationarity.h"

namespace {

// minimise (w + 0.5)^4 - 0.0625 - 10 m + 5e-8 u + z + 1e-6 a + b over w in
// [-2, 2], m in [0, 1], u in [-10, 10], z in [0, 10], a in [-1, 1], b in
// [0, 10] with a + b >= -0.5: the optimum is -10.0625 - 1e-6 at (-0.5, 1,
// -10, 0, -0.5, 0).
const char kModel[] =
    "g3 1 1 0\n"
    " 6 1 1 0 0 0\n"
    " 0 1\n"
    " 0 0\n"
    " 0 1 0\n"
    " 0 0 0 1\n"
    " 0 0 0 0 0\n"
    " 2 6\n"
    " 0 0\n"
    " 0 0 0 0 0\n"
    "b\n"
    "0 -2 2\n"
    "0 0 1\n"
    "0 -10 10\n"
    "0 0 10\n"
    "0 -1 1\n"
    "0 0 10\n"
    "r\n"
    "2 -0.5\n"
    "C0\n"
    "n0\n"
    "O0 0\n"
    "o0\n"
    "o5\n"
    "o0\n"
    "n0.5\n"
    "v0\n"
    "n4\n"
    "n-0.0625\n"
    "k5\n"
    "0\n"
    "0\n"
    "0\n"
    "0\n"
    "1\n"
    "J0 2\n"
    "4 1\n"
    "5 1\n"
    "G0 6\n"
    "0 0\n"
    "1 -10\n"
    "2 5e-08\n"
    "3 1\n"
    "4 1e-06\n"
    "5 1\n";

TEST(Stationarity, EachToleranceAtItsEdge) {
  std::string dir = ::testing::TempDir() + "stationarityXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/edge.nl";
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(kModel, out);
  ASSERT_EQ(std::fclose(out), 0);
  std::string error;
  FILE* nl = pelmora::openModel(path.c_str(), false, error);
  ASSERT_NE(nl, nullptr) << error;
  ASSERT_TRUE(pelmora::readModel(nl, path.c_str(), error, pelmora::Reading::kWhole)) << error;
  std::remove(path.c_str());
  rmdir(dir.c_str());

  struct Case {
    const char* name;
    std::vector<double> x;  // w, m, u, z, a, b
    bool stationary;
  } cases[] = {
      {"the optimum", {-0.5, 1, -10, 0, -0.5, 0}, true},
      // u moved by its size (1.5, 4) gains 7.5e-8 or 2e-7: within 1e-8 of
      // the objective's 10.06, or beyond it.
      {"a move of u gaining 7.5e-9 of the objective", {-0.5, 1, 1.5, 0, -0.5, 0}, true},
      {"a move of u gaining 2e-8 of the objective", {-0.5, 1, 4, 0, -0.5, 0}, false},
      // z nearer its bound than its size: the last step of an interior
      // point method within 1e-6 of the objective (5e-6), or beyond it
      // (2e-5).
      {"z 5e-6 off its bound", {-0.5, 1, -10, 5e-6, -0.5, 0}, true},
      {"z 2e-5 off its bound", {-0.5, 1, -10, 2e-5, -0.5, 0}, false},
      // a at 0, its size (1) from its bound, and the row letting it fall
      // by half of that: a gain of 5e-7, within 1e-6 of the objective but
      // beyond 1e-8, for the column has room for its whole size.
      {"a held by its row at half its room", {-0.5, 1, -10, 0, 0, 0}, false},
      // An objective of 0, where w's move by its size gains exactly 0 (it
      // comes back to 0 at w = 0) and half of it gains 0.0625: a move
      // that gains nothing shows nothing.
      {"an objective of 0", {-1, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = pelmora::objectiveAt(c.x.data());
    const std::vector<double> d = pelmora::nl::stationarityMove(c.x);
    EXPECT_EQ(d.empty(), c.stationary);
    if (d.empty()) continue;
    ASSERT_EQ(d.size(), c.x.size());
    std::vector<double> y = c.x;
    for (std::size_t j = 0; j < y.size(); ++j) y[j] += d[j];
    // The move keeps the bounds and the row, and gains more than 1e-8 of
    // the objective.
    for (int j = 0; j < static_cast<int>(y.size()); ++j) {
      EXPECT_GE(y[j], pelmora::colLower(j)) << j;
      EXPECT_LE(y[j], pelmora::colUpper(j)) << j;
    }
    EXPECT_GE(pelmora::bodiesAt(y.data())[0], pelmora::rowLower(0));
    const double after = pelmora::objectiveAt(y.data());
    EXPECT_GT(before - after, 1e-8 * std::max(std::fabs(before), std::fabs(after)))
        << before << " " << after;
  }
}

}  // namespace
