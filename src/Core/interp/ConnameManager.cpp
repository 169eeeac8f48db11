#include "Core/interp/ConnameManager.h"

#include "Core/model/ModelStore.h"

namespace core {

void ConnameManager::reset() {
  last_.clear();
  current_.clear();
}

std::string ConnameManager::makeName() {
  last_ = current_ + "_" + std::to_string(counter_);
  return last_;
}

bool ConnameManager::makeAnonName(const ModelStore& store, const std::string& family) {
  current_ = family;
  if (family == "_") current_ = "_QIRO_ANON_CONS_" + std::to_string(++anonCounter_);
  counter_ = 1;
  last_ = current_ + "_1";
  if (store.hasCons(last_)) return false;
  last_ += "_a_0";
  return !store.hasCons(last_);
}

}  // namespace core
