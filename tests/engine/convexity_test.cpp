// The convexity test of quadratic objectives on matrices built here: each
// semidefinite matrix beside an indefinite twin that differs from it by
// little, at scales where a test relative to the largest entry of the whole
// matrix goes wrong one way or the other.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Convexity.h"

namespace {

using pelmora::Curvature;
using Dense = std::vector<std::vector<double>>;

// The lower triangle of a symmetric matrix by columns, as the test takes it
// (exact zeros left out).
Curvature curvatureOf(const Dense& h) {
  const int n = static_cast<int>(h.size());
  std::vector<int> start{0}, index;
  std::vector<double> value;
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i)
      if (h[i][j] != 0.0) {
        index.push_back(i);
        value.push_back(h[i][j]);
      }
    start.push_back(static_cast<int>(index.size()));
  }
  return pelmora::curvature(n, start, index, value);
}

Dense zeros(int n) { return Dense(n, std::vector<double>(n, 0.0)); }

// The Hessian of (sum_i a_i x_i)^2: 2 a a'.
Dense square(const std::vector<double>& a) {
  const int n = static_cast<int>(a.size());
  Dense h = zeros(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) h[i][j] = 2 * a[i] * a[j];
  return h;
}

// Q diag(lambda) Q' for an orthogonal Q made of a few reflections of
// random directions: dense, with the eigenvalues given.
Dense withEigenvalues(const std::vector<double>& lambda, unsigned seed) {
  const int n = static_cast<int>(lambda.size());
  Dense h = zeros(n);
  for (int i = 0; i < n; ++i) h[i][i] = lambda[i];
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> v(n);
    double norm = 0;
    for (double& x : v) x = normal(rng), norm += x * x;
    for (double& x : v) x /= std::sqrt(norm);
    // h := (I - 2vv') h (I - 2vv')
    std::vector<double> hv(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) hv[i] += h[i][j] * v[j];
    double vhv = 0;
    for (int i = 0; i < n; ++i) vhv += v[i] * hv[i];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        h[i][j] += -2 * v[i] * hv[j] - 2 * hv[i] * v[j] + 4 * vhv * v[i] * v[j];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) h[i][j] = h[j][i] = (h[i][j] + h[j][i]) / 2;
  }
  return h;
}

// D h D.
Dense scaled(Dense h, const std::vector<double>& d) {
  for (std::size_t i = 0; i < h.size(); ++i)
    for (std::size_t j = 0; j < h.size(); ++j) h[i][j] *= d[i] * d[j];
  return h;
}

Dense negated(Dense h) {
  for (auto& row : h)
    for (double& v : row) v = -v;
  return h;
}

struct Twin {
  std::string name;
  Dense semidefinite, indefinite;
};

std::vector<Twin> twins() {
  std::vector<Twin> out;
  {
    // 1e8 w^2 + x^2 + 1e-6 x y (y has no curvature of its own): one large
    // unrelated diagonal entry must not hide the indefinite block.
    Dense good = zeros(3), bad = zeros(3);
    good[0][0] = bad[0][0] = 2e8;
    good[1][1] = bad[1][1] = 2;
    bad[1][2] = bad[2][1] = 1e-6;
    good[2][2] = 2e-12;  // a tiny curvature of y's own: 1e-12 * 2 >= (1e-6)^2 / 4
    good[1][2] = good[2][1] = 1e-6;
    out.push_back({"a large diagonal beside an indefinite block", good, bad});
  }
  {
    // 1e6 x^2 + 1e-10 y^2 + 2e-3 x y is positive definite; with -1e-10 y^2
    // it is not.
    Dense good = {{2e6, 2e-3}, {2e-3, 2e-10}};
    Dense bad = {{2e6, 2e-3}, {2e-3, -2e-10}};
    out.push_back({"a small diagonal entry beside a large one", good, bad});
  }
  {
    // -1e-9 y^2 beside 1e6 x^2: not rounding in y's own column.
    Dense good = {{2e6, 0}, {0, 2e-9}};
    Dense bad = {{2e6, 0}, {0, -2e-9}};
    out.push_back({"a small negative diagonal on its own", good, bad});
  }
  {
    // (1e4 x + 1e-4 y)^2 expanded; the twin takes a millionth off y's
    // curvature.
    Dense good = square({1e4, 1e-4});
    Dense bad = good;
    bad[1][1] *= 1 - 1e-6;
    out.push_back({"an expanded square of columns of scales 1e4 and 1e-4", good, bad});
  }
  {
    // The square of a sum of 60 columns of scales 1e-4 to 1e4.
    std::vector<double> a(60);
    for (int i = 0; i < 60; ++i) a[i] = std::pow(10.0, -4 + 8.0 * i / 59) * (i % 3 ? 1 : -1);
    Dense good = square(a);
    Dense bad = good;
    bad[30][30] *= 1 - 1e-6;
    out.push_back({"an expanded square of a sum", good, bad});
  }
  {
    // Nearly singular: eigenvalues 1 and 1e-7 (semidefinite), or 1 and
    // -1e-7 (not), in columns mixed by reflections.
    std::vector<double> small(40, 1.0), negative(40, 1.0);
    small[7] = 1e-7;
    negative[7] = -1e-7;
    out.push_back({"nearly singular", withEigenvalues(small, 1), withEigenvalues(negative, 1)});
  }
  {
    // A definite matrix and its indefinite twin with columns scaled by
    // 1e-4 to 1e4.
    std::vector<double> lambda(30), twin(30), d(30);
    for (int i = 0; i < 30; ++i) {
      lambda[i] = twin[i] = 1.0 + i;
      d[i] = std::pow(10.0, -4 + 8.0 * ((i * 7) % 30) / 29);
    }
    twin[3] = -1e-3;
    out.push_back({"column scales of 1e-4 to 1e4", scaled(withEigenvalues(lambda, 2), d),
                   scaled(withEigenvalues(twin, 2), d)});
  }
  {
    // 500 x 500, dense, a third of its eigenvalues zero.
    std::vector<double> lambda(500), twin(500);
    for (int i = 0; i < 500; ++i) lambda[i] = twin[i] = i % 3 == 0 ? 0.0 : 1.0 + i % 17;
    twin[250] = -1e-4;
    out.push_back({"500 x 500 with a third of its eigenvalues zero", withEigenvalues(lambda, 3),
                   withEigenvalues(twin, 3)});
  }
  {
    // A maximised objective: negative definite, negated before the test
    // (so the matrix as stated is the twin that is not semidefinite).
    std::vector<double> lambda(25);
    for (int i = 0; i < 25; ++i) lambda[i] = -std::pow(10.0, -3 + i / 4.0);
    const Dense stated = withEigenvalues(lambda, 4);
    out.push_back({"a maximised negative definite objective", negated(stated), stated});
  }
  return out;
}

TEST(Convexity, EachMatrixAndItsTwinComeOutRight) {
  for (const Twin& t : twins()) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(curvatureOf(t.semidefinite), Curvature::kSemidefinite);
    EXPECT_EQ(curvatureOf(t.indefinite), Curvature::kIndefinite);
  }
}

TEST(Convexity, ARoundingResidueBesideLargeEntriesOfItsRowAndColumn) {
  // 2 (x + y)^2 + 2 (z + w)^2 with what cancellation may leave between x
  // and z: rounding beside the entries of 4 of x's and z's rows; where
  // z's row holds nothing else, the same entry is not rounding.
  Dense h = {{4, 4, 1e-17, 0}, {4, 4, 0, 0}, {1e-17, 0, 4, 4}, {0, 0, 4, 4}};
  EXPECT_EQ(curvatureOf(h), Curvature::kSemidefinite);
  h[1][1] = h[0][1] = h[1][0] = h[2][2] = 0;
  h[2][3] = h[3][2] = h[3][3] = 0;
  EXPECT_EQ(curvatureOf(h), Curvature::kIndefinite);
}

TEST(Convexity, TheSquareOfALargeSumIsKnownWithoutFactoring) {
  // 1600 columns in one group: beyond the dense factorisation, and the
  // sparse one would exceed its work; the square is known as such.
  std::vector<double> a(1600);
  for (int i = 0; i < 1600; ++i) a[i] = 1.0 + (i % 7);
  EXPECT_EQ(curvatureOf(square(a)), Curvature::kSemidefinite);
  // A test that asks to stop gives up.
  std::vector<int> start{0, 1}, index{0};
  std::vector<double> value{1.0};
  EXPECT_EQ(pelmora::curvature(1, start, index, value, [] { return true; }),
            Curvature::kUnknown);
}

}  // namespace
