#include "Core/model/NlWriter.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>

#include "Core/model/AddressIndex.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlExprWriter.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Prefetch.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"
#include "Core/model/WrittenModel.h"
#include "Core/values/Exception.h"

namespace core {

void writeNlPairs(NlOut& out, std::vector<std::pair<int32_t, double>>& pairs) {
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, value] : pairs) {
    out.integer(index);
    out.ch(' ');
    out.number(value);
    out.ch('\n');
  }
}

namespace {

using Pairs = std::vector<std::pair<int32_t, double>>;

// Column classes: nonlinear in both constraints and objectives (0 continuous,
// 1 discrete), in constraints only (2, 3), in objectives only (4, 5), linear
// (6: continuous, then binary, then integer).
constexpr int32_t kLinearClass = 6;
// Column groups: the classes 0-5, then the linear columns by kind.
constexpr int32_t kGroups = kLinearClass + 3;
constexpr int32_t kNonlinearKind = 6;
// Flags of a column variable: nonlinear in constraints, in objectives.
constexpr uint8_t kInNlc = 1;
constexpr uint8_t kInNlo = 2;

bool isDiscrete(const Var& v) { return v.vclass == Var::Integer || v.vclass == Var::Binary; }

// The model name for the header: control characters would break the line.
std::string headerName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '_';
  }
  return out;
}

bool hasAuxRecord(const Nonzero* head) {
  for (const Nonzero* r = head; r; r = r->nextInCons)
    if (r->var->isAuxiliary()) return true;
  return false;
}

bool objHasAuxRecord(const NonzeroObj* head) {
  for (const NonzeroObj* r = head; r; r = r->nextInObj)
    if (r->var->isAuxiliary()) return true;
  return false;
}

class NlModelWriter {
 public:
  explicit NlModelWriter(ModelStore& store) : store_(store) {}

  // Refusals; changes nothing in the store.
  void check();
  // Variable sets, classes, columns, rows and kinds.
  void classify();
  // Column counts and nonzero totals; refuses variables that are not the
  // store's.
  void count();
  void write(NlOut& out);

 private:
  struct Row {
    Cons* cons;
    int32_t index;  // as it was before the write
    bool nonlinear;
  };
  struct Objective {
    Obj* obj;
    bool nonlinear;
  };

  // Puts the columns in order by group and, within a group, by index, when
  // the indexes are distinct and span no more numbers than the store has
  // variables (as the store gives them): no sort is needed then. Answers
  // false, placing nothing, otherwise.
  bool placeByIndex(const std::vector<uint8_t>& group, const std::vector<int32_t>& index,
                    const std::size_t* groupSize, int64_t low, int64_t high);
  int32_t column(const Var& v, const char* kind, const std::string& name) const;
  // The column counts from the rows' variable sets and records.
  void countRows();
  void header(NlOut& out);
  void bounds(NlOut& out);
  void starts(NlOut& out);
  void ranges(NlOut& out);
  // Fetches ahead the constraint kPrefetchSteps rows after row and the
  // columns of the records of row.
  void prefetchRow(std::size_t row) const;
  // The column of a variable, found by its address when it can be.
  int32_t columnOf(const Var* v) const;
  void jacobian(NlOut& out);
  void gradients(NlOut& out);
  // The entries of a nonlinear row or objective: its whole variable set,
  // with the coefficients of its records.
  template <class Record, class Next>
  void setPairs(const VarSet& set, const Record* head, Next next);

  ModelStore& store_;
  // Every record is a store variable's (RecordCounts): the records need not
  // be looked at one by one.
  bool ownRecords_ = false;
  // The non-auxiliary variables by name.
  struct Column {
    Var* var;
  };
  std::vector<Column> vars_;
  std::vector<const Var*> columns_;  // by column
  AddressIndex<Var> columnOf_;       // the columns by address
  std::vector<Row> rows_;            // by name, then by row
  std::vector<Objective> objs_;      // by name, then by index
  bool hasAux_ = false;
  std::size_t maxVarName_ = 0;
  std::size_t maxConsName_ = 0;
  int64_t nranges_ = 0, neqns_ = 0, nlc_ = 0, nlo_ = 0;
  int64_t nlvc_ = 0, nlvo_ = 0, nlvb_ = 0;
  int64_t nbv_ = 0, niv_ = 0, nlvbi_ = 0, nlvci_ = 0, nlvoi_ = 0;
  // Entries per column: at most the number of rows, which a map numbers in
  // 32 bits.
  std::vector<uint32_t> colCount_;
  uint64_t nzc_ = 0, nzo_ = 0;
  Pairs pairs_;
};

void NlModelWriter::check() {
  if (!store_.sosets.empty())
    throw Exception(UnsupportedOperationError,
                    "special ordered set " + store_.sosets.begin()->first +
                        " cannot be written to a .nl file");
  RecordCounts counts;
  vars_.reserve(store_.variables.size());
  for (const auto& [name, v] : store_.variables) {
    counts.add(*v);
    maxVarName_ = std::max(maxVarName_, name.size());
    if (v->isAuxiliary()) {
      hasAux_ = true;
    } else {
      checkColumnNumbers(*v);
      vars_.push_back({v.get()});
    }
  }

  NlExprCheck expr;
  expr.reserve(store_.variables.size() - vars_.size());
  rows_.reserve(store_.constraints.size());
  for (const auto& [name, c] : store_.constraints) {
    maxConsName_ = std::max(maxConsName_, name.size());
    if (c->sense < Cons::Lower || c->sense > Cons::Equal)
      throw Exception(UnsupportedOperationError,
                      fmt::format("constraint {}: sense {} has no .nl form", name, c->sense));
    if (c->indicatorVar())
      throw Exception(UnsupportedOperationError,
                      "constraint " + name + " has an indicator, which a .nl file cannot express");
    checkRowNumbers(*c);
    counts.add(*c);
    // Without auxiliary variables in the store no record can hold one (a
    // foreign one is refused with the other foreign variables).
    const bool nonlinear = !c->quadTerms().empty() || c->nonlinear() ||
                           (hasAux_ && hasAuxRecord(c->nzHead));
    if (nonlinear) {
      expr.setOwner("constraint", name);
      expr.consBody(*c);
    }
    rows_.push_back({c.get(), c->index, nonlinear});
  }
  objs_.reserve(store_.objectives.size());
  for (const auto& [name, o] : store_.objectives) {
    checkObjectiveNumbers(*o);
    counts.add(*o);
    const bool nonlinear = !o->quadTerms().empty() || o->nonlinear() ||
                           (hasAux_ && objHasAuxRecord(o->nzHead));
    if (nonlinear) {
      expr.setOwner("objective", name);
      expr.objBody(*o);
    }
    objs_.push_back({o.get(), nonlinear});
  }
  ownRecords_ = counts.agree(store_);
}

void NlModelWriter::classify() {
  // Rows: nonlinear first, each part by index, ties in name order. Later
  // passes walk the rows in this order.
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
    if (a.nonlinear != b.nonlinear) return a.nonlinear;
    return a.index < b.index;
  });
  const int32_t linearKind = hasAux_ ? 3 : 0;
  // While classifying, each column variable holds its position in vars_ in
  // nlColumn (the last one, should a variable stand under two names), and
  // the variables nonlinear in constraints (NLC) and in objectives (NLO)
  // are flags by position. A variable of a set whose position does not
  // lead back to it is none of the store's; count() refuses it.
  for (std::size_t p = 0; p < vars_.size(); ++p) vars_[p].var->nlColumn = static_cast<int32_t>(p);
  std::vector<uint8_t> in(vars_.size(), 0);
  auto mark = [&](const VarSet& set, uint8_t bit) {
    for (const VarPtr& v : set) {
      const int32_t p = v->nlColumn;
      if (p >= 0 && static_cast<std::size_t>(p) < vars_.size() && vars_[p].var == v.get())
        in[p] |= bit;
    }
  };
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    Cons& c = *rows_[row].cons;
    c.nlRow = static_cast<int32_t>(row);
    c.index = static_cast<int32_t>(row);
    if (c.sense == Cons::Range) ++nranges_;
    if (c.sense == Cons::Equal) ++neqns_;
    if (c.varSet()) c.resetVarSet();
    if (!rows_[row].nonlinear) {
      c.nlClass = 3;
      c.nlKind = linearKind;
      continue;
    }
    c.nlClass = 0;
    c.nlKind = kNonlinearKind;
    ++nlc_;
    c.collectVars(true);
    mark(*c.varSet(), kInNlc);
    c.collectVars(false);
  }
  std::stable_sort(objs_.begin(), objs_.end(), [](const Objective& a, const Objective& b) {
    return a.obj->index < b.obj->index;
  });
  for (const Objective& ob : objs_) {
    Obj& o = *ob.obj;
    o.resetVarSet();
    if (!ob.nonlinear) {
      o.nlKind = linearKind;
      continue;
    }
    o.nlKind = kNonlinearKind;
    ++nlo_;
    o.collectVars(true);
    mark(*o.varSet(), kInNlo);
    o.collectVars(false);
  }

  int64_t nC = 0, nO = 0, both = 0, discreteBoth = 0, discreteC = 0, discreteO = 0;
  for (std::size_t p = 0; p < vars_.size(); ++p) {
    const Var& v = *vars_[p].var;
    if (static_cast<std::size_t>(v.nlColumn) != p || in[p] == 0) continue;  // once per variable
    const int64_t discrete = isDiscrete(v) ? 1 : 0;
    const bool c = in[p] & kInNlc, o = in[p] & kInNlo;
    nC += c;
    nO += o;
    both += c && o;
    discreteC += c ? discrete : 0;
    discreteO += o ? discrete : 0;
    discreteBoth += c && o ? discrete : 0;
  }
  nlvc_ = nC;
  nlvb_ = both;
  nlvo_ = nO == both ? nO : nC + nO - both;
  nlvbi_ = discreteBoth;
  nlvci_ = discreteC - discreteBoth;
  nlvoi_ = discreteO - discreteBoth;

  // Columns by (group, index), ties in name order. The groups are the
  // nonlinear classes 0-5, then the linear columns: continuous, binary,
  // integer (kLinearClass + 0, 1, 2).
  std::vector<uint8_t> group(vars_.size());
  std::vector<int32_t> index(vars_.size());
  std::size_t groupSize[kGroups] = {};
  bool binary = false, integer = false;
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    if (i + kPrefetchSteps < vars_.size()) {
      prefetch(&vars_[i + kPrefetchSteps].var->vclass);
      prefetch(&vars_[i + kPrefetchSteps].var->index);
    }
    Var* v = vars_[i].var;
    const uint8_t flags = in[v->nlColumn];
    const bool inC = flags & kInNlc;
    const bool inO = flags & kInNlo;
    binary = binary || v->vclass == Var::Binary;
    integer = integer || v->vclass == Var::Integer;
    int32_t g = kLinearClass;
    if (inC || inO) {
      g = (inC && inO ? 0 : inC ? 2 : 4) + (isDiscrete(*v) ? 1 : 0);
    } else if (v->vclass == Var::Binary) {
      g += 1;
      ++nbv_;
    } else if (v->vclass == Var::Integer) {
      g += 2;
      ++niv_;
    }
    v->nlClass = std::min(g, kLinearClass);
    group[i] = static_cast<uint8_t>(g);
    index[i] = v->index;
    ++groupSize[g];
    low = std::min<int64_t>(low, v->index);
    high = std::max<int64_t>(high, v->index);
  }
  std::vector<uint8_t>().swap(in);
  columns_.resize(vars_.size());
  if (!placeByIndex(group, index, groupSize, low, high)) {
    struct Key {
      uint64_t key;
      uint32_t pos;
    };
    std::vector<Key> keys(vars_.size());
    for (std::size_t i = 0; i < vars_.size(); ++i) {
      const auto idx = static_cast<uint32_t>(static_cast<int64_t>(index[i]) + 2147483648LL);
      keys[i] = {(static_cast<uint64_t>(group[i]) << 32) | idx, static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.key != b.key ? a.key < b.key : a.pos < b.pos;
    });
    for (std::size_t col = 0; col < keys.size(); ++col) columns_[col] = vars_[keys[col].pos].var;
  }
  for (std::size_t col = 0; col < columns_.size(); ++col) {
    Var& v = *const_cast<Var*>(columns_[col]);
    v.nlColumn = static_cast<int32_t>(col);
    v.index = static_cast<int32_t>(col);
  }
  // The later passes walk the columns: what led to them goes before the
  // column index is made, which keeps the write's peak down.
  std::vector<uint8_t>().swap(group);
  std::vector<int32_t>().swap(index);
  std::vector<Column>().swap(vars_);
  columnOf_.build(columns_);

  if (nlc_ > 0 || nlo_ > 0 || hasAux_) {
    store_.setNlVarMode(binary ? 5 : integer ? 4 : 6);
  } else if (binary) {
    store_.setNlVarMode(2);
  } else if (integer) {
    store_.setNlVarMode(1);
  }
}

bool NlModelWriter::placeByIndex(const std::vector<uint8_t>& group,
                                 const std::vector<int32_t>& index, const std::size_t* groupSize,
                                 int64_t low, int64_t high) {
  if (vars_.empty()) return true;
  if (high - low >= static_cast<int64_t>(store_.variables.size())) return false;
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> byIndex(static_cast<std::size_t>(high - low + 1), kNone);
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    uint32_t& slot = byIndex[static_cast<std::size_t>(index[i] - low)];
    if (slot != kNone) return false;  // an index given twice
    slot = static_cast<uint32_t>(i);
  }
  std::size_t next[kGroups];
  std::size_t sum = 0;
  for (int32_t g = 0; g < kGroups; ++g) {
    next[g] = sum;
    sum += groupSize[g];
  }
  for (const uint32_t i : byIndex)
    if (i != kNone) columns_[next[group[i]]++] = vars_[i].var;
  return true;
}

int32_t NlModelWriter::column(const Var& v, const char* kind, const std::string& name) const {
  const int32_t col = v.nlColumn;
  if (col < 0 || static_cast<std::size_t>(col) >= columns_.size() || columns_[col] != &v)
    throw Exception(LogicError, fmt::format("{} {}: variable {} is not a variable of the model",
                                            kind, name, v.name));
  return col;
}

void NlModelWriter::count() {
  colCount_.assign(columns_.size(), 0);
  if (ownRecords_ && nlc_ == 0) {
    // Linear rows only, all of them the store's: a column's count is the
    // number of its records.
    for (std::size_t col = 0; col < columns_.size(); ++col)
      colCount_[col] = static_cast<uint32_t>(columns_[col]->consNzCount);
    for (const Row& r : rows_) nzc_ += static_cast<uint64_t>(r.cons->nzCount);
  } else {
    countRows();
  }
  for (const Objective& ob : objs_) {
    const Obj& o = *ob.obj;
    if (ob.nonlinear) {
      for (const VarPtr& v : *o.varSet()) column(*v, "objective", o.name);
      nzo_ += o.varSet()->size();
    } else if (ownRecords_ && !hasAux_) {
      for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj) nzo_ += z->coef != 0.0 ? 1 : 0;
    } else {
      for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj) {
        if (z->var->isAuxiliary() || z->coef == 0.0) continue;
        column(*z->var, "objective", o.name);
        ++nzo_;
      }
    }
  }
}

void NlModelWriter::countRows() {
  for (const Row& r : rows_) {
    const Cons& c = *r.cons;
    if (r.nonlinear) {
      for (const VarPtr& v : *c.varSet()) ++colCount_[column(*v, "constraint", c.name)];
      nzc_ += c.varSet()->size();
    } else {
      for (const Nonzero* z = c.nzHead; z; z = z->nextInCons) {
        ++colCount_[column(*z->var, "constraint", c.name)];
        ++nzc_;
      }
    }
  }
}

void NlModelWriter::header(NlOut& out) {
  auto line = [&out](std::initializer_list<int64_t> values, const char* comment) {
    for (int64_t v : values) {
      out.ch(' ');
      out.integer(v);
    }
    out.ch('\t');
    out.text(comment);
    out.ch('\n');
  };
  out.text("g3 1 1 0\t# problem ");
  out.text(headerName(store_.name));
  out.ch('\n');
  line({static_cast<int64_t>(columns_.size()), static_cast<int64_t>(rows_.size()),
        static_cast<int64_t>(objs_.size()), nranges_, neqns_, 0},
       "# vars, constraints, objectives, ranges, eqns, lcons");
  line({nlc_, nlo_}, "# nonlinear constraints, objectivess");
  line({0, 0}, "# network constraints : nonlinear, linear");
  line({nlvc_, nlvo_, nlvb_}, "# nonlinear vars in constraints, objectives, both");
  line({0, 0, 0, 1}, "# linear network variables; functions; arith, flags");
  line({nbv_, niv_, nlvbi_, nlvci_, nlvoi_},
       "# discrete variables : binary, integer, nonlinear(b, c, o)");
  line({static_cast<int64_t>(nzc_), static_cast<int64_t>(nzo_)},
       "# nonzeros in Jacobian, gradients");
  line({static_cast<int64_t>(maxConsName_), static_cast<int64_t>(maxVarName_)},
       "# max name lengths: constraints, variables");
  line({0, 0, 0, 0, 0}, "# common exprs: b,c,o,c1,o1");
}

void NlModelWriter::bounds(NlOut& out) {
  out.text("b\t# bounds (on variables)\n");
  for (const Var* v : columns_) {
    const ColumnBounds b = columnBounds(*v);
    const bool hasLb = b.lb != -DBL_MAX;
    const bool hasUb = b.ub != DBL_MAX;
    if (b.lb == b.ub) {
      out.text("4 ");
      out.number(b.lb);
    } else if (hasLb && hasUb) {
      out.text("0 ");
      out.number(b.lb);
      out.ch(' ');
      out.number(b.ub);
    } else if (hasLb) {
      out.text("2 ");
      out.number(b.lb);
    } else if (hasUb) {
      out.text("1 ");
      out.number(b.ub);
    } else {
      out.ch('3');
    }
    out.ch('\n');
  }
}

void NlModelWriter::starts(NlOut& out) {
  int64_t n = 0;
  for (const Var* v : columns_) n += v->init != 0.0 ? 1 : 0;  // NaN counts
  if (n == 0) return;
  out.ch('x');
  out.integer(n);
  out.ch('\n');
  for (const Var* v : columns_) {
    if (v->init == 0.0) continue;
    out.integer(v->nlColumn);
    out.ch(' ');
    out.number(v->init);
    out.ch('\n');
  }
}

void NlModelWriter::ranges(NlOut& out) {
  out.text("r\t# ranges (rhs's)\n");
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (row + kPrefetchSteps < rows_.size()) prefetch(rows_[row + kPrefetchSteps].cons);
    const Cons& c = *rows_[row].cons;
    switch (c.sense) {
      case Cons::Lower:
        out.text("2 ");
        out.number(c.lb);
        break;
      case Cons::Upper:
        out.text("1 ");
        out.number(c.ub);
        break;
      case Cons::Range:
        out.text("0 ");
        out.number(c.lb);
        out.ch(' ');
        out.number(c.ub);
        break;
      default:
        out.text("4 ");
        out.number(c.lb);
        break;
    }
    out.ch('\n');
  }
}

template <class Record, class Next>
void NlModelWriter::setPairs(const VarSet& set, const Record* head, Next next) {
  pairs_.clear();
  for (const VarPtr& v : set) pairs_.emplace_back(v->nlColumn, 0.0);
  std::sort(pairs_.begin(), pairs_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const Record* z = head; z; z = next(z)) {
    if (z->var->isAuxiliary()) continue;
    const int32_t col = z->var->nlColumn;
    const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), col,
                                     [](const auto& p, int32_t c) { return p.first < c; });
    if (it != pairs_.end() && it->first == col) it->second = z->coef;
  }
}

void NlModelWriter::prefetchRow(std::size_t row) const {
  if (row + kPrefetchSteps < rows_.size()) prefetch(rows_[row + kPrefetchSteps].cons);
  if (row >= rows_.size() || rows_[row].nonlinear) return;
  for (const Nonzero* z = rows_[row].cons->nzHead; z; z = z->nextInCons)
    prefetch(columnOf_.built() ? columnOf_.slotAddress(z->var) : &z->var->nlColumn);
}

int32_t NlModelWriter::columnOf(const Var* v) const {
  const uint32_t col = columnOf_.find(v);
  return col != AddressIndex<Var>::kNone ? static_cast<int32_t>(col) : v->nlColumn;
}

void NlModelWriter::jacobian(NlOut& out) {
  out.ch('k');
  out.integer(static_cast<int64_t>(columns_.size()) - 1);
  out.ch('\n');
  uint64_t sum = 0;
  for (std::size_t col = 0; col + 1 < columns_.size(); ++col) {
    sum += colCount_[col];
    out.integer(static_cast<int64_t>(sum));
    out.ch('\n');
  }
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    prefetchRow(row + kPrefetchSteps);
    const Cons& c = *rows_[row].cons;
    if (rows_[row].nonlinear) {
      setPairs(*c.varSet(), c.nzHead, [](const Nonzero* z) { return z->nextInCons; });
    } else {
      pairs_.clear();
      for (const Nonzero* z = c.nzHead; z; z = z->nextInCons)
        pairs_.emplace_back(columnOf(z->var), z->coef);
    }
    // A row without entries has no J segment: the readers refuse "J i 0".
    if (pairs_.empty()) continue;
    out.ch('J');
    out.integer(static_cast<int64_t>(row));
    out.ch(' ');
    out.integer(static_cast<int64_t>(pairs_.size()));
    out.ch('\n');
    writeNlPairs(out, pairs_);
  }
}

void NlModelWriter::gradients(NlOut& out) {
  for (std::size_t i = 0; i < objs_.size(); ++i) {
    const Obj& o = *objs_[i].obj;
    if (objs_[i].nonlinear) {
      setPairs(*o.varSet(), o.nzHead, [](const NonzeroObj* z) { return z->nextInObj; });
    } else {
      pairs_.clear();
      for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj)
        if (!z->var->isAuxiliary() && z->coef != 0.0)
          pairs_.emplace_back(z->var->nlColumn, z->coef);
    }
    if (pairs_.empty()) continue;
    out.ch('G');
    out.integer(static_cast<int64_t>(i));
    out.ch(' ');
    out.integer(static_cast<int64_t>(pairs_.size()));
    out.ch('\n');
    writeNlPairs(out, pairs_);
  }
}

void NlModelWriter::write(NlOut& out) {
  header(out);
  bounds(out);
  starts(out);
  ranges(out);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    out.ch('C');
    out.integer(static_cast<int64_t>(row));
    out.ch('\n');
    nl::putConsBody(out, *rows_[row].cons);
  }
  for (std::size_t i = 0; i < objs_.size(); ++i) {
    out.ch('O');
    out.integer(static_cast<int64_t>(i));
    out.ch(' ');
    out.ch(objs_[i].obj->sense == 1 ? '1' : '0');
    out.ch('\n');
    nl::putObjBody(out, *objs_[i].obj);
  }
  jacobian(out);
  gradients(out);
}

}  // namespace

void writeNl(ModelStore& store, std::FILE* file) {
  NlModelWriter writer(store);
  writer.check();
  writer.classify();
  writer.count();
  NlOut out(file);
  writer.write(out);
}

}  // namespace core
