#pragma once
// Code trees built by hand for tests: a fresh workspace whose parser state
// is inside a chunk, so the nodes made here belong to it and carry the
// chunk's position in their errors.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/Stmt.h"
#include "workspace/Workspace.h"

namespace testsupport {

struct TreeBuilder {
  explicit TreeBuilder(const std::string& text = "t;") {
    ws.parser().currentStatement =
        std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", text, 1);
  }
  core::BaseParser& p() { return ws.parser(); }
  core::CodeNodePtr node(core::CodeNode::Handler h, std::vector<core::CodeNodePtr> children = {}) {
    return core::CodeNode::make(&p(), h, children.size(), std::move(children));
  }
  core::CodeNodePtr number(double x) { return p().makeNumberNode(x); }

  core::Workspace ws{"m"};
};

}  // namespace testsupport
