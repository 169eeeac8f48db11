#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/front/BaseParser.h"
#include "Core/model/ModelStore.h"
#include "Core/values/SymbolRegistry.h"

namespace core {

// The per-model object: one model with its options and everything the
// interpreter builds from it. Never copied or moved: the parser state and
// every code node keep its address.
class Workspace {
 public:
  static constexpr int kMessageNumbers = 1000;

  explicit Workspace(const std::string& modelName);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Message limiter. allowMessage counts one occurrence of message n and
  // answers whether the caller shall print it now; a number outside 0..999
  // counts nothing and answers false.
  int resetMessageCounts();
  bool allowMessage(int32_t n);
  void reportSuppressedMessages() const;
  uint32_t messageCount(int32_t n) const;

  // Sets one option. Known keys: "presolve" (integer text: 0 gives the
  // simplification level 1, -1 gives 3, anything else 0; set in the parser
  // state and in the store) and "debug_level" or "debuglevel" (integer text:
  // the parser state's debug level). Integer texts are read as std::stoi
  // reads them, with its errors. Any other key is rejected with
  // AttributeError.
  void setOption(const std::string& key, const std::string& value);

  // Model text. eval queues the text (unless it is empty) as a chunk of
  // "<stdin>" from line 1, then parses and runs every pending chunk in
  // order, each statement as soon as it has been parsed, and at the end
  // writes the Pyomo script when the parser's "pygen" setting is on. The
  // cursor moves past a chunk before it is parsed, so a failing chunk is
  // not run again while the chunks after it stay pending for the next eval.
  // Warning "empty statements" when nothing is pending; ParseError "parse
  // error" when the parser gives up without an error of its own; the errors
  // of parsing and running pass through.
  void eval(const std::string& text);
  // Adds a chunk to the end of the queue; runs nothing.
  void queueChunk(const std::string& filename, const std::string& text, int firstLine);
  // Every chunk ever queued, and the position of the next one to run.
  const std::vector<std::shared_ptr<Stmt>>& statements() const noexcept { return stmts_; }
  std::size_t nextStatement() const noexcept { return nextStmt_; }

  // The scalar model, held by value for the workspace's whole life.
  ModelStore& store() noexcept { return store_; }
  const ModelStore& store() const noexcept { return store_; }

  // The parser and interpreter state, made right after the store.
  BaseParser& parser() noexcept { return parser_; }
  const BaseParser& parser() const noexcept { return parser_; }

  // The model's symbols, with the built-ins "@@", "_con" and "_ncons".
  SymbolRegistry& symbols() noexcept { return symbols_; }
  const SymbolRegistry& symbols() const noexcept { return symbols_; }

  const std::string& modelName() const noexcept { return modelName_; }
  const std::string& modelDir() const noexcept { return modelDir_; }

 private:
  void setModelName(const std::string& value);

  ModelStore store_;
  BaseParser parser_;
  std::vector<std::shared_ptr<Stmt>> stmts_;
  std::string modelName_;
  std::string modelDir_;
  std::array<uint32_t, kMessageNumbers> messageCounts_{};
  std::size_t nextStmt_ = 0;
  SymbolRegistry symbols_;
};

}  // namespace core
