/*
 * Answers suffix reads on variables, constraints and objectives. A suffix name is first resolved
 * by findSuffix to a class and a code, which is its position in one of three name tables.
 * bySuffixName then sends the code to the entity's boolean, number or string reader, and each
 * reader switches on that code. Codes an entity has no answer for end in refuse, which throws
 * NotImplementedError. A vector-mode constraint answers from its one row through throughCell.
 */
#include "Core/model/Suffix.h"

#include <array>
#include <bit>
#include <cfloat>

#include <fmt/format.h>

#include "Core/model/Cons.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Each table's order defines the codes: a name's index is the code that the getters' switch cases
// test, so reordering a table changes every case below it.
constexpr std::array<const char*, kBoolSuffixes> kBoolNames = {"is_int", "is_relax",
                                                                "is_presolve"};
constexpr std::array<const char*, kNumberSuffixes> kNumberNames = {
    "index", "no",     "val",   "value",  "defeqn", "dual",  "init",    "init0",
    "lb",    "ub",     "lb0",   "ub0",    "lb1",    "ub1",   "lb2",     "ub2",
    "lrc",   "urc",    "lslack", "uslack", "rc",    "slack", "iis",     "body",
    "defvar", "dinit", "dinit0", "lbs",   "lbs1",   "lbs2",  "ubs",     "ubs1",
    "ubs2",  "ldual",  "udual", "exitcode", "row",  "col",   "count"};
constexpr std::array<const char*, kStringSuffixes> kStringNames = {
    "astatus", "sstatus", "status", "message", "name", "result", "sense", "shape"};

// The smaller of the two differences; the upper one only when strictly smaller.
double slackOf(double lower, double upper) { return upper < lower ? upper : lower; }

// The iis code k of the entity named name; ValueError when no solve
// computed one.
double iisOf(int32_t k, const char* entity, const std::string& name) {
  // The INT32_MIN mark is checked before the conversion to double, so a real code such as 3 comes
  // back as 3.0 and the mark never reaches a caller as a number.
  if (k == kNoIis)
    throw Exception(ValueError, fmt::format("{} `{}` has no iis value: the last solve computed no "
                                            "irreducible infeasible set",
                                            entity, name));
  return k;
}

// Being noreturn lets each getter end its switch on a default that calls this, with no return
// after it.
[[noreturn]] void refuse(const char* cls, const char* entity) {
  throw Exception(NotImplementedError,
                  std::string("unsupported ") + cls + " suffix for " + entity);
}

// A name that is not found throws UnknownError; any class other than Bool or Number goes to the
// string reader.
template <class Entity>
SuffixValue bySuffixName(const Entity& e, const std::string& name, const char* entity) {
  SuffixCode sc{};
  if (!findSuffix(name, sc)) throw Exception(UnknownError, std::string("unknown suffix for ") + entity);
  switch (sc.cls) {
    case SuffixClass::Bool: return e.getBoolSuffix(sc.code);
    case SuffixClass::Number: return e.getNumberSuffix(sc.code);
    default: return e.getStringSuffix(sc.code);
  }
}

}  // namespace

// Searches boolean, then number, then string names, and the first exact match wins. For example
// "lb" gives {Number, 8}. On a miss, out is left untouched.
bool findSuffix(std::string_view name, SuffixCode& out) noexcept {
  for (int32_t i = 0; i < kBoolSuffixes; ++i)
    if (name == kBoolNames[i]) { out = {SuffixClass::Bool, i}; return true; }
  for (int32_t i = 0; i < kNumberSuffixes; ++i)
    if (name == kNumberNames[i]) { out = {SuffixClass::Number, i}; return true; }
  for (int32_t i = 0; i < kStringSuffixes; ++i)
    if (name == kStringNames[i]) { out = {SuffixClass::String, i}; return true; }
  return false;
}

// Variables.

SuffixValue Var::getSuffix(const std::string& name) const { return bySuffixName(*this, name, "variable"); }

bool Var::getBoolSuffix(int32_t code) const {
  switch (code) {
    // Code 0 is is_int; code 2, is_presolve, is refused for variables.
    case 0: return vclass == 1 || vclass == 2;
    case 1: return isRelax();
    default: refuse("boolean", "variable");
  }
}

// Codes 18, 19 and 21 are lslack, uslack and slack, all taken from the current val and the bounds.
double Var::getNumberSuffix(int32_t code) const {
  switch (code) {
    case 0: case 1: return index;
    case 2: case 3: return val;
    case 6: return init();
    case 7: return init0();
    case 8: return lb;
    case 9: return ub;
    case 10: return lb0();
    case 11: return ub0();
    case 12: return lb1();
    case 13: return ub1();
    case 14: return lb2();
    case 15: return ub2();
    case 18: return val - lb;
    case 19: return ub - val;
    // With val 3, lb 1 and ub 4, the lower difference is 2 and the upper 1, so slack is 1.
    case 21: return slackOf(val - lb, ub - val);
    case 22: return iisOf(iis(), "variable", displayName());
    default: refuse("number", "variable");
  }
}

std::string Var::getStringSuffix(int32_t code) const {
  switch (code) {
    // Code 0 is astatus and codes 1 and 2 are sstatus and status; an unused variable answers
    // "unused" to all three.
    case 0: return isUsed() ? "in" : "unused";
    case 1: case 2: return isUsed() ? "none" : "unused";
    case 4: return name;
    default: refuse("string", "variable");
  }
}

// Constraints.

namespace {

// A suffix of a vector-mode constraint read from its one row; a message
// about the row names the constraint as the model states it.
template <class Read>
auto throughCell(const Cons& c, Read read) -> decltype(read(c)) {
  const Cons& row = c.tensorCell();
  try {
    return read(row);
  } catch (const Exception& e) {
    // Only an Exception is rewrapped, keeping its code and rebuilding its message to name the
    // stated constraint; any other exception passes through as thrown.
    throw Exception(e.code(), c.aboutThis(e.message(), row));
  }
}

}  // namespace

SuffixValue Cons::getSuffix(const std::string& name) const {
  return bySuffixName(*this, name, "constraint");
}

bool Cons::getBoolSuffix(int32_t code) const {
  // Unlike number and string reads, a boolean read goes to the row directly, without throughCell
  // rewrapping its errors.
  if (tensor()) return tensorCell().getBoolSuffix(code);
  switch (code) {
    case 1: return isRelax();
    case 2: return isPresolve();
    default: refuse("boolean", "constraint");
  }
}

// The bounds as the constraint has them: a side a one-sided or free row
// leaves open reads as the stored infinity of its sign, not as the unset
// field.
double Cons::lowerBound() const noexcept {
  // With the open side reading as ±DBL_MAX, slack picks the closed side. For an Upper row with
  // body 3 and ub 5, upper is 2 and lower is about DBL_MAX, so slack is 2.
  return sense == Upper || sense == Free ? -DBL_MAX : lb;
}
double Cons::upperBound() const noexcept {
  return sense == Lower || sense == Free ? DBL_MAX : ub;
}

double Cons::getNumberSuffix(int32_t code) const {
  if (tensor()) return throughCell(*this, [code](const Cons& row) { return row.getNumberSuffix(code); });
  // The bounds are taken once, before the switch, so every case sees the open sides as ±DBL_MAX.
  const double lb = lowerBound(), ub = upperBound();
  switch (code) {
    case 0: case 1: return index;
    case 2: case 3: return bodyValue();
    case 5: return dualValue();
    case 6: return init();
    // Codes 27 to 29 (lbs, lbs1, lbs2) and 30 to 32 (ubs, ubs1, ubs2) read the same bound as lb
    // and ub.
    case 8: case 27: case 28: case 29: return lb;
    case 9: case 30: case 31: case 32: return ub;
    case 18: return bodyValue() - lb;
    case 19: return ub - bodyValue();
    case 21: {
      const double upper = ub - bodyValue();
      const double lower = bodyValue() - lb;
      return slackOf(lower, upper);
    }
    case 22: return iisOf(iis(), "constraint", name);
    default: refuse("number", "constraint");
  }
}

namespace {

// The marks of the reasons after a solve: quiet NaNs with a payload of
// their own, which no arithmetic makes.
constexpr uint64_t kNoDualBits = 0x7ff8'0000'd0a1'0000;

}  // namespace

// NotSolved maps to kNoDual itself, while every other reason is ORed into the low byte of the
// marked NaN. noDualReason inverts this, so the two must change together.
double Cons::noDualMark(NoDual why) noexcept {
  if (why == NoDual::NotSolved) return kNoDual;
  return std::bit_cast<double>(kNoDualBits | static_cast<uint64_t>(why));
}

std::optional<Cons::NoDual> Cons::noDualReason(double d) noexcept {
  if (sameBits(d, kNoDual)) return NoDual::NotSolved;
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  // All bits but the low byte must match the mark; any other value, NaNs from arithmetic included,
  // is a real dual.
  if ((bits & ~uint64_t{0xff}) != kNoDualBits) return std::nullopt;
  return static_cast<NoDual>(bits & 0xff);
}

double Cons::dualValue() const {
  // The presolve check comes before the dual is read, so it takes precedence over every no-dual
  // reason.
  if (isPresolve())
    throw Exception(ValueError,
                    fmt::format("constraint `{}` has no dual value: it is a range on one variable, "
                                "which presolve always makes bounds; to keep it a row, state its "
                                "two sides as constraints of their own after setting the option "
                                "presolve to 0",
                                name));
  const double d = dual();
  const std::optional<NoDual> why = noDualReason(d);
  if (!why) return d;
  const char* reason = "";
  switch (*why) {
    case NoDual::NotSolved:
      reason = "no solve has given it one yet";
      break;
    case NoDual::IntegerModel:
      reason = "the last solve was of a model with integer variables, for which the solver gives "
               "none";
      break;
    case NoDual::MpsRoute:
      reason = "the last solve went through an MPS file (`write mps;`), whose solution holds none";
      break;
    case NoDual::NotGiven:
      reason = "the last solve gave none for it";
      break;
  }
  throw Exception(ValueError, fmt::format("constraint `{}` has no dual value: {}", name, reason));
}

std::string Cons::getStringSuffix(int32_t code) const {
  // The name (code 4) is the constraint's own; every other string code is answered by its row.
  if (tensor() && code != 4)
    return throughCell(*this, [code](const Cons& row) { return row.getStringSuffix(code); });
  switch (code) {
    case 0: return "in";
    case 1: case 2: return "none";
    case 4: return name;
    default: refuse("string", "constraint");
  }
}

// Objectives.

SuffixValue Obj::getSuffix(const std::string& name) const {
  return bySuffixName(*this, name, "objective");
}

bool Obj::getBoolSuffix(int32_t code) const {
  // Only is_relax (code 1) has an answer for an objective.
  if (code == 1) return isRelax();
  refuse("boolean", "objective");
}

double Obj::getNumberSuffix(int32_t code) const {
  switch (code) {
    case 0: case 1: return index;
    case 2: case 3: return value();
    // Code 35 is exitcode; without a solve result it reads 0.
    case 35: return solveResult ? solveResult->code : 0.0;
    default: refuse("number", "objective");
  }
}

std::string Obj::getStringSuffix(int32_t code) const {
  switch (code) {
    case 0: return "in";
    case 1: return "none";
    // Without a solve result, message and result answer with the placeholder texts "solver
    // message" and "solver status".
    case 3: return solveResult ? solveResult->message : "solver message";
    case 4: return name;
    case 5: return solveResult ? solveResultWord(solveResult->code) : "solver status";
    case 6: return sense == 1 ? "maximize" : "minimize";
    default: refuse("string", "objective");
  }
}

// The ranges are checked in ascending order and anything from 500 up falls through to "failure".
// For example 150 gives "solved", 250 gives "infeasible" and 600 gives "failure".
const char* solveResultWord(int32_t code) noexcept {
  if (code < 0) return "unknown";
  if (code >= 0 && code < 200) return "solved";
  if (code >= 200 && code < 300) return "infeasible";
  if (code >= 300 && code < 400) return "unbounded";
  if (code >= 400 && code < 500) return "limit";
  return "failure";
}

}  // namespace core
