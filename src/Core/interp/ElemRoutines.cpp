/*
 * Implements the shared routines. The four element operations build a new number element from
 * their operands' numbers, and division goes through divideNumbers for its zero test. The rest are
 * negation into a node and table lookups for relation and element-kind texts. The last is the end
 * test of a set-iterator walk. Nothing here keeps state between calls.
 */
#include "Core/interp/ElemRoutines.h"

#include <array>

#include "Core/interp/CodeNode.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/SetIterator.h"
#include "Core/values/Tuple.h"

namespace core {

ElemPtr addElems(const ElemPtr& left, const ElemPtr& right) {
  return makeNumberElem(left->getNumber() + right->getNumber());
}

ElemPtr subtractElems(const ElemPtr& left, const ElemPtr& right) {
  return makeNumberElem(left->getNumber() - right->getNumber());
}

ElemPtr multiplyElems(const ElemPtr& left, const ElemPtr& right) {
  return makeNumberElem(left->getNumber() * right->getNumber());
}

// Going through divideNumbers makes element division raise the same ZeroDivisionError as plain
// number division.
ElemPtr divideElems(const ElemPtr& left, const ElemPtr& right) {
  return makeNumberElem(divideNumbers(left->getNumber(), right->getNumber()));
}

double divideNumbers(double left, double right) {
  // The == test matches both +0.0 and -0.0, so 5 / -0.0 throws instead of giving -inf.
  if (right == 0.0) throw Exception(ZeroDivisionError, "Error: Division by zero");
  return left / right;
}

const CodeNodePtr& negateNumberInto(const CodeNodePtr& target, const CodeNodePtr& source) {
  // Reading the source first means a throw from getNumber leaves target untouched.
  const double x = source->getNumber();
  target->setNumber(-x);
  return target;
}

std::string senseText(int32_t code) {
  switch (code) {
    case 1: return ">=";
    case 2: return "<=";
    case 4: return "=";
    // For example, code 3 or 0 lands here and gives the empty text.
    default: return std::string();
  }
}

const char* elemKindName(int32_t kind) noexcept {
  static constexpr std::array<const char*, 8> kNames = {
      "(none)", "bool", "number", "string", "name", "symbol", "term", "term matrix"};
  // Casting to unsigned turns a negative kind such as -1 into 4294967295, so this one bound test
  // rejects both ends.
  const auto index = static_cast<uint32_t>(kind);
  return index < kNames.size() ? kNames[index] : "unreachable";
}

bool bindingsDiffer(const SetIterator& a, const SetIterator& b) {
  // Cheap field comparisons come first, so Tuple::equals runs only when every other field matches
  // and both patterns exist.
  if (a.kind != b.kind || a.position != b.position || a.set != b.set) return true;
  if (a.start != b.start || a.end != b.end) return false;
  if (!a.pattern || !b.pattern) return static_cast<bool>(a.pattern) != static_cast<bool>(b.pattern);
  return !Tuple::equals(*a.pattern, *b.pattern);
}

}  // namespace core
