#pragma once
// The models of the peer benchmark, built through the store's C++ interface
// the way a caller builds them: one term per row, then addCons. The Python
// scripts beside this file build the same models in the peer tools
// (peer_models.py holds the shared data); the constants and the order of the
// random draws must stay the same on both sides.
//
//   lqcp(n)   linear-quadratic control of a 1-D heat equation: y[i,j] in
//             [0,1] (i, j in 0..n), u[i] in [-1,1] (i in 1..n); rows pde
//             (n(n-1) rows of 6), ic, bc1, bc2; a quadratic objective over
//             y[n,.] and u.
//   fac(n)    facility location on an (n+1) x (n+1) grid with n facilities:
//             assignment rows, big-M rows, two distance definitions and one
//             quadratic row per (i, j, f); minimise d.
//   sparse(n) x[i] in [0,10]; x[i] + 2 x[i+1] - 3 x[i+2] <= 10 (indices
//             mod n); minimise sum ((i mod 7) - 3) x[i].
//   random(n) the shape of sparse with real-valued random bounds,
//             coefficients and right-hand sides over scattered columns.
//   transport(n) x[i,j] >= 0 (i, j in 1..n); minimise sum cost[i,j] x[i,j],
//             cost[i,j] = 1 + i/7 + j/11; rows supplies (sum over j of
//             x[i,j] <= 1000 + i) and demands (sum over i of x[i,j] >=
//             500 + j).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

namespace peers {

using core::VarPtr;

// Constraint-matrix nonzeros of each model (the Jacobian of its .nl file).
inline double lqcpNonzeros(int64_t n) { return 6.0 * n * (n - 1) + (n + 1) + 7.0 * n; }
inline double facNonzeros(int64_t n) { return 11.0 * (n + 1) * (n + 1) * n; }
inline double sparseNonzeros(int64_t n) { return 3.0 * n; }
inline double transportNonzeros(int64_t n) { return 2.0 * n * n; }

// The k-th number of the splitmix64 stream of seed 1, so that any draw can be
// computed on its own (numpy computes all of them at once).
inline uint64_t drawAt(uint64_t k) {
  uint64_t z = 1 + (k + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
inline double uniformAt(uint64_t k, double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(drawAt(k) >> 11) * 0x1.0p-53;
}
// Draws of row (or variable) i of the random model.
constexpr uint64_t kDrawsPerRow = 16;

// The model state a driver keeps: the variables it made, so that it can
// release them with the store.
struct Built {
  std::vector<VarPtr> vars;
};

// The name of an entity, formatted into a buffer on the stack: a short
// prefix and at most four integers always fit.
template <class Format, class... Args>
std::string entityName(const Format& format, const Args&... args) {
  static_assert(sizeof...(Args) <= 4 && (std::is_integral_v<Args> && ...));
  char text[128];
  return std::string(text, fmt::format_to(text, format, args...));
}

inline VarPtr addBounded(core::ModelStore& store, const std::string& name, double lo, double hi,
                         int32_t vclass = core::Var::Continuous) {
  return store.addVar(name, vclass, {core::Bound::Finite, lo}, {core::Bound::Finite, hi}, 0, 0);
}

inline VarPtr addFree(core::ModelStore& store, const std::string& name) {
  return store.addVar(name, core::Var::Continuous, {core::Bound::MinusInf, 0.0},
                      {core::Bound::PlusInf, 0.0}, 0, 0);
}

inline void addLinear(core::Term& t, const VarPtr& v, double k) { t.addVarMono(v, k, MF_PRODUCT); }

inline void addSquare(core::Term& t, const VarPtr& v, double k) {
  auto m = std::make_shared<core::Mono>(k, v, MF_PRODUCT);
  m->multiplyVar(v);
  t.appendMono(std::move(m));
}

// Equality rows are bound type 3 with lb = ub; "<=" rows bound type 2.
inline void addEquality(core::Workspace& ws, const std::string& name, const core::TermPtr& body,
                        double rhs) {
  ws.store().addCons(ws, name, 3, 0, body, rhs, rhs);
}

inline void lqcp(core::Workspace& ws, int n, Built& built) {
  core::ModelStore& store = ws.store();
  const double dx = 1.0 / n, T = 1.58, dt = T / n, h2 = dx * dx, a = 0.001;
  const auto N = static_cast<std::size_t>(n + 1);
  std::vector<VarPtr>& y = built.vars;  // y[i * N + j], then u[1..n]
  y.reserve(N * N + n);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) y.push_back(addBounded(store, entityName(FMT_COMPILE("y_{}_{}"), i, j), 0, 1));
  for (int i = 1; i <= n; ++i) y.push_back(addBounded(store, entityName(FMT_COMPILE("u_{}"), i), -1, 1));
  auto Y = [&](int i, int j) -> const VarPtr& { return y[static_cast<std::size_t>(i) * N + j]; };
  auto U = [&](int i) -> const VarPtr& { return y[N * N + static_cast<std::size_t>(i - 1)]; };

  // (y[i+1,j] - y[i,j]) / dt = (y[i,j-1] - 2y[i,j] + y[i,j+1] + y[i+1,j-1]
  //                             - 2y[i+1,j] + y[i+1,j+1]) / (2 h2)
  const double c = 0.5 / h2;
  for (int i = 0; i < n; ++i) {
    for (int j = 1; j < n; ++j) {
      auto t = std::make_shared<core::Term>();
      addLinear(*t, Y(i + 1, j), 1.0 / dt + 2 * c);
      addLinear(*t, Y(i, j), -1.0 / dt + 2 * c);
      addLinear(*t, Y(i, j - 1), -c);
      addLinear(*t, Y(i, j + 1), -c);
      addLinear(*t, Y(i + 1, j - 1), -c);
      addLinear(*t, Y(i + 1, j + 1), -c);
      addEquality(ws, entityName(FMT_COMPILE("pde_{}_{}"), i, j), t, 0);
    }
  }
  for (int j = 0; j <= n; ++j) {
    auto t = std::make_shared<core::Term>();
    addLinear(*t, Y(0, j), 1);
    addEquality(ws, entityName(FMT_COMPILE("ic_{}"), j), t, 0);
  }
  for (int i = 1; i <= n; ++i) {
    auto t = std::make_shared<core::Term>();
    addLinear(*t, Y(i, 2), 1);
    addLinear(*t, Y(i, 1), -4);
    addLinear(*t, Y(i, 0), 3);
    addEquality(ws, entityName(FMT_COMPILE("bc1_{}"), i), t, 0);
  }
  // y[i,n-2] - 4 y[i,n-1] + 3 y[i,n] = 2 dx (u[i] - y[i,n])
  for (int i = 1; i <= n; ++i) {
    auto t = std::make_shared<core::Term>();
    addLinear(*t, Y(i, n - 2), 1);
    addLinear(*t, Y(i, n - 1), -4);
    addLinear(*t, Y(i, n), 3 + 2 * dx);
    addLinear(*t, U(i), -2 * dx);
    addEquality(ws, entityName(FMT_COMPILE("bc2_{}"), i), t, 0);
  }
  // 0.25 dx ((y[n,0] - yt0)^2 + 2 sum_{0<j<n} (y[n,j] - ytj)^2 + (y[n,n] - ytn)^2)
  //   + 0.25 a dt (2 sum_{0<i<n} u[i]^2 + u[n]^2), yt(j) = 0.5 (1 - (j dx)^2)
  auto goal = std::make_shared<core::Term>();
  for (int j = 0; j <= n; ++j) {
    const double w = (j == 0 || j == n ? 0.25 : 0.5) * dx;
    const double yt = 0.5 * (1 - (j * dx) * (j * dx));
    addSquare(*goal, Y(n, j), w);
    addLinear(*goal, Y(n, j), -2 * w * yt);
    goal->addConstant(w * yt * yt);
  }
  for (int i = 1; i <= n; ++i) addSquare(*goal, U(i), (i < n ? 0.5 : 0.25) * a * dt);
  store.addObj("cost", goal)->sense = 0;
}

inline void fac(core::Workspace& ws, int n, Built& built) {
  core::ModelStore& store = ws.store();
  const double M = 2 * 1.414;
  const int G = n, F = n;
  std::vector<VarPtr>& v = built.vars;
  const auto P = static_cast<std::size_t>((G + 1) * (G + 1));
  v.reserve(2 * F + 4 * P * F + 1);
  for (int f = 1; f <= F; ++f)
    for (int k = 1; k <= 2; ++k) v.push_back(addBounded(store, entityName(FMT_COMPILE("y_{}_{}"), f, k), 0, 1));
  VarPtr d = addFree(store, "d");
  v.push_back(d);
  std::vector<VarPtr> z;
  z.reserve(static_cast<std::size_t>(F));
  for (int i = 0; i <= G; ++i) {
    for (int j = 0; j <= G; ++j) {
      z.clear();
      for (int f = 1; f <= F; ++f) {
        const VarPtr& y1 = v[static_cast<std::size_t>(2 * (f - 1))];
        const VarPtr& y2 = v[static_cast<std::size_t>(2 * (f - 1) + 1)];
        VarPtr s = store.addVar(entityName(FMT_COMPILE("s_{}_{}_{}"), i, j, f), core::Var::Continuous,
                                {core::Bound::Finite, 0.0}, {core::Bound::PlusInf, 0.0}, 0, 0);
        VarPtr zf = addBounded(store, entityName(FMT_COMPILE("z_{}_{}_{}"), i, j, f), 0, 1, core::Var::Binary);
        VarPtr r1 = addFree(store, entityName(FMT_COMPILE("r_{}_{}_{}_1"), i, j, f));
        VarPtr r2 = addFree(store, entityName(FMT_COMPILE("r_{}_{}_{}_2"), i, j, f));
        // s = d + M (1 - z)
        auto big = std::make_shared<core::Term>();
        addLinear(*big, s, 1);
        addLinear(*big, d, -1);
        addLinear(*big, zf, M);
        addEquality(ws, entityName(FMT_COMPILE("m_{}_{}_{}"), i, j, f), big, M);
        // r1 = i/G - y[f,1], r2 = j/G - y[f,2]
        auto d1 = std::make_shared<core::Term>();
        addLinear(*d1, r1, 1);
        addLinear(*d1, y1, 1);
        addEquality(ws, entityName(FMT_COMPILE("r1_{}_{}_{}"), i, j, f), d1, static_cast<double>(i) / G);
        auto d2 = std::make_shared<core::Term>();
        addLinear(*d2, r2, 1);
        addLinear(*d2, y2, 1);
        addEquality(ws, entityName(FMT_COMPILE("r2_{}_{}_{}"), i, j, f), d2, static_cast<double>(j) / G);
        // r1^2 + r2^2 <= s^2
        auto q = std::make_shared<core::Term>();
        addSquare(*q, r1, 1);
        addSquare(*q, r2, 1);
        addSquare(*q, s, -1);
        ws.store().addCons(ws, entityName(FMT_COMPILE("q_{}_{}_{}"), i, j, f), 2, 0, q, 0, 0);
        z.push_back(zf);
        v.push_back(std::move(s));
        v.push_back(std::move(r1));
        v.push_back(std::move(r2));
      }
      auto assign = std::make_shared<core::Term>();
      for (const VarPtr& zf : z) addLinear(*assign, zf, 1);
      addEquality(ws, entityName(FMT_COMPILE("a_{}_{}"), i, j), assign, 1);
      for (VarPtr& zf : z) v.push_back(std::move(zf));
    }
  }
  auto goal = std::make_shared<core::Term>();
  addLinear(*goal, d, 1);
  store.addObj("cost", goal)->sense = 0;
}

inline void sparse(core::Workspace& ws, int n, Built& built) {
  core::ModelStore& store = ws.store();
  std::vector<VarPtr>& x = built.vars;
  x.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x.push_back(addBounded(store, entityName(FMT_COMPILE("x_{}"), i), 0, 10));
  for (int i = 0; i < n; ++i) {
    auto t = std::make_shared<core::Term>();
    addLinear(*t, x[i], 1);
    addLinear(*t, x[(i + 1) % n], 2);
    addLinear(*t, x[(i + 2) % n], -3);
    store.addCons(ws, entityName(FMT_COMPILE("c_{}"), i), 2, 0, t, 0, 10);
  }
  auto goal = std::make_shared<core::Term>();
  for (int i = 0; i < n; ++i) addLinear(*goal, x[i], (i % 7) - 3);
  store.addObj("cost", goal)->sense = 0;
}

// Columns of row i of the random model: three distinct ones, the second and
// third at distinct offsets 1..n-1 from the first.
inline void randomColumns(int64_t i, int64_t n, int64_t cols[3]) {
  const uint64_t base = static_cast<uint64_t>(i) * kDrawsPerRow;
  const auto c0 = static_cast<int64_t>(drawAt(base + 1) % static_cast<uint64_t>(n));
  const auto a = static_cast<int64_t>(drawAt(base + 2) % static_cast<uint64_t>(n - 1));
  auto b = static_cast<int64_t>(drawAt(base + 3) % static_cast<uint64_t>(n - 2));
  if (b >= a) ++b;
  cols[0] = c0;
  cols[1] = (c0 + 1 + a) % n;
  cols[2] = (c0 + 1 + b) % n;
}

inline void randomSparse(core::Workspace& ws, int n, Built& built) {
  core::ModelStore& store = ws.store();
  std::vector<VarPtr>& x = built.vars;
  x.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x.push_back(addBounded(store, entityName(FMT_COMPILE("x_{}"), i), 0,
                           uniformAt(static_cast<uint64_t>(i) * kDrawsPerRow, 1, 100)));
  for (int i = 0; i < n; ++i) {
    int64_t cols[3];
    randomColumns(i, n, cols);
    const uint64_t base = static_cast<uint64_t>(i) * kDrawsPerRow;
    auto t = std::make_shared<core::Term>();
    for (int k = 0; k < 3; ++k) addLinear(*t, x[cols[k]], uniformAt(base + 4 + k, -10, 10));
    store.addCons(ws, entityName(FMT_COMPILE("c_{}"), i), 2, 0, t, 0, uniformAt(base + 7, 1, 100));
  }
  auto goal = std::make_shared<core::Term>();
  for (int i = 0; i < n; ++i)
    addLinear(*goal, x[i], uniformAt(static_cast<uint64_t>(i) * kDrawsPerRow + 8, -1, 1));
  store.addObj("cost", goal)->sense = 0;
}

inline void transport(core::Workspace& ws, int n, Built& built) {
  core::ModelStore& store = ws.store();
  const auto N = static_cast<std::size_t>(n);
  std::vector<VarPtr>& x = built.vars;  // x[(i - 1) * N + (j - 1)]
  x.reserve(N * N);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      x.push_back(store.addVar(entityName(FMT_COMPILE("x_{}_{}"), i, j), core::Var::Continuous,
                               {core::Bound::Finite, 0.0}, {core::Bound::PlusInf, 0.0}, 0, 0));
  auto X = [&](int i, int j) -> const VarPtr& {
    return x[static_cast<std::size_t>(i - 1) * N + static_cast<std::size_t>(j - 1)];
  };
  auto goal = std::make_shared<core::Term>();
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) addLinear(*goal, X(i, j), 1 + i / 7.0 + j / 11.0);
  store.addObj("total", goal)->sense = 0;
  for (int i = 1; i <= n; ++i) {
    auto t = std::make_shared<core::Term>();
    for (int j = 1; j <= n; ++j) addLinear(*t, X(i, j), 1);
    store.addCons(ws, entityName(FMT_COMPILE("supplies_{}"), i), 2, 0, t, 0, 1000.0 + i);
  }
  for (int j = 1; j <= n; ++j) {
    auto t = std::make_shared<core::Term>();
    for (int i = 1; i <= n; ++i) addLinear(*t, X(i, j), 1);
    store.addCons(ws, entityName(FMT_COMPILE("demands_{}"), j), 1, 0, t, 500.0 + j, 0);
  }
}

}  // namespace peers
