#pragma once
// Texts of the rows and objectives of a model store that do not depend on
// the order of their coefficient records: the linear parts in the order of
// the variables' indexes, variables by their display names (auxiliary ones
// by their names).

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <tuple>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"

namespace testsupport {

// "x + 2 y - z"; "0" for no coefficient; " + quadratic" and " + nonlinear"
// when the body has such parts.
template <class Record, class Next>
std::string linearText(const Record* head, Next next, bool quadratic, bool nonlinear) {
  std::vector<std::tuple<int32_t, double, std::string>> items;
  for (const Record* r = head; r; r = r->*next)
    items.emplace_back(r->var->index, r->coef,
                       r->var->name.starts_with("@@") ? r->var->name : r->var->displayName());
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::string out;
  for (const auto& [index, coef, name] : items) {
    const double size = coef < 0 ? -coef : coef;
    const std::string factor = size == 1 ? name : fmt::format("{} {}", size, name);
    if (out.empty()) {
      out = (coef < 0 ? "-" : "") + factor;
    } else {
      out += (coef < 0 ? " - " : " + ") + factor;
    }
  }
  if (out.empty()) out = "0";
  if (quadratic) out += " + quadratic";
  if (nonlinear) out += " + nonlinear";
  return out;
}

inline std::string boundText(double x) {
  return x == DBL_MAX ? "inf" : x == -DBL_MAX ? "-inf" : fmt::format("{}", x);
}

// "x + 2 y <= 4", "x >= 1", "x = 2", "1 <= x + y <= 5", "free x".
inline std::string rowText(const core::Cons& c) {
  const std::string body = linearText(c.nzHead.get(), &core::Nonzero::nextInCons, !c.quadTerms().empty(),
                                      c.nonlinear() && c.nonlinear()->numMonos() > 0);
  switch (c.sense) {
    case core::Cons::Lower: return body + " >= " + boundText(c.lb);
    case core::Cons::Upper: return body + " <= " + boundText(c.ub);
    case core::Cons::Equal: return body + " = " + boundText(c.lb);
    case core::Cons::Range: return boundText(c.lb) + " <= " + body + " <= " + boundText(c.ub);
    default: return "free " + body;
  }
}

// The rows of the store in index order, "name: text" a line.
inline std::string storeRows(const core::ModelStore& store) {
  std::vector<core::ConsPtr> rows;
  for (const auto& [name, c] : store.constraints) rows.push_back(c);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  std::string out;
  for (const core::ConsPtr& c : rows) out += c->name + ": " + rowText(*c) + "\n";
  return out;
}

// "max x + 2 y + 3" or "min ...": the sense, the linear part, the constant
// when it is not 0.
inline std::string objectiveText(const core::Obj& o) {
  std::string out = std::string(o.sense == 1 ? "max " : "min ") +
                    linearText(o.nzHead.get(), &core::NonzeroObj::nextInObj, !o.quadTerms().empty(),
                               o.nonlinear() && o.nonlinear()->numMonos() > 0);
  if (o.constant != 0) out += fmt::format(" + {}", o.constant);
  return out;
}

}  // namespace testsupport
