#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// A special ordered set: weighted variables in order of addition.
class SOSet {
 public:
  struct Member {
    VarPtr var;
    double weight;
  };

  SOSet(std::string name, int32_t sosType, int32_t priority)
      : name(std::move(name)), sosType(sosType), priority(priority) {}

  // Appends (v, w) and marks v used.
  void addMember(const VarPtr& v, double w);

  std::string name;
  int32_t sosType;
  int32_t priority;
  std::vector<Member> members;
};

}  // namespace core
