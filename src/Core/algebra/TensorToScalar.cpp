/*
 * Turns the tensor model of a store into scalar variables, rows and an objective, and does nothing
 * when the model has not changed since the last complete conversion. Variables go first: each
 * declared tensor variable gets one element variable per cell, attached to it so that flattening
 * its constraints and the objective finds them. Each flattened constraint cell then becomes one
 * row, with its constant moved into the bounds, and the objective must flatten to a single cell.
 * Auxiliary variables met in the terms are entered into the store through registerVar and
 * registerTerm, with walked_ keeping each definition to one walk per conversion.
 * checkTensorCoefficients works apart from this: it flattens a body with temporary element
 * variables to refuse coefficients that are not finite.
 */
#include "Core/algebra/TensorToScalar.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <map>
#include <utility>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/NDCon.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDObj.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/data/VarDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ConnameScope.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

constexpr const char* kObjectiveName = "qiro_internal_obj_name";

// Anything at or below -DBL_MAX counts as minus infinity, so passing -DBL_MAX gives MinusInf.
Bound lowerBoundOf(double lb) {
  return lb > -DBL_MAX ? Bound{Bound::Finite, lb} : Bound{Bound::MinusInf, -DBL_MAX};
}
Bound upperBoundOf(double ub) {
  return ub < DBL_MAX ? Bound{Bound::Finite, ub} : Bound{Bound::PlusInf, DBL_MAX};
}

// The values of a bound matrix for n rows: one per row, or one for all.
// Cells must be constants.
const TermMatrix& boundCells(const TermMatrixPtr& m, std::size_t n, const char* what,
                             const std::string& name) {
  if (!m) throw Exception(LogicError, fmt::format("tensor constraint {} has no {}", name, what));
  // A single cell serves every row: for 6 rows a matrix of 1 or 6 cells passes, while one of 3
  // cells raises ShapeError.
  if (m->cells.size() != n && m->cells.size() != 1)
    throw Exception(ShapeError, fmt::format("{} of tensor constraint {} has {} cells for {} rows",
                                            what, name, m->cells.size(), n));
  // A null cell or one with monomials is refused, since a bound must be a plain number.
  for (const auto& cell : m->cells)
    if (!cell || cell->numMonos() != 0)
      throw Exception(LogicError,
                      fmt::format("{} of tensor constraint {} is not constant", what, name));
  return *m;
}

// The place of row-major cell i in the extents, as a tuple of numbers.
TuplePtr cellIndex(const std::vector<uint64_t>& dims, uint64_t i) {
  std::vector<ElemPtr> place(dims.size());
  // Walks from the last dimension: for extents {2, 3} and i = 4, d = 1 gives 4 % 3 = 1 with i
  // becoming 1, then d = 0 gives 1 % 2 = 1, so the place is (1, 1). A zero extent counts as 1,
  // which avoids a division by zero and gives that dimension 0.
  for (std::size_t d = dims.size(); d-- > 0;) {
    const uint64_t extent = dims[d] == 0 ? 1 : dims[d];
    place[d] = sharedNumberElem(static_cast<double>(i % extent));
    i /= extent;
  }
  return Tuple::fromElems(std::move(place));
}

double cellValue(const TermMatrix& m, std::size_t i) {
  return m.cells[m.cells.size() == 1 ? 0 : i]->constant();
}

// The tensor variables an expression reaches, through the definitions of
// auxiliary ones, each once.
void reachedVars(const NDExpr& expression, std::vector<NDVar*>& out,
                 std::unordered_set<const NDVar*>& seen) {
  for (const auto& mono : expression.getMonos()) {
    if (!mono) continue;
    for (const auto& factor : mono->getFactors()) {
      // Marking a variable before following its definition keeps a definition that reaches back to
      // it from recursing without end.
      if (!factor || !seen.insert(factor.get()).second) continue;
      out.push_back(factor.get());
      if (const NDExprPtr& definition = factor->getDefinition()) {
        NDDefinitionDepth depth;
        reachedVars(*definition, out, seen);
      }
    }
  }
}

// Element variables standing in for the ones the conversion makes, so that
// a body can be flattened before it; the variables are put back as they
// were (elements and flatten numbers) when it ends.
class StandInElements {
 public:
  explicit StandInElements(const std::vector<NDVar*>& vars) {
    for (NDVar* var : vars) {
      // The flatten numbers taken so far are saved first so that the destructor can put the count
      // back after the flatten.
      Saved& saved = saved_.emplace_back(Saved{var, var->flattenNumbersTaken(), {}});
      if (var->getDefinition() || !var->shape) continue;
      const uint64_t n = cellCount(*var->shape);
      for (uint64_t i = 0; i < n; ++i) {
        std::string key = var->getName() + "@@" + std::to_string(i);
        // Elements already present, for instance from an earlier conversion, are neither replaced
        // nor recorded, so the destructor erases only those added here.
        if (var->findElement(key)) continue;
        auto element = std::make_shared<Var>(key);
        element->indexTuple = cellIndex(var->shape->dims, i);
        var->setElement(element, key);
        saved.added.push_back(std::move(key));
      }
    }
  }
  ~StandInElements() {
    for (const Saved& saved : saved_) {
      for (const std::string& key : saved.added) saved.var->eraseElement(key);
      saved.var->returnFlattenNumbers(saved.numbers);
    }
  }
  StandInElements(const StandInElements&) = delete;
  StandInElements& operator=(const StandInElements&) = delete;

 private:
  struct Saved {
    NDVar* var;
    uint64_t numbers;
    std::vector<std::string> added;
  };
  std::vector<Saved> saved_;
};

// One flattened cell (and the definitions of the variables it makes), as
// the store checks a scalar body.
void checkCellCoefficients(const Term& cell, const char* what, const std::string& name,
                           std::unordered_set<const Var*>& walked) {
  if (!std::isfinite(cell.constant()))
    throw Exception(ValueError, fmt::format("{} '{}' has an infinite constant: its constants add "
                                            "up beyond the largest number",
                                            what, name));
  // Like terms of one variable, or of the product of two, merge.
  std::map<std::pair<const Var*, const Var*>, double> merged;
  for (const auto& m : cell.monos()) {
    if (!std::isfinite(m->coef))
      throw Exception(ValueError, fmt::format("{} '{}' has {} coefficient", what, name,
                                              std::isnan(m->coef) ? "a NaN" : "an infinite"));
    const std::size_t n = m->numVars();
    // Only products of one or two variables are merged. The pair is ordered by address so that x*y
    // and y*x share a key, and a single variable uses a null second member.
    if (m->fun == MF_PRODUCT && (n == 1 || n == 2) && m->factors[0] && m->factors[n - 1]) {
      const Var* a = m->factors[0].get();
      const Var* b = n == 2 ? m->factors[1].get() : nullptr;
      if (b && std::less<const Var*>()(b, a)) std::swap(a, b);
      // The running sum is checked after each addition: two terms in x of 1e308 each add up to
      // infinity and are refused at the second one.
      const double sum = merged[{a, b}] += m->coef;
      if (!std::isfinite(sum))
        throw Exception(ValueError,
                        fmt::format("{} '{}' has an infinite coefficient: its terms in {} add up "
                                    "beyond the largest number",
                                    what, name,
                                    n == 2 ? m->factors[0]->displayName() + "*" +
                                                 m->factors[1]->displayName()
                                           : a->displayName()));
    }
    // Definitions of the variables a monomial uses are checked too, each only once through walked.
    for (const auto& factor : m->factors)
      if (factor && factor->definition() && walked.insert(factor.get()).second)
        checkCellCoefficients(*factor->definition(), what, name, walked);
  }
}

// Below this no merged coefficient can reach the largest number.
constexpr double kSafeMagnitude = 1e300;

}  // namespace

void checkTensorCoefficients(const NDExprPtr& expression, const char* what,
                             const std::string& name) {
  // Below kSafeMagnitude the body is not flattened at all, and a null expression is let through.
  if (!expression || flattenMagnitude(expression) < kSafeMagnitude) return;
  std::vector<NDVar*> vars;
  std::unordered_set<const NDVar*> seen;
  reachedVars(*expression, vars, seen);
  TermMatrixPtr m;
  {
    StandInElements standIn(vars);
    m = flattenExpr(expression);
  }
  // A body that flattens to nothing has nothing to check.
  if (!m) return;
  std::unordered_set<const Var*> walked;
  for (const auto& cell : m->cells)
    if (cell) checkCellCoefficients(*cell, what, name, walked);
}

// Maps the tensor variable kinds to the scalar classes; any other kind counts as continuous.
int32_t scalarVarKind(uint32_t kind) noexcept {
  switch (kind) {
    case NDVar::Integer: return Var::Integer;
    case NDVar::Binary: return Var::Binary;
    case NDVar::Auxiliary: return Var::Auxiliary;
    default: return Var::Continuous;
  }
}

int32_t scalarConsSense(uint32_t sense) noexcept {
  // Relies on the two families sharing numeric codes up to Equal.
  return sense <= NDCon::Equal ? static_cast<int32_t>(sense) : 0;
}

TensorToScalar::TensorToScalar(BaseParser* parser) : parser_(parser) {
  // Both the parser and its workspace are needed later for symbols and constraint names.
  if (!parser_ || !parser_->workspace())
    throw Exception(LogicError, "tensor conversion without a workspace");
}

void TensorToScalar::convert(ModelStore& store) {
  // An unchanged model is not converted again.
  if (store.tensorModel.converted()) return;
  // Cleared so that each conversion walks auxiliary definitions afresh.
  walked_.clear();
  convertVariables(store);
  convertConstraints(store);
  convertObjective(store);
  store.tensorModel.markConverted();
}

void TensorToScalar::convertVariables(ModelStore& store) {
  SymbolRegistry& symbols = parser_->workspace()->symbols();
  for (const auto& [name, var] : store.tensorModel.variables) {
    // Auxiliary variables get no element variables here; registerAuxVars enters them when a term
    // uses them.
    if (var->getKind() == NDVar::Auxiliary) continue;
    const SymbolPtr symbol = symbols.find(name);
    if (!symbol) throw Exception(LogicError, "tensor variable " + name + " has no symbol");
    // An unshaped variable is one cell. In the size passed to checkRoomForSized below, a count so
    // large that multiplying it would overflow is raised to UINT64_MAX, so it is refused instead
    // of wrapping to a small size.
    const uint64_t n = var->shape ? cellCount(*var->shape) : 1;
    // The cells become variables only here: refused before any is made
    // when they cannot fit, as a declaration of that many is.
    if (!store.variables.contains(name + "@@0"))
      checkRoomForSized(n > UINT64_MAX / kBytesPerDeclaredVariable ? UINT64_MAX
                                                                   : n * kBytesPerDeclaredVariable,
                        [n, &tensor = name] {
                          return fmt::format("the {} variables of {}", n, tensor);
                        });
    const int32_t vclass = scalarVarKind(var->getKind());
    const Bound lower = lowerBoundOf(var->getLowerBound());
    const Bound upper = upperBoundOf(var->getUpperBound());
    // A variable X with 6 cells gives X@@0 through X@@5.
    for (uint64_t i = 0; i < n; ++i) {
      const std::string key = name + "@@" + std::to_string(i);
      VarPtr v;
      if (const auto it = store.variables.find(key); it != store.variables.end()) {
        // Made by an earlier conversion: brought up to date, not made again.
        v = it->second;
        v->vclass = vclass;
        v->tightenLowerBound(lower, true);
        v->tightenUpperBound(upper, true);
      } else {
        v = store.addVar(key, vclass, lower, upper, 0, 0);
      }
      // Attaching the element is what lets the later flattening turn this cell into the scalar
      // variable.
      var->setElement(v, key);
      // The cell's place in the variable's extents names it in texts and
      // the solution table (X[2, 0]).
      if (var->shape && !v->indexTuple) v->indexTuple = cellIndex(var->shape->dims, i);
      // The symbol's entry is keyed by the linear position as one number, not by the place in the
      // extents.
      const TuplePtr index = Tuple::fromElems({sharedNumberElem(static_cast<double>(i))});
      const EntryPtr held = symbol->getEntry(*index);
      // An entry is added when none fits this position; an entry that holds a different variable
      // there raises LogicError.
      if (!held || held->kind() != VarType || !Tuple::equals(*held->index(), *index)) {
        symbol->addEntry(makeVarEntry(index, v));
      } else if (held->getVar() != v) {
        throw Exception(LogicError, fmt::format("symbol {} holds another variable at ({})", name, i));
      }
    }
  }
}

void TensorToScalar::registerAuxVars(const TermPtr& term, ModelStore& store) {
  if (term) registerTerm(*term, store, 0);
}

void TensorToScalar::registerTerm(const Term& term, ModelStore& store, int depth) {
  // Bounds the nesting of auxiliary definitions; registerVar passes depth + 1 for each level.
  if (depth > kMaxDefinitionDepth)
    throw Exception(RecursionError, "auxiliary variable definitions nest too deeply");
  for (const auto& mono : term.monos())
    for (const auto& v : mono->factors)
      if (v && v->isAuxiliary()) registerVar(v, store, depth);
}

void TensorToScalar::registerVar(const VarPtr& v, ModelStore& store, int depth) {
  // A new variable takes the last index: in a store of 10 variables it gets index 10. The same
  // object already present is left as it is.
  const auto [it, inserted] = store.variables.try_emplace(v->key(), v);
  if (inserted) {
    v->index = static_cast<int32_t>(store.variables.size() - 1);
  } else if (it->second != v) {
    throw Exception(LogicError, "auxiliary variable " + v->name +
                                    " has the name of another variable of the model");
  }
  // walked_ stops a definition shared by several variables, or one that reaches back, from being
  // walked twice.
  if (v->definition() && walked_.insert(v.get()).second)
    registerTerm(*v->definition(), store, depth + 1);
}

void TensorToScalar::convertConstraints(ModelStore& store) {
  Workspace& ws = *parser_->workspace();
  ConnameManager& names = parser_->connames();
  for (const auto& [name, con] : store.tensorModel.constraints) {
    const NDExprPtr expression = con->getExpr();
    if (!expression) continue;
    const TermMatrixPtr m = flattenExpr(expression);
    if (!m) throw Exception(LogicError, "tensor constraint " + name + " flattens to nothing");
    const uint32_t s = con->getSense();
    // Only the codes from GreaterEqual to Equal are accepted; the switch below relies on this.
    if (s < NDCon::GreaterEqual || s > NDCon::Equal)
      throw Exception(LogicError,
                      fmt::format("tensor constraint {} has the sense code {}, not 1 to 4", name, s));
    const std::size_t n = m->cells.size();
    // The right-hand side is always needed; the lower matrix only for a range.
    const TermMatrix& rhs = boundCells(con->getRhs(), n, "right-hand side", name);
    const TermMatrix* lower =
        s == NDCon::Range ? &boundCells(con->getLower(), n, "lower matrix", name) : nullptr;

    // Without a shape from the flatten, the rows are laid out in one dimension of n.
    std::vector<uint64_t> extents = m->shape ? m->shape->dims : std::vector<uint64_t>{n};
    std::vector<ConsPtr> rows;
    rows.reserve(n);
    // Row names come from names.makeName within this scope, and nextIndex moves to the next name
    // after each row.
    ConnameScope scope(parser_, "_tensor2scalar_cons_" + name);
    for (std::size_t i = 0; i < n; ++i) {
      // The cell is released once its row is made, so the flattened matrix
      // shrinks while the rows grow.
      const TermPtr t = std::move(m->cells[i]);
      // The cell's constant moves into the bounds: a cell 2x + 3 with a right-hand side of 5 under
      // GreaterEqual gives the row 2x with lb = 2.
      const double c = t->constant();
      t->setConstant(0);
      double lb = -DBL_MAX, ub = DBL_MAX;
      switch (s) {
        case NDCon::GreaterEqual: lb = cellValue(rhs, i) - c; break;
        case NDCon::LessEqual: ub = cellValue(rhs, i) - c; break;
        case NDCon::Range:
          lb = cellValue(*lower, i) - c;
          ub = cellValue(rhs, i) - c;
          break;
        // Equal puts both bounds at the same value.
        default: lb = ub = cellValue(rhs, i) - c; break;
      }
      // The auxiliaries the row's term uses are entered into the store before the row is added.
      registerAuxVars(t, store);
      // A violation at the start values has been reported (or held back by
      // the message limiter); it does not stop the conversion.
      const std::string row = names.makeName();
      store.addCons(ws, row, scalarConsSense(s), 0, t, lb, ub);
      rows.push_back(store.findCons(row));
      names.nextIndex();
    }
    con->setRows(std::move(rows), std::move(extents));
    // Rows of an earlier, larger version of this constraint would still
    // constrain the model: they become free rows without terms.
    for (std::string stale = names.makeName(); store.hasCons(stale); stale = names.makeName()) {
      store.addCons(ws, stale, Cons::Range, 0, std::make_shared<Term>(), -DBL_MAX, DBL_MAX);
      names.nextIndex();
    }
  }
}

void TensorToScalar::convertObjective(ModelStore& store) {
  const NDObjPtr& objective = store.tensorModel.objective;
  if (!objective || !objective->getExpr()) return;
  const TermMatrixPtr m = flattenExpr(objective->getExpr());
  // A null or empty flatten is a LogicError, and more than one cell is a ShapeError, because an
  // objective must be a single value.
  if (!m || m->cells.empty()) throw Exception(LogicError, "tensor objective flattens to nothing");
  if (m->cells.size() != 1)
    throw Exception(ShapeError,
                    fmt::format("tensor objective flattens to {} cells, not one", m->cells.size()));
  const TermPtr& t = m->cells[0];
  registerAuxVars(t, store);
  const ObjPtr o = store.addObj(kObjectiveName, t);
  // Any sense other than 0 becomes 1.
  o->sense = objective->getSense() != 0 ? 1 : 0;
  // The statement's name reads the objective, as in scalar mode (o.val,
  // o.result): its symbol, made by the statement, gets the objective as
  // its entry, the one of an earlier conversion replaced.
  SymbolRegistry& symbols = parser_->workspace()->symbols();
  const std::string& name = objective->getName();
  if (const SymbolPtr symbol = name.empty() ? nullptr : symbols.find(name);
      symbol && symbol->type() == ObjectiveType)
    symbols.addSymbol(name, ObjectiveType, makeSetPseudo(), 1, nullptr)
        ->appendEntry(makeObjEntry(makeEmptyTuple(0), o));
}

}  // namespace core
