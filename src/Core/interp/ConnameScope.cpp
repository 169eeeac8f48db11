/*
 * Ties the naming of one constraint family to this scope's lifetime, and records whether the
 * family's first member name was still free in the model.
 */
#include "Core/interp/ConnameScope.h"

#include "Core/front/BaseParser.h"
#include "Core/values/Exception.h"

namespace core {

ConnameScope::ConnameScope(BaseParser* parser, const std::string& family, bool active)
    : parser_(parser), active_(active) {
  if (!active_) return;
  if (!parser_ || !parser_->store())
    throw Exception(LogicError, "constraint family " + family + " opened without a model");
  free_ = parser_->connames().makeAnonName(*parser_->store(), family) ? 1 : 0;
}

ConnameScope::~ConnameScope() {
  // An inactive scope leaves the name manager exactly as it found it.
  if (active_) parser_->connames().reset();
}

}  // namespace core
