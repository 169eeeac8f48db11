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

// The name of the statement that made the set of this name: the sets of a
// statement are named after it, "_" and their number.
inline std::string sosStatementName(const std::string& setName) {
  const std::size_t cut = setName.find_last_not_of("0123456789");
  if (cut == std::string::npos || cut + 1 == setName.size() || setName[cut] != '_' || cut == 0)
    return setName;
  return setName.substr(0, cut);
}

}  // namespace core
