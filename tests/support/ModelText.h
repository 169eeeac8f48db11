#pragma once
// A workspace that runs model text, with readers of the named values the
// statements assigned and of the errors and warnings they raised.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Entry.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace testsupport {

// A declared symbol: its index set (detailed text), then its entries as
// "index: value", in entry order, each after "; "; "none" for no symbol.
inline std::string symbolText(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  if (!symbol) return "none";
  std::string out = symbol->indexSet() ? symbol->indexSet()->toString(1) : "(no index set)";
  for (const core::EntryPtr& e : symbol->entries()) out += "; " + e->toString(2);
  return out;
}

// Only the entries of symbolText, joined by "; ".
inline std::string symbolEntries(core::Workspace& ws, const char* name) {
  const std::string all = symbolText(ws, name);
  const std::size_t cut = all.find("; ");
  return cut == std::string::npos ? "" : all.substr(cut + 2);
}

struct ModelText {
  void run(const std::string& text) { ws.eval(text); }
  // The node an assignment stored under the name; a void node (and a
  // failed expectation) when there is none.
  core::CodeNodePtr value(const char* name) {
    core::CodeNodePtr node = ws.parser().findNamedValue(name).value;
    EXPECT_TRUE(node) << name << " has no value";
    return node ? node : core::CodeNode::make(nullptr, core::i_nop);
  }
  double number(const char* name) { return std::get<core::NumberKind>(value(name)->value); }
  std::string text(const char* name) { return std::get<core::StringKind>(value(name)->value); }
  bool truth(const char* name) { return std::get<core::BoolKind>(value(name)->value); }
  // The detailed text of a set value ("List: |1|{1, 2}").
  std::string set(const char* name) {
    return std::get<core::SetKind>(value(name)->value)->toString(1);
  }
  // "true" or "false" for the condition assigned to r, or the error it
  // raises without its position.
  std::string truthOf(const std::string& condition) {
    const std::string statement = "r = " + condition + ";";
    std::string error = failure(statement);
    if (error != "no exception") return error;
    return truth("r") ? "true" : "false";
  }
  // The error that running text raises, without its position.
  std::string failure(const std::string& text) {
    return errorMessage([&] { ws.eval(text); });
  }
  // What running text writes on standard error.
  std::string warnings(const std::string& text) {
    return captured(text, testing::internal::CaptureStderr, testing::internal::GetCapturedStderr);
  }
  // What running text writes on standard output.
  std::string printed(const std::string& text) {
    return captured(text, testing::internal::CaptureStdout, testing::internal::GetCapturedStdout);
  }

  core::Workspace ws{"m"};

 private:
  std::string captured(const std::string& text, void (*capture)(), std::string (*get)()) {
    capture();
    try {
      ws.eval(text);
    } catch (...) {
      get();
      throw;
    }
    return get();
  }
};

}  // namespace testsupport
