/*
 * Implements the helpers that the instruction header declares out of line: finding a node's
 * workspace, printing numbered warnings that the workspace may suppress, and checking that a
 * number is a whole 32-bit value.
 */
#include "Core/interp/InstrSupport.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

namespace core {

Workspace& workspaceOf(const CodeNode& node) {
  if (!node.owner() || !node.owner()->workspace()) node.fail(LogicError, "no workspace");
  return *node.owner()->workspace();
}

void warnAt(const CodeNode& at, int32_t number, const char* text) {
  Workspace* workspace = at.owner() ? at.owner()->workspace() : nullptr;
  if (!workspace || !workspace->allowMessage(number)) return;
  std::cerr << text << std::endl;
  // The warning text is flushed by std::endl before the node's own report follows it.
  at.report(std::string());
}

std::string argumentText(double x) {
  if (x == DBL_MAX) return "inf";
  if (x == -DBL_MAX) return "-inf";
  return fmt::format("{:g}", x);
}

int32_t integralArgument(const CodeNode& node, double x, const char* role) {
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  // The negated test also rejects NaN, because every comparison with NaN is false. For example,
  // 2.5 fails the trunc test and 3e9 is above the range.
  if (!(x >= kLow && x <= kHigh) || std::trunc(x) != x) {
    node.fail(ValueError,
              std::string(role) + " " + argumentText(x) + " is too big or not an integer");
  }
  return static_cast<int32_t>(x);
}

}  // namespace core
