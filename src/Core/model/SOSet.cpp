/*
 * Appends a weighted member to the set and marks its variable used.
 */
#include "Core/model/SOSet.h"

#include "Core/model/Var.h"

namespace core {

void SOSet::addMember(const VarPtr& v, double w) {
  members.push_back({v, w});
  v->used = true;
}

}  // namespace core
