/*
 * Implements tensor variables and a per-thread guard on how deeply auxiliary definitions nest.
 * Each NDDefinitionDepth object counts one level for as long as it lives. collectParams and
 * factorText create one before they go into a definition, so a definition that contains itself
 * raises RecursionError.
 */
#include "Core/algebra/NDVar.h"

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/Shape.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {
// One counter per thread, so walks on different threads do not add to each other's depth.
thread_local int definitionDepth = 0;
}  // namespace

NDDefinitionDepth::NDDefinitionDepth() {
  if (++definitionDepth > kMaxDefinitionDepth) {
    // Undone here because a destructor does not run when its constructor throws.
    --definitionDepth;
    throw Exception(RecursionError, "tensor variable definitions nested too deeply");
  }
}

NDDefinitionDepth::~NDDefinitionDepth() { --definitionDepth; }

NDVar::NDVar(const std::vector<uint64_t>& extents) { shape = makeShape(extents); }

NDVar::NDVar(const NDExprPtr& expression) {
  // A null expression leaves the variable without a definition.
  if (expression) definition_ = expression->deepCopy();
}

NDVar::~NDVar() = default;

void NDVar::collectParams(TensorModel& model) {
  if (!definition_) return;
  NDDefinitionDepth depth;
  definition_->collectParams(model);
}

void NDVar::setElement(const VarPtr& var, const std::string& key) { elements_[key] = var; }

VarPtr NDVar::findElement(const std::string& key) const {
  const auto it = elements_.find(key);
  return it == elements_.end() ? VarPtr() : it->second;
}

uint64_t NDVar::takeFlattenNumbers(uint64_t n) noexcept {
  // For example, with 5 numbers taken, takeFlattenNumbers(3) answers 5 and the next call starts at
  // 8.
  const uint64_t first = flattenNumbers_;
  flattenNumbers_ += n;
  return first;
}

std::string NDVar::toString() const {
  if (kind_ == Auxiliary) return {};
  std::string text = "VAR " + name_ + "(";
  if (shape) {
    for (std::size_t i = 0; i < shape->dims.size(); ++i) {
      if (i > 0) text += ',';
      text += std::to_string(shape->dims[i]);
    }
  }
  return text + ")";
}

std::string NDVar::factorText() const {
  std::string text;
  if (kind_ == Auxiliary) {
    NDDefinitionDepth depth;
    // An auxiliary variable without a definition prints as "()".
    const std::string inner = definition_ ? definition_->toString() : std::string();
    text.reserve(inner.size() + 2);
    text.push_back('(');
    text += inner;
    text.push_back(')');
  } else {
    text = name_;
  }
  // A factor defined by a transposed product prints as (A*x)^T, not ((A*x)^T).
  const std::string tail = ")^T)";
  // For example, "((A*x)^T)" becomes "(A*x)^T". The size check keeps the tail comparison inside
  // the text.
  if (text.size() > 5 && text[0] == '(' && text[1] == '(' &&
      text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace core
