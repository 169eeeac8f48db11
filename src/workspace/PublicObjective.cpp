/*
 * Handles on objectives, either a whole objective symbol or one objective entry of it, over the
 * model's core objects. A handle built from a symbol keeps that symbol, and for a scalar symbol
 * with an entry it also keeps the entry's object. get then gives handles on single entries, by
 * tuple or by position. Every accessor of the objective's own data first checks that the handle
 * holds an instance, then reads it from the core object.
 */
#include "Core/model/Obj.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "qiro/objective.h"
#include "workspace/HandleSupport.h"

namespace qiro {

namespace {

namespace handles = core::handles;

// Every handles check in this file gets this one set of words, so its errors and texts speak of
// Objectives.
constexpr handles::HandleWords kWords{core::ObjectiveType, -1, core::ObjectiveType,
                                      "symbol type not Objective",
                                      "object must be a Objective entity", "Objective",
                                      "Objectives"};

// Suffix codes of the model store's objective suffixes.
enum : int32_t { kAstatus = 0, kSstatus = 1, kMessage = 3, kResult = 5 };

}  // namespace

// An indexed symbol leaves instance empty: instance accessors then need a handle from get first.
Objective::Objective(const std::shared_ptr<core::Symbol>& symbol) {
  handles::checkSymbolType(symbol, kWords);
  this->symbol = symbol;
  // A scalar symbol left without its entry by a failed declaration stays a
  // handle on the symbol alone.
  if (handles::isScalarSymbol(*symbol) && !symbol->entries().empty())
    instance = symbol->entries().front()->getObj();
}

Objective::Objective(const std::shared_ptr<core::Obj>& instance) {
  handles::checkInstancePointer(instance != nullptr);
  this->instance = instance;
}

Objective Objective::get(const Tuple& tuple) const {
  return Objective(handles::entryByTuple(symbol, *tuple.tuple, kWords)->getObj());
}

Objective Objective::get(uint64_t position) const {
  return Objective(handles::entryAt(symbol, position, kWords, kWords.wrongType)->getObj());
}

// The int is sign-extended before it becomes unsigned, so -1 turns into 18446744073709551615, not
// a small position.
std::unique_ptr<Objective> Objective::get_ptr(int position) {
  return std::make_unique<Objective>(get(static_cast<uint64_t>(static_cast<int64_t>(position))));
}

uint64_t Objective::numInstances() const {
  return handles::instanceCount(symbol, instance != nullptr);
}

std::string Objective::name() const {
  _check_valid();
  // A scalar symbol's handle holds an instance too, so it answers the entry's name rather than the
  // symbol's.
  return instance ? instance->name : std::string(symbol->name());
}

std::string Objective::toString() const {
  // The instance wins over the symbol whenever both are held.
  if (instance) return handles::instanceText("Objective", name(), instance->toString());
  const uint64_t count = numInstances();
  return handles::symbolText(name(), count, kWords);
}

Objective::iterator Objective::begin() const {
  const uint64_t n = numInstances();
  // A symbol handle walks positions 0 to n; a handle on one instance walks the single position 0
  // to 1.
  return symbol ? iterator(*this, 0, n) : iterator(*this, 0);
}

Objective::iterator Objective::end() const {
  const uint64_t n = numInstances();
  return symbol ? iterator(*this, static_cast<int32_t>(n), n) : iterator(*this, 1);
}

void Objective::_check_valid() const { handles::checkValid(symbol != nullptr, instance != nullptr); }

void Objective::_check_sym_inner_valid() const {
  handles::checkSymbol(symbol != nullptr, instance != nullptr);
}

void Objective::_check_obj_inner_valid() const {
  handles::checkInstance(symbol, instance != nullptr, kWords);
}

std::string Objective::expr() const {
  _check_obj_inner_valid();
  return instance->exprString();
}

double Objective::value() const {
  _check_obj_inner_valid();
  return instance->value();
}

int Objective::exitcode() const {
  _check_obj_inner_valid();
  return instance->exitCode();
}

bool Objective::isScalar() const {
  _check_obj_inner_valid();
  return instance->isScalar();
}

bool Objective::minimization() const {
  _check_obj_inner_valid();
  // A sense of 0 is minimization; every other value counts as maximization.
  return instance->sense == 0;
}

namespace {

// The check runs on the handle o, whose instance is obj, so an empty handle fails before obj is
// used.
std::string stringSuffix(const Objective& o, const std::shared_ptr<core::Obj>& obj, int32_t code) {
  o._check_obj_inner_valid();
  return obj->getStringSuffix(code);
}

}  // namespace

std::string Objective::message() const { return stringSuffix(*this, instance, kMessage); }
// mstatus reads the store's astatus suffix.
std::string Objective::mstatus() const { return stringSuffix(*this, instance, kAstatus); }
std::string Objective::result() const { return stringSuffix(*this, instance, kResult); }
std::string Objective::sstatus() const { return stringSuffix(*this, instance, kSstatus); }

void Objective::restore() {
  // The check comes first: a handle without instance gets that error, any other gets
  // NotImplementedError.
  _check_obj_inner_valid();
  throw core::Exception(core::NotImplementedError,
                        "Objective::restore: an objective cannot be dropped, so there is nothing "
                        "to restore");
}

std::vector<Variable> Objective::xref() const {
  _check_obj_inner_valid();
  std::vector<Variable> out;
  // Each variable of the objective becomes a Variable handle, in the order the instance lists
  // them.
  for (const core::VarPtr& v : instance->variables()) out.emplace_back(v);
  return out;
}

std::string Objective::getIndexingSets() const {
  _check_sym_inner_valid();
  // A scalar symbol has no indexing sets and gives an empty string.
  if (handles::isScalarSymbol(*symbol)) return std::string();
  return symbol->indexSet()->toString(0);
}

}  // namespace qiro
