#pragma once
#include <cstddef>
#include <vector>

#include "Core/interp/CodeNode.h"

namespace core {

// Element lists and tuples written in the model text.
// An element list of its one child.
CodeNodePtr i_elem_list_new(CodeNodePtr node);

// The element list of child 0 extended by child 1.
CodeNodePtr i_elem_list_add(CodeNodePtr node);

// The tuple of the element list of child 0.
CodeNodePtr i_tuple_new(CodeNodePtr node);

// The operands of a subscript that are all numbers or texts, as in y[i + 1, j].
struct SubscriptValues {
  static constexpr std::size_t kMost = 16;
  std::size_t count = 0;
  // Operand k: a number, or the element of a text when texts has one at k
  // (texts stays empty while every operand is a number).
  double numbers[kMost];
  std::vector<ElemPtr> texts;
  bool isText(std::size_t k) const noexcept { return k < texts.size() && texts[k]; }
};

// Evaluates an i_tuple_new node as i_tuple_new does, except that a tuple
// whose operands are all numbers or texts is not made: true then, with the
// operands in values (setSubscriptTuple makes the tuple).
bool evalSubscript(CodeNode& node, SubscriptValues& values);
// The operands of an i_tuple_new node when every one is a loop index bound
// to a number, such an index plus or minus a number, or arithmetic of
// numbers that numberTree reads, as in y[i + 1, j]: true with them in
// values; false, with nothing evaluated, otherwise (values is then of no
// use).
bool localSubscript(CodeNode& node, SubscriptValues& values);
// The tuple of these values becomes the node's value; the tuple it held,
// and its number elements, are reused when nothing else holds them.
void setSubscriptTuple(CodeNode& node, SubscriptValues& values);

// A new empty tuple.
CodeNodePtr i_tuple_empty(CodeNodePtr node);

// The elements of the tuple of child 0 followed by those of child 1.
CodeNodePtr i_tuple_combine(CodeNodePtr node);

// A list of the tuple of child 0.
CodeNodePtr i_tuple_list_new(CodeNodePtr node);

// The tuple list of child 0 extended by the tuple of child 1.
CodeNodePtr i_tuple_list_add(CodeNodePtr node);

// An entry of the tuple of child 0 and the value of child 1.
CodeNodePtr i_entry(CodeNodePtr node);

// A list of the entry of child 0.
CodeNodePtr i_entry_list_new(CodeNodePtr node);

// The entry list of child 0 extended by the entry of child 1.
CodeNodePtr i_entry_list_add(CodeNodePtr node);

// The subsets of the set of child 0 with sizes child 1 to child 2.
CodeNodePtr i_entry_list_subsets(CodeNodePtr node);

// All subsets of the set of child 0.
CodeNodePtr i_entry_list_powerset(CodeNodePtr node);

}  // namespace core
