#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/Suffix.h"
#include "Core/model/Nonzero.h"
#include "Core/model/SolveResult.h"

namespace core {

// A scalar objective: a constant, coefficient records, quadratic terms and a
// nonlinear term. Made only by the model store; the caller sets sense.
class Obj {
 public:
  explicit Obj(std::string name) : name(std::move(name)) {}
  // Unlinks the records first, so that no variable chain points at them.
  ~Obj();
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;

  void addQuadTerm(const VarPtr& a, const VarPtr& b, double coef);
  // No record, no quadratic term and no nonlinear term.
  bool isScalar() const noexcept;
  // Constant, quadratic terms, records and nonlinear term at the current values.
  double value() const;
  // The variables of the records, newest first, one per record.
  std::vector<VarPtr> variables() const;

  std::string exprString() const;
  std::string toString() const;

  void collectVars(bool nonlinearOnly);
  void collectLinearVars();

  void unlinkRecords() noexcept;

  // Suffixes: by name (UnknownError for a name that is no suffix) and by
  // code within each class (NotImplementedError for a refused code).
  SuffixValue getSuffix(const std::string& name) const;
  bool getBoolSuffix(int32_t code) const;
  double getNumberSuffix(int32_t code) const;
  std::string getStringSuffix(int32_t code) const;

  // The parts a constraint keeps apart (see Cons), by the same names.
  QuadTerms quadTerms() const noexcept { return quadTerms_; }
  const TermPtr& nonlinear() const noexcept { return nonlinear_; }
  void setNonlinear(TermPtr t) noexcept { nonlinear_ = std::move(t); }
  const VarSetPtr& varSet() const noexcept { return varSet_; }
  void resetVarSet() noexcept { varSet_.reset(); }
  bool isRelax() const noexcept { return false; }

  std::string name;
  int32_t index = 0;
  int32_t sense = 0;  // 1 maximize, anything else minimize
  // The result of the last solve that read a solution for this objective;
  // null until then.
  SolveResultPtr solveResult;
  // The code of solveResult; -1 without one.
  int32_t exitCode() const noexcept { return solveResult ? solveResult->code : -1; }
  int32_t nlKind = 0;
  double constant = 0.0;
  int32_t nzCount = 0;
  RecordLink<NonzeroObj> nzHead;
  PoolRef<NonzeroObjPool> pool;

 private:
  std::vector<QuadTerm> quadTerms_;
  TermPtr nonlinear_;
  VarSetPtr varSet_;
};

// The record of (v, o), or null; walks the shorter chain.
NonzeroObj* findNonzeroObj(const Obj& o, const Var& v) noexcept;

}  // namespace core
