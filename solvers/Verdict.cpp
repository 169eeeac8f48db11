// The verdict on an engine's answer (Verdict.h). The optimality conditions
// of a point are Optimality.cpp's; rays and Farkas combinations are checked
// in Certificates.cpp.

#include "Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PointCheck.h"

namespace pelmora {

namespace {

// A magnitude as the messages give it: 1e13, 2.5e11, 123456.
std::string magnitude(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  std::string s = text;
  // Only a positive exponent is shortened. For example, %.6g gives 2.5e+11 and 1e+09, which become
  // 2.5e11 and 1e9. The loop stops one character short of the end, so an exponent of zeros keeps
  // one digit, and a negative exponent such as 1e-05 stays as printed.
  const auto e = s.find("e+");
  if (e != std::string::npos) {
    std::size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') ++digits;
    s = s.substr(0, e) + "e" + s.substr(digits);
  }
  return s;
}

}  // namespace

// Looks at each integer column's value (0.0 where x is too short) and at both of its bounds,
// skipping infinite ones, and keeps the largest magnitude. The strict comparison keeps the first
// column on a tie. An upper bound of 1e13 on column 3 exceeds kIntegerProofLimit and names column
// 3, while exactly 1e9 still counts as provable.
std::string largeIntegers(const Problem& p, const std::vector<double>& x) {
  double largest = 0;
  int which = -1;
  for (int j = 0; j < p.cols(); ++j) {
    if (!p.integer[j]) continue;
    for (double v : {j < static_cast<int>(x.size()) ? x[j] : 0.0, p.colLower[j], p.colUpper[j]})
      if (std::isfinite(v) && std::fabs(v) > largest) {
        largest = std::fabs(v);
        which = j;
      }
  }
  if (largest <= kIntegerProofLimit) return "";
  return "optimality is not proven for integer columns as large as " + magnitude(largest) +
         " (`" + columnName(p, which) + "`)";
}

namespace {

// The failure is computed only when check does not already hold this very vector. The reason and
// the vector are then stored, so a later call with an equal vector reuses them. The returned
// reference lives in check, and an empty reason means the certificate holds.
template <class Check>
const std::string& checked(const std::vector<double>& v, CertificateCheck& check, Check failure) {
  if (!check.holds(v)) {
    check.why = failure(v);
    check.of = v;
    check.done = true;
  }
  return check.why;
}

}  // namespace

const std::string& checkedRayFailure(const Problem& p, const std::vector<double>& ray,
                                     CertificateCheck& check) {
  return checked(ray, check, [&](const std::vector<double>& d) { return rayFailure(p, d); });
}

const std::string& checkedFarkasFailure(const Problem& p, const std::vector<double>& farkas,
                                        CertificateCheck& check) {
  return checked(farkas, check, [&](const std::vector<double>& y) { return farkasFailure(p, y); });
}

Verdict verdictOf(const Problem& p, const Answer& a) {
  Verdict v;
  const bool integers = std::any_of(p.integer.begin(), p.integer.end(), [](char c) { return c; });
  // decide clears again and sets the result. again leaves the default code 500 and status
  // "failure", so a retry that nothing replaces still reads as a failure.
  const auto decide = [&](int code, const char* status, std::string message) {
    v.again = false;
    v.code = code;
    v.status = status;
    v.message = std::move(message);
    return v;
  };
  const auto again = [&](std::string why) {
    v.again = true;
    v.message = std::move(why);
    return v;
  };
  switch (a.claim) {
    case Answer::kInfeasible: {
      // With integer columns the engine's second look is what there is.
      if (integers) return decide(200, "infeasible", "infeasible problem");
      if (a.farkas.empty()) return again("no Farkas ray");
      // A check stored in the answer for this exact vector is reused; otherwise the Farkas vector
      // is checked now.
      const std::string why = a.farkasCheck.holds(a.farkas) ? a.farkasCheck.why : farkasFailure(p, a.farkas);
      if (why.empty()) return decide(200, "infeasible", "infeasible problem");
      return again("the Farkas ray does not hold: " + why);
    }
    case Answer::kUnbounded: {
      // An unbounded claim needs a point that passes the check before its ray is looked at;
      // missing either one means another try.
      if (a.x.empty()) return again("no feasible point");
      if (const std::string broken = pointFailure(p, a.x); !broken.empty())
        return again("the point fails the check: " + broken);
      if (a.ray.empty()) return again("no ray");
      const std::string why = a.rayCheck.holds(a.ray) ? a.rayCheck.why : rayFailure(p, a.ray);
      if (why.empty()) return decide(300, "unbounded", "unbounded problem");
      return again("the ray does not hold: " + why);
    }
    // An optimal claim goes on to the point checks below the switch.
    case Answer::kOptimal:
      break;
  }
  if (a.x.empty()) return again("no point");
  if (const std::string broken = pointFailure(p, a.x); !broken.empty())
    return again("the point fails the check: " + broken);
  if (integers) {
    const std::string large = largeIntegers(p, a.x);
    if (!large.empty())
      return decide(kLargeIntegersCode, "uncertain", "the best point found; " + large);
    return decide(0, "optimal", "optimal solution");
  }
  Improving found;
  const std::string why = optimalityFailure(p, a.x, a.y, found);
  if (why.empty()) return decide(0, "optimal", "optimal solution");
  // An improving column that is open in its direction is tried as a ray on its own. For column 2
  // with direction -1, d is zero except d[2] = -1, and if that ray holds the model is unbounded.
  if (found.open) {
    // The column's own direction, with the rows it touches.
    std::vector<double> d(p.cols(), 0.0);
    d[found.column] = found.direction;
    if (rayFailure(p, d).empty()) return decide(300, "unbounded", "unbounded problem");
  }
  again(why);
  // The failing column goes with the retry so that movedVerdict can move it.
  v.improving = found;
  return v;
}

Verdict movedVerdict(const Problem& p, Answer& answer, Verdict v) {
  for (int moves = 0; moves < 16 && v.again && answer.claim == Answer::kOptimal &&
                      v.improving.column >= 0 && !v.improving.open;
       ++moves) {
    const int j = v.improving.column;
    Answer moved = answer;
    const std::vector<double>& along = v.improving.along;
    if (along.empty()) {
      moved.x[j] = v.improving.direction > 0 ? p.colUpper[j] : p.colLower[j];
    } else {
      // Along the flat direction to the first bound it meets, that
      // column put on its bound.
      long double step = INFINITY;
      int first = -1;
      for (int k = 0; k < p.cols(); ++k) {
        if (along[k] == 0) continue;
        const double bound = along[k] > 0 ? p.colUpper[k] : p.colLower[k];
        // step is the smallest ratio of room to rate over the moving columns. Take x = (1, 2)
        // along (1, -1), with upper bound 3 on column 0 and lower bound 0 on column 1. Both ratios
        // are 2, and the strict comparison keeps column 0.
        const long double room = (static_cast<long double>(bound) - answer.x[k]) / along[k];
        if (room < step) step = room, first = k;
      }
      if (first < 0 || !std::isfinite(step)) break;
      for (int k = 0; k < p.cols(); ++k)
        if (along[k] != 0)
          moved.x[k] = std::clamp(static_cast<double>(answer.x[k] + step * along[k]),
                                  p.colLower[k], p.colUpper[k]);
      moved.x[first] = along[first] > 0 ? p.colUpper[first] : p.colLower[first];
    }
    if (!pointFailure(p, moved.x).empty()) break;
    const Verdict w = verdictOf(p, moved);
    // A move after which the same column still fails is not taken, and the loop ends rather than
    // pushing that column again.
    if (w.again && w.improving.column == j) break;
    answer = std::move(moved);
    v = w;
  }
  return v;
}

}  // namespace pelmora
