#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  // The calls of this define being evaluated now; a call made while another
  // runs works on its own copy of the body.
  int32_t activeCalls() const noexcept { return activeCalls_; }
  void enterCall() noexcept { ++activeCalls_; }
  void leaveCall() noexcept { --activeCalls_; }

 private:
  std::string_view name_;
  int32_t kind_;
  int32_t activeCalls_ = 0;
  TuplePtr params_;
  std::shared_ptr<CodeNode> body_;
};

// The defines of one workspace, by name.
class DefineManager {
 public:
  // Registers a new define under name, replacing any earlier one.
  std::shared_ptr<Define> add(std::string_view name, int32_t kind);
  std::shared_ptr<Define> find(std::string_view name) const;
  // Unregisters define when it is the one registered under its name (a
  // declaration that failed), so the name can be declared again. Returns
  // its body, which it drops, with its parameters.
  std::shared_ptr<CodeNode> remove(const std::shared_ptr<Define>& define);
  // Takes every define's body (and drops the parameters). A recursive define
  // holds itself through the def leaves of its body, so the registry's
  // owner takes the bodies before it goes.
  std::vector<std::shared_ptr<CodeNode>> takeBodies();
  void clear() noexcept { defines_.clear(); }
  std::size_t size() const noexcept { return defines_.size(); }

 private:
  std::map<std::string, std::shared_ptr<Define>, std::less<>> defines_;
};

}  // namespace core
