#pragma once
// A model store written as .nl, seen at its start point: the columns, rows
// and objectives in the order the .nl file numbers them, every column at its
// start value, and their values there as JSON members for the corpus
// programs.

#include <algorithm>
#include <string>
#include <vector>

#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"

#include "support/Json.h"

namespace testsupport {

struct NlOrder {
  std::vector<core::Var*> columns;
  std::vector<core::Cons*> rows;
  std::vector<core::Obj*> objectives;
};

// The order of the last .nl write; sets every column to its start value.
inline NlOrder nlStartPoint(core::ModelStore& store) {
  NlOrder o;
  for (const auto& [name, v] : store.variables)
    if (!v->isAuxiliary()) o.columns.push_back(v.get());
  std::sort(o.columns.begin(), o.columns.end(),
            [](const core::Var* a, const core::Var* b) { return a->nlColumn < b->nlColumn; });
  for (core::Var* v : o.columns) v->val = v->init();
  o.rows.resize(store.constraints.size());
  for (const auto& [name, c] : store.constraints) o.rows.at(c->nlRow) = c.get();
  for (const auto& [name, obj] : store.objectives) o.objectives.push_back(obj.get());
  std::sort(o.objectives.begin(), o.objectives.end(),
            [](const core::Obj* a, const core::Obj* b) { return a->index < b->index; });
  return o;
}

// "columns" (names), "x0", "objectives" and "constraints" (body values).
inline std::string startPointJson(const NlOrder& o) {
  using json::array;
  using json::number;
  return "\"columns\":" + array(o.columns, [](const core::Var* v) { return json::quoted(v->name); }) +
         ",\"x0\":" + array(o.columns, [](const core::Var* v) { return number(v->init()); }) +
         ",\"objectives\":" + array(o.objectives, [](const core::Obj* x) { return number(x->value()); }) +
         ",\"constraints\":" + array(o.rows, [](const core::Cons* c) { return number(c->bodyValue()); });
}

}  // namespace testsupport
