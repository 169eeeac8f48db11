#include <cmath>
#include <string>

#include <fmt/format.h>

#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/variable.h"
#include "workspace/HandleSupport.h"

namespace qiro {

namespace {

namespace handles = core::handles;

// A variable symbol takes the solved type once a solution is stored into
// it; its entries stay variables.
constexpr handles::HandleWords kWords{core::VarType, core::VarSolvedType, core::VarType,
                                      "symbol type not variable",
                                      "object must be a variable entity", "variable",
                                      "variables"};

// Suffix codes of the model store's variable suffixes.
enum : int32_t {
  kAstatus = 0, kSstatus = 1, kStatus = 2,
  kDefeqn = 4, kDual = 5, kInit = 6, kInit0 = 7, kLb = 8, kUb = 9, kLb0 = 10, kUb0 = 11,
  kLb1 = 12, kUb1 = 13, kLb2 = 14, kUb2 = 15, kLrc = 16, kUrc = 17, kRc = 20,
};

// A NaN bound would reach every written model file as "nan"; an infinite
// bound on its own side (-inf below, +inf above) is no bound, which is
// allowed. The other infinity is no bound and no number the model can hold
// (files would show it as "inf"): refused, naming the variable.
void refuseBound(const core::Var& var, double value, const char* member) {
  if (std::isnan(value))
    throw core::Exception(core::ValueError, std::string(member) +
                                                ": NaN is no bound of a variable; give a number "
                                                "(an infinity for no bound)");
  const bool lower = member[0] == 'l';
  if (std::isinf(value) && (value > 0) == lower)
    throw core::Exception(
        core::ValueError,
        fmt::format("{}: {} is no {} bound of variable {}; give a number ({} for no bound)", member,
                    lower ? "+inf" : "-inf", lower ? "lower" : "upper", var.toString(0),
                    lower ? "-inf" : "+inf"));
}

// A value, a start value or a fixing point must be a number a solution
// can hold: NaN and the infinities are refused, naming the member.
void refuseNonFinite(double value, const char* member) {
  handles::refuseNonFinite(value, member, "value of a variable");
}

double numberSuffix(const Variable& v, const std::shared_ptr<core::Var>& var, int32_t code) {
  v._check_var_inner_valid();
  return var->getNumberSuffix(code);
}

std::string stringSuffix(const Variable& v, const std::shared_ptr<core::Var>& var, int32_t code) {
  v._check_var_inner_valid();
  return var->getStringSuffix(code);
}

}  // namespace

Variable::Variable(const std::shared_ptr<core::Symbol>& symbol) {
  handles::checkSymbolType(symbol, kWords);
  this->symbol = symbol;
  // A scalar symbol without entry (such as the built-in "@@" of a model
  // without auxiliary variables) stays a handle on the symbol alone.
  if (handles::isScalarSymbol(*symbol) && !symbol->entries().empty())
    instance = symbol->entries().front()->getVar();
}

Variable::Variable(const std::shared_ptr<core::Var>& instance) {
  handles::checkInstancePointer(instance != nullptr);
  this->instance = instance;
}

Variable Variable::get(const Tuple& tuple) const {
  return Variable(handles::entryByTuple(symbol, *tuple.tuple, kWords)->getVar());
}

Variable Variable::get(uint64_t position) const {
  return Variable(handles::entryAt(symbol, position, kWords, kWords.wrongType)->getVar());
}

std::unique_ptr<Variable> Variable::get_ptr(int position) {
  const auto at = static_cast<uint64_t>(static_cast<int64_t>(position));
  return std::make_unique<Variable>(
      handles::entryAt(symbol, at, kWords, "symbol type not Variable")->getVar());
}

uint64_t Variable::numInstances() const {
  return handles::instanceCount(symbol, instance != nullptr);
}

std::string Variable::name() const {
  _check_valid();
  if (!instance) return std::string(symbol->name());
  // An auxiliary variable the model made itself ("@@ne_b_1") has no part
  // before "@@": it goes by its stored name.
  std::string shown = instance->displayName();
  return shown.empty() ? instance->name : shown;
}

std::string Variable::toString() const {
  _check_valid();
  if (instance) return handles::instanceText("Variable", name(), instance->toString(1));
  return handles::symbolText(name(), numInstances(), kWords);
}

Variable::iterator Variable::begin() const {
  const uint64_t n = numInstances();
  return symbol ? iterator(*this, 0, n) : iterator(*this, 0);
}

Variable::iterator Variable::end() const {
  const uint64_t n = numInstances();
  return symbol ? iterator(*this, static_cast<int32_t>(n), n) : iterator(*this, 1);
}

void Variable::_check_valid() const { handles::checkValid(symbol != nullptr, instance != nullptr); }

void Variable::_check_sym_inner_valid() const {
  handles::checkSymbol(symbol != nullptr, instance != nullptr);
}

void Variable::_check_var_inner_valid() const {
  handles::checkInstance(symbol, instance != nullptr, kWords);
}

double Variable::value() const {
  _check_var_inner_valid();
  return instance->val;
}

var::Integrality Variable::integrality() const {
  _check_var_inner_valid();
  return static_cast<var::Integrality>(instance->vclass);
}

double Variable::init() const { return numberSuffix(*this, instance, kInit); }
double Variable::init0() const { return numberSuffix(*this, instance, kInit0); }
double Variable::lb() const { return numberSuffix(*this, instance, kLb); }
double Variable::ub() const { return numberSuffix(*this, instance, kUb); }
double Variable::lb0() const { return numberSuffix(*this, instance, kLb0); }
double Variable::ub0() const { return numberSuffix(*this, instance, kUb0); }
double Variable::lb1() const { return numberSuffix(*this, instance, kLb1); }
double Variable::ub1() const { return numberSuffix(*this, instance, kUb1); }
double Variable::lb2() const { return numberSuffix(*this, instance, kLb2); }
double Variable::ub2() const { return numberSuffix(*this, instance, kUb2); }
double Variable::lrc() const { return numberSuffix(*this, instance, kLrc); }
double Variable::urc() const { return numberSuffix(*this, instance, kUrc); }
double Variable::rc() const { return numberSuffix(*this, instance, kRc); }
double Variable::dual() const { return numberSuffix(*this, instance, kDual); }
int Variable::defeqn() const { return static_cast<int>(numberSuffix(*this, instance, kDefeqn)); }
std::string Variable::astatus() const { return stringSuffix(*this, instance, kAstatus); }
std::string Variable::sstatus() const { return stringSuffix(*this, instance, kSstatus); }
std::string Variable::status() const { return stringSuffix(*this, instance, kStatus); }

Tuple Variable::index() const {
  _check_var_inner_valid();
  const auto& index = instance->indexTuple;
  auto copy = core::Tuple::ofSize(index ? static_cast<std::size_t>(index->size()) : 0);
  if (index)
    for (std::size_t i = 0; i < copy->elems().size(); ++i)
      copy->elems()[i] = core::copyElem(index->elems()[i]);
  // The copy's elements may view names of the model, which the variable
  // keeps alive.
  Tuple out(copy);
  out.keep = instance;
  return out;
}

Variable& Variable::setValue(double value) {
  _check_var_inner_valid();
  refuseNonFinite(value, "setValue");
  instance->val = value;
  return *this;
}

Variable& Variable::init(double value) {
  _check_var_inner_valid();
  refuseNonFinite(value, "init");
  instance->setStart(value);
  return *this;
}

Variable& Variable::lb(double value) {
  _check_var_inner_valid();
  refuseBound(*instance, value, "lb");
  instance->setLb(value);
  instance->noteBoundsByHandle();
  return *this;
}

Variable& Variable::ub(double value) {
  _check_var_inner_valid();
  refuseBound(*instance, value, "ub");
  instance->setUb(value);
  instance->noteBoundsByHandle();
  return *this;
}

Variable& Variable::name(const std::string& text) {
  _check_var_inner_valid();
  // A name is written into MPS files as the characters it keeps there; one
  // that keeps none ("", "<=") no file could carry, so it is refused here
  // rather than at the next write.
  std::string written;
  try {
    core::makeMpsName(written, text);
  } catch (const core::Exception&) {
    throw core::Exception(
        core::ValueError,
        fmt::format("name: variable {} cannot be named \"{}\": a name needs a letter, a digit "
                    "or one of !#$%&()/.;?{{}}|~",
                    instance->toString(0), text));
  }
  // Refused, like a file would refuse it, when another variable of the
  // model has the name.
  if (const std::shared_ptr<core::ModelStore> store = core::ModelStore::storeOf(*instance)) {
    store->renameVar(*instance, text);
  } else {
    instance->rename(text);
  }
  return *this;
}

namespace {

// Applies op to the handle's instance, or in order to every instance its
// symbol holds now; an entry that is no variable stops the walk there.
template <class Op>
void forEachInstance(const std::shared_ptr<core::Symbol>& symbol,
                     const std::shared_ptr<core::Var>& instance, Op op) {
  if (!symbol) {
    op(*instance);
    return;
  }
  const std::size_t n = symbol->entries().size();
  for (std::size_t i = 0; i < n; ++i) {
    const core::EntryPtr entry = handles::entryAt(symbol, i, kWords, kWords.wrongType);
    op(*entry->getVar());
  }
}

}  // namespace

Variable& Variable::fix(double value) {
  _check_valid();
  refuseNonFinite(value, "fix");
  forEachInstance(symbol, instance, [value](core::Var& v) {
    v.fixAt(value);
    v.noteBoundsByHandle();
  });
  return *this;
}

Variable& Variable::fix() {
  _check_valid();
  forEachInstance(symbol, instance, [](core::Var& v) {
    v.fix();
    v.noteBoundsByHandle();
  });
  return *this;
}

Variable& Variable::unfix() {
  _check_valid();
  forEachInstance(symbol, instance, [](core::Var& v) {
    v.unfix();
    v.noteBoundsByHandle();
  });
  return *this;
}

}  // namespace qiro
