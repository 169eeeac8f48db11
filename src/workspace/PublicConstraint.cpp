#include <fmt/format.h>

#include <cmath>

#include "Core/model/Cons.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/constraint.h"
#include "workspace/HandleSupport.h"

namespace qiro {

namespace {

namespace handles = core::handles;

constexpr handles::HandleWords kWords{core::ConstraintType, -1, core::ConstraintType,
                                      "symbol type not Constraint",
                                      "object must be a Constraint entity", "Constraint",
                                      "Constraints"};

// Suffix codes of the model store's constraint suffixes.
enum : int32_t {
  kSstatus = 1, kStatus = 2,
  kDual = 5, kLb = 8, kUb = 9, kLslack = 18, kUslack = 19, kSlack = 21, kDinit = 25,
  kDinit0 = 26, kLbs = 27, kUbs = 30, kLdual = 33, kUdual = 34,
};

}  // namespace

Constraint::Constraint(const std::shared_ptr<core::Symbol>& symbol) {
  handles::checkSymbolType(symbol, kWords);
  this->symbol = symbol;
  if (symbol->entries().size() == 1) {
    handles::noteFamilyIndex(*symbol, *symbol->entries().front());
    instance = symbol->entries().front()->getCons();
  }
}

Constraint::Constraint(const std::shared_ptr<core::Cons>& instance) {
  handles::checkInstancePointer(instance != nullptr);
  this->instance = instance;
  handles::noteRowIndex(*instance);
}

namespace {

// The handle of the row of entry, an entry of symbol, which knows the row's
// index when symbol is its family.
Constraint instanceOf(const core::Symbol& symbol, const core::EntryPtr& entry) {
  handles::noteFamilyIndex(symbol, *entry);
  return Constraint(entry->getCons());
}

}  // namespace

Constraint Constraint::get(const Tuple& tuple) const {
  const core::EntryPtr entry = handles::entryByTuple(symbol, *tuple.tuple, kWords);
  return instanceOf(*symbol, entry);
}

Constraint Constraint::get(uint64_t position) const {
  const core::EntryPtr entry = handles::entryAt(symbol, position, kWords, kWords.wrongType);
  return instanceOf(*symbol, entry);
}

std::unique_ptr<Constraint> Constraint::get_ptr(int position) {
  return std::make_unique<Constraint>(get(static_cast<uint64_t>(static_cast<int64_t>(position))));
}

uint64_t Constraint::numInstances() const {
  return handles::instanceCount(symbol, instance != nullptr);
}

std::string Constraint::name() const {
  _check_valid();
  return instance ? instance->name : std::string(symbol->name());
}

std::string Constraint::toString() const {
  _check_valid();
  if (instance) return handles::instanceText("Constraint", name(), instance->toString());
  return handles::symbolText(name(), numInstances(), kWords);
}

Constraint::iterator Constraint::begin() const {
  const uint64_t n = numInstances();
  return symbol ? iterator(*this, 0, n) : iterator(*this, 0);
}

Constraint::iterator Constraint::end() const {
  const uint64_t n = numInstances();
  return symbol ? iterator(*this, static_cast<int32_t>(n), n) : iterator(*this, 1);
}

void Constraint::_check_valid() const { handles::checkValid(symbol != nullptr, instance != nullptr); }

void Constraint::_check_sym_inner_valid() const {
  handles::checkSymbol(symbol != nullptr, instance != nullptr);
}

void Constraint::_check_cons_inner_valid() const {
  if (!instance && symbol) symbol->refuseIfOnlyBounds();
  handles::checkInstance(symbol, instance != nullptr, kWords);
}

double Constraint::body() const {
  _check_cons_inner_valid();
  return instance->bodyValue();
}

double Constraint::value() const { return body(); }

std::string Constraint::expr() const {
  _check_cons_inner_valid();
  return instance->exprString();
}

namespace {

// The refusal of a read names the row as the model text states it (`k`,
// `c["la"]`), not by the store's name for it (`k_1`, `c_2`).
template <class Read>
auto withStatedName(const std::shared_ptr<core::Cons>& cons, Read read) {
  try {
    return read();
  } catch (const core::Exception& e) {
    throw core::Exception(e.code(), handles::aboutRow(e.message(), *cons));
  }
}

double numberSuffix(const Constraint& c,
                    const std::shared_ptr<core::Cons>& cons, int32_t code) {
  c._check_cons_inner_valid();
  return withStatedName(cons, [&] { return cons->getNumberSuffix(code); });
}

std::string stringSuffix(const Constraint& c,
                         const std::shared_ptr<core::Cons>& cons, int32_t code) {
  c._check_cons_inner_valid();
  return withStatedName(cons, [&] { return cons->getStringSuffix(code); });
}

}  // namespace

double Constraint::lb() const { return numberSuffix(*this, instance, kLb); }
double Constraint::ub() const { return numberSuffix(*this, instance, kUb); }
double Constraint::lbs() const { return numberSuffix(*this, instance, kLbs); }
double Constraint::ubs() const { return numberSuffix(*this, instance, kUbs); }
double Constraint::lslack() const { return numberSuffix(*this, instance, kLslack); }
double Constraint::uslack() const { return numberSuffix(*this, instance, kUslack); }
double Constraint::slack() const { return numberSuffix(*this, instance, kSlack); }
double Constraint::dual() const { return numberSuffix(*this, instance, kDual); }
double Constraint::dinit() const { return numberSuffix(*this, instance, kDinit); }
double Constraint::dinit0() const { return numberSuffix(*this, instance, kDinit0); }
double Constraint::ldual() const { return numberSuffix(*this, instance, kLdual); }
double Constraint::udual() const { return numberSuffix(*this, instance, kUdual); }
std::string Constraint::sstatus() const { return stringSuffix(*this, instance, kSstatus); }
std::string Constraint::status() const { return stringSuffix(*this, instance, kStatus); }

// The constraint suffix astatus, which reads no field of the constraint.
std::string Constraint::mstatus() const { return "in"; }

bool Constraint::isLogical() const {
  // A symbol handle answers for its instances: logical when each is.
  if (!instance && symbol && !symbol->entries().empty()) {
    const std::size_t n = symbol->entries().size();
    for (std::size_t i = 0; i < n; ++i)
      if (!handles::entryAt(symbol, i, kWords, kWords.wrongType)->getCons()->isLogicalRow())
        return false;
    return true;
  }
  _check_cons_inner_valid();
  return instance->isLogicalRow();
}

int Constraint::defvar() const {
  _check_valid();
  return 0;
}

namespace {

// The handle's instance, or in order every instance its symbol holds now.
void setDropped(const std::shared_ptr<core::Symbol>& symbol,
                const std::shared_ptr<core::Cons>& instance, bool dropped) {
  if (!symbol) {
    instance->setDropped(dropped);
    return;
  }
  const std::size_t n = symbol->entries().size();
  for (std::size_t i = 0; i < n; ++i)
    handles::entryAt(symbol, i, kWords, kWords.wrongType)->getCons()->setDropped(dropped);
}

}  // namespace

namespace {

// A family of which presolve made relations bounds of their variables: drop
// cannot take such a bound back (the variable keeps no trace of which
// bound came from where), so it refuses the family before changing any of
// its rows.
void refuseBoundsByPresolve(const std::shared_ptr<core::Symbol>& symbol) {
  if (!symbol || !symbol->boundsByPresolve()) return;
  const bool none = symbol->entries().empty();
  throw core::Exception(
      core::ValueError,
      fmt::format("drop: constraint `{}` {}: presolve made {} on one variable a bound of that "
                  "variable, which drop cannot take back; to make it a row that drop can take "
                  "out, set the option presolve to 0 before it (`option presolve 0;` in model "
                  "text)",
                  symbol->name(), none ? "holds no row" : "is in part no row",
                  none ? "its relation" : "some of its relations"));
}

// A range on one variable is always made bounds of that variable; its
// entry holds the row it would have been, for reading, and no row.
void refuseRangeBounds(const std::shared_ptr<core::Cons>& cons) {
  if (!cons->isPresolve()) return;
  throw core::Exception(
      core::ValueError,
      handles::aboutRow(
          fmt::format("drop: constraint `{}` holds no row: its range on one variable was made "
                      "bounds of that variable, which drop cannot take back; to make rows that "
                      "drop can take out, state its two sides as two relations after `option "
                      "presolve 0;`",
                      cons->name),
          *cons));
}

}  // namespace

void Constraint::drop() {
  _check_valid();
  refuseBoundsByPresolve(symbol);
  // Refused before any row changes.
  if (!symbol) {
    refuseRangeBounds(instance);
  } else {
    const std::size_t n = symbol->entries().size();
    for (std::size_t i = 0; i < n; ++i)
      refuseRangeBounds(handles::entryAt(symbol, i, kWords, kWords.wrongType)->getCons());
  }
  setDropped(symbol, instance, true);
}

void Constraint::restore() {
  _check_valid();
  setDropped(symbol, instance, false);
}

Constraint& Constraint::setDual(double value) {
  _check_cons_inner_valid();
  // A dual is read back as a number of the solution: NaN and the
  // infinities are none a solve gives.
  handles::refuseNonFinite(value, "setDual", "dual value");
  instance->setDual(value);
  return *this;
}

}  // namespace qiro
