#include "Core/front/BaseParser.h"

namespace core {

BaseParser::BaseParser(ModelStore* store, Workspace* workspace)
    : store_(store), workspace_(workspace) {}

BaseParser::~BaseParser() = default;

}  // namespace core
