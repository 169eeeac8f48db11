#include "Core/model/Var.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Nonzero.h"
#include "Core/model/NumberToString.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// Counts how deep the text of nested definitions goes.
class TextDepth {
 public:
  TextDepth() {
    if (++depth_ > kMaxDefinitionDepth) {
      --depth_;
      throw Exception(RecursionError, "auxiliary variable definitions nested too deeply");
    }
  }
  ~TextDepth() { --depth_; }

 private:
  static thread_local int depth_;
};
thread_local int TextDepth::depth_ = 0;

std::string baseName(const std::string& name) {
  const auto at = name.find("@@");
  return at == std::string::npos ? name : name.substr(0, at);
}

}  // namespace

const TermPtr Var::kNoTerm;

Var::Extra& Var::extra() {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return *extra_;
}

void Var::setDefinition(TermPtr t) {
  // What holds this variable holds the variables of its definition.
  if (t)
    for (const auto& m : t->monos())
      for (const VarPtr& f : m->factors)
        if (f) f->used = true;
  if (t || extra_) extra().definition = std::move(t);
}

void Var::rename(std::string text) {
  if (!(extra_ && extra_->renamed)) {
    Extra& e = extra();
    e.key = name;
    e.renamed = true;
  }
  name = std::move(text);
}

void Var::setInit(double x) {
  // 0.0 is the default; -0.0 is kept.
  if (std::bit_cast<uint64_t>(x) != 0 || extra_) {
    Extra& e = extra();
    e.init = x;
    e.init0 = x;
  }
}

Var::~Var() {
  if (!extra_ || !extra_->definition) return;
  // A chain of definitions (a variable defined through one defined through
  // another ...) would otherwise be destroyed by nested destructor calls, one
  // level each, and a long chain would exhaust the stack. Instead, before a
  // definition dies, the definitions of the variables that die with it are
  // taken out and released here, one after the other.
  std::vector<TermPtr> pending;
  pending.push_back(std::move(extra_->definition));
  std::vector<const VarPtr*> dying;
  while (!pending.empty()) {
    TermPtr t = std::move(pending.back());
    pending.pop_back();
    if (t.use_count() != 1) continue;  // others keep it alive
    // Variables owned only by this term's own monomials die with it.
    dying.clear();
    for (const MonoPtr& m : t->monos()) {
      if (m.use_count() != 1) continue;
      for (const VarPtr& f : m->factors)
        if (f && f->definition()) dying.push_back(&f);
    }
    std::sort(dying.begin(), dying.end(),
              [](const VarPtr* a, const VarPtr* b) { return a->get() < b->get(); });
    for (std::size_t i = 0; i < dying.size();) {
      std::size_t j = i + 1;
      while (j < dying.size() && dying[j]->get() == dying[i]->get()) ++j;
      if (dying[i]->use_count() == static_cast<long>(j - i))
        pending.push_back(std::move((*dying[i])->extra_->definition));
      i = j;
    }
  }
}

Bound Var::lowerBound() const noexcept {
  return hasLowerBound() ? Bound{Bound::Finite, lb} : Bound{Bound::MinusInf, -DBL_MAX};
}

Bound Var::upperBound() const noexcept {
  return hasUpperBound() ? Bound{Bound::Finite, ub} : Bound{Bound::PlusInf, DBL_MAX};
}

void Var::updateBoundKind() noexcept {
  if (lb == ub) {
    boundKind = 4;
  } else if (lb == -DBL_MAX && ub == DBL_MAX) {
    boundKind = 0;
  } else if (lb == -DBL_MAX) {
    boundKind = 2;
  } else if (ub == DBL_MAX) {
    boundKind = 1;
  } else {
    boundKind = 3;
  }
}

// A bound of -0 (ceil(-0.5), -1*0) is kept as 0: files and texts show 0.
void Var::setLb(double x) noexcept {
  lb = x > -DBL_MAX ? x + 0.0 : -DBL_MAX;
  updateBoundKind();
}

void Var::setUb(double x) noexcept {
  ub = x < DBL_MAX ? x + 0.0 : DBL_MAX;
  updateBoundKind();
}

namespace {
double boundValue(const Bound& b) {
  if (b.kind == Bound::PlusInf) return DBL_MAX;
  if (b.kind == Bound::MinusInf) return -DBL_MAX;
  return b.value;
}
}  // namespace

void Var::tightenUpperBound(const Bound& bound, bool force) noexcept {
  const double v = boundValue(bound);
  if (!hasUpperBound() || force || ub > v) setUb(v);
}

void Var::tightenLowerBound(const Bound& bound, bool force) noexcept {
  const double v = boundValue(bound);
  if (!hasLowerBound() || force || v > lb) setLb(v);
}

void Var::fixAt(double x) {
  Extra& e = extra();
  if (!(e.fixedAt && lb == ub)) {
    e.lb0 = lb;
    e.ub0 = ub;
  }
  setLb(x);
  setUb(x);
  e.fixedAt = true;
}

void Var::unfix() noexcept {
  setLb(lb0());
  setUb(ub0());
  if (extra_) extra_->fixedAt = false;
}

double Var::objCoef() const noexcept { return objNzHead ? objNzHead->coef : 0.0; }

double Var::value() const { return valueAt(0); }

double Var::valueAt(int depth) const {
  const TermPtr& definition = this->definition();
  if (vclass != Auxiliary || !definition) return val;
  if (depth > kMaxDefinitionDepth)
    throw Exception(RecursionError, "auxiliary variable definitions nested too deeply");
  return definition->valueAt(depth + 1);
}

std::string Var::displayName() const {
  if (name.find("@@") == std::string::npos) return name;
  std::string out = baseName(name);
  if (indexTuple) out += indexTuple->toString(1, true);
  return out;
}

std::string Var::factorText() const {
  const TermPtr& definition = this->definition();
  std::string text = toString(3);
  if (vclass != Auxiliary || !definition) return text;
  const std::size_t parts = definition->monos().size() + (definition->constant() != 0.0 ? 1 : 0);
  return parts > 1 ? "(" + text + ")" : text;
}

std::string Var::toString(int mode) const {
  if (const TermPtr& definition = this->definition(); vclass == Auxiliary && definition) {
    TextDepth guard;
    return definition->toString(3);
  }
  if (mode == 1 || mode == 2) {
    static const char* const kWords[] = {"real", "integer", "binary", "implicit integer",
                                         "auxiliary"};
    std::string out = vclass >= 0 && vclass <= 4 ? kWords[vclass] : "";
    const int p = (vclass == Integer || vclass == Binary) ? 0 : 6;
    out += " [lb, ub, val] = [";
    out += hasLowerBound() ? numberToString(lb, p, false) : "-inf";
    out += ", ";
    out += hasUpperBound() ? numberToString(ub, p, false) : "+inf";
    out += ", ";
    out += numberToString(val, p, false);
    out += "]";
    return out;
  }
  // An auxiliary variable ("@@" and its own name) shows that whole name.
  std::string out = name.starts_with("@@") ? name : baseName(name);
  if (indexTuple) out += indexTuple->toString(1, true);
  return out;
}

}  // namespace core
