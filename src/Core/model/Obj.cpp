/*
 * Implements the scalar objective. Its value, text and variable lists come from walking the
 * coefficient records through nextInObj, together with the quadratic and nonlinear parts. Records
 * belong to the shared objective pool, so destruction unlinks them unless the pool is released.
 */
#include "Core/model/Obj.h"

#include <cassert>
#include <unordered_map>

#include "Core/algebra/Term.h"
#include "Core/model/Body.h"
#include "Core/model/NameMap.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"

namespace core {

Obj::~Obj() { unlinkRecords(); }

void Obj::unlinkRecords() noexcept {
  // This is skipped once the pool is released, because the owners then let their chains go without
  // unlinking them.
  if (nzHead && !pool->released()) pool->removeAll(*this);
}

void Obj::addQuadTerm(const VarPtr& a, const VarPtr& b, double coef) {
  quadTerms_.push_back({a, b, coef});
  a->used = true;
  b->used = true;
}

bool Obj::isScalar() const noexcept { return !nzHead && quadTerms_.empty() && !nonlinear_; }

double Obj::value() const {
  double sum = constant;
  for (const auto& q : quadTerms_) sum += q.value();
  for (const NonzeroObj* r = nzHead; r; r = r->nextInObj) sum += r->value();
  if (nonlinear_) sum += nonlinear_->value();
  return sum;
}

std::vector<VarPtr> Obj::variables() const {
  std::vector<VarPtr> out;
  if (!nzHead) return out;
  out.reserve(static_cast<std::size_t>(nzCount));
  // A record's variable is the store's map's, under its key, or one the
  // pool holds (see RecordPool): the pointer handed out shares it with
  // whichever holds it. The pool's are looked up by address, in a table
  // made on the first variable the map does not have.
  const NameMap<Var>* storeVars = pool->storeVars();
  // held maps a variable's address to the pool's reference. It is filled at most once, and only
  // when some record's variable is not the map's own under its key.
  std::unordered_map<const Var*, VarPtr> held;
  bool heldMade = false;
  for (const NonzeroObj* r = nzHead; r; r = r->nextInObj) {
    const Var* v = r->var;
    if (storeVars) {
      auto it = storeVars->find(v->key());
      // An entry under the same key may be a different variable, for example one replaced by name,
      // so the address must match too; otherwise the pool holds the variable.
      if (it != storeVars->end() && it->second.get() == v) {
        out.push_back(it->second);
        continue;
      }
    }
    if (!heldMade) {
      pool->forEachHolder([&](const VarPtr& h) { held.try_emplace(h.get(), h); });
      heldMade = true;
    }
    auto it = held.find(v);
    assert(it != held.end());
    if (it != held.end()) out.push_back(it->second);
  }
  return out;
}

std::string Obj::exprString() const {
  std::string out;
  bool first = true;
  for (const NonzeroObj* r = nzHead; r; r = r->nextInObj) {
    appendBodyPiece(out, r->toString(), first);
    first = false;
  }
  return out;
}

std::string Obj::toString() const {
  std::string e = exprString();
  if (e.empty()) e = "(null)";
  // A sense of 0 gives minimize and 1 gives maximize. Any other value prints the bare expression,
  // and an empty body prints "(null)".
  if (sense == 0) return "minimize " + e;
  if (sense == 1) return "maximize " + e;
  return e;
}

void Obj::collectVars(bool nonlinearOnly) {
  if (!varSet_) varSet_ = std::make_shared<VarSet>();
  collectBodyVars(*varSet_, nzHead, &NonzeroObj::nextInObj, quadTerms_, nonlinear_.get(),
                  nonlinearOnly);
}

void Obj::collectLinearVars() {
  if (!varSet_) varSet_ = std::make_shared<VarSet>();
  // Auxiliary variables and zero coefficients are left out.
  for (const NonzeroObj* r = nzHead; r; r = r->nextInObj)
    if (!r->var->isAuxiliary() && r->coef != 0.0) varSet_->insert(r->var);
}

NonzeroObj* findNonzeroObj(const Obj& o, const Var& v) noexcept {
  // This walks the objective's chain when the variable's is longer. For example, a variable in 5
  // objective records against an objective with 2 records takes the 2-step walk; a tie walks the
  // variable's chain.
  if (v.objNzCount > o.nzCount) {
    for (NonzeroObj* r = o.nzHead; r; r = r->nextInObj)
      if (r->var == &v) return r;
  } else {
    for (NonzeroObj* r = v.objNzHead; r; r = r->nextInVar)
      if (r->obj == &o) return r;
  }
  return nullptr;
}

}  // namespace core
