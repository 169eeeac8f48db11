#pragma once
// What an error can say of a name that nothing declared.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Core/Forward.h"

namespace core {

// "name `NAME` is not declared", and "; did you mean `N`?" when the
// workspace declares a name N within one edit of NAME (two for names of
// more than four letters).
std::string undeclaredNameMessage(const Workspace* workspace, std::string_view name);

// The one of the candidates that word is nearest, within the same edits;
// empty when none is that near.
std::string_view nearestOf(std::string_view word, std::initializer_list<std::string_view> candidates);

}  // namespace core
