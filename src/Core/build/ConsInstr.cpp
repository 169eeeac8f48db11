#include "Core/build/ConsInstr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/TensorToScalar.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixOperands.h"
#include "Core/build/NotEqualCons.h"
#include "Core/build/TermInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/front/GrammarActions.h"
#include "Core/interp/ConnameScope.h"
#include "Core/interp/ConsTable.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/ParserException.h"
#include "Core/model/Bound.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Define.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/LocalManager.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The symbol of the family in force, which the statement made.
Symbol& familySymbol(const CodeNode& node) {
  const std::string family = parserOf(node).connames().name();
  const SymbolPtr symbol = workspaceOf(node).symbols().find(family);
  if (!symbol) node.fail(LogicError, "constraint outside a constraint statement");
  return *symbol;
}

// The term of a relation's side; another kind throws std::bad_variant_access.
const TermPtr& sideTerm(const CodeNode& side) {
  const TermPtr& t = std::get<TermKind>(side.value);
  if (!t) throw Exception(LogicError, "relation side without a term");
  return t;
}

// The single plain variable of a term of one monomial, or null.
const Mono* singleVariable(const Term& t) {
  if (t.monos().size() != 1) return nullptr;
  const Mono& m = *t.monos().front();
  return m.numVars() == 1 && m.fun == MF_PRODUCT ? &m : nullptr;
}

// A term without variables: no monomial, or one plain monomial of
// coefficient 0.
bool withoutVariables(const Term& t) {
  if (t.monos().empty()) return true;
  const Mono* m = singleVariable(t);
  return m && m->coef == 0.0;
}

// Whether the relation 0 rel c, of a side without variables, fails: the
// statement then fails as it cannot hold; otherwise it makes nothing.
bool emptyRelationFails(int32_t rel, double c) {
  return (c > 0 && (rel == kGreaterEqual || rel == kEqual)) ||
         (c < 0 && (rel == kLessEqual || rel == kEqual)) || (c == 0 && rel == kNotEqual);
}

// Whether lo and up count as equal for the contradiction check: both 0, or
// both non-zero and less than 1e-15 apart.
bool sameBound(double lo, double up) {
  if (lo == 0.0 && up == 0.0) return true;
  return lo != 0.0 && up != 0.0 && std::fabs(lo - up) < 1e-15;
}

Bound finite(double x) { return Bound{Bound::Finite, x}; }

// Tightens v's bounds by those a one-variable row gives (lo, up; infinite:
// none). Bounds that then cross by no more than 1e-9 of their size are one
// value rounded two ways (0.2 / 2 and 0.3 / 3): they become equal, at the
// bound of this row, which meets this row exactly and the other within that
// tolerance. Bounds that cross by more stay crossed: the model has no
// feasible point, which the solver reports.
void tightenByRow(Var& v, double lo, double up) {
  if (lo > -INFINITY) v.tightenLowerBound(finite(lo), false);
  if (up < INFINITY) v.tightenUpperBound(finite(up), false);
  if (!(v.lb > v.ub)) return;
  if (v.lb - v.ub > 1e-9 * std::max({1.0, std::fabs(v.lb), std::fabs(v.ub)})) return;
  const double at = v.lb == lo ? lo : v.ub;
  v.setLb(at);
  v.setUb(at);
}

// A bound that a one-variable row gives v: for an integer or binary v
// rounded inward (up for a lower bound, down for an upper one), after a
// tolerance of 1e-9 that keeps a quotient such as 0.9 / 0.3 =
// 3.0000000000000004 at 3 (for large bounds a few units of the last place).
// From 2^52 on every double is integral (and the infinite bounds stay).
// A bound rounded to zero is 0, never -0 (the ceiling of -0.5).
double rowBound(const Var& v, double x, bool lower) {
  if (v.vclass != Var::Integer && v.vclass != Var::Binary) return x;
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  const double tolerance = std::max(1e-9, 1e-15 * std::fabs(x));
  return (lower ? std::ceil(x - tolerance) : std::floor(x + tolerance)) + 0.0;
}

// The constraint being made as the model text names it: its family and
// the index of this member, as c["sd"] (the store's own name, c_1, is none
// the text knows); the store's name for a constraint without a name.
std::string rowName(const CodeNode& node) {
  ConnameManager& names = parserOf(node).connames();
  const std::string family = names.name();
  if (family.empty() || family.starts_with("_QIRO_ANON_CONS_")) return names.makeName();
  const TuplePtr index = parserOf(node).currentIndexTuple();
  return index && index->size() > 0 ? family + index->toString(1, true) : family;
}

// A relation whose sides cannot hold: BoundError "WHAT, constraint 'ROW'
// trivially violated".
[[noreturn]] void triviallyViolated(const CodeNode& node, const char* what) {
  node.fail(BoundError, fmt::format("{}, constraint '{}' trivially violated", what, rowName(node)));
}

// A relation with a NaN right-hand side, or a NaN or infinite coefficient,
// makes no model (a NaN is never a tighter bound, so it would vanish):
// refused at the statement, naming the constraint it would have made. The
// store refuses the same in the rows it is given.
void refuseNonFiniteCoef(const CodeNode& node, double coef) {
  if (!std::isfinite(coef)) [[unlikely]]
    node.fail(ValueError, "constraint '" + rowName(node) + "' has " +
                              (std::isnan(coef) ? "a NaN" : "an infinite") + " coefficient");
}

// A coefficient that is not finite leaves a NaN constant behind (0 times
// it): such a coefficient of body is named first. side names the number.
void refuseNaNSide(const CodeNode& node, double rhs, const Term& body,
                   const char* side = "right-hand side") {
  if (!std::isnan(rhs)) [[likely]]
    return;
  for (const auto& m : body.monos()) refuseNonFiniteCoef(node, m->coef);
  node.fail(ValueError, "constraint '" + rowName(node) + "' has a NaN " + side);
}

// A side with variables whose constant is infinite: its constants added up
// beyond the largest number (x + 1e308 + 1e308), or it names an infinity
// beside variables. Such a side has no value; it is refused as like terms
// that overflow are. (A side of a constant alone may be infinite: no bound.)
void refuseInfiniteConstant(const CodeNode& node, const Term& side) {
  if (std::isinf(side.constant()) && !withoutVariables(side)) [[unlikely]]
    node.fail(ValueError, "constraint '" + rowName(node) +
                              "' has an infinite constant: its constants add up beyond the "
                              "largest number");
}

// A side of the largest double where it is the bound that holds (an upper
// one of it, a lower one of its negative) is none in every file a solver
// reads, as an infinite side is: a number is a number, so such a side is
// refused, naming the constraint.
void refuseLargestSide(const CodeNode& node, bool upper, double side) {
  if (side == (upper ? DBL_MAX : -DBL_MAX)) [[unlikely]]
    node.fail(ValueError,
              fmt::format("constraint '{}' has the {} bound {}, which no solver can tell from no "
                          "bound",
                          rowName(node), upper ? "upper" : "lower", side));
}

// Enters a constraint made from the family's statement: the table's next
// number, an entry of the family's symbol under the index tuple, "_con" and
// "_ncons"; then advances the family's counter.
void enterConstraint(const CodeNode& node, const ConsPtr& cons, TuplePtr index) {
  Workspace& ws = workspaceOf(node);
  if (!cons) node.fail(LogicError, "constraint missing from the store");
  ws.consTable().append(cons);
  familySymbol(node).addNumberedConsEntry(cons, std::move(index), ws.consTable().count(),
                                          ws.consSource());
  ws.registerConstraint(cons);
  parserOf(node).connames().nextIndex();
}

// Adds name rel body to the store, reporting the position when its start
// values violate it. The store's refusals name the row as the text does
// (rowName) when it is a member of a named family.
void addStoreConstraint(const CodeNode& node, const std::string& name, int32_t rel, uint32_t bits,
                        const TermPtr& body, double lo, double up, bool member = false) {
  Workspace& ws = workspaceOf(node);
  int violated = 0;
  try {
    violated = ws.store().addCons(ws, name, rel, bits, body, lo, up);
  } catch (const ParserException&) {
    throw;
  } catch (const Exception& e) {
    std::string message = e.message();
    const std::string quoted = "'" + name + "'";
    if (const std::size_t at = message.find(quoted); member && at != std::string::npos)
      message.replace(at, quoted.size(), "'" + rowName(node) + "'");
    node.fail(e.code(), std::move(message));
  }
  if (violated) node.report(std::string());
}

bool sameShape(const TermMatrix& a, const TermMatrix& b) {
  return a.shape && b.shape && a.shape->dims == b.shape->dims;
}

// The relation between a term matrix and a term or another term matrix:
// one constraint per cell of the difference, in storage order, without
// symbol entry or number.
void addMatrixConstraint(const CodeNode& node, const CodeNode& left, int32_t rel,
                         const CodeNode& right, uint32_t bits) {
  if (rel == kNotEqual) node.fail(TypeError, "!= is not supported between matrices");
  TermMatrixPtr m;
  if (left.kind() == TermMatrixKind && right.kind() == TermMatrixKind) {
    const TermMatrixPtr& a = std::get<TermMatrixKind>(left.value);
    const TermMatrixPtr& b = std::get<TermMatrixKind>(right.value);
    if (!sameShape(*a, *b))
      node.fail(ShapeError, "terms involved in matrix subtraction must have same shape");
    m = subtractTermMatrices(*a, *b);
  } else if (left.kind() == TermMatrixKind) {
    m = cloneTermMatrix(std::get<TermMatrixKind>(left.value));
    const TermPtr& t = sideTerm(right);
    for (const TermPtr& cell : m->cells) cell->subtract(t, true);
  } else {
    m = cloneTermMatrix(std::get<TermMatrixKind>(right.value));
    const TermPtr& t = sideTerm(left);
    for (const TermPtr& cell : m->cells) cell->subtract(t, true);
    if (rel == kGreaterEqual) {
      rel = kLessEqual;
    } else if (rel == kLessEqual) {
      rel = kGreaterEqual;
    }
  }
  ConnameManager& names = parserOf(node).connames();
  for (const TermPtr& cell : m->cells) {
    // 0 - c, never -0 for a cell without constant.
    const double rhs = 0.0 - cell->constant();
    // A cell without variables is checked as a scalar relation is, and
    // makes no row.
    if (cell->monos().empty()) {
      refuseNaNSide(node, rhs, *cell);
      if (emptyRelationFails(rel, rhs))
        triviallyViolated(node, "empty LHS");
      continue;
    }
    cell->setConstant(0.0);
    addStoreConstraint(node, names.makeName(), rel, bits, cell, rhs, rhs);
    names.nextIndex();
  }
}

// The scalar relation L rel R.
void addScalarConstraint(const CodeNode& node, const CodeNode& left, int32_t rel,
                         const CodeNode& right, uint32_t bits) {
  const TermPtr& l = sideTerm(left);
  const TermPtr& r = sideTerm(right);
  refuseInfiniteConstant(node, *l);
  refuseInfiniteConstant(node, *r);
  // The row reads as written: with a constant on the left, c <= R is the
  // row R >= c (its body R, its lower bound c), never -R <= -c, so that
  // its value, bounds and dual are those of the other spelling.
  const bool constantLeft = withoutVariables(*l) && !withoutVariables(*r);
  const CodeNode& first = constantLeft ? right : left;
  const CodeNode& second = constantLeft ? left : right;
  if (constantLeft) {
    if (rel == kLessEqual) {
      rel = kGreaterEqual;
    } else if (rel == kGreaterEqual) {
      rel = kLessEqual;
    }
  }
  double c = sideTerm(second)->constant() - sideTerm(first)->constant();
  // D = first - second, built in the first side's term when that is a
  // temporary.
  const TermPtr d = operandTerm(first);
  d->subtract(sideTerm(second), second.isVariableRef());
  refuseNaNSide(node, c, *d);

  if (withoutVariables(*d)) {
    if (emptyRelationFails(rel, c)) triviallyViolated(node, "empty LHS");
    return;
  }
  if (rel == kLessEqual || rel == kGreaterEqual) refuseLargestSide(node, rel == kLessEqual, c);

  BaseParser& parser = parserOf(node);
  const Mono* single = singleVariable(*d);
  // A one-variable row becomes a bound of its variable, unless its side
  // divided by the coefficient is no number a bound can be (beyond the
  // largest double): then it stays a row with its side as written.
  const auto asBound = [&] {
    const double a = single->coef;
    return std::fabs(a - 1.0) < 1e-15 || std::isinf(c) || std::fabs(c / a) < DBL_MAX;
  };
  if (parser.presolve() == 0 && rel != kNotEqual && single && !single->factors[0]->isAuxiliary() &&
      (refuseNonFiniteCoef(node, single->coef), asBound())) {
    const double a = single->coef;
    if (std::fabs(a - 1.0) >= 1e-15) c /= a;
    Var& v = *single->factors[0];
    if (rel == kEqual) {
      // An integer column cannot equal a fraction: as for a range whose
      // sides cross.
      const double lo = rowBound(v, c, true), up = rowBound(v, c, false);
      if (lo > up) triviallyViolated(node, "LHS/RHS contradiction");
      tightenByRow(v, lo, up);
    } else if ((rel == kGreaterEqual) == (a > 0)) {
      tightenByRow(v, rowBound(v, c, true), INFINITY);
    } else {
      tightenByRow(v, -INFINITY, rowBound(v, c, false));
    }
    // Its name stands for no row: reading one of it says why.
    if (const SymbolPtr family = workspaceOf(node).symbols().find(parser.connames().name());
        family && family->type() == ConstraintType)
      family->noteBoundsByPresolve();
    return;
  }

  // D's constant moves to the right-hand side: it becomes 0 (an infinite
  // one would leave NaN behind).
  if (std::isinf(c)) {
    d->setConstant(0.0);
  } else {
    d->addConstant(c);
  }
  if (rel == kNotEqual) {
    std::vector<ConsPtr> rows;
    if (expandNotEqual(node, d, c, rows)) {
      // The family's entry of the relation stands for its rows: drop,
      // isLogical and its text reach them through it.
      Workspace& ws = workspaceOf(node);
      const ConsPtr record = ws.consTable().create(parser.connames().name(), nullptr);
      const EntryPtr entry = makeConsEntry(parser.currentIndexTuple(), record);
      record->indexTuple = entry->index();
      for (ConsPtr& row : rows) record->addLogicalRow(std::move(row));
      familySymbol(node).appendEntry(entry);
      ws.consTable().setLast(record);
      parser.connames().nextIndex();
      ws.registerConstraint(record);
    }
    return;
  }
  const std::string name = parser.connames().makeName();
  addStoreConstraint(node, name, rel, bits, d, c, c, true);
  enterConstraint(node, workspaceOf(node).store().findCons(name), parser.currentIndexTuple());
}

// Evaluates child `child` under the automatic index name bound to n.
void evalNumbered(const CodeNodePtr& node, int32_t child, std::string_view name, int32_t n) {
  BaseParser& parser = parserOf(*node);
  const TuplePtr pattern = Tuple::fromElems({makeNameElem(name)});
  const TuplePtr values = Tuple::fromElems({makeNumberElem(n)});
  LocalScope scope(parser, *pattern, *values);
  node->evalChild(child);
}

constexpr std::string_view kAutoBlock = "_auto_index_block";
constexpr std::string_view kAutoAnd = "_auto_index_and";

// The constant of a bound side of a ranged relation: a number, or a term
// without variables.
double boundConstant(const CodeNode& node, const CodeNode& side) {
  if (side.kind() == NumberKind) return std::get<NumberKind>(side.value);
  if (side.kind() == TermKind) {
    const Term& t = *sideTerm(side);
    if (!t.monos().empty()) node.fail(TypeError, "bounds of a ranged constraint must be constant");
    return t.constant();
  }
  node.fail(TypeError, "bounds of a ranged constraint on a scalar expression must be scalars");
}

// Resets the automatic index counters when the statement ends, also when it
// fails, so the next statement numbers from 1 again.
struct AutoIndexReset {
  explicit AutoIndexReset(LocalManager& locals) : locals(locals) {}
  ~AutoIndexReset() {
    locals.resetInBlockNo();
    locals.resetAndNo();
  }
  LocalManager& locals;
};

// Whether a symbol of this type holds data a row may be built from.
bool isDataType(int32_t type) {
  return type == NumberType || type == StringType || type == SetType || type == TensorType ||
         type == MatrixNumberType;
}

}  // namespace

void noteRowSources(const CodeNode& statement, const CodeNode* body, const char* kind,
                    const std::string& name) {
  if (!body) return;
  BaseParser& parser = parserOf(statement);
  Workspace& ws = workspaceOf(statement);
  std::string file = statement.statement ? statement.statement->filename() : "<stdin>";
  if (file.starts_with("./")) file.erase(0, 2);
  const std::string row =
      std::string(kind) + " `" + name + "` (" + file + ":" +
      std::to_string(parser.statementBegin().line) + ")";
  // The tree is walked with a stack of its own: a long sum nests deeply.
  std::vector<const CodeNode*> stack{body};
  std::unordered_set<const Define*> walkedDefines;
  while (!stack.empty()) {
    const CodeNode& n = *stack.back();
    stack.pop_back();
    if (n.handler() == i_nop) {
      // A symbol the grammar put in place, as cap in x <= cap.
      const SymbolPtr* symbol = std::get_if<SymbolKind>(&n.value);
      if (!symbol || !*symbol || !isDataType((*symbol)->type())) continue;
      // The number is kept only for a parameter without an index: an
      // indexed one is recorded by name alone, without asking it for
      // entries (that would make the entries of one kept compactly).
      const Symbol& data = **symbol;
      const bool scalar = data.type() == NumberType && !data.indexSet() &&
                          data.compactForm() == Symbol::Compact::None;
      const EntryPtr entry = scalar ? data.getEntry(Tuple()) : nullptr;
      const double number = entry && entry->kind() == NumberType ? entry->getNumber() : 0.0;
      ws.noteRowSource((*symbol)->name(), row,
                       entry && entry->kind() == NumberType ? &number : nullptr, name);
      continue;
    }
    if (n.handler() == i_define_deref && !n.children.empty() && n.children[0]) {
      // A call of a define: what its body reads, the row is built from (a
      // define calling itself is walked once).
      const auto* define = std::get_if<DefKind>(&n.children[0]->value);
      if (define && *define && (*define)->body() && walkedDefines.insert(define->get()).second)
        stack.push_back((*define)->body().get());
    }
    if (isNamedValueRead(n) && n.children[0]) {
      // A named value, as c after let c := 5;.
      if (const std::string* read = std::get_if<StringKind>(&n.children[0]->value)) {
        const CodeNodePtr bound = parser.findNamedValue(*read).value;
        const double* number = bound && bound->kind() == NumberKind
                                   ? &std::get<NumberKind>(bound->value)
                                   : nullptr;
        ws.noteRowSource(*read, row, number, name);
      }
      continue;
    }
    for (const CodeNodePtr& child : n.children)
      if (child) stack.push_back(child.get());
  }
}

void noteDeclarationSources(const CodeNode& statement, std::initializer_list<std::size_t> children,
                            const char* kind, const std::string& name) {
  workspaceOf(statement).forgetKeptBy(name);
  for (const std::size_t i : children)
    if (i < statement.children.size())
      noteRowSources(statement, statement.children[i].get(), kind, name);
}

CodeNodePtr i_subto(CodeNodePtr node) {
  const std::string name(node->evalChildName(0));
  BaseParser& parser = parserOf(*node);
  Workspace& ws = workspaceOf(*node);
  ConnameScope scope(&parser, name, true);
  if (!scope.freeFlag()) node->fail(NameError, "duplicate constraint name '" + name + "'");
  if (ws.store().hasObj(name))
    node->fail(NameError, "duplicate constraint name, same name found in objective list '" + name +
                              "'");
  const SymbolPtr symbol =
      ws.symbols().addSymbol(parser.connames().name(), ConstraintType, makeSetPseudo(), 1, nullptr);
  noteRowSources(*node, node->children.size() > 1 ? node->children[1].get() : nullptr,
                 "constraint", parser.connames().name());
  {
    AutoIndexReset reset(parser);
    BaseParser::BuildingModel building(parser);
    node->evalChild(1);
  }
  symbol->rebuildIndex();
  node->setVoid();
  return node;
}

CodeNodePtr i_constraint(CodeNodePtr node) {
  const CodeNodePtr left = node->evalChild(0);
  const int32_t rel = node->evalChildConType(1);
  const CodeNodePtr right = node->evalChild(2);
  const uint32_t bits = node->evalChildBits(3);
  if (left->kind() == NDExprKind || right->kind() == NDExprKind) {
    addTensorConstraint(node, *left, rel, *right);
  } else if (left->kind() == TermMatrixKind || right->kind() == TermMatrixKind) {
    addMatrixConstraint(*node, *left, rel, *right, bits);
  } else {
    addScalarConstraint(*node, *left, rel, *right, bits);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_rangeconst(CodeNodePtr node) {
  const int32_t first = node->evalChildConType(3);
  const int32_t second = node->evalChildConType(4);
  if (first != second || (first != kLessEqual && first != kGreaterEqual))
    node->fail(ValueError, "ranged constraint needs two relations of the same direction");
  // a <= m <= b and b >= m >= a: the lower side, then the upper side.
  const int32_t lowerChild = second == kGreaterEqual ? 2 : 0;
  const int32_t upperChild = 2 - lowerChild;
  const uint32_t bits = node->evalChildBits(5);
  const CodeNodePtr lower = node->evalChild(lowerChild);
  const CodeNodePtr upper = node->evalChild(upperChild);
  const CodeNodePtr middle = node->evalChild(1);
  if (middle->kind() == TermMatrixKind)
    return addMatrixRangeConstraint(node, *middle, *lower, *upper, bits);
  if (middle->kind() == NDExprKind || lower->kind() == NDExprKind || upper->kind() == NDExprKind)
    node->fail(NotImplementedError,
               "a ranged relation (LOW <= E <= HIGH) is not built in vector mode: state its two "
               "sides as two constraints, E >= LOW and E <= HIGH");

  const TermPtr body = operandTerm(*middle);
  refuseInfiniteConstant(*node, *body);
  double lo = boundConstant(*node, *lower) - body->constant();
  double up = boundConstant(*node, *upper) - body->constant();
  refuseNaNSide(*node, lo, *body, "lower bound");
  refuseNaNSide(*node, up, *body, "upper bound");
  node->setVoid();
  if (withoutVariables(*body)) {
    if (!(lo <= 0.0 && 0.0 <= up))
      triviallyViolated(*node, "empty term with nonempty LHS/RHS");
    return node;
  }
  refuseLargestSide(*node, false, lo);
  refuseLargestSide(*node, true, up);

  BaseParser& parser = parserOf(*node);
  Workspace& ws = workspaceOf(*node);
  TuplePtr index = parser.currentIndexTuple();
  const std::string name = parser.connames().makeName();
  ConsPtr cons;
  // An auxiliary variable stands for its definition, which the writers put
  // in its place: bounds on it would be lost, so it gets a range row.
  const Mono* single = singleVariable(*body);
  // As for one relation: sides that divided by the coefficient are beyond
  // the largest double keep the row.
  const auto asBound = [&] {
    const double a = single->coef;
    const auto fits = [&](double side) { return std::isinf(side) || std::fabs(side / a) < DBL_MAX; };
    return std::fabs(a - 1.0) < 1e-15 || (fits(lo) && fits(up));
  };
  if (single && !single->factors[0]->isAuxiliary() &&
      (refuseNonFiniteCoef(*node, single->coef), asBound())) {
    const double a = single->coef;
    // The row it would have been: the body without its constant between the
    // sides less the constant.
    TermPtr row = body->clone();
    row->setConstant(0.0);
    const double rowLo = lo, rowUp = up;
    if (std::fabs(a - 1.0) >= 1e-15) {
      lo /= a;
      up /= a;
    }
    if (a < 0) std::swap(lo, up);
    Var& v = *single->factors[0];
    lo = rowBound(v, lo, true);
    up = rowBound(v, up, false);
    if (lo > up && !sameBound(lo, up))
      triviallyViolated(*node, "LHS/RHS contradiction");
    tightenByRow(v, lo, up);
    // A placeholder the store does not hold, so that the family keeps its
    // member; it holds the row's body and sides, so that its value and
    // slacks read as the row's would.
    cons = ws.consTable().create(name, nullptr);
    cons->setPresolve(true);
    cons->setNonlinear(std::move(row));
    cons->setLb(rowLo);
    cons->setUb(rowUp);
  } else {
    if (up < lo && !sameBound(lo, up))
      triviallyViolated(*node, "LHS/RHS contradiction");
    body->setConstant(0.0);
    addStoreConstraint(*node, name, kRange, bits, body, lo, up, true);
    cons = ws.store().findCons(name);
    if (!cons) node->fail(LogicError, "constraint missing from the store");
    ws.consTable().append(cons);
  }
  // The constraint and its entry share the index tuple, which is fresh.
  cons->indexTuple = entryIndexTaken(std::move(index));
  familySymbol(*node).addNumberedConsEntry(cons, ws.consTable().count(), ws.consSource());
  ws.registerConstraint(cons);
  parser.connames().nextIndex();
  return node;
}

CodeNodePtr addMatrixRangeConstraint(const CodeNodePtr& node, const CodeNode& middle,
                                     const CodeNode& lower, const CodeNode& upper, uint32_t bits) {
  node->setVoid();
  const TermMatrixPtr& m = std::get<TermMatrixKind>(middle.value);
  if (!m || m->cells.empty()) return node;
  // A side's bound for cell i: a number, a term's constant or the constant
  // of the side matrix's cell i.
  struct Side {
    double number = 0.0;
    const TermMatrix* matrix = nullptr;
    double at(std::size_t i) const { return matrix ? matrix->cells[i]->constant() : number; }
  };
  const auto read = [&](const CodeNode& side) {
    Side s;
    if (side.kind() == TermMatrixKind) {
      s.matrix = std::get<TermMatrixKind>(side.value).get();
      if (!s.matrix || s.matrix->cells.size() < m->cells.size())
        node->fail(ShapeError, "a bound of a ranged constraint has fewer cells than its middle");
      for (const TermPtr& cell : s.matrix->cells)
        if (!cell->monos().empty())
          node->fail(TypeError, "bounds of a ranged constraint must be constant");
    } else {
      s.number = boundConstant(*node, side);
    }
    return s;
  };
  const Side lo = read(lower), up = read(upper);
  ConnameManager& names = parserOf(*node).connames();
  // The store moves the cell's constant k into the bounds: lo - k and
  // up - k. The cell itself stays as it is.
  for (std::size_t i = 0; i < m->cells.size(); ++i) {
    const Term& cell = *m->cells[i];
    // A cell without variables is checked as a scalar range is, and makes
    // no row.
    if (cell.monos().empty()) {
      const double k = cell.constant();
      refuseNaNSide(*node, lo.at(i) - k, cell, "lower bound");
      refuseNaNSide(*node, up.at(i) - k, cell, "upper bound");
      if (!(lo.at(i) <= k && k <= up.at(i)))
        triviallyViolated(*node, "empty term with nonempty LHS/RHS");
      continue;
    }
    addStoreConstraint(*node, names.makeName(), kRange, bits, m->cells[i], lo.at(i), up.at(i));
    names.nextIndex();
  }
  return node;
}

void addTensorConstraint(const CodeNodePtr& node, const CodeNode& left, int32_t rel,
                         const CodeNode& right) {
  if (right.kind() == NDExprKind)
    node->fail(NotImplementedError,
               left.kind() == NDExprKind
                   ? "a relation between two tensor expressions is not supported"
                   : "a tensor expression on the right of a relation is not supported");
  if (right.kind() != TermKind || !sideTerm(right)->monos().empty())
    node->fail(NotImplementedError, "a tensor expression can only be compared with a constant");
  const char* sense = rel == kGreaterEqual ? ">="
                      : rel == kLessEqual  ? "<="
                      : rel == kEqual      ? "=="
                                           : nullptr;
  if (!sense) node->fail(TypeError, "!= is not supported for tensor expressions");
  // Extents that do not fit are refused here, at the statement, not when
  // the model is written.
  atNode(*node, [&] { checkFlattenShape(std::get<NDExprKind>(left.value)); });
  // So are like terms that add up beyond the largest number.
  atNode(*node, [&] {
    checkTensorCoefficients(std::get<NDExprKind>(left.value), "constraint", rowName(*node));
  });
  BaseParser& parser = parserOf(*node);
  const ConsPtr cons = addTensorConsEntry(parser);
  auto rhs = std::make_shared<TermMatrix>(makeShape({1, 1}));
  rhs->cells[0]->setConstant(sideTerm(right)->constant());
  atNode(*node, [&] {
    TensorModel& tensors = parser.store()->tensorModel;
    const std::string name = parser.connames().makeName();
    tensors.addCon(name, std::get<NDExprKind>(left.value), sense, nullptr, rhs);
    cons->setTensor(tensors.constraints.at(name));
  });
  parser.connames().nextIndex();
}

ConsPtr addTensorConsEntry(BaseParser& parser) {
  Workspace& ws = *parser.workspace();
  const std::string name = parser.connames().name();
  ConsPtr cons = ws.consTable().create(name, nullptr);
  const SymbolPtr symbol = ws.symbols().find(name);
  if (!symbol) throw Exception(LogicError, "constraint outside a constraint statement");
  // The record and its entry share the index tuple, which is fresh.
  cons->indexTuple = entryIndexTaken(parser.currentIndexTuple());
  symbol->addNumberedConsEntry(cons, ws.consTable().count(), ws.consSource());
  ws.registerConstraint(cons);
  return cons;
}

CodeNodePtr i_constraint_list(CodeNodePtr node) {
  if (node->children.size() < 3) {
    node->evalChild(0);
    node->evalChild(1);
    node->setVoid();
    return node;
  }
  // The lists of a block and the members of an and-list nest through
  // child 0, one level per list: the chain runs from its deepest node up,
  // without recursion, so a block of any length runs.
  const auto numbered = [](const CodeNode* n) {
    return n && n->handler() == i_constraint_list && n->children.size() >= 3;
  };
  std::vector<CodeNodePtr> chain{node};
  while (numbered(chain.back()->children[0].get())) chain.push_back(chain.back()->children[0]);
  chain.back()->evalChild(0);
  BaseParser& parser = parserOf(*node);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const CodeNodePtr& step = *it;
    if (step->evalChildString(2) == "block") {
      evalNumbered(step, 1, kAutoBlock, parser.nextInBlockNo());
    } else {
      evalNumbered(step, 1, kAutoAnd, parser.nextAndNo());
    }
    step->setVoid();
  }
  return node;
}

CodeNodePtr i_constraint_list_inblock_start(CodeNodePtr node) {
  evalNumbered(node, 0, kAutoBlock, parserOf(*node).nextInBlockNo());
  node->setVoid();
  return node;
}

CodeNodePtr i_constraint_list_and_start(CodeNodePtr node) {
  BaseParser& parser = parserOf(*node);
  evalNumbered(node, 0, kAutoAnd, parser.nextAndNo());
  evalNumbered(node, 1, kAutoAnd, parser.nextAndNo());
  node->setVoid();
  return node;
}

CodeNodePtr i_constraint_block_and(CodeNodePtr node) {
  node->evalChild(0);
  parserOf(*node).resetAndNo();
  node->setVoid();
  return node;
}

CodeNodePtr i_assign(CodeNodePtr node) {
  const std::string name = node->evalChildString(0);
  BaseParser* parser = node->owner();
  if (!parser) node->fail(LogicError, "assignment without parser state");
  // A name bound over a declared variable or parameter would hide it: the
  // model keeps the symbol, and the name would stand for something else
  // (sets may be bound anew). The scanner goes on reading the name as the
  // symbol, not as the kind the refused assignment gave it.
  if (const SymbolPtr symbol = workspaceOf(*node).symbols().find(name)) {
    const int32_t type = symbol->type();
    if (isVariableType(type) || isParameterType(type) || type == ConstraintType ||
        type == ObjectiveType)
      parser->setNameKind(name, 0);
    if (isVariableType(type)) node->fail(TypeError, assignedVariableMessage(name));
    if (type == ConstraintType || type == ObjectiveType)
      node->fail(TypeError, assignedRowMessage(name, type == ObjectiveType));
    if (isParameterType(type))
      node->fail(NameError, "name `" + name +
                                "` already in use by a parameter with an index: an assignment "
                                "cannot replace it");
  }
  // Constraints made while a variable expression is assigned are named
  // after it.
  ConnameScope scope(parser, name, node->assignedKind == VarName);
  const CodeNodePtr value = node->evalChild(1);
  value->setVariableRef(true);
  // What was built from the name keeps what it was built with: said once.
  Workspace& ws = workspaceOf(*node);
  ws.warnRowSource(name,
                   value->kind() == NumberKind ? &std::get<NumberKind>(value->value) : nullptr);
  // What the name was built from before no longer holds. A parameter
  // declared by a value (param b := a + 1;) keeps what it read, as a row
  // does; a name given its value by `let` or `=` holds what that statement
  // computed, and is not taken as built from what it read (a running total
  // reads itself and the loop's counter).
  ws.forgetKeptByName(name);
  if (node->declaresName) {
    ws.noteNamedOwner();
    noteRowSources(*node, node->children[1].get(), "parameter", name);
  }
  parser->bindNamedValue(name, value);
  node->setVoid();
  return node;
}

}  // namespace core
