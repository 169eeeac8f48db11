/*
 * Rewrites Boolean relations, Boolean connectives, absolute values and conditional constraints
 * over linear integer terms into integer auxiliary variables and rows. Each expression handler
 * (createBoolRelation, connective, i_vabs) leaves on its node the term 1 * re of one auxiliary
 * variable re, so its result can be an operand of another handler. Each such handler enters its
 * auxiliaries' entries in the symbol "@@". A conditional statement instead makes one constraint
 * record in the current family, with an entry under the current index tuple, and attaches each
 * big-M or indicator row of its branches to that record as a logical row. Auxiliary variables and
 * rows are named from a base that the constraint-name registry makes for the node.
 */
#include "Core/build/LogicalConsInstr.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/build/NotEqualCons.h"
#include "Core/build/TermInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ConnameManager.h"
#include "Core/interp/ConsTable.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/Bound.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The attribute bit of the indicator form.
constexpr uint32_t kIndicatorBit = 8;

Bound finite(double x) { return Bound{Bound::Finite, x}; }

// NaN and infinities fail isfinite, so they count as not integral.
bool integral(double x) { return std::isfinite(x) && std::floor(x) == x; }

// The term of an evaluated operand; a TypeError at node for another kind.
const Term& termOf(const CodeNode& node, const CodeNode& operand, const char* what) {
  if (operand.kind() != TermKind || !std::get<TermKind>(operand.value))
    node.fail(TypeError, std::string(what) + " needs scalar variable expressions, not '" +
                             operand.kindName(true, 0) + "'");
  return *std::get<TermKind>(operand.value);
}

// Refuses, with message, a term that an integer reformulation would not
// represent exactly: a variable that is not integer, binary or implicit
// integer, or a coefficient or constant that is not integral.
void requireIntegral(const CodeNode& node, const Term& t, const char* message) {
  // Only allVarsInteger can set ok; the constant and then each coefficient can only clear it. For
  // example, 2x + 0.5 fails on its constant.
  bool ok = false;
  atNode(node, [&] { ok = t.allVarsInteger(); });
  if (ok && !integral(t.constant())) ok = false;
  for (const MonoPtr& m : t.monos())
    if (!integral(m->coef)) ok = false;
  if (!ok) node.fail(ValueError, message);
}

// Term bounds follow the first factor of each monomial only, so a product
// of variables would get wrong bounds: such terms are refused.
void requireLinear(const CodeNode& node, const Term& t, const char* message) {
  if (!t.isLinear()) node.fail(RuntimeError, message);
}

// An integer auxiliary variable in [lo, up] and its entry.
struct Aux {
  VarPtr var;
  EntryPtr entry;
};

Aux integerAux(ModelStore& store, const std::string& base, const char* suffix, double lo,
               double up) {
  Aux a;
  // The variable is of class Integer with both bounds finite. Passing lo = up fixes it, which
  // createBoolRelation uses for a decided relation.
  a.entry = createAuxVarEntry(store, base, suffix, Var::Integer, finite(lo), finite(up), a.var);
  return a;
}

// A term of the monomials coef * var, in order, without constant.
TermPtr linear(std::initializer_list<std::pair<double, VarPtr>> parts) {
  TermPtr t = makeTerm();
  for (const auto& [coef, var] : parts) t->addVarMono(var, coef, MF_PRODUCT);
  return t;
}

// A copy of base with the monomials coef * var appended.
TermPtr extended(const Term& base, std::initializer_list<std::pair<double, VarPtr>> parts) {
  TermPtr t = base.clone();
  for (const auto& [coef, var] : parts) t->addVarMono(var, coef, MF_PRODUCT);
  return t;
}

void enterAux(Workspace& ws, const EntryPtr& entry) {
  const SymbolPtr aux = ws.symbols().find("@@");
  // Every auxiliary entry goes into "@@", so a workspace without that symbol raises LogicError.
  if (!aux) throw Exception(LogicError, "the symbol \"@@\" is missing");
  aux->addEntry(entry);
}

// Whether the relation d rel 0 holds for every d in [lo, up] (1), for none
// (0), or is open (-1).
int decided(int32_t relation, double lo, double up) {
  // For RelLess, d in [-5, -1] gives always (1) through up < 0, and d in [0, 4] gives never (0)
  // through lo >= 0. d in [-2, 3] stays open (-1). RelEqual and RelNotEqual swap their two tests.
  bool always = false, never = false;
  switch (relation) {
    case RelLess: always = up < 0; never = lo >= 0; break;
    case RelLessEqual: always = up <= 0; never = lo > 0; break;
    case RelEqual: always = lo == 0 && up == 0; never = lo > 0 || up < 0; break;
    case RelNotEqual: always = lo > 0 || up < 0; never = lo == 0 && up == 0; break;
    case RelGreaterEqual: always = lo >= 0; never = up < 0; break;
    case RelGreater: always = lo > 0; never = up <= 0; break;
    default: throw Exception(LogicError, "unknown Boolean relation");
  }
  return always ? 1 : never ? 0 : -1;
}

// The rows that tie re to the signs bp (left - right >= 1) and bm
// (left - right <= -1) for the relation.
void relationRows(Workspace& ws, const std::string& base, int32_t relation, const VarPtr& bp,
                  const VarPtr& bm, const VarPtr& re) {
  // Equal: re + bp + bm = 1. So re is 1 exactly when the difference is neither positive nor
  // negative, and bp and bm cannot both be 1.
  if (relation == RelEqual) {
    addNamedAuxConstraint(ws, base, "_f", linear({{1, re}, {1, bp}, {1, bm}}), kEqual, 1, 0);
    return;
  }
  if (relation == RelNotEqual) {
    // NotEqual: re = bp + bm. Since re is at most 1, at most one sign can be set.
    addNamedAuxConstraint(ws, base, "_f", linear({{1, re}, {-1, bp}, {-1, bm}}), kEqual, 0, 0);
    return;
  }
  // For the order relations, bp + bm <= 1 keeps the two signs exclusive. The second row then sets
  // re: < gives re = bm, <= gives re = 1 - bp, >= gives re = 1 - bm, and > (the default) gives re
  // = bp.
  addNamedAuxConstraint(ws, base, "_f", linear({{1, bp}, {1, bm}}), kLessEqual, 1, 0);
  switch (relation) {
    case RelLess:
      addNamedAuxConstraint(ws, base, "_g", linear({{1, re}, {-1, bm}}), kEqual, 0, 0);
      break;
    case RelLessEqual:
      addNamedAuxConstraint(ws, base, "_g", linear({{1, re}, {1, bp}}), kEqual, 1, 0);
      break;
    case RelGreaterEqual:
      addNamedAuxConstraint(ws, base, "_g", linear({{1, re}, {1, bm}}), kEqual, 1, 0);
      break;
    default:
      addNamedAuxConstraint(ws, base, "_g", linear({{1, re}, {-1, bp}}), kEqual, 0, 0);
      break;
  }
}

// The near-equality of a big-M bound and a right-hand side: both 0, or
// both non-zero and less than 1e-15 apart.
bool nearlyEqual(double b, double c) {
  // A zero bound matches only an exact zero, so b = 0 and c = 1e-20 are not near. Any two non-zero
  // values less than 1e-15 apart are near.
  if (b == 0.0) return c == 0.0;
  return c != 0.0 && std::fabs(b - c) < 1e-15;
}

// The finite bounds of a term (its constant included); BoundError with
// message at node when one of them is infinite.
std::pair<double, double> finiteBounds(const CodeNode& node, const Term& t, const char* unbounded) {
  Bound lo, up;
  atNode(node, [&] {
    lo = t.lowerBound();
    up = t.upperBound();
  });
  // Big-M values come from these bounds, so an infinite bound on either side fails with the
  // caller's message.
  if (lo.kind != Bound::Finite || up.kind != Bound::Finite) node.fail(BoundError, unbounded);
  return {lo.value, up.value};
}

// One big-M side of a branch: T sense c (sense 2 <=, 1 >=) when the
// condition is 1 (then) or 0 (else), relaxed to the bound of T otherwise.
void conditionalSide(const CodeNode& at, Workspace& ws, const std::string& base, const Term& cond,
                     const TermPtr& t, int32_t sense, double c, uint32_t bits, bool flag,
                     Cons& record) {
  const bool upper = sense == kLessEqual;
  Bound bound;
  atNode(at, [&] { bound = upper ? t->upperBound() : t->lowerBound(); });
  if (bound.kind != Bound::Finite)
    at.fail(BoundError, "conditional only possible on bounded constraints");
  const double b = bound.value;
  // T sense c already holds when the bound lies on the right side of c: b <= c for <=, b > c for
  // >=, or b nearly equal to c. No row is made then, and the record gets nothing from this side.
  if (nearlyEqual(b, c) || (upper ? b <= c : b > c)) {
    warnAt(at, 180, "Warning: conditional constraint always true due to bounds");
    return;
  }
  // With cond in {0, 1}, the row cond * bigM + T sense rhs reduces to T sense c in the active case
  // and to T sense b, always true, otherwise. Example: T = x with x in [0, 10], then-branch x <=
  // 4: bigM = 6 and the row is 6 cond + x <= 10. So cond = 1 gives x <= 4 and cond = 0 gives x <=
  // 10.
  const double bigM = flag ? b - c : c - b;
  const double rhs = flag ? b : c;
  // The row name ends in _t or _e for the branch and in _r or _l for the upper or lower side, as
  // in base + "_t_r".
  const std::string name =
      base + "_" + (flag ? "t" : "e") + "_" + (upper ? "r" : "l");
  atNode(at, [&] {
    const TermPtr body = cond.clone();
    body->scale(bigM);
    body->add(t, true);
    // rhs is passed as both bound values, and the logical-row bit is added to the statement's
    // bits. The record then keeps the stored constraint found under that name.
    ws.store().addCons(ws, name, sense, bits | Cons::kLogicalRow, body, rhs, rhs);
    record.addLogicalRow(ws.store().findCons(name));
  });
}

// One branch of a conditional constraint: left rel right applies when the
// condition is 1 (flag set) or 0. at gives the position of errors and
// warnings.
void conditionalBranch(const CodeNode& at, const Term& cond, const Term& left, int32_t rel,
                       const Term& right, uint32_t bits, bool flag, Cons& record) {
  // Adding c cancels the constant of the difference, so t is the variable part and the branch
  // reads t rel c, with c carrying both constants.
  const double c = right.constant() - left.constant();
  const TermPtr t = Term::difference(left, right);
  t->addConstant(c);
  // A branch with no variable left fails, and so does a nonlinear one.
  if (t->monos().empty())
    at.fail(BoundError, "empty LHS, not allowed in conditional constraint");
  if (!t->isLinear()) at.fail(RuntimeError, "term inside a then or else constraint not linear");
  Workspace& ws = workspaceOf(at);
  const std::string base = parserOf(at).connames().makeName();
  // With the indicator bit, the branch becomes one row tied to the condition by
  // Term::makeConditional. That row keeps the relation and c and needs no bounds; without the bit
  // the branch becomes big-M rows.
  if (bits & kIndicatorBit) {
    atNode(at, [&] {
      const TermPtr body = Term::makeConditional(cond, *t, flag);
      const std::string name = base + (flag ? "_t" : "_f");
      ws.store().addCons(ws, name, rel, bits | Cons::kLogicalRow, body, c, c);
      record.addLogicalRow(ws.store().findCons(name));
    });
    return;
  }
  // An equality becomes both a <= side and a >= side, and each side is skipped on its own when the
  // bounds already imply it.
  if (rel == kLessEqual || rel == kEqual)
    conditionalSide(at, ws, base, cond, t, kLessEqual, c, bits, flag, record);
  if (rel == kGreaterEqual || rel == kEqual)
    conditionalSide(at, ws, base, cond, t, kGreaterEqual, c, bits, flag, record);
}

// The conditional statement of i_vif (without else) and i_vif_else.
CodeNodePtr conditionalStatement(CodeNodePtr node, bool withElse) {
  BaseParser& parser = parserOf(*node);
  Workspace& ws = workspaceOf(*node);
  // The relations are leaves: refusing != first leaves nothing half made.
  if (node->evalChildConType(2) == kNotEqual ||
      (withElse && node->evalChildConType(5) == kNotEqual))
    node->fail(NotImplementedError, "!= is not supported in conditional constraints");

  // The family is the name of the current constraint statement. Its symbol must exist, so a
  // conditional outside a constraint statement fails before any record is made.
  const std::string family = parser.connames().name();
  const SymbolPtr symbol = ws.symbols().find(family);
  if (!symbol) node->fail(LogicError, "constraint outside a constraint statement");
  // The record is created and entered before any branch runs, so each branch row can be attached
  // to it.
  const ConsPtr record = ws.consTable().create(family, nullptr);
  // The entry stands for the rows its branches make (a branch true by the
  // bounds makes none): a logical constraint.
  record->attrs = static_cast<uint8_t>(record->attrs | Cons::kLogicalRow);
  // The record and its entry share the index tuple, which is fresh.
  const EntryPtr entry = makeConsEntry(parser.currentIndexTuple(), record);
  record->indexTuple = entry->index();
  symbol->appendEntry(entry);
  ws.consTable().setLast(record);

  const CodeNodePtr condNode = node->evalChild(0);
  const Term& cond = termOf(*node, *condNode, "a conditional constraint");
  // A branch reads child first as left, first + 1 as the relation and first + 2 as right. Its
  // errors point at the left child's node.
  const auto branch = [&](int32_t first, uint32_t bits, bool flag) {
    const CodeNodePtr left = node->evalChild(first);
    const int32_t rel = node->evalChildConType(first + 1);
    const CodeNodePtr right = node->evalChild(first + 2);
    const CodeNode& at = *node->children[first];
    conditionalBranch(at, cond, termOf(at, *left, "a conditional constraint"), rel,
                      termOf(at, *right, "a conditional constraint"), bits, flag, *record);
  };
  // With else, the then branch reads children 1 to 3 and the else branch children 4 to 6, both
  // with the bits of child 7. Without else, the bits are child 4. The condition is checked only to
  // be a scalar term.
  if (withElse) {
    const uint32_t bits = node->evalChildBits(7);
    branch(1, bits, true);
    branch(4, bits, false);
  } else {
    const uint32_t bits = node->evalChildBits(4);
    branch(1, bits, true);
  }
  node->setVoid();
  // The family counter advances once per statement, after all branches, however many rows they
  // made.
  parser.connames().nextIndex();
  ws.registerConstraint(record);
  return node;
}

enum class Connective { And, Or, Xor, Not };

CodeNodePtr connective(CodeNodePtr node, Connective kind) {
  const std::string base = parserOf(*node).connames().makeName();
  Workspace& ws = workspaceOf(*node);
  const CodeNodePtr first = node->evalChild(0);
  const Term& a = termOf(*node, *first, "a Boolean connective");
  CodeNodePtr second;
  const Term* other = nullptr;
  // Not has one operand; the other connectives evaluate child 1 as well before any variable is
  // made, so a non-term operand fails first.
  if (kind != Connective::Not) {
    second = node->evalChild(1);
    other = &termOf(*node, *second, "a Boolean connective");
  }
  atNode(*node, [&] {
    // re is a fresh 0/1 integer. When each operand takes only 0 or 1, the rows below force re to
    // equal not a, a and b, a or b, or a xor b.
    const Aux re = integerAux(ws.store(), base, "_re", 0, 1);
    if (kind == Connective::Not) {
      // Not: a + re = 1.
      addNamedAuxConstraint(ws, base, "_a", extended(a, {{1, re.var}}), kEqual, 1, 0);
    } else {
      const Term& b = *other;
      const TermPtr sum = Term::sum(a, b);
      const TermPtr difference = Term::difference(a, b);
      switch (kind) {
        case Connective::And:
          // And: re <= a, re <= b and re >= a + b - 1.
          addNamedAuxConstraint(ws, base, "_a", extended(a, {{-1, re.var}}), kGreaterEqual, 0, 0);
          addNamedAuxConstraint(ws, base, "_b", extended(b, {{-1, re.var}}), kGreaterEqual, 0, 0);
          addNamedAuxConstraint(ws, base, "_c", extended(*sum, {{-1, re.var}}), kLessEqual, 1, 0);
          break;
        case Connective::Or:
          // Or: re >= a, re >= b and re <= a + b.
          addNamedAuxConstraint(ws, base, "_a", extended(a, {{-1, re.var}}), kLessEqual, 0, 0);
          addNamedAuxConstraint(ws, base, "_b", extended(b, {{-1, re.var}}), kLessEqual, 0, 0);
          addNamedAuxConstraint(ws, base, "_c", extended(*sum, {{-1, re.var}}), kGreaterEqual, 0,
                                0);
          break;
        default:
          // Xor: re <= a + b, re >= a - b, re >= b - a and re <= 2 - a - b. a = b = 1 gives re <=
          // 0 through the last row, and a = 1, b = 0 gives re >= 1 through the second.
          addNamedAuxConstraint(ws, base, "_a", extended(*sum, {{-1, re.var}}), kGreaterEqual, 0,
                                0);
          addNamedAuxConstraint(ws, base, "_b", extended(*difference, {{-1, re.var}}), kLessEqual,
                                0, 0);
          addNamedAuxConstraint(ws, base, "_c", extended(*difference, {{1, re.var}}),
                                kGreaterEqual, 0, 0);
          addNamedAuxConstraint(ws, base, "_d", extended(*sum, {{1, re.var}}), kLessEqual, 2, 0);
          break;
      }
    }
    // The result is the term 1 * re, and re enters "@@" only after all its rows are made.
    node->setTerm(linear({{1, re.var}}));
    enterAux(ws, re.entry);
  });
  return node;
}

}  // namespace

CodeNodePtr createBoolRelation(CodeNodePtr node, int32_t relation) {
  const CodeNodePtr leftNode = node->evalChild(0);
  const CodeNodePtr rightNode = node->evalChild(1);
  const Term& left = termOf(*node, *leftNode, "a Boolean relation");
  const Term& right = termOf(*node, *rightNode, "a Boolean relation");
  // d = left - right keeps its constant for the integrality and bound checks. Once the relation is
  // open, d drops that constant and reads s rel c, with c = right constant - left constant.
  const double c = right.constant() - left.constant();
  const TermPtr d = Term::difference(left, right);
  // Integrality makes d > 0 the same as d >= 1, which the sign variables rely on.
  requireIntegral(*node, *d, "boolean constraint not all integer");
  requireLinear(*node, *d, "term in Boolean constraint not linear");
  Workspace& ws = workspaceOf(*node);
  const std::string base = parserOf(*node).connames().makeName();
  const auto [lo, up] = finiteBounds(*node, *d, "term in Boolean constraint not bounded");
  // An empty left side only warns: d is then a constant, so lo = up and decided settles every
  // relation.
  if (d->monos().empty()) warnAt(*node, 176, "Warning: Empty LHS in Boolean constraint");

  const int fixed = decided(relation, lo, up);
  // A decided relation needs no rows, and re is an integer fixed at 1 or 0. For example, x - y < 0
  // with x in [0, 2] and y in [5, 9] has d in [-9, -3], so re is fixed at 1.
  if (fixed >= 0) {
    Aux re;
    atNode(*node, [&] { re = integerAux(ws.store(), base, "_re", fixed, fixed); });
    warnAt(*node, 178, "Warning: Conditional always true or false due to bounds");
    node->setTerm(linear({{1, re.var}}));
    atNode(*node, [&] { enterAux(ws, re.entry); });
    return node;
  }

  // d becomes s, the variable part of left - right; the relation reads
  // s rel c, and left - right = xp - xm.
  d->addConstant(c);
  // xp and xm are the positive and negative parts of left - right, and upPart and downPart are
  // their big-M values. For example, d in [-3, 5] gives xp in [0, 5] and xm in [0, 3].
  const double upPart = std::max(up, 0.0);
  const double downPart = std::max(-lo, 0.0);
  atNode(*node, [&] {
    ModelStore& store = ws.store();
    const Aux xp = integerAux(store, base, "_xp", 0, upPart);
    const Aux xm = integerAux(store, base, "_xm", 0, downPart);
    const Aux bp = integerAux(store, base, "_bp", 0, 1);
    const Aux bm = integerAux(store, base, "_bm", 0, 1);
    const Aux re = integerAux(store, base, "_re", 0, 1);
    // Row _a is s - xp + xm = c, that is, left - right = xp - xm. Rows _b and _c make bp <= xp and
    // bm <= xm, so a set sign means its part is at least 1. Rows _d and _e make xp <= upPart * bp
    // and xm <= downPart * bm, so a positive part sets its sign. A side that cannot be positive
    // has its part held at 0.
    addNamedAuxConstraint(ws, base, "_a", extended(*d, {{-1, xp.var}, {1, xm.var}}), kEqual, c,
                          0);
    addNamedAuxConstraint(ws, base, "_b", linear({{1, bp.var}, {-1, xp.var}}), kLessEqual, 0, 0);
    addNamedAuxConstraint(ws, base, "_c", linear({{1, bm.var}, {-1, xm.var}}), kLessEqual, 0, 0);
    addNamedAuxConstraint(ws, base, "_d",
                          upPart == 0 ? linear({{-1, xp.var}})
                                      : linear({{upPart, bp.var}, {-1, xp.var}}),
                          kGreaterEqual, 0, 0);
    addNamedAuxConstraint(ws, base, "_e",
                          downPart == 0 ? linear({{-1, xm.var}})
                                        : linear({{downPart, bm.var}, {-1, xm.var}}),
                          kGreaterEqual, 0, 0);
    // relationRows keeps bp and bm exclusive, so xp and xm cannot both be positive. For left -
    // right = 2: xp = 2, bp = 1 and bm = 0, so < gives re = 0.
    relationRows(ws, base, relation, bp.var, bm.var, re.var);
    // The entries enter "@@" only after all rows are made, with re last.
    for (const Aux* a : {&xp, &xm, &bp, &bm}) enterAux(ws, a->entry);
    node->setTerm(linear({{1, re.var}}));
    enterAux(ws, re.entry);
  });
  return node;
}

// Each relation wrapper passes its relation code to createBoolRelation, and each connective
// wrapper below passes its kind to connective.
CodeNodePtr i_vbool_lt(CodeNodePtr node) { return createBoolRelation(std::move(node), RelLess); }
CodeNodePtr i_vbool_le(CodeNodePtr node) {
  return createBoolRelation(std::move(node), RelLessEqual);
}
CodeNodePtr i_vbool_eq(CodeNodePtr node) { return createBoolRelation(std::move(node), RelEqual); }
CodeNodePtr i_vbool_ne(CodeNodePtr node) {
  return createBoolRelation(std::move(node), RelNotEqual);
}
CodeNodePtr i_vbool_ge(CodeNodePtr node) {
  return createBoolRelation(std::move(node), RelGreaterEqual);
}
CodeNodePtr i_vbool_gt(CodeNodePtr node) {
  return createBoolRelation(std::move(node), RelGreater);
}

CodeNodePtr i_vbool_and(CodeNodePtr node) { return connective(std::move(node), Connective::And); }
CodeNodePtr i_vbool_or(CodeNodePtr node) { return connective(std::move(node), Connective::Or); }
CodeNodePtr i_vbool_xor(CodeNodePtr node) { return connective(std::move(node), Connective::Xor); }
CodeNodePtr i_vbool_not(CodeNodePtr node) { return connective(std::move(node), Connective::Not); }

CodeNodePtr i_vabs(CodeNodePtr node) {
  const CodeNodePtr operand = node->evalChild(0);
  const TermPtr t = termOf(*node, *operand, "an absolute value").clone();
  // k is the operand's constant. The bounds are taken with k included, and k then moves to the
  // right side of row _a.
  const double k = t->constant();
  if (t->monos().empty()) node->fail(BoundError, "empty LHS in variable vabs");
  requireIntegral(*node, *t, "vabs term not all integer");
  requireLinear(*node, *t, "vabs term not linear");
  const auto [lo, up] = finiteBounds(*node, *t, "vabs term not bounded");
  t->addConstant(-k);
  const double upPart = std::max(up, 0.0);
  const double downPart = std::max(-lo, 0.0);
  // bigM, the upper bound of re, is the larger of upPart and downPart, with upPart chosen on a
  // near tie. For example, t in [-7, 3] gives upPart 3, downPart 7 and re in [0, 7].
  const double bigM = downPart > upPart && !nearlyEqual(downPart, upPart) ? downPart : upPart;
  Workspace& ws = workspaceOf(*node);
  const std::string base = parserOf(*node).connames().makeName();
  atNode(*node, [&] {
    ModelStore& store = ws.store();
    const Aux xp = integerAux(store, base, "_xp", 0, upPart);
    const Aux xm = integerAux(store, base, "_xm", 0, downPart);
    const Aux bp = integerAux(store, base, "_bp", 0, 1);
    const Aux re = integerAux(store, base, "_re", 0, bigM);
    // Row _a makes t (constant included) = xp - xm. Row _b gives xp <= upPart * bp and row _c
    // gives xm <= downPart * (1 - bp), so bp selects the one part that may be positive. Row _d
    // sets re = xp + xm = |t|. For t = -4: bp = 0, xm = 4, xp = 0 and re = 4.
    addNamedAuxConstraint(ws, base, "_a", extended(*t, {{-1, xp.var}, {1, xm.var}}), kEqual, -k,
                          0);
    addNamedAuxConstraint(ws, base, "_b",
                          upPart == 0 ? linear({{-1, xp.var}})
                                        : linear({{upPart, bp.var}, {-1, xp.var}}),
                          kGreaterEqual, 0, 0);
    addNamedAuxConstraint(ws, base, "_c",
                          downPart == 0 ? linear({{1, xm.var}})
                                          : linear({{downPart, bp.var}, {1, xm.var}}),
                          kLessEqual, downPart, 0);
    addNamedAuxConstraint(ws, base, "_d", linear({{1, re.var}, {-1, xp.var}, {-1, xm.var}}),
                          kEqual, 0, 0);
    node->setTerm(linear({{1, re.var}}));
    for (const Aux* a : {&xp, &xm, &bp, &re}) enterAux(ws, a->entry);
  });
  return node;
}

CodeNodePtr i_vif(CodeNodePtr node) { return conditionalStatement(std::move(node), false); }
CodeNodePtr i_vif_else(CodeNodePtr node) { return conditionalStatement(std::move(node), true); }

}  // namespace core
