#include "Core/values/Entry.h"

#include <cstdio>

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

TuplePtr indexCopy(const TuplePtr& index) {
  return index ? makeTuple(*index) : std::make_shared<Tuple>();
}

// The bare number text: "%f", then the trailing zeros, then the trailing
// points removed (2.5, 3, 100; 1e-7 gives 0).
std::string plainNumber(double x) {
  char buffer[328];
  std::snprintf(buffer, sizeof buffer, "%f", x);
  std::string text(buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

Entry::Entry(const TuplePtr& index, double number)
    : index_(indexCopy(index)), kind_(NumberType), value_(std::in_place_index<1>, number) {}

Entry::Entry(const TuplePtr& index, const std::string& text)
    : index_(indexCopy(index)), kind_(StringType), value_(std::in_place_index<2>, text) {}

Entry::Entry(const TuplePtr& index, const SetPtr& set)
    : index_(indexCopy(index)), kind_(SetType), value_(std::in_place_index<3>, set) {}

Entry::Entry(const TuplePtr& index, const VarPtr& var)
    : index_(indexCopy(index)), kind_(VarType), value_(std::in_place_index<4>, var) {}

Entry::Entry(const TuplePtr& index, const ConsPtr& cons)
    : index_(indexCopy(index)), kind_(ConstraintType), value_(std::in_place_index<5>, cons) {}

Entry::Entry(const TuplePtr& index, const ObjPtr& obj)
    : index_(indexCopy(index)), kind_(ObjectiveType), value_(std::in_place_index<6>, obj) {}

std::string Entry::kindName() const { return symbolKindName(kind_); }

int Entry::compareIndex(const Tuple& t) const { return Tuple::compare(*index_, t); }

void Entry::setNumber(double x) {
  if (value_.index() == 1)
    std::get<1>(value_) = x;
  else
    value_.emplace<1>(x);
}

std::string Entry::toString(int32_t mode) const {
  if (mode == 1 || mode == 2) {
    std::string text;
    if (index_->size() > 0)
      text = mode == 1 ? index_->toString(1, true) + " -> " : index_->toString(0, false) + ": ";
    switch (kind_) {
      case NumberType:
        return text + fmt::format("{:g}", getNumber());
      case StringType:
        return text + "\"" + unescapeString(getString()) + "\"";
      case SetType:
        return text + getSet()->toString(1);
      default:
        throw Exception(NotImplementedError, "this type does not implement the printing operation");
    }
  }
  switch (kind_) {
    case NumberType:
      return plainNumber(getNumber());
    case StringType:
      return getString();
    case SetType:
      return getSet()->toString(1);
    default:
      return "Entry-ERR";
  }
}

EntryPtr makeNumberEntry(const TuplePtr& index, double number) {
  return std::make_shared<Entry>(index, number);
}

EntryPtr makeStringEntry(const TuplePtr& index, const std::string& text) {
  return std::make_shared<Entry>(index, text);
}

EntryPtr makeSetEntry(const TuplePtr& index, const SetPtr& set) {
  return std::make_shared<Entry>(index, set);
}

EntryPtr makeVarEntry(const TuplePtr& index, const VarPtr& var) {
  return std::make_shared<Entry>(index, var);
}

EntryPtr makeConsEntry(const TuplePtr& index, const ConsPtr& cons) {
  return std::make_shared<Entry>(index, cons);
}

EntryPtr makeObjEntry(const TuplePtr& index, const ObjPtr& obj) {
  return std::make_shared<Entry>(index, obj);
}

}  // namespace core
