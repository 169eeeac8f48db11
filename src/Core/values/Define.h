#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Core/Forward.h"

namespace core {

// A named, parameterised expression of the language. Kind: 0 registered, 1
// numeric, 2 logical, 3 set, 4 variable expression.
class Define {
 public:
  Define(std::string_view name, int32_t kind) : name_(name), kind_(kind) {}

  std::string_view name() const noexcept { return name_; }
  int32_t kind() const noexcept { return kind_; }
  void setKind(int32_t kind) noexcept { kind_ = kind; }

  const TuplePtr& params() const noexcept { return params_; }
  const std::shared_ptr<CodeNode>& body() const noexcept { return body_; }
  void setParams(TuplePtr params) { params_ = std::move(params); }
  void setBody(std::shared_ptr<CodeNode> body) { body_ = std::move(body); }

 private:
  std::string_view name_;
  int32_t kind_;
  TuplePtr params_;
  std::shared_ptr<CodeNode> body_;
};

// The defines of one workspace, by name.
class DefineManager {
 public:
  // Registers a new define under name, replacing any earlier one.
  std::shared_ptr<Define> add(std::string_view name, int32_t kind);
  std::shared_ptr<Define> find(std::string_view name) const;
  void clear() noexcept { defines_.clear(); }
  std::size_t size() const noexcept { return defines_.size(); }

 private:
  std::map<std::string, std::shared_ptr<Define>, std::less<>> defines_;
};

}  // namespace core
