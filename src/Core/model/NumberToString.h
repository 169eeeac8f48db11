#pragma once
#include <string>

namespace core {

// Number text of the model texts: "inf"/"-inf" for the largest doubles; with
// precision >= 0 fixed notation with that many decimals; otherwise an integer
// text when the value is a 64-bit integer, else the general format.
std::string numberToString(double value, int precision, bool withSign);

}  // namespace core
