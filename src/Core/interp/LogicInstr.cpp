/*
 * Implements the interpreter's boolean, comparison, set-relation, string and scalar-math
 * instructions. Each handler evaluates its child nodes, stores its answer in the node's own value
 * through setBool, setNumber or setString, and returns that same node. The relational operators
 * share one compare routine: <, <= and != are made by negating >=, > and ==, except when an
 * operand is NaN. The list and set min/max handlers share foldExtreme, and numbersEqual provides
 * the tolerance that both comparisons and extremes use. Errors are raised through the node's fail,
 * so they are reported at that node.
 */
#include "Core/interp/LogicInstr.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <variant>

#include "Core/build/ArithInstr.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetFactory.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// Precondition: the node already holds a bool, or std::get throws. The function returns a
// reference so that the caller can flip the value in place.
bool& boolValue(const CodeNodePtr& node) { return std::get<BoolKind>(node->value); }

// The comparisons that the negated forms share.
enum class Compare { Equal, GreaterEqual, Greater };

// The message of two operands of different kinds, in their order; written:
// the operator as the text has it.
std::string differentKinds(Compare op, const char* written, const CodeNode& a, const CodeNode& b) {
  // == and != share one message that names no operand kinds. The ordering operators name both
  // kinds, in operand order, together with the operator as written.
  if (op == Compare::Equal) return "comparison of different types";
  return fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", written,
                     a.kindName(true, 0), b.kindName(true, 0));
}

// The message of two operands of one kind that does not compare.
std::string uncomparable(Compare op, const char* written, const CodeNode& b) {
  if (op == Compare::Equal) return "data types that do not support comparison operations";
  return fmt::format("unsupported operand type(s) for {}: '{}'", written, b.kindName(true, 0));
}

// Compares children 0 and 1 and stores the answer; negate asks for the
// opposite relation (!=, < and <=), which shares the base relation's
// messages. A NaN operand makes every relation false but !=, as in IEEE
// arithmetic: negating the base answer would make NaN < x and NaN <= x true.
CodeNodePtr compare(const CodeNodePtr& node, Compare op, const char* written,
                    bool negate = false) {
  const CodeNodePtr a = node->evalChild(0);
  const CodeNodePtr b = node->evalChild(1);
  // Operands of mixed kinds are rejected before the switch, so each case below can read both
  // values as the same alternative.
  if (a->kind() != b->kind()) node->fail(TypeError, differentKinds(op, written, *a, *b));
  bool result = false;
  switch (a->kind()) {
    case NumberKind: {
      const double x = std::get<NumberKind>(a->value), y = std::get<NumberKind>(b->value);
      // For x = NaN and y = 1, != (negate with Equal) gives true, while < (negate with
      // GreaterEqual) gives false. Only negate combined with Equal yields true.
      if (std::isnan(x) || std::isnan(y)) {
        node->setBool(negate && op == Compare::Equal);
        return node;
      }
      // Greater needs !equal because of the tolerance. For x = 3e-16 and y = 1e-16, numbersEqual
      // is true, so x > y is false and x >= y is true, even though x is numerically larger.
      const bool equal = numbersEqual(x, y);
      result = op == Compare::Equal ? equal : op == Compare::GreaterEqual ? equal || x > y
                                                                           : !equal && x > y;
      break;
    }
    case StringKind: {
      const std::string& x = std::get<StringKind>(a->value);
      const std::string& y = std::get<StringKind>(b->value);
      // std::string compares bytes as unsigned characters, then by length.
      result = op == Compare::Equal ? x == y : op == Compare::GreaterEqual ? x.compare(y) >= 0
                                                                          : x.compare(y) > 0;
      break;
    }
    // Because the kinds already match, both operands are names. The first operand is reported as
    // an unknown symbol rather than as a kind that does not compare.
    case NameKind:
      node->fail(NameError, "unknown symbol '" + std::string(std::get<NameKind>(a->value)) + "'");
    default:
      node->fail(TypeError, uncomparable(op, written, *b));
  }
  // Only the non-NaN paths reach this point. Here negate turns >= into <, > into <=, and == into
  // !=.
  node->setBool(negate ? !result : result);
  return node;
}

CodeNodePtr negated(const CodeNodePtr& node) {
  // This is only valid right after a handler has stored a bool in the node. i_bool_sneq uses it on
  // the set-equality result.
  bool& b = boolValue(node);
  b = !b;
  return node;
}

// The sets of children 0 and 1, and the workspace that the set tests warn
// through.
template <class Test>
CodeNodePtr compareSets(const CodeNodePtr& node, Test test) {
  const SetPtr a = node->evalChildSet(0);
  const SetPtr b = node->evalChildSet(1);
  // Both sets are evaluated before the workspace is looked up, so a node without a workspace
  // evaluates its operands first and then fails with LogicError.
  node->setBool(test(workspaceOf(*node), a, b));
  return node;
}

// The smallest or largest number of an argument list.
CodeNodePtr listExtreme(const CodeNodePtr& node, bool smaller) {
  const ListPtr list = node->evalChildList(0);
  double r = 0;
  bool first = true;
  List::Cursor cursor = list->cbegin();
  while (cursor != list->cend()) {
    const ElemPtr e = list->nextElem(cursor);
    // A null element is reported as the None kind in the error rather than being dereferenced.
    const int32_t kind = e ? e->kind() : Elem::None;
    if (kind != Elem::Number) {
      node->fail(TypeError, fmt::format("unsupported operand type(s) for {}: '{}'",
                                        smaller ? "min" : "max", elemKindName(kind)));
    }
    // The first number seeds r. An empty list leaves r at 0 without any warning, unlike
    // setExtreme. A NaN anywhere makes the result NaN, for example min(3, NaN, 1) gives NaN.
    r = first ? e->getNumber() : foldExtreme(r, e->getNumber(), smaller);
    first = false;
  }
  node->setNumber(r);
  return node;
}

// The smallest or largest first component over the members of an index set
// whose condition holds.
CodeNodePtr setExtreme(const CodeNodePtr& node, bool smaller) {
  const IdxSetPtr idx = node->evalChildIdxSet(0);
  const Set& set = *idx->set();
  const char* what = smaller ? "min" : "max";
  // Only one-dimensional sets are accepted, because each member contributes its single component
  // to the fold.
  if (set.dimension != 1)
    node->fail(RuntimeError, std::string(what) + " of set with more than one dimension");
  const auto number = [&](const Tuple& member) {
    const Elem& e = *member.elems()[0];
    if (e.kind() != Elem::Number)
      node->fail(RuntimeError, std::string(what) + " of set containing non number elements");
    return e.getNumber();
  };
  double r = 0;
  bool folded = false;
  if (set.count > 0) {
    // The first member is type-checked before the walk starts. A set whose first member is not a
    // number therefore fails even when its condition would exclude every member.
    number(*set.tupleAt(0));
    // IndexWalk yields only the members whose condition holds. folded stays false when it yields
    // none.
    for (IndexWalk walk(idx); walk.next();) {
      const double v = number(*walk.member());
      r = folded ? foldExtreme(r, v, smaller) : v;
      folded = true;
    }
  }
  // When the set is empty or no member passes the condition, warning 186 (min) or 187 (max) is
  // issued at the index-set child and the result is 0.
  if (!folded) warnNoExtreme(*node->children[0], smaller);
  node->setNumber(r);
  return node;
}

// The number of child 0 through f.
template <class F>
CodeNodePtr numeric(const CodeNodePtr& node, F f) {
  node->setNumber(f(node->evalChildNumber(0)));
  return node;
}

}  // namespace

bool numbersEqual(double a, double b) {
  // Zero is compared exactly, so 1e-16 and 0 are unequal even though their difference is below the
  // tolerance. Otherwise an absolute tolerance of 1e-15 applies, so 3e-16 and 1e-16 count as
  // equal.
  if (a == 0 || b == 0) return a == 0 && b == 0;
  return a == b || std::fabs(a - b) < 1e-15;
}

double foldExtreme(double running, double value, bool smaller) {
  // NaN on either side makes the result NaN, so once the running value is NaN it stays NaN.
  if (std::isnan(running) || std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
  // When two values are within tolerance of each other, the running (earlier) value is kept.
  if (numbersEqual(value, running)) return running;
  return (smaller ? value < running : value > running) ? value : running;
}

void warnNoExtreme(const CodeNode& idxSetNode, bool smaller) {
  warnAt(idxSetNode, smaller ? 186 : 187,
         smaller ? "Warning: minimizing over empty set, zero assumed"
                 : "Warning: maximizing over empty set, zero assumed");
}

CodeNodePtr i_bool_true(CodeNodePtr node) {
  node->setBool(true);
  return node;
}

CodeNodePtr i_bool_false(CodeNodePtr node) {
  node->setBool(false);
  return node;
}

CodeNodePtr i_bool_not(CodeNodePtr node) {
  node->setBool(!node->evalChildBool(0));
  return node;
}

// && short-circuits: child 1 is not evaluated when child 0 is false.
CodeNodePtr i_bool_and(CodeNodePtr node) {
  node->setBool(node->evalChildBool(0) && node->evalChildBool(1));
  return node;
}

// || short-circuits: child 1 is not evaluated when child 0 is true.
CodeNodePtr i_bool_or(CodeNodePtr node) {
  node->setBool(node->evalChildBool(0) || node->evalChildBool(1));
  return node;
}

CodeNodePtr i_bool_xor(CodeNodePtr node) {
  // Both children are always evaluated, because xor needs both values.
  const bool a = node->evalChildBool(0);
  const bool b = node->evalChildBool(1);
  node->setBool(a != b);
  return node;
}

CodeNodePtr i_expr_if_else(CodeNodePtr node) {
  // Only the chosen branch is evaluated. Its value, of whatever kind, is copied into this node.
  const CodeNodePtr chosen = node->evalChild(node->evalChildBool(0) ? 1 : 2);
  node->copyValueFrom(chosen);
  return node;
}

CodeNodePtr i_bool_eq(CodeNodePtr node) { return compare(node, Compare::Equal, "=="); }
CodeNodePtr i_bool_ge(CodeNodePtr node) { return compare(node, Compare::GreaterEqual, ">="); }
CodeNodePtr i_bool_gt(CodeNodePtr node) { return compare(node, Compare::Greater, ">"); }
// < is computed as the negation of >=, <= as the negation of >, and != as the negation of ==. Each
// passes its own written operator for use in messages.
CodeNodePtr i_bool_ne(CodeNodePtr node) { return compare(node, Compare::Equal, "!=", true); }
CodeNodePtr i_bool_lt(CodeNodePtr node) { return compare(node, Compare::GreaterEqual, "<", true); }
CodeNodePtr i_bool_le(CodeNodePtr node) { return compare(node, Compare::Greater, "<=", true); }

CodeNodePtr i_bool_seq(CodeNodePtr node) { return compareSets(node, setEquals); }

// Set inequality is set equality with the stored bool flipped afterwards.
CodeNodePtr i_bool_sneq(CodeNodePtr node) { return negated(compareSets(node, setEquals)); }

// The strict relation is setIsProperSubset, and the non-strict one (sseq) is setIsSubset.
CodeNodePtr i_bool_subs(CodeNodePtr node) { return compareSets(node, setIsProperSubset); }

CodeNodePtr i_bool_sseq(CodeNodePtr node) { return compareSets(node, setIsSubset); }

CodeNodePtr i_expr_card(CodeNodePtr node) {
  node->setNumber(static_cast<double>(node->evalChildSet(0)->count));
  return node;
}

CodeNodePtr i_expr_length(CodeNodePtr node) {
  // The length is the string's byte count.
  node->setNumber(static_cast<double>(node->evalChildString(0).size()));
  return node;
}

CodeNodePtr i_expr_substr(CodeNodePtr node) {
  const std::string s = node->evalChildString(0);
  // begin is widened to 64 bits so that begin + size below cannot overflow.
  int64_t begin = integralArgument(*node, node->evalChildNumber(1), "begin value");
  const int64_t length = integralArgument(*node, node->evalChildNumber(2), "length value");
  if (length < 0)
    node->fail(RuntimeError, "length value " + std::to_string(length) + " in substr is negative");
  const auto size = static_cast<int64_t>(s.size());
  // A negative begin counts back from the end. For "hello" (size 5), begin -2 becomes 3, and begin
  // -9 is clamped to 0.
  if (begin < 0) begin = std::max<int64_t>(begin + size, 0);
  // From begin, at most length bytes; nothing when begin lies beyond the end.
  std::string part;
  if (begin < size) {
    // For "hello" with begin 3 and length 10, min limits the count to 2, which gives "lo".
    part = s.substr(static_cast<std::size_t>(begin),
                    static_cast<std::size_t>(std::min(size - begin, length)));
  }
  // A string value ends at its first NUL byte.
  part.resize(std::char_traits<char>::length(part.c_str()));
  node->setString(std::move(part));
  return node;
}

CodeNodePtr i_expr_ord(CodeNodePtr node) {
  const SetPtr set = node->evalChildSet(0);
  const int32_t t = integralArgument(*node, node->evalChildNumber(1), "tuple number");
  const int32_t c = integralArgument(*node, node->evalChildNumber(2), "component number");
  // Tuple and component numbers are 1-based. For a set of 4 members, t = 0 and t = 5 both fail.
  if (t < 1 || t > set->count) {
    node->fail(IndexError,
               fmt::format("tuple number {} is not a valid value between 1 and {}", t, set->count));
  }
  if (c < 1 || c > set->dimension) {
    node->fail(IndexError, fmt::format("component number {} is not a valid value between 1 and {}",
                                       c, set->dimension));
  }
  const TuplePtr member = set->tupleAt(t - 1);
  const Elem& e = *member->elems()[static_cast<std::size_t>(c - 1)];
  switch (e.kind()) {
    case Elem::Number:
      node->setNumber(e.getNumber());
      break;
    case Elem::String: {
      std::string text = e.getString();
      // The text is cut at its first NUL byte, matching how string values are stored.
      text.resize(std::char_traits<char>::length(text.c_str()));
      node->setString(std::move(text));
      break;
    }
    default:
      node->fail(TypeError,
                 fmt::format("unsupported operand type(s) for ord: '{}'", elemKindName(e.kind())));
  }
  return node;
}

CodeNodePtr i_expr_mod(CodeNodePtr node) {
  // When numberTree(*node) reports true, the handler returns at once and skips the divisor check
  // and fmod.
  if (numberTree(*node)) return node;
  const double divisor = node->evalChildNumber(1);
  if (divisor == 0) node->fail(ArithmeticError, "modulo by zero");
  // fmod keeps the sign of the dividend: -7 mod 3 gives -1. The divisor (child 1) is evaluated
  // before the dividend (child 0).
  node->setNumber(std::fmod(node->evalChildNumber(0), divisor));
  return node;
}

CodeNodePtr i_expr_intdiv(CodeNodePtr node) {
  const double divisor = node->evalChildNumber(1);
  if (divisor == 0) node->fail(ZeroDivisionError, "division by zero");
  const double q = node->evalChildNumber(0) / divisor;
  // 4503599627370496 is 2^52. At or above that magnitude every double is already whole, so trunc
  // is skipped. Below it the quotient truncates toward zero, so -7 div 2 gives -3.
  node->setNumber(std::fabs(q) < 4503599627370496.0 ? std::trunc(q) : q);
  return node;
}

CodeNodePtr i_expr_min2(CodeNodePtr node) { return listExtreme(node, true); }
CodeNodePtr i_expr_max2(CodeNodePtr node) { return listExtreme(node, false); }
CodeNodePtr i_expr_sglmin(CodeNodePtr node) { return setExtreme(node, true); }
CodeNodePtr i_expr_sglmax(CodeNodePtr node) { return setExtreme(node, false); }

CodeNodePtr i_get_timer(CodeNodePtr node) {
  // Processor time from std::clock, divided by 1e6.
  node->setNumber(static_cast<double>(std::clock()) / 1e6);
  return node;
}

CodeNodePtr i_expr_abs(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::fabs(x); });
}
CodeNodePtr i_expr_sgn(CodeNodePtr node) {
  // Zero maps to 1, and so do -0.0 and NaN, because neither compares less than 0.
  return numeric(node, [](double x) { return x < 0 ? -1.0 : 1.0; });
}
CodeNodePtr i_expr_ceil(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::ceil(x); });
}
CodeNodePtr i_expr_floor(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::floor(x); });
}
CodeNodePtr i_expr_round(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::round(x); });
}
CodeNodePtr i_expr_exp(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::exp(x); });
}
CodeNodePtr i_expr_sqrt(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::sqrt(x); });
}
CodeNodePtr i_expr_ln(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::log(x); });
}
CodeNodePtr i_expr_log(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::log(x); });
}
CodeNodePtr i_expr_sin(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::sin(x); });
}
CodeNodePtr i_expr_cos(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::cos(x); });
}
CodeNodePtr i_expr_tan(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::tan(x); });
}
CodeNodePtr i_expr_asin(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::asin(x); });
}
CodeNodePtr i_expr_acos(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::acos(x); });
}
CodeNodePtr i_expr_atan(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::atan(x); });
}
CodeNodePtr i_expr_sinh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::sinh(x); });
}
CodeNodePtr i_expr_cosh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::cosh(x); });
}
CodeNodePtr i_expr_tanh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::tanh(x); });
}
CodeNodePtr i_expr_asinh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::asinh(x); });
}
CodeNodePtr i_expr_acosh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::acosh(x); });
}
CodeNodePtr i_expr_atanh(CodeNodePtr node) {
  return numeric(node, [](double x) { return std::atanh(x); });
}

CodeNodePtr i_expr_atan2(CodeNodePtr node) {
  // y is evaluated first, from child 0, then x from child 1, so the children are evaluated in
  // order.
  const double y = node->evalChildNumber(0);
  node->setNumber(std::atan2(y, node->evalChildNumber(1)));
  return node;
}

CodeNodePtr i_stmt_call2(CodeNodePtr node) {
  // Both children are evaluated in order for their effects. The node's own value is not set here.
  node->evalChild(0);
  node->evalChild(1);
  return node;
}

}  // namespace core
