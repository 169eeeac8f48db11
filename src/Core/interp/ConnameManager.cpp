#include "Core/interp/ConnameManager.h"

#include <charconv>

#include "Core/model/ModelStore.h"

namespace core {

void ConnameManager::reset() {
  last_.clear();
  current_.clear();
  stem_ = 0;
}

std::string ConnameManager::makeName() {
  // Made in the last name's own memory: one name per constraint, most of
  // them in a run of the same family, whose stem stays in place.
  char digits[16];
  char* const end = std::to_chars(digits, digits + sizeof digits, counter_).ptr;
  if (stem_ == 0) {
    last_.assign(current_);
    last_ += '_';
    stem_ = last_.size();
  } else {
    last_.resize(stem_);
  }
  last_.append(digits, static_cast<std::size_t>(end - digits));
  return last_;
}

bool ConnameManager::makeAnonName(const ModelStore& store, const std::string& family) {
  stem_ = 0;
  current_ = family;
  if (family == "_") current_ = "_QIRO_ANON_CONS_" + std::to_string(++anonCounter_);
  counter_ = 1;
  last_ = current_ + "_1";
  if (store.hasCons(last_)) return false;
  last_ += "_a_0";
  return !store.hasCons(last_);
}

}  // namespace core
