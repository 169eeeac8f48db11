// The proof of Ipopt's answers to a convex model (Stationarity.h): moves
// that show a claimed optimum is not stationary in the model's own units,
// followed toward the bounds that end them or without end as a ray, and
// columns that ran away followed as rays.

#include "Stationarity.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "NlShared.h"
// Last: the AMPL solver library's macros break headers read after them.
#include "NlSolve.h"

namespace pelmora::nl {

namespace {

// A point where a column with no finite bound on the side it went to has
// run beyond this magnitude, while the objective still improves along it,
// is no optimum: the model may have none. The ray followed from there
// scales every such column beyond a thousandth of it (those that went far
// together).
constexpr double kRunaway = 1e9;
constexpr double kAlong = 1e6;
// A move that improves the objective by more than this fraction of its
// value shows a point is not stationary.
constexpr double kStationary = 1e-8;
// The least part of a move that is tried shorter (about 2^-10).
constexpr double kPart = 1e-3;
// A move whose derivatives promise a gain of more than this fraction of
// the objective is tried shorter where the whole of it gains nothing.
constexpr double kPromise = 1e-6;

// x moved f - 1 times d.
std::vector<double> along(const std::vector<double>& x, const std::vector<double>& d, double f) {
  std::vector<double> y = x;
  for (std::size_t j = 0; j < y.size(); ++j)
    if (d[j] != 0) y[j] += (f - 1) * d[j];
  return y;
}

// How much better the objective is at b than at a (negative: worse); NaN
// when either cannot be evaluated.
double gain(double a, double b) { return maximising() ? b - a : a - b; }

// How far column j can move from v the way s gives (1 up, -1 down) before
// its bound; infinite where it has none that way.
double roomOf(int j, double v, int s) {
  const double b = s > 0 ? colUpper(j) : colLower(j);
  if (s > 0 ? b >= 1e20 : b <= -1e20) return INFINITY;
  return std::max(0.0, s * (b - v));
}

// Whether y meets the bounds and rows at least as well as x does: each
// value within them, or no farther out than x's (a move that only uses the
// tolerance of the point check gains nothing real).
// xBodies: the rows' values at x.
bool holdsAsWell(const std::vector<double>& x, const std::vector<double>& xBodies,
                 const std::vector<double>& y) {
  const auto out = [](double v, double lo, double hi) {
    return std::max({0.0, lo - v, v - hi});
  };
  for (int j = 0; j < model.columns; ++j)
    if (out(y[j], colLower(j), colUpper(j)) > out(x[j], colLower(j), colUpper(j))) return false;
  const std::vector<double>& a = xBodies;
  const std::vector<double> b = bodiesAt(y.data());
  for (int i = 0; i < model.rows; ++i)
    if (std::isnan(b[i]) ||
        out(b[i], rowLower(i), rowUpper(i)) > out(a[i], rowLower(i), rowUpper(i)))
      return false;
  return true;
}

// Row i is linear as stated: its linear part is the whole of it.
bool linearRow(int i) {
  return model.rowBend[i] == Bend::kAffine && !model.hasAbsolute(i);
}

// The linear rows' entries by columns: (row, coefficient).
const std::vector<std::vector<std::pair<int, double>>>& linearEntries() {
  static std::vector<std::vector<std::pair<int, double>>> entries;
  static bool made = false;
  if (made) return entries;
  made = true;
  entries.resize(model.columns);
  for (int i = 0; i < model.rows; ++i)
    if (linearRow(i))
      for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k)
        entries[model.column[k]].emplace_back(i, model.coef[k]);
  return entries;
}

// How far d moves linear row i, and the sum of its terms' magnitudes.
std::pair<long double, long double> rowMove(int i, const std::vector<double>& d) {
  long double move = 0, terms = 0;
  for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k) {
    const long double t = static_cast<long double>(model.coef[k]) * d[model.column[k]];
    move += t;
    terms += std::fabs(t);
  }
  return {move, terms};
}

// Whether a move of linear row i (with terms of that size) takes it toward
// a bound it has.
bool pushes(int i, long double move, long double terms) {
  if (std::fabs(move) <= 4 * LDBL_EPSILON * terms + 4 * DBL_EPSILON * terms) return false;
  return move > 0 ? rowUpper(i) < 1e20 : rowLower(i) > -1e20;
}

// Whether the linear row i is moved by d toward a bound it has.
bool pushesRow(int i, const std::vector<double>& d) {
  const auto [move, terms] = rowMove(i, d);
  return pushes(i, move, terms);
}

// How far linear row i can move from its value v the way push gives
// before its bound; infinite where it has none that way.
double rowRoom(int i, double v, double push) {
  const double bound = push > 0 ? rowUpper(i) : rowLower(i);
  if (std::fabs(bound) >= 1e20) return INFINITY;
  return std::max(0.0, push > 0 ? bound - v : v - bound);
}

// What the moves of one point share: its linear rows' values, and for
// each such row that a move pushes, its columns in the order of what they
// cost the objective for moving it back (made when first asked for): the
// search for a column that keeps a row where it is then looks at the first
// few of them instead of the whole row, for every column moved.
struct MoveContext {
  const std::vector<double>& x;
  const std::vector<double>& g;
  std::vector<double> rowValues;  // linear rows only; NaN elsewhere
  // By row, the positions k of its entries, cheapest first, for a move that
  // raises the row (index 0) or lowers it (1), with how much of a move of
  // the row each column can undo, as a tree of maxima: as much as its room
  // and the room of each other linear row it presses let it (a column held
  // by a tight row of its own is passed over at once, not for every column
  // moved).
  struct Cheapest {
    std::vector<int> entries;
    std::vector<double> most;  // leaves from `leaves` on
    std::size_t leaves = 0;
    // The first place from `from` on whose column can undo `need`; the
    // size of entries when there is none.
    std::size_t firstAbove(std::size_t from, double need) const {
      if (from >= entries.size()) return entries.size();
      std::size_t v = leaves + from;
      // Up while v holds nothing large enough, moving right where the
      // node ends a left child.
      while (most[v] < need) {
        while (v & 1) {
          v >>= 1;
          if (v <= 1) return entries.size();
        }
        ++v;
      }
      while (v < leaves) v = most[2 * v] >= need ? 2 * v : 2 * v + 1;
      return std::min(v - leaves, entries.size());
    }
  };
  std::vector<std::array<Cheapest, 2>> order;

  MoveContext(const std::vector<double>& x, const std::vector<double>& g)
      : x(x), g(g), rowValues(model.rows, NAN), order(model.rows) {
    for (int i = 0; i < model.rows; ++i)
      if (linearRow(i)) rowValues[i] = model.rowValue(i, x);
  }

  const Cheapest& cheapest(int i, bool raising) {
    Cheapest& list = order[i][raising ? 0 : 1];
    if (list.leaves != 0 || model.rowStart[i] == model.rowStart[i + 1]) return list;
    std::vector<int>& o = list.entries;
    const double sigma = maximising() ? -1.0 : 1.0;
    // Undoing a move m of the row takes column c by -m / a_c, which costs
    // sigma g_c (-m / a_c): for m > 0 in the order of -sigma g_c / a_c.
    const double sign = raising ? -1.0 : 1.0;
    const auto key = [&](int k) {
      return sign * sigma * g[model.column[k]] / model.coef[k];
    };
    for (int k = model.rowStart[i]; k < model.rowStart[i + 1]; ++k)
      if (model.coef[k] != 0 && std::isfinite(key(k))) o.push_back(k);
    std::stable_sort(o.begin(), o.end(), [&](int l, int r) { return key(l) < key(r); });
    list.leaves = 1;
    while (list.leaves < o.size()) list.leaves *= 2;
    list.most.assign(2 * list.leaves, -INFINITY);
    for (std::size_t q = 0; q < o.size(); ++q) {
      const int k = o[q];
      // Undoing a rise takes a column with a positive entry down.
      const int way = (model.coef[k] > 0) == raising ? -1 : 1;
      const int c = model.column[k];
      // Undoing a move m of the row moves c by |m / a| and its other rows r
      // by |b m / a|: the most m it can take is each room times |a / b|, a
      // little more than that (the figure only passes over columns; each
      // one found is judged as it is).
      const long double a = std::fabs(model.coef[k]);
      long double most = static_cast<long double>(roomOf(c, x[c], way)) * a;
      for (const auto& [r, b] : linearEntries()[c])
        if (r != i && b != 0)
          most = std::min(most, static_cast<long double>(rowRoom(r, rowValues[r], b * way)) * a /
                                    std::fabs(static_cast<long double>(b)) * (1 + 1e-9L));
      list.most[list.leaves + q] =
          most > 0 && most < DBL_MIN ? DBL_MIN : static_cast<double>(most);
    }
    for (std::size_t v = list.leaves - 1; v >= 1; --v)
      list.most[v] = std::max(list.most[2 * v], list.most[2 * v + 1]);
    return list;
  }
};

// Makes the move d of column j (its only entry) keep the linear rows it
// pushes toward a bound where they are: for each such row, another column
// of the row with room moves to cancel it (wholly: room for all of the
// move; else for kPart of it), the one that costs the objective least (g
// its gradient). False when a row has no such column. moved lists the
// columns d moves; those it adds are added to it.
bool compensate(MoveContext& at, int j, std::vector<double>& d, bool wholly,
                std::vector<int>& moved) {
  const std::vector<double>& x = at.x;
  for (const auto& [i, a] : linearEntries()[j]) {
    // The row's move by the columns d moves (the others add nothing).
    long double move = 0, terms = 0;
    for (const int k : moved)
      for (const auto& [o, b] : linearEntries()[k])
        if (o == i) {
          const long double t = static_cast<long double>(b) * d[k];
          move += t;
          terms += std::fabs(t);
        }
    if (!pushes(i, move, terms)) continue;
    int best = -1;
    double bestStep = 0;
    const MoveContext::Cheapest& list = at.cheapest(i, move > 0);
    const double part = wholly ? 1.0 : kPart;
    // Only columns with room for their part of the move are looked at (the
    // tree's figure is rounded: a little less is asked of it).
    const double need = static_cast<double>(part * std::fabs(move)) * (1 - 1e-9);
    for (std::size_t q = list.firstAbove(0, need); q < list.entries.size();
         q = list.firstAbove(q + 1, need)) {
      const int k = list.entries[q];
      const int c = model.column[k];
      if (c == j || d[c] != 0) continue;
      const double step = static_cast<double>(-move / model.coef[k]);
      const double room = roomOf(c, x[c], step > 0 ? 1 : -1);
      if (!std::isfinite(step) || room < part * std::fabs(step)) continue;
      // Nor may it press its other rows beyond their room.
      bool fits = true;
      for (const auto& [o, b] : linearEntries()[c]) {
        const double push = b * step,
                     left = o == i ? INFINITY : rowRoom(o, at.rowValues[o], push);
        fits = fits && left >= part * std::fabs(push);
      }
      if (!fits) continue;
      best = c;
      bestStep = step;
      break;
    }
    if (best < 0) return false;
    d[best] = bestStep;
    moved.push_back(best);
  }
  return true;
}

// The objective's absolute values at a point, for what a move of one
// column can gain where they hold it (kinkedGain): each one's linear form
// e at the point with the most the library's value of it can differ by
// (their sums run in other orders), and by column the values that hold it
// with the column's coefficient in e.
struct ObjectiveKinks {
  std::vector<double> e, slack;
  std::vector<std::vector<std::pair<int, double>>> byColumn;

  explicit ObjectiveKinks(const std::vector<double>& x) : byColumn(model.columns) {
    if (model.objectives == 0) return;
    const std::vector<AbsoluteTerm>& terms = model.objective.absolute;
    for (std::size_t k = 0; k < terms.size(); ++k) {
      const AbsoluteTerm& t = terms[k];
      double v = t.constant, size = std::fabs(t.constant);
      for (const LinearTerm& s : t.linear) {
        v += s.coef * x[s.col];
        size += std::fabs(s.coef * x[s.col]);
        auto& held = byColumn[s.col];
        if (!held.empty() && held.back().first == static_cast<int>(k))
          held.back().second += s.coef;
        else
          held.emplace_back(static_cast<int>(k), s.coef);
      }
      e.push_back(v);
      slack.push_back(16 * (static_cast<double>(t.linear.size()) + 2) * DBL_EPSILON * size);
    }
  }
};

// The most a move of column j alone by up to reach the way s gives (1 up,
// -1 down, the way its derivative gj improves the objective) can gain in a
// convex model. The derivative promises |gj| per unit moved; where j is in
// absolute values c|e| of the objective, the library's derivative holds
// c e' with e's sign at the point, which the move keeps until it takes e
// to 0, and from there on |e| grows again: past that kink the term takes
// back twice its slope. Where e is 0 within the library's rounding, the
// sign it took is not known, and the term gains at most 2 |c e| whatever
// the move. Each part of the objective is convex on its own (the smooth
// part under its derivative, each absolute value on the side that keeps
// it convex), so the sum is a bound; a column in no absolute value gets
// |gj| times reach.
double kinkedGain(const ObjectiveKinks& kinks, int j, int s, double reach, double gj) {
  double slope = std::fabs(gj), base = 0;
  if (kinks.byColumn[j].empty()) return slope * reach;
  const double sigma = maximising() ? -1.0 : 1.0;
  // Where the slope drops, and by how much.
  std::vector<std::pair<double, double>> drops;
  for (const auto& [k, a] : kinks.byColumn[j]) {
    const double w = sigma * model.objective.absolute[k].coef;
    if (!(w > 0)) return slope * reach;
    if (a == 0) continue;
    const double e = kinks.e[k], most = std::fabs(e) + kinks.slack[k];
    if (std::fabs(e) <= kinks.slack[k])
      base += 2 * w * most;
    else if ((e > 0) != (a * s > 0))
      drops.emplace_back(most / std::fabs(a), 2 * w * std::fabs(a));
  }
  std::sort(drops.begin(), drops.end());
  double value = base, at = 0;
  for (const auto& [where, drop] : drops) {
    if (where >= reach || slope <= 0) break;
    value += slope * (where - at);
    at = where;
    slope -= drop;
  }
  if (slope > 0) value += slope * (reach - at);
  return value;
}

// A move of a convex model's claimed optimum x that shows it is not
// stationary in the model's own units; empty when none is found. A column
// whose derivative improves the objective, with room for its own size (at
// least 1) that way, is moved by that much, alone or with columns that
// keep the linear rows it pushes toward a bound where they are (all such
// columns together as a last try): the move shows it where the point it
// gives meets the model with an objective better by more than kStationary
// of its value (whatever the objective's scale: -c*log(x) gives the same
// move for every c > 0).
std::vector<double> notStationary(const std::vector<double>& x) {
  const std::vector<double> g = objectiveGradient(x);
  if (g.empty()) return {};
  const double f0 = objectiveAt(x.data());
  if (!std::isfinite(f0)) return {};
  const std::vector<double> xBodies = bodiesAt(x.data());
  // y better by more than the fraction share of the objective; columns
  // moved to a bound are put on it.
  const auto better = [&](std::vector<double> y, double share = kStationary) {
    for (int j = 0; j < model.columns; ++j)
      if (y[j] != x[j] && x[j] >= colLower(j) && x[j] <= colUpper(j))
        y[j] = std::clamp(y[j], colLower(j), colUpper(j));
    const double f = objectiveAt(y.data());
    return std::isfinite(f) && gain(f0, f) > share * std::max(std::fabs(f0), std::fabs(f)) &&
           holdsAsWell(x, xBodies, y);
  };
  // What the derivatives promise a move gains: by convexity no more.
  const auto promised = [&](const std::vector<double>& d) {
    double p = 0;
    for (int k = 0; k < model.columns; ++k)
      if (d[k] != 0) p -= (maximising() ? -1 : 1) * g[k] * d[k];
    return p;
  };
  // The same for a move of the columns listed (others not moved).
  const auto promisedOf = [&](const std::vector<double>& d, const std::vector<int>& moved) {
    double p = 0;
    for (const int k : moved) p -= (maximising() ? -1 : 1) * g[k] * d[k];
    return p;
  };
  const int n = model.columns;
  MoveContext at(x, g);
  const ObjectiveKinks kinks(x);
  std::vector<double> all(n, 0.0);
  // The move tried, and the columns it moves (each back to 0 before the
  // next column's tries: no move costs a pass over every column).
  std::vector<double> d(n, 0.0);
  std::vector<int> moved;
  const auto clear = [&] {
    for (const int k : moved) d[k] = 0;
    moved.clear();
  };
  int candidates = 0;
  for (int j = 0; j < n; ++j) {
    clear();
    if (g[j] == 0) continue;
    const int s = (g[j] > 0) != maximising() ? -1 : 1;
    // By convexity a move of t gains at most t |g_j|, less what the kinks
    // of absolute values take back (kinkedGain).
    const double t = std::max(1.0, std::fabs(x[j]));
    const double room = roomOf(j, x[j], s);
    if (!(room > 0) ||
        !(kinkedGain(kinks, j, s, std::min(t, room), g[j]) > 0.5 * kStationary * std::fabs(f0)))
      continue;
    // Alone, by its size where its bound and the linear rows let it go
    // that far, else as far as they do, and shorter (curvature may take
    // back what the longest move gains); a column with less room than its
    // size shows more than kPromise of the objective (not an interior
    // point's last step to its bound).
    double step = std::min(t, room);
    const double share = room < t ? kPromise : kStationary;
    for (const auto& [i, a] : linearEntries()[j])
      step = std::min(step, rowRoom(i, at.rowValues[i], a * s) / std::fabs(a));
    moved.push_back(j);
    if (room >= t) {
      d[j] = all[j] = s * t;
      ++candidates;
      if (step >= t && better(along(x, d, 2.0))) return d;
    }
    for (int half = 0; half < 20 && step < t; ++half, step /= 2) {
      if (!(std::fabs(g[j]) * step > (half == 0 ? kStationary : kPromise) * std::fabs(f0))) break;
      d[j] = s * step;
      if (better(along(x, d, 2.0), share)) return d;
    }
    d[j] = s * std::min(t, room);
    if (compensate(at, j, d, true, moved) && promisedOf(d, moved) > share * std::fabs(f0) &&
        better(along(x, d, 2.0), share))
      return d;
    // Where the derivatives promise a gain of more than kPromise of the
    // objective, shorter moves are tried too: the curvature, or a bound of
    // a column that makes room, may take back what the whole move gains.
    clear();
    moved.push_back(j);
    d[j] = s * std::min(t, room);
    if (!compensate(at, j, d, false, moved)) continue;
    double promise = promisedOf(d, moved);
    if (!(promise > kPromise * std::fabs(f0))) continue;
    for (int half = 0; half < 10; ++half) {
      for (const int k : moved) d[k] /= 2;
      promise /= 2;
      if (!(promise > share * std::fabs(f0))) break;
      if (better(along(x, d, 2.0), share)) return d;
    }
  }
  if (candidates > 1 && promised(all) > kStationary * std::fabs(f0) &&
      better(along(x, all, 2.0)))
    return all;
  return {};
}

// Whether the move d can be followed without end: no column it moves has
// a bound that way, and no linear row is pushed toward one.
bool openWay(const std::vector<double>& x, const std::vector<double>& d) {
  for (int j = 0; j < model.columns; ++j)
    if (d[j] != 0 && std::isfinite(roomOf(j, x[j], d[j] > 0 ? 1 : -1))) return false;
  for (int i = 0; i < model.rows; ++i)
    if (linearRow(i) && pushesRow(i, d)) return false;
  return true;
}

// The column d moves farthest for its size, to name.
int leading(const std::vector<double>& x, const std::vector<double>& d) {
  int lead = -1;
  for (int j = 0; j < model.columns; ++j)
    if (d[j] != 0 && (lead < 0 || std::fabs(x[j] + d[j]) > std::fabs(x[lead] + d[lead]))) lead = j;
  return lead;
}

std::string valueText(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Moves a convex model's claimed optimum r.x along the moves that show it
// is not stationary while they lead toward bounds: each as far as the
// objective improves at doubling steps, up to the bound that ends it. True
// with the move in d where one can be followed without end (a ray to
// follow); false when the point is settled: stationary (an optimum, its
// duals dropped if it moved) or, where the moves do not end, a point not
// proven optimal (100) naming the column and how far it went.
bool settleStationary(Result& r, std::vector<double>& d) {
  const std::vector<double> from = r.x;
  int named = -1;
  for (int round = 0; round < 40; ++round) {
    d = notStationary(r.x);
    if (d.empty()) return false;
    if (openWay(r.x, d)) return true;
    if (named < 0) named = leading(r.x, d);
    r.hasDuals = false;
    double last = INFINITY;  // the step that reaches the first bound
    int limit = -1;
    for (int j = 0; j < model.columns; ++j)
      if (d[j] != 0) {
        const double t = roomOf(j, r.x[j], d[j] > 0 ? 1 : -1) / std::fabs(d[j]);
        if (t < last) last = t, limit = j;
      }
    std::vector<double> best = r.x;
    double bestValue = objectiveAt(r.x.data());
    const std::vector<double> xBodies = bodiesAt(r.x.data());
    const auto tryPoint = [&](std::vector<double> y) {
      const double f = objectiveAt(y.data());
      if (!std::isfinite(f) || !(gain(bestValue, f) > 0) || !holdsAsWell(r.x, xBodies, y))
        return false;
      best = std::move(y);
      bestValue = f;
      return true;
    };
    for (double t = 1; t < last && t <= 0x1p60; t *= 2)
      if (!tryPoint(along(r.x, d, 1 + t))) break;
    if (limit >= 0 && std::isfinite(last)) {
      std::vector<double> y = along(r.x, d, 1 + last);
      y[limit] = d[limit] > 0 ? colUpper(limit) : colLower(limit);
      tryPoint(std::move(y));
    }
    if (best == r.x) break;
    r.x = std::move(best);
  }
  d.clear();
  setOutcome(r, "acceptable", 100,
             "optimal solution not proven: column #" + std::to_string(named) + " moved from " +
                 valueText(from[named]) + " to " + valueText(r.x[named]) +
                 " and the objective still improves");
  return false;
}

}  // namespace

std::vector<double> stationarityMove(const std::vector<double>& x) { return notStationary(x); }

void settleRunaway(Result& r) {
  if (r.x.empty() || !(r.code < 200 || r.code == 300 || r.code == 400)) return;
  std::vector<double> d(model.columns, 0.0);
  int farthest = -1;
  for (int j = 0; j < model.columns; ++j) {
    const double v = r.x[j];
    if ((v > kAlong && colUpper(j) >= 1e20) || (v < -kAlong && colLower(j) <= -1e20)) {
      d[j] = v;
      if (farthest < 0 || std::fabs(v) > std::fabs(r.x[farthest])) farthest = j;
    }
  }
  if (farthest >= 0 && std::fabs(r.x[farthest]) <= kRunaway) farthest = -1;
  // Columns far out that the rows hold where they are (an optimum at a far
  // bound reached along a row) are judged as any other point is, in any
  // model's answer.
  if (farthest >= 0 && r.code < 200 && !nonlinearViolation(along(r.x, d, 2.0)).empty())
    farthest = -1;
  if (farthest < 0 && r.code < 200 && !uncertain) {
    if (!settleStationary(r, d)) return;
    farthest = leading(r.x, d);
  }
  if (farthest < 0) {
    if (r.code == 300) {
      // Ipopt's iterates diverged, but no column without a bound went far.
      r.x.clear();
      r.hasDuals = false;
      setOutcome(r, "failure", 500, "Ipopt's iterates diverged; no ray was found");
    }
    return;
  }
  const double f0 = objectiveAt(r.x.data());
  const double first = gain(f0, objectiveAt(along(r.x, d, 2.0).data()));
  const bool improving = model.objectives > 0 && first > 1e-12 * std::max(1.0, std::fabs(f0));
  const std::string far = valueText(r.x[farthest]);
  if (!improving) {
    if (r.code != 300) return;
    r.x.clear();
    r.hasDuals = false;
    setOutcome(r, "failure", 500,
               "Ipopt's iterates diverged: column " + columnCalled(farthest) + " ran to " +
                   far + ", but the objective does not improve along it");
    return;
  }
  bool ray = !uncertain;
  double last = f0, step = first;
  for (int k = 1; ray && k <= 10; ++k) {
    const std::vector<double> y = along(r.x, d, std::ldexp(1.0, k));
    const double f = objectiveAt(y.data());
    step = gain(last, f);
    ray = std::isfinite(f) && step > 0 && nonlinearViolation(y).empty();
    last = f;
  }
  ray = ray && step >= 0.5 * first;
  r.hasDuals = false;
  if (ray) {
    setOutcome(r, "unbounded", 300,
               "unbounded problem: the objective improves without end along the ray of column " +
                   columnCalled(farthest) + " (" + far + " and beyond)");
    return;
  }
  r.x.clear();
  setOutcome(r, "failure", 500,
             "no optimum found: column " + columnCalled(farthest) + " ran to " + far +
                 " (it has no finite bound) while the objective still improves" +
                 (uncertain ? "; the model is not known to be convex, so no ray is proven"
                            : "; the objective does not improve without end along it"));
}

}  // namespace pelmora::nl
