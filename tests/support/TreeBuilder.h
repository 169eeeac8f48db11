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
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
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
  // A leaf holding the set.
  core::CodeNodePtr set(core::SetPtr s) {
    core::CodeNodePtr n = node(core::i_nop);
    n->setSet(std::move(s));
    return n;
  }
  // A name leaf, and the value bound to the name (i_local_deref).
  core::CodeNodePtr name(const char* text) { return p().makeNameNode(p().intern(text)); }
  core::CodeNodePtr local(const char* text) { return node(core::i_local_deref, {name(text)}); }
  // The element list of the values, as the grammar chains it, and the tuple
  // of such a list.
  core::CodeNodePtr elemList(const std::vector<core::CodeNodePtr>& values) {
    core::CodeNodePtr list = node(core::i_elem_list_new, {values.at(0)});
    for (std::size_t i = 1; i < values.size(); ++i)
      list = node(core::i_elem_list_add, {list, values[i]});
    return list;
  }
  core::CodeNodePtr tuple(const std::vector<core::CodeNodePtr>& values) {
    return node(core::i_tuple_new, {elemList(values)});
  }
  // An index set over the pattern, the set and the condition.
  core::CodeNodePtr idxSet(core::CodeNodePtr pattern, core::SetPtr s, core::CodeNodePtr condition) {
    return node(core::i_idxset_new, {std::move(pattern), set(std::move(s)), std::move(condition)});
  }

  core::Workspace ws{"m"};
};

}  // namespace testsupport
