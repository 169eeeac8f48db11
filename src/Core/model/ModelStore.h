#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/TensorModel.h"
#include "Core/model/Bound.h"
#include "Core/model/EntityPool.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/NameMap.h"
#include "Core/model/Nonzero.h"
#include "Core/model/SolveResult.h"

namespace core {

// The scalar model of one workspace: variables, constraints, special ordered
// sets and objectives by name, the pools of coefficient records and the
// counters that name generated entities.
//
// Records are the one exception to shared ownership: they live in the pools
// and link with plain pointers. The store and every constraint or objective
// holding records share the pool, so an entity that outlives the store keeps
// its records; a constraint or objective that is destroyed or replaced by
// name unlinks its records first.
class ModelStore {
 public:
  explicit ModelStore(const std::string& name);
  ~ModelStore();
  ModelStore(const ModelStore&) = delete;
  ModelStore& operator=(const ModelStore&) = delete;

  // A new entity under name; an entity of the same name is replaced and the
  // new one takes its index, otherwise the index is the map's size.
  VarPtr makeVar(const std::string& name);
  ConsPtr makeCons(const std::string& name);
  ObjPtr makeObj(const std::string& name);
  SOSetPtr makeSOS(const std::string& name, int32_t sosType, int32_t priority);

  VarPtr addVar(const std::string& name, int32_t vclass, const Bound& lower, const Bound& upper,
                double priority, double start);
  // boundType 1 lb only, 2 ub only, 3 or 4 both. A constant of the body is
  // moved into the bounds (lb - k, ub - k; infinite bounds stay). Answers
  // nonzero when the start-value check reported a violation.
  int addCons(Workspace& ws, const std::string& name, int boundType, uint32_t attrs,
              const TermPtr& body, double lb, double ub);
  // The caller sets the objective's sense afterwards.
  ObjPtr addObj(const std::string& name, const TermPtr& body);
  // The same for a body handed over: one no one else holds lets its
  // monomials go while the records are made, so that a long body and its
  // records do not take their memory at once.
  ObjPtr addObj(const std::string& name, TermPtr&& body);
  // Answers 1 when a weight repeats, plus 2 when priority is not integral.
  int addSOS(const std::string& name, int sosType, const TermPtr& term, double priority);
  ObjPtr addZeroObjective();
  // A model of neither constraints nor objectives gets the zero objective
  // (a .nl file needs one), with a warning on standard error when tell.
  void addZeroObjectiveIfEmpty(bool tell);

  // Writes the model to an open stream in the format of code: 0 LP and 2 MPS
  // (after prepareWrite, the header text first), 5 AMPL .nl text (after
  // adding the default zero objective, with a warning, to a model of neither
  // constraints nor objectives), 7 flat text (after prepareWrite). Any other
  // code raises FatalError. What the writers raise passes through; the
  // stream is left to the caller. An MPS write fills columns, when given,
  // with the column name of every variable (see writeMps); an LP write tells
  // report, when given, of the names whose characters it replaced.
  void write(std::FILE* file, int code, const std::string& header,
             std::vector<std::pair<VarPtr, std::string>>* columns = nullptr,
             const NameChangeReport* report = nullptr);
  // Renumbers the variables, the constraints and the objectives 0..n-1 per
  // kind in the order of their indexes; answers the number of constraints
  // plus the number of objectives.
  int32_t prepareWrite();

  ConsPtr findCons(const std::string& name) const;
  bool hasCons(const std::string& name) const;
  ObjPtr findObj(const std::string& name) const;
  bool hasObj(const std::string& name) const;
  VarPtr findVarByIndex(int32_t index) const;
  bool hasSOS() const noexcept { return !sosets.empty(); }

  // The record of (v, c), or null; walks the shorter chain.
  Nonzero* findNonzero(const Cons& c, const Var& v) const noexcept;
  Nonzero* addNonzero(const VarPtr& v, Cons& c, double coef);
  void removeNonzero(Nonzero* r) noexcept;
  NonzeroObj* addNonzeroObj(Obj& o, const VarPtr& v, double coef);
  void removeNonzeroObj(NonzeroObj* r) noexcept;

  uint32_t consNzLive() const noexcept { return consPool_->live(); }
  uint32_t objNzLive() const noexcept { return objPool_->live(); }
  const StoNzo* consNzBlocks() const noexcept { return consPool_->blocks(); }
  const NzoObjStorage* objNzBlocks() const noexcept { return objPool_->blocks(); }
  uint32_t consNzBlockCount() const noexcept { return consPool_->blockCount(); }
  uint32_t objNzBlockCount() const noexcept { return objPool_->blockCount(); }

  int32_t auxVarCounter() const noexcept { return auxVarCounter_; }
  void nextAuxVar() noexcept { ++auxVarCounter_; }
  int32_t auxConsCounter() const noexcept { return auxConsCounter_; }
  void nextAuxCons() noexcept { ++auxConsCounter_; }
  int32_t powCounter() const noexcept { return powCounter_; }
  void nextPow() noexcept { ++powCounter_; }
  int32_t nlVarMode() const noexcept { return nlVarMode_; }
  void setNlVarMode(int32_t mode) noexcept { nlVarMode_ = mode; }
  int32_t solved() const noexcept { return solved_; }
  void setSolved(int32_t s) noexcept { solved_ = s; }
  // The result of the last solve whose solution file named one (null before
  // that, or when the file named none). Setting it gives it to every
  // objective of the store too.
  const SolveResultPtr& solveResult() const noexcept { return solveResult_; }
  void setSolveResult(SolveResultPtr result);
  // The simplification level addCons and addObj use (see Term::simplify).
  int32_t presolveMode() const noexcept { return presolveMode_; }
  void setPresolveMode(int32_t level) noexcept { presolveMode_ = level; }

  // Longest name a format takes: codes 0-6 (0 LP, 2 MPS, 5 .nl, ...).
  static int maxNameLength(int formatCode);

  // Orders (name, entity) pairs by the entity's index.
  static bool byVarIndex(const std::pair<std::string, VarPtr>& a,
                         const std::pair<std::string, VarPtr>& b) noexcept;
  static bool byConsIndex(const std::pair<std::string, ConsPtr>& a,
                          const std::pair<std::string, ConsPtr>& b) noexcept;
  static bool byObjIndex(const std::pair<std::string, ObjPtr>& a,
                         const std::pair<std::string, ObjPtr>& b) noexcept;

  // Keeps p alive as long as any variable, constraint or objective of the
  // store (or the store itself): for the names their model read.
  void keepWithEntities(std::shared_ptr<const void> p) noexcept { entities_->keep(std::move(p)); }
  // The model a store belongs to, as its entities find it again (symbolsOf,
  // storeOf) for as long as the model lives.
  struct Owner {
    const SymbolRegistry* symbols = nullptr;
    ModelStore* store = nullptr;
  };
  void setOwner(std::weak_ptr<const Owner> owner) noexcept { entities_->setOwner(std::move(owner)); }
  // The symbols setOwner named for the store that made c, while they
  // live; null after, and for a constraint no store made.
  static std::shared_ptr<const SymbolRegistry> symbolsOf(const Cons& c) noexcept;
  // The store that made v, while its model lives; null after, and for a
  // variable no store made.
  static std::shared_ptr<ModelStore> storeOf(const Var& v) noexcept;
  // Gives v, a variable of this store, the name text; ValueError naming
  // both when another variable of the store has that name (a file names a
  // column by its variable's name: the two would be one column).
  void renameVar(Var& v, std::string text);

  TensorModel tensorModel;
  std::string name;

 private:
  // addObj; with take, the body is the store's to consume.
  ObjPtr addObjFrom(const std::string& name, const TermPtr& body, bool take);
  // Lets the entities and chains go (the destructor's work).
  void release() noexcept;
  // makeVar is newVar, then enterVar with h = variables.prepare(name): the
  // variable made, then entered into the map under its name.
  VarPtr newVar(const std::string& name);
  void enterVar(const VarPtr& v, uint64_t h);
  // makeCons with h = constraints.prepare(name).
  ConsPtr makeCons(const std::string& name, uint64_t h);
  // A new constraint named n, not yet entered, with the bounds of addCons
  // less k, the constant of its body.
  ConsPtr newCons(const std::string& n, int boundType, uint32_t attrs, double k, double lb,
                  double ub);
  // Enters a new constraint into the map under its name (h its prepared
  // hash), in place of one of the same name; the map takes c.
  void enterCons(ConsPtr c, uint64_t h);

  int32_t nlVarMode_ = 0;
  // The memory of the variables, constraints and objectives made here.
  EntityPool::Handle entities_;
  PoolRef<NonzeroPool> consPool_;
  PoolRef<NonzeroObjPool> objPool_;

 public:
  NameMap<Var> variables;
  NameMap<Cons> constraints;
  NameMap<SOSet> sosets;
  NameMap<Obj> objectives;

 private:
  int32_t auxVarCounter_ = 0;
  int32_t auxConsCounter_ = 0;
  int32_t powCounter_ = 0;
  int32_t presolveMode_ = 0;
  int32_t solved_ = 0;
  SolveResultPtr solveResult_;
  // The entry of the constraint enterCons added last, which findCons mostly
  // asks for next (SIZE_MAX when none).
  std::size_t lastCons_ = SIZE_MAX;
  // How many variables renameVar renamed: renames to look through for a
  // name taken.
  std::size_t renamedVars_ = 0;
};

}  // namespace core
