#include "Core/model/NlWriter.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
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

namespace {

void putPair(NlOut& out, int32_t index, double value) {
  out.integer(index);
  out.ch(' ');
  out.number(value);
  out.ch('\n');
}

}  // namespace

void writeNlPairs(NlOut& out, std::vector<std::pair<int32_t, double>>& pairs) {
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, value] : pairs) putPair(out, index, value);
}

namespace {

// A gradient entry of a linear objective: a record of a column variable
// with a coefficient other than 0.
bool isGradientEntry(const NonzeroObj& z) { return !z.var->isAuxiliary() && z.coef != 0.0; }

// Turns an objective's chain of records around for as long as it lives, when
// asked to: a chain listing the columns of its entries from the highest down
// (records are linked newest first, and an objective's are mostly made in
// column order) is then walked in column order without a copy of the
// entries.
class ReversedChain {
 public:
  ReversedChain(Obj& o, bool reverse) noexcept : obj_(reverse ? &o : nullptr) {
    if (obj_) obj_->nzHead = reversed(obj_->nzHead);
  }
  ~ReversedChain() {
    if (obj_) obj_->nzHead = reversed(obj_->nzHead);
  }
  ReversedChain(const ReversedChain&) = delete;
  ReversedChain& operator=(const ReversedChain&) = delete;

 private:
  static RecordLink<NonzeroObj> reversed(RecordLink<NonzeroObj> z) noexcept {
    RecordLink<NonzeroObj> done;
    while (z) {
      NonzeroObj& r = *z;
      const RecordLink<NonzeroObj> next = r.nextInObj;
      r.nextInObj = done;
      done = z;
      z = next;
    }
    return done;
  }

  Obj* obj_;
};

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
constexpr uint32_t kNoPosition = UINT32_MAX;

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

// The size of the variable set of a body of these quadratic terms and
// records, unless its nonlinear term adds more.
std::size_t setSizeBound(QuadTerms quads, int32_t records) {
  std::size_t n = static_cast<std::size_t>(records);
  for (const QuadTerm& q : quads) n += q.a == q.b ? 1 : 2;
  return n;
}

// The first column of each group, from the group sizes.
void groupStarts(const std::size_t* groupSize, std::size_t* start) {
  std::size_t sum = 0;
  for (int32_t g = 0; g < kGroups; ++g) {
    start[g] = sum;
    sum += groupSize[g];
  }
}

// Calls f on every entry of map: by name, or in the order made.
template <class Map, class F>
void forEachEntry(const Map& map, bool byName, F f) {
  if (byName) {
    for (const auto& entry : map) f(entry);
  } else {
    map.forEachMade(f);
  }
}

// Notes index in seen; answers false for an index outside 0..size-1 or one
// seen before.
bool noteIndex(std::vector<bool>& seen, int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= seen.size() || seen[index]) return false;
  seen[index] = true;
  return true;
}

// The same, noting v as the variable of index.
bool placeIndex(std::vector<Var*>& byIndex, int32_t index, Var* v) {
  if (index < 0 || static_cast<std::size_t>(index) >= byIndex.size() || byIndex[index])
    return false;
  byIndex[index] = v;
  return true;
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
  struct Objective {
    Obj* obj;
    bool nonlinear;
  };

  // The walk of check over the store's entities, by name or in the order
  // made; the latter answers false (or raises) where its order could show.
  bool checkEntities(bool byName);
  // Forgets what checkEntities found.
  void clearChecked();
  // Puts the rows in order, nonlinear first and each part by index, when the
  // indexes are distinct and below the number of rows. Answers false,
  // changing nothing, otherwise.
  bool placeRowsByIndex();
  // The same by a sort, ties in the order of the walk.
  void sortRows();
  // Whether the row is nonlinear, once the rows are in order.
  bool nonlinearRow(std::size_t row) const { return row < nlRows_; }
  // Puts the columns in order by group, each group in the order of byIndex
  // (positions in vars_, kNoPosition for none).
  void placeInOrder(const std::vector<uint32_t>& byIndex, const std::vector<uint8_t>& group,
                    const std::size_t* groupSize);
  // The same after a walk in the order made, where the slots are the
  // indexes: group and vars_ by index; vars_ becomes the columns.
  void placeInIndexOrder(const std::vector<uint8_t>& group, const std::size_t* groupSize);
  // Puts the columns in order by group and, within a group, by index, when
  // the indexes are distinct and span no more numbers than the store has
  // variables (as the store gives them): no sort is needed then. Answers
  // false, placing nothing, otherwise.
  bool placeByIndex(const std::vector<uint8_t>& group, const std::vector<int32_t>& index,
                    const std::size_t* groupSize, int64_t low, int64_t high);
  int32_t column(const Var& v, const char* kind, const std::string& name) const;
  // The column counts from the rows' variable sets and records.
  void countRows();
  // Counts the entries of a nonlinear row, the next one, and notes their
  // columns for the Jacobian.
  void noteEntries(const Cons& c);
  // The same when every record is a column's (ownRecords_, no auxiliary
  // variable): a column's count is the number of its records (put in by
  // classify), less those in nonlinear rows, whose entries are their
  // variable sets instead; only the nonlinear rows are walked.
  void countFromRecords();
  void header(NlOut& out);
  void bounds(NlOut& out);
  void starts(NlOut& out);
  void ranges(NlOut& out);
  // Fetches ahead what classify reads of the constraint kPrefetchSteps rows
  // after row.
  void prefetchClassify(std::size_t row) const;
  // Fetches ahead the constraint kPrefetchSteps rows after row and the
  // columns of the records of row.
  void prefetchRow(std::size_t row) const;
  // The column of a variable, found by its address when it can be.
  int32_t columnOf(const Var* v) const;
  void jacobian(NlOut& out);
  void gradients(NlOut& out);
  // The G segment of objective i, a linear one.
  void linearGradient(NlOut& out, std::size_t i);
  // The entries of a nonlinear row or objective, whose columns (its whole
  // variable set) pairs_ holds: in column order, with the coefficients of
  // its records.
  template <class Record, class Next>
  void setCoefficients(const Record* head, Next next);

  ModelStore& store_;
  // Every record is a store variable's (RecordCounts): the records need not
  // be looked at one by one.
  bool ownRecords_ = false;
  // The non-auxiliary variables as check walked them; after a walk in the
  // order made, by index instead (the indexes are then distinct and below
  // the count, so the variable of index i is vars_[i]).
  std::vector<Var*> vars_;
  // Walked in the order made (see check).
  bool madeOrder_ = false;
  std::vector<Var*> columns_;  // by column
  AddressIndex<Var> columnOf_;       // the columns by address
  // The constraints as check walked them, then by row; whether each is
  // nonlinear, as walked, and how many are (the first rows, once in order).
  std::vector<Cons*> rows_;
  std::vector<bool> rowNonlinear_;
  std::size_t nlRows_ = 0;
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
  // The column counts come from the records (see countFromRecords); the
  // records' part is in colCount_ from classify on.
  bool countByRecords_ = false;
  // Without nonlinear rows that count is a column's number of records, read
  // from the variable itself when written: colCount_ stays empty.
  bool countInColumns_ = false;
  // Columns with a start value (other than 0).
  int64_t nstarts_ = 0;
  uint64_t nzc_ = 0, nzo_ = 0;
  // The columns of the entries of the nonlinear rows (the first rows), row
  // after row, and where each row's end.
  std::vector<int32_t> nlEntries_;
  std::vector<std::size_t> nlEntryEnd_;
  Pairs pairs_;
};

void NlModelWriter::check() {
  if (!store_.sosets.empty())
    throw Exception(UnsupportedOperationError,
                    "special ordered set " + sosStatementName(store_.sosets.begin()->first) +
                        " cannot be written to a .nl file");
  // The order of this walk shows in the file only where two entities tie
  // (equal indexes) and in which refusal is raised first; both follow the
  // names. The entities are walked in the order they were made, which is the
  // order of their memory and spares sorting the names, when that cannot
  // show: every index distinct and below the count, no auxiliary variable
  // (whose definitions are checked depth first and once each) and nothing
  // to refuse. Otherwise the walk is made again by name.
  bool made = false;
  try {
    made = checkEntities(false);
  } catch (const Exception&) {
    made = false;
  }
  if (made) return;
  clearChecked();
  checkEntities(true);
}

void NlModelWriter::clearChecked() {
  vars_.clear();
  rows_.clear();
  rowNonlinear_.clear();
  objs_.clear();
  hasAux_ = false;
  ownRecords_ = false;
  maxVarName_ = 0;
  maxConsName_ = 0;
}

bool NlModelWriter::checkEntities(bool byName) {
  RecordCounts counts;
  // In the order made: whether the indexes are distinct and below the count.
  bool distinct = true;
  // In the order made the variables go in by index straight away.
  if (byName) {
    vars_.reserve(store_.variables.size());
  } else {
    vars_.assign(store_.variables.size(), nullptr);
  }
  std::size_t columnVars = 0;
  forEachEntry(store_.variables, byName, [&](const auto& entry) {
    const Var& v = *entry.second;
    counts.add(v);
    maxVarName_ = std::max(maxVarName_, entry.first.size());
    if (v.isAuxiliary()) {
      hasAux_ = true;
    } else {
      checkColumnNumbers(v);
      ++columnVars;
      if (byName) {
        vars_.push_back(entry.second.get());
      } else {
        distinct = placeIndex(vars_, v.index, entry.second.get()) && distinct;
      }
    }
  });
  if (!byName && (hasAux_ || !distinct)) return false;

  NlExprCheck expr;
  expr.reserve(store_.variables.size() - columnVars);
  std::vector<bool> seen(byName ? 0 : store_.constraints.size());
  rows_.reserve(store_.constraints.size());
  rowNonlinear_.reserve(store_.constraints.size());
  forEachEntry(store_.constraints, byName, [&](const auto& entry) {
    const std::string& name = entry.first;
    Cons* c = entry.second.get();
    maxConsName_ = std::max(maxConsName_, name.size());
    // A dropped row is written without bounds, whatever its sense.
    if ((c->sense < Cons::Lower || c->sense > Cons::Equal) && !c->dropped())
      throw Exception(UnsupportedOperationError,
                      fmt::format("constraint {}: sense {} has no .nl form", name, c->sense));
    if (c->indicatorVar() && !c->dropped())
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
    if (!byName) distinct = noteIndex(seen, c->index) && distinct;
    rows_.push_back(c);
    rowNonlinear_.push_back(nonlinear);
  });
  if (!byName && !distinct) return false;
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
  madeOrder_ = !byName;
  return true;
}

bool NlModelWriter::placeRowsByIndex() {
  const std::size_t n = rows_.size();
  // Linear rows walked in the order of their indexes (as the store numbers
  // them) are in place already.
  std::size_t inPlace = 0;
  while (inPlace < n && !rowNonlinear_[inPlace] &&
         rows_[inPlace]->index == static_cast<int32_t>(inPlace))
    ++inPlace;
  if (inPlace == n) {
    nlRows_ = 0;
    return true;
  }
  std::vector<Cons*> byIndex(n, nullptr);
  std::vector<bool> nonlinearByIndex(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t index = rows_[i]->index;
    if (index < 0 || static_cast<std::size_t>(index) >= n || byIndex[index]) return false;
    byIndex[index] = rows_[i];
    nonlinearByIndex[index] = rowNonlinear_[i];
  }
  std::size_t row = 0;
  for (const bool nonlinear : {true, false}) {
    for (std::size_t index = 0; index < n; ++index)
      if (nonlinearByIndex[index] == nonlinear) rows_[row++] = byIndex[index];
    if (nonlinear) nlRows_ = row;
  }
  return true;
}

void NlModelWriter::sortRows() {
  struct Row {
    Cons* cons;
    int32_t index;
    bool nonlinear;
  };
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    sorted.push_back({rows_[i], rows_[i]->index, rowNonlinear_[i]});
  std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
    if (a.nonlinear != b.nonlinear) return a.nonlinear;
    return a.index < b.index;
  });
  nlRows_ = 0;
  for (std::size_t row = 0; row < sorted.size(); ++row) {
    rows_[row] = sorted[row].cons;
    nlRows_ += sorted[row].nonlinear ? 1 : 0;
  }
}

void NlModelWriter::classify() {
  // Rows: nonlinear first, each part by index, ties in name order. Later
  // passes walk the rows in this order.
  if (!placeRowsByIndex()) sortRows();
  std::vector<bool>().swap(rowNonlinear_);
  const int32_t linearKind = hasAux_ ? 3 : 0;
  const std::size_t n = vars_.size();
  // While classifying, the variables nonlinear in constraints (NLC) and in
  // objectives (NLO) are flags by slot, and so are the groups of the
  // columns. After a walk in the order made, a variable's slot is its index
  // (the indexes are distinct and below n), which is its position in vars_.
  // Otherwise each column variable holds its position in vars_ in
  // nlColumn (the last one, should a variable stand under two names), which
  // is its slot. A variable of a set whose slot does not lead back to it is
  // none of the store's; count() refuses it.
  if (!madeOrder_)
    for (std::size_t p = 0; p < n; ++p) vars_[p]->nlColumn = static_cast<int32_t>(p);
  const std::vector<Var*>& varOfSlot = vars_;
  auto slotOf = [this](const Var& v) -> int64_t { return madeOrder_ ? v.index : v.nlColumn; };
  std::vector<uint8_t> in(n, 0);
  auto mark = [&](const VarSet& set, uint8_t bit) {
    for (const VarPtr& v : set) {
      const int64_t s = slotOf(*v);
      if (s >= 0 && static_cast<std::size_t>(s) < n && varOfSlot[s] == v.get()) in[s] |= bit;
    }
  };
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    prefetchClassify(row);
    Cons& c = *rows_[row];
    c.nlRow = static_cast<int32_t>(row);
    c.index = static_cast<int32_t>(row);
    if (c.sense == Cons::Range && !c.dropped()) ++nranges_;
    if (c.sense == Cons::Equal && !c.dropped()) ++neqns_;
    if (c.varSet()) c.resetVarSet();
    if (!nonlinearRow(row)) {
      c.nlClass = 3;
      c.nlKind = linearKind;
      continue;
    }
    c.nlClass = 0;
    c.nlKind = kNonlinearKind;
    ++nlc_;
    c.startVarSet(setSizeBound(c.quadTerms(), c.nzCount));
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

  // Columns by (group, index), ties in name order. The groups are the
  // nonlinear classes 0-5, then the linear columns: continuous, binary,
  // integer (kLinearClass + 0, 1, 2); they are kept by index after a walk in
  // the order made, otherwise by position. The same walk counts the
  // nonlinear variables, once each, and the start values.
  int64_t nC = 0, nO = 0, both = 0, discreteBoth = 0, discreteC = 0, discreteO = 0;
  std::vector<uint8_t> group(n);
  std::vector<int32_t> index(madeOrder_ ? 0 : n);
  std::size_t groupSize[kGroups] = {};
  bool binary = false, integer = false;
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kPrefetchSteps < n) {
      prefetch(&vars_[i + kPrefetchSteps]->vclass);
      prefetch(&vars_[i + kPrefetchSteps]->index);
      prefetch(vars_[i + kPrefetchSteps]->initLocation());
    }
    Var* v = vars_[i];
    const auto s = static_cast<std::size_t>(slotOf(*v));
    const uint8_t flags = in[s];
    const bool inC = flags & kInNlc;
    const bool inO = flags & kInNlo;
    const bool discrete = isDiscrete(*v);
    if (flags != 0 && (madeOrder_ || s == i)) {  // once per variable
      nC += inC;
      nO += inO;
      both += inC && inO;
      discreteC += inC && discrete;
      discreteO += inO && discrete;
      discreteBoth += inC && inO && discrete;
    }
    binary = binary || v->vclass == Var::Binary;
    integer = integer || v->vclass == Var::Integer;
    int32_t g = kLinearClass;
    if (inC || inO) {
      g = (inC && inO ? 0 : inC ? 2 : 4) + (discrete ? 1 : 0);
    } else if (v->vclass == Var::Binary) {
      g += 1;
      ++nbv_;
    } else if (v->vclass == Var::Integer) {
      g += 2;
      ++niv_;
    }
    v->nlClass = std::min(g, kLinearClass);
    group[madeOrder_ ? s : i] = static_cast<uint8_t>(g);
    ++groupSize[g];
    nstarts_ += v->init() != 0.0 ? 1 : 0;  // NaN counts
    if (!madeOrder_) {
      index[i] = v->index;
      low = std::min<int64_t>(low, v->index);
      high = std::max<int64_t>(high, v->index);
    }
  }
  std::vector<uint8_t>().swap(in);
  nlvc_ = nC;
  nlvb_ = both;
  nlvo_ = nO == both ? nO : nC + nO - both;
  nlvbi_ = discreteBoth;
  nlvci_ = discreteC - discreteBoth;
  nlvoi_ = discreteO - discreteBoth;

  if (madeOrder_) {
    placeInIndexOrder(group, groupSize);
  } else if (!placeByIndex(group, index, groupSize, low, high)) {
    struct Key {
      uint64_t key;
      uint32_t pos;
    };
    std::vector<Key> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto idx = static_cast<uint32_t>(static_cast<int64_t>(index[i]) + 2147483648LL);
      keys[i] = {(static_cast<uint64_t>(group[i]) << 32) | idx, static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.key != b.key ? a.key < b.key : a.pos < b.pos;
    });
    columns_.resize(n);
    for (std::size_t col = 0; col < keys.size(); ++col) columns_[col] = vars_[keys[col].pos];
  }
  // What led to the columns goes before the column index is made, which
  // keeps the write's peak down.
  std::vector<uint8_t>().swap(group);
  std::vector<int32_t>().swap(index);
  std::vector<Var*>().swap(vars_);
  countByRecords_ = ownRecords_ && !hasAux_;
  countInColumns_ = countByRecords_ && nlRows_ == 0;
  const bool fillCounts = countByRecords_ && !countInColumns_;
  if (fillCounts) colCount_.resize(n);
  for (std::size_t col = 0; col < n; ++col) {
    if (col + kPrefetchSteps < n) prefetch(&columns_[col + kPrefetchSteps]->index);
    Var& v = *columns_[col];
    v.nlColumn = static_cast<int32_t>(col);
    v.index = static_cast<int32_t>(col);
    if (fillCounts) colCount_[col] = static_cast<uint32_t>(v.consNzCount);
  }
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
  std::vector<uint32_t> byIndex(static_cast<std::size_t>(high - low + 1), kNoPosition);
  for (std::size_t i = 0; i < vars_.size(); ++i) {
    uint32_t& slot = byIndex[static_cast<std::size_t>(index[i] - low)];
    if (slot != kNoPosition) return false;  // an index given twice
    slot = static_cast<uint32_t>(i);
  }
  placeInOrder(byIndex, group, groupSize);
  return true;
}

void NlModelWriter::placeInIndexOrder(const std::vector<uint8_t>& group,
                                      const std::size_t* groupSize) {
  // The variables are in index order already: they become the columns in
  // place. Those of the largest group (most often all of them) close up at
  // the front, in order, the others are put aside; then that group's run
  // moves to its place and the others go around it.
  const std::size_t n = vars_.size();
  const auto big =
      static_cast<uint8_t>(std::max_element(groupSize, groupSize + kGroups) - groupSize);
  std::size_t next[kGroups];
  groupStarts(groupSize, next);
  if (groupSize[big] < n) {
    std::vector<Var*> others;
    others.reserve(n - groupSize[big]);
    std::size_t kept = 0;
    for (std::size_t index = 0; index < n; ++index) {
      if (group[index] == big) {
        vars_[kept++] = vars_[index];
      } else {
        others.push_back(vars_[index]);
      }
    }
    std::memmove(vars_.data() + next[big], vars_.data(), kept * sizeof(Var*));
    std::size_t j = 0;
    for (std::size_t index = 0; index < n; ++index)
      if (group[index] != big) vars_[next[group[index]]++] = others[j++];
  }
  columns_.swap(vars_);
}

void NlModelWriter::placeInOrder(const std::vector<uint32_t>& byIndex,
                                 const std::vector<uint8_t>& group, const std::size_t* groupSize) {
  std::size_t next[kGroups];
  groupStarts(groupSize, next);
  columns_.resize(vars_.size());
  for (const uint32_t i : byIndex)
    if (i != kNoPosition) columns_[next[group[i]]++] = vars_[i];
}

int32_t NlModelWriter::column(const Var& v, const char* kind, const std::string& name) const {
  const int32_t col = v.nlColumn;
  if (col < 0 || static_cast<std::size_t>(col) >= columns_.size() || columns_[col] != &v)
    throw Exception(LogicError, fmt::format("{} {}: variable {} is not a variable of the model",
                                            kind, name, v.name));
  return col;
}

void NlModelWriter::count() {
  if (countByRecords_) {
    countFromRecords();
  } else {
    colCount_.assign(columns_.size(), 0);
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

void NlModelWriter::noteEntries(const Cons& c) {
  for (const VarPtr& v : *c.varSet()) {
    const int32_t col = column(*v, "constraint", c.name);
    ++colCount_[col];
    nlEntries_.push_back(col);
  }
  nlEntryEnd_.push_back(nlEntries_.size());
  nzc_ += c.varSet()->size();
}

void NlModelWriter::countFromRecords() {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const Cons& c = *rows_[row];
    if (!nonlinearRow(row)) {
      nzc_ += static_cast<uint64_t>(c.nzCount);
      continue;
    }
    for (const Nonzero* z = c.nzHead; z; z = z->nextInCons) --colCount_[z->var->nlColumn];
    noteEntries(c);
  }
}

void NlModelWriter::countRows() {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const Cons& c = *rows_[row];
    if (nonlinearRow(row)) {
      noteEntries(c);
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
  // The mark tells qiro's solvers that a number here is one: 1e30 is a bound.
  out.text("g3 1 1 0\t# written by qiro: problem ");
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
  for (std::size_t col = 0; col < columns_.size(); ++col) {
    if (col + kPrefetchSteps < columns_.size()) prefetch(&columns_[col + kPrefetchSteps]->lb);
    const ColumnBounds b = columnBounds(*columns_[col]);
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
  if (nstarts_ == 0) return;
  out.ch('x');
  out.integer(nstarts_);
  out.ch('\n');
  for (const Var* v : columns_) {
    const double init = v->init();
    if (init == 0.0) continue;
    out.integer(v->nlColumn);
    out.ch(' ');
    out.number(init);
    out.ch('\n');
  }
}

void NlModelWriter::ranges(NlOut& out) {
  out.text("r\t# ranges (rhs's)\n");
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (row + kPrefetchSteps < rows_.size()) {
      const Cons& ahead = *rows_[row + kPrefetchSteps];
      prefetch(&ahead.sense);
      prefetch(&ahead.lb);
      prefetch(&ahead.ub);
    }
    const Cons& c = *rows_[row];
    if (c.dropped()) {
      out.text("3\n");  // no bounds: the row constrains nothing
      continue;
    }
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
void NlModelWriter::setCoefficients(const Record* head, Next next) {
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

void NlModelWriter::prefetchClassify(std::size_t row) const {
  if (row + kPrefetchSteps >= rows_.size()) return;
  const Cons& ahead = *rows_[row + kPrefetchSteps];
  prefetchForWrite(&ahead.index);
  prefetchForWrite(&ahead.sense);
  prefetchForWrite(&ahead.nlRow);
}

void NlModelWriter::prefetchRow(std::size_t row) const {
  if (row + kPrefetchSteps < rows_.size()) prefetch(rows_[row + kPrefetchSteps]);
  if (row >= rows_.size() || nonlinearRow(row)) return;
  for (const Nonzero* z = rows_[row]->nzHead; z; z = z->nextInCons)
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
    if (countInColumns_) {
      if (col + kPrefetchSteps < columns_.size())
        prefetch(&columns_[col + kPrefetchSteps]->consNzCount);
      sum += static_cast<uint32_t>(columns_[col]->consNzCount);
    } else {
      sum += colCount_[col];
    }
    out.integer(static_cast<int64_t>(sum));
    out.ch('\n');
  }
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    prefetchRow(row + kPrefetchSteps);
    const Cons& c = *rows_[row];
    if (nonlinearRow(row)) {
      pairs_.clear();
      for (std::size_t k = row == 0 ? 0 : nlEntryEnd_[row - 1]; k < nlEntryEnd_[row]; ++k)
        pairs_.emplace_back(nlEntries_[k], 0.0);
      setCoefficients(c.nzHead.get(), [](const Nonzero* z) { return z->nextInCons; });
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
      pairs_.clear();
      for (const VarPtr& v : *o.varSet()) pairs_.emplace_back(v->nlColumn, 0.0);
      setCoefficients(o.nzHead.get(), [](const NonzeroObj* z) { return z->nextInObj; });
    } else {
      linearGradient(out, i);
      continue;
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

void NlModelWriter::linearGradient(NlOut& out, std::size_t i) {
  Obj& o = *objs_[i].obj;
  // The entries are counted first, and whether the chain lists their
  // columns in strictly rising or falling order: then they are written from
  // the chain (turned around for the latter); otherwise they are sorted in a
  // list of their own.
  std::size_t n = 0;
  bool rising = true, falling = true;
  int32_t last = 0;
  for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj) {
    if (!isGradientEntry(*z)) continue;
    const int32_t col = z->var->nlColumn;
    if (n > 0) {
      rising = rising && col > last;
      falling = falling && col < last;
    }
    last = col;
    ++n;
  }
  if (n == 0) return;
  out.ch('G');
  out.integer(static_cast<int64_t>(i));
  out.ch(' ');
  out.integer(static_cast<int64_t>(n));
  out.ch('\n');
  if (rising || falling) {
    const ReversedChain order(o, !rising);
    for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj)
      if (isGradientEntry(*z)) putPair(out, z->var->nlColumn, z->coef);
    return;
  }
  pairs_.clear();
  pairs_.reserve(n);
  for (const NonzeroObj* z = o.nzHead; z; z = z->nextInObj)
    if (isGradientEntry(*z)) pairs_.emplace_back(z->var->nlColumn, z->coef);
  writeNlPairs(out, pairs_);
}

void NlModelWriter::write(NlOut& out) {
  header(out);
  bounds(out);
  starts(out);
  ranges(out);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    out.ch('C');
    out.integer(static_cast<int64_t>(row));
    // A linear row's body is "n0" (see putConsBody).
    if (nonlinearRow(row)) {
      out.ch('\n');
      nl::putConsBody(out, *rows_[row]);
    } else {
      out.text("\nn0\n");
    }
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
