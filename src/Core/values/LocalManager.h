#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Forward.h"

namespace core {

// A loop index or define parameter bound to its own copy of a value. A frame
// bottom carries the marker flag and nothing else.
struct LocalBinding {
  std::string_view name;
  ElemPtr value;
  bool frameBottom = false;
};

// The stack of local bindings of one parser state. Lookups run from the
// innermost binding outwards, so an inner binding hides an outer one.
class LocalManager {
 public:
  LocalManager() = default;
  virtual ~LocalManager() = default;

  // A marker, then one binding per name element of the pattern to the value
  // at the same position. Fails with LogicError, leaving the stack as it
  // was, when a name position has no value.
  void pushFrame(const Tuple& pattern, const Tuple& values);
  // The same, the bindings sharing the elements of values instead of
  // copies: for a tuple of the caller's own whose elements nothing changes
  // while the frame is open.
  void pushFrameSharing(const Tuple& pattern, const Tuple& values);
  // popFrame, then pushFrameSharing, for the caller's own frame on top of
  // the stack, made by pushFrameSharing with a pattern whose n names stand
  // at these positions: its bindings take the elements of values there, in
  // place. False, with the stack as it was, when the top frame has another
  // number of bindings or a position has no element.
  bool rebindTopFrame(std::span<const ElemPtr> values, const uint32_t* positions,
                      std::size_t n) noexcept;
  // Binds name to a deep copy of value; an empty value raises LogicError.
  void push(std::string_view name, const ElemPtr& value);
  void pushFrameBottom();
  // Removes bindings down to and including the topmost marker.
  void popFrame() noexcept;

  // The value bound to name, innermost first; empty when unbound.
  ElemPtr lookup(const char* name) const;
  // The same value without taking a share of it: valid until the binding
  // is popped.
  const Elem* boundValue(std::string_view name) const noexcept;
  // boundValue for a reader that keeps where it found the name: the
  // position of the binding (kUnbound for none) and the layout then. The
  // name is looked up only when bindings were pushed or popped since;
  // rebinding the values of the top frame moves no binding.
  static constexpr uint32_t kUnbound = UINT32_MAX;
  const Elem* boundValue(std::string_view name, uint64_t& layout,
                         uint32_t& position) const noexcept {
    if (layout != layout_) return lookUpAndKeep(name, layout, position);
    return position == kUnbound ? nullptr : stack_[position].value.get();
  }

  // What boundValue(name, layout, position) gives without the name, for a
  // reader whose layout is still the current one: true with the value
  // (null for none); false, with found as it was, otherwise.
  bool keptBinding(uint64_t layout, uint32_t position, const Elem*& found) const noexcept {
    if (layout != layout_) return false;
    found = position == kUnbound ? nullptr : stack_[position].value.get();
    return true;
  }

  // A new tuple of the values of all named bindings, outermost first: it
  // shares plain values (numbers, texts, names, truth values) and holds
  // copies of terms and tensors.
  TuplePtr currentIndexTuple() const;
  // Values of the named bindings, outermost first, joined by "_".
  std::string valuesText() const;
  // "name = value" of every binding, innermost first, joined by ", ".
  std::string bindingsText() const;
  // One line per binding, innermost first; markers print "Frame Bottom".
  void print(std::ostream& out) const;

  int32_t nextInBlockNo() noexcept { return ++inBlockNo_; }
  int32_t nextAndNo() noexcept { return ++andNo_; }
  void resetInBlockNo() noexcept { inBlockNo_ = 0; }
  void resetAndNo() noexcept { andNo_ = 0; }

  std::size_t depth() const noexcept { return stack_.size(); }

 private:
  int32_t inBlockNo_ = 0;
  int32_t andNo_ = 0;
  std::vector<LocalBinding> stack_;
  // The layout: changes whenever a binding is pushed or popped, never 0.
  // Readers keep the layout of their own manager only (a code node reads the
  // bindings of the parser state that made it), so a count of its own
  // serves.
  void newLayout() noexcept { ++layout_; }
  uint64_t layout_ = 1;
  // The lookup of boundValue for a reader whose layout is not the current.
  const Elem* lookUpAndKeep(std::string_view name, uint64_t& layout,
                            uint32_t& position) const noexcept;

  void pushFrameOf(const Tuple& pattern, const Tuple& values, bool share);
  // The innermost binding of name; null when unbound.
  const LocalBinding* binding(std::string_view name) const noexcept;
};

// Pushes a frame for one iteration and pops it when the scope ends, also
// while an exception unwinds.
class LocalScope {
 public:
  // How the frame binds the values: copies, or the elements themselves
  // (LocalManager::pushFrameSharing).
  enum Binding { Copies, Shared };
  LocalScope(LocalManager& manager, const Tuple& pattern, const Tuple& values,
             Binding binding = Copies);
  ~LocalScope() { manager_->popFrame(); }
  LocalScope(const LocalScope&) = delete;
  LocalScope& operator=(const LocalScope&) = delete;

 private:
  LocalManager* manager_;
};

}  // namespace core
