#pragma once
#include <string>
#include <vector>

namespace core {

// The text before the last "." of the last path component; the path as it is
// when that component has no ".".
std::string stripExtension(const std::string& path);

// Cuts text at every delimiter; with trim, blanks and line-end characters are
// removed from both ends of each field. Empty fields are dropped.
std::vector<std::string> splitString(const std::string& text, char delimiter, bool trim);

}  // namespace core
