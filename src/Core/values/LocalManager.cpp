/*
 * Keeps the stack of local bindings as a vector in which each frame starts with a marker entry, so
 * popping a frame means popping down to the nearest marker. Every push or pop bumps the layout
 * count, which lets readers keep a stack position and skip the name search until the layout
 * changes. rebindTopFrame swaps values in place and leaves the layout alone, so kept positions
 * stay valid across it. Name lookups walk from the top down, while the index tuple and the values
 * text walk from the bottom up.
 */
#include "Core/values/LocalManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

void LocalManager::pushFrame(const Tuple& pattern, const Tuple& values) {
  pushFrameOf(pattern, values, false);
}

void LocalManager::pushFrameSharing(const Tuple& pattern, const Tuple& values) {
  pushFrameOf(pattern, values, true);
}

// mark is the stack size before the marker, so a failure at any position cuts the stack back to
// exactly what it was. newLayout runs before the resize because positions kept for the removed
// bindings become invalid. Pattern positions that are not names bind nothing. A null value in
// sharing mode goes to push, so it raises LogicError just as copying does.
void LocalManager::pushFrameOf(const Tuple& pattern, const Tuple& values, bool share) {
  const std::size_t mark = stack_.size();
  pushFrameBottom();
  try {
    for (int32_t i = 0; i < static_cast<int32_t>(pattern.size()); ++i) {
      const ElemPtr& p = pattern.elems()[i];
      if (!p || p->kind() != Elem::Name) continue;
      ElemPtr value = values.get(i);
      if (share && value) {
        newLayout();
        stack_.push_back(LocalBinding{p->getName(), std::move(value), false});
      } else {
        push(p->getName(), value);
      }
    }
  } catch (...) {
    newLayout();
    stack_.resize(mark);
    throw;
  }
}

bool LocalManager::rebindTopFrame(std::span<const ElemPtr> values, const uint32_t* positions,
                                  std::size_t n) noexcept {
  // All checks run before any write, so a false result leaves the stack unchanged. For n = 2 and
  // the stack [x, marker, i, j], the size is 4 and entry 1 must be the marker.
  if (stack_.size() <= n || !stack_[stack_.size() - n - 1].frameBottom) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (positions[k] >= values.size() || !values[positions[k]]) return false;
  // The layout is not bumped here, because no binding moves and readers' kept positions still
  // point at the same names.
  LocalBinding* bindings = stack_.data() + (stack_.size() - n);
  // An outer component of a product mostly stays the same element.
  for (std::size_t k = 0; k < n; ++k) {
    const ElemPtr& value = values[positions[k]];
    // Assigning only on a change avoids reference-count traffic for the outer components that stay
    // the same.
    if (bindings[k].value != value) bindings[k].value = value;
  }
  return true;
}

void LocalManager::push(std::string_view name, const ElemPtr& value) {
  if (!value) {
    throw Exception(LogicError, "local binding " + std::string(name) + " has no value");
  }
  newLayout();
  // The binding owns a deep copy, so later changes to the caller's element do not reach it.
  stack_.push_back(LocalBinding{name, copyElem(*value), false});
}

void LocalManager::pushFrameBottom() {
  newLayout();
  stack_.push_back(LocalBinding{{}, nullptr, true});
}

void LocalManager::popFrame() noexcept {
  newLayout();
  while (!stack_.empty()) {
    // The flag is read before pop_back destroys the entry. Without a marker, the whole stack is
    // emptied.
    const bool bottom = stack_.back().frameBottom;
    stack_.pop_back();
    if (bottom) break;
  }
}

ElemPtr LocalManager::lookup(const char* name) const {
  if (name == nullptr) return nullptr;
  const LocalBinding* found = binding(std::string_view(name, std::strlen(name)));
  return found ? found->value : nullptr;
}

const Elem* LocalManager::boundValue(std::string_view name) const noexcept {
  const LocalBinding* found = binding(name);
  return found ? found->value.get() : nullptr;
}

const Elem* LocalManager::lookUpAndKeep(std::string_view name, uint64_t& layout,
                                        uint32_t& position) const noexcept {
  const LocalBinding* found = binding(name);
  if (!found) {
    position = kUnbound;
    layout = layout_;
    return nullptr;
  }
  // The position is the binding's index in stack_. kUnbound is reserved for "none", so an index at
  // or above it leaves layout stale and forces a fresh lookup next time.
  const auto at = static_cast<std::size_t>(found - stack_.data());
  // A position too large to keep is looked up every time.
  if (at < kUnbound) {
    position = static_cast<uint32_t>(at);
    layout = layout_;
  }
  return found->value.get();
}

const LocalBinding* LocalManager::binding(std::string_view name) const noexcept {
  if (name.empty()) return nullptr;
  // Names of one statement mostly share their text; others mostly differ in
  // their first character, compared before the rest.
  const char first = name.front();
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    // Sizes are compared first. Equal data pointers identify a name from the same text without
    // comparing characters. Markers are skipped.
    if (it->name.size() == name.size() && !it->frameBottom &&
        (it->name.data() == name.data() || (it->name.front() == first && it->name == name)))
      return &*it;
  }
  return nullptr;
}

namespace {

// A bound value as a position of an index tuple: plain values (numbers,
// texts, names, truth values) are never changed once made, so the tuple
// shares them; a term or tensor is copied, as an element of its own compares
// unequal to every other.
ElemPtr indexElem(const ElemPtr& value) {
  switch (value->kind()) {
    case Elem::None:
    case Elem::Bool:
    case Elem::Number:
    case Elem::String:
    case Elem::Name:
      return value;
    default:
      return copyElem(*value);
  }
}

}  // namespace

TuplePtr LocalManager::currentIndexTuple() const {
  const auto bound = [](const LocalBinding& b) { return !b.frameBottom && !b.name.empty(); };
  // The named bindings are counted first so the tuple is allocated once at its final size. A null
  // value stays a null position.
  const auto n = std::count_if(stack_.begin(), stack_.end(), bound);
  auto t = Tuple::ofSize(static_cast<std::size_t>(n));
  ElemPtr* out = t->elems().data();
  for (const auto& b : stack_) {
    if (!bound(b)) continue;
    *out++ = b.value ? indexElem(b.value) : nullptr;
  }
  return t;
}

std::string LocalManager::valuesText() const {
  std::string out;
  bool first = true;
  for (const auto& b : stack_) {
    // Unnamed bindings are left out, so the "_" separators stand only between named values.
    if (b.frameBottom || b.name.empty()) continue;
    if (!first) out += '_';
    first = false;
    out += b.value->toString(false);
  }
  return out;
}

std::string LocalManager::bindingsText() const {
  std::string out;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->frameBottom) continue;
    if (!out.empty()) out += ", ";
    out += std::string(it->name) + " = " + it->value->toString(false);
  }
  return out;
}

void LocalManager::print(std::ostream& out) const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->frameBottom) {
      out << "Frame Bottom\n";
    } else {
      out << it->name << " = " << it->value->toString(true) << '\n';
    }
  }
}

LocalScope::LocalScope(LocalManager& manager, const Tuple& pattern, const Tuple& values,
                       Binding binding)
    : manager_(&manager) {
  if (binding == Shared) {
    manager_->pushFrameSharing(pattern, values);
  } else {
    manager_->pushFrame(pattern, values);
  }
}

}  // namespace core
