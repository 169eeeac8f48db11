#pragma once
#include <array>
#include <cstdint>
#include <string>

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
  std::string modelName_;
  std::string modelDir_;
  std::array<uint32_t, kMessageNumbers> messageCounts_{};
  SymbolRegistry symbols_;
};

}  // namespace core
