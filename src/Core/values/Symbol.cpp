#include "Core/values/Symbol.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "Core/algebra/Shape.h"
#include "Core/model/Cons.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/HashIndex.h"
#include "Core/values/Set.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"

namespace core {

namespace {

constexpr int32_t kRow = 36, kCol = 37, kCount = 38, kShape = 7;

std::string shapeNumberText(double x) {
  if (x == DBL_MAX) return "inf";
  if (x == -DBL_MAX) return "-inf";
  return numberText(x);
}

// Whether b comes strictly after a, element by element, when every pair of
// elements is two numbers or two texts; false otherwise (different sizes or
// kinds, a NaN, or equal tuples).
bool strictlyAfter(const Tuple& a, const Tuple& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.elems().size(); ++i) {
    const Elem& x = *a.elems()[i];
    const Elem& y = *b.elems()[i];
    if (x.kind() != y.kind()) return false;
    if (x.kind() == Elem::Number) {
      const double u = x.getNumber(), v = y.getNumber();
      if (std::isnan(u) || std::isnan(v)) return false;
      if (u != v) return u < v;
    } else if (x.kind() == Elem::String) {
      const int c = x.getString().compare(y.getString());
      if (c != 0) return c < 0;
    } else {
      return false;
    }
  }
  return false;
}

// Grid coordinates stay well inside 64-bit arithmetic.
constexpr double kGridLimit = 2147483648.0;

// The numbers of a tuple of numbers only; false otherwise.
bool tupleNumbers(const Tuple& index, double* out) {
  const auto& elems = index.elems();
  for (std::size_t k = 0; k < elems.size(); ++k) {
    if (!elems[k] || elems[k]->kind() != Elem::Number) return false;
    out[k] = elems[k]->getNumber();
  }
  return true;
}

}  // namespace

bool Symbol::Grid::offsets(const double* numbers, int64_t* out) const {
  for (std::size_t k = 0; k < dims_; ++k) {
    const double x = numbers[k];
    if (!(x > -kGridLimit && x < kGridLimit) || x != std::trunc(x)) return false;
    out[k] = static_cast<int64_t>(x) - first_[k];
  }
  return true;
}

std::unique_ptr<Symbol::Grid> Symbol::Grid::start(const Tuple& index) {
  const auto n = static_cast<std::size_t>(index.size());
  double numbers[kMostDims];
  if (n == 0 || n > kMostDims || !tupleNumbers(index, numbers)) return nullptr;
  // Grids of different workspaces may start on different threads.
  static std::atomic<uint64_t> lastSerial{0};
  auto grid = std::make_unique<Grid>();
  grid->serial_ = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  grid->dims_ = n;
  grid->known_ = n;
  int64_t off[kMostDims];
  if (!grid->offsets(numbers, off)) return nullptr;  // first_ is 0 so far
  for (std::size_t k = 0; k < n; ++k) grid->first_[k] = off[k];
  std::copy(numbers, numbers + n, grid->lastNumbers_);
  return grid;
}

bool Symbol::Grid::advance(const Tuple& index) {
  double numbers[kMostDims];
  if (static_cast<std::size_t>(index.size()) != dims_ || !tupleNumbers(index, numbers))
    return false;
  // Mostly the point one step on in the last dimension, while it has room.
  const std::size_t lastDim = dims_ - 1;
  const double next = lastNumbers_[lastDim] + 1.0;
  if (numbers[lastDim] == next && next < kGridLimit &&
      (lastDim < known_ || last_[lastDim] + 1 < extent_[lastDim])) {
    std::size_t k = 0;
    while (k < lastDim && numbers[k] == lastNumbers_[k]) ++k;
    if (k == lastDim) {
      ++last_[lastDim];
      lastNumbers_[lastDim] = next;
      return true;
    }
  }
  int64_t off[kMostDims] = {};
  if (!offsets(numbers, off)) return false;
  // The point after the last one: one dimension k steps by one, every
  // later one starts again at its first value after reaching its end.
  std::size_t k = 0;
  while (k < dims_ && off[k] == last_[k]) ++k;
  if (k == dims_ || off[k] != last_[k] + 1) return false;
  if (k >= known_ && off[k] >= extent_[k]) return false;
  for (std::size_t j = k + 1; j < dims_; ++j) {
    if (off[j] != 0) return false;
    if (j >= known_ && last_[j] != extent_[j] - 1) return false;
  }
  for (std::size_t j = k + 1; j < known_; ++j) extent_[j] = last_[j] + 1;
  if (k + 1 < known_) known_ = k + 1;
  // The whole array at once: a copy of a fixed size takes a few moves.
  std::memcpy(last_, off, sizeof last_);
  std::copy(numbers, numbers + dims_, lastNumbers_);
  return true;
}

void Symbol::Grid::point(std::size_t position, double* out) const {
  // The dimensions of known extent count fastest, the last one first; the
  // free one takes what is left; those before it are at their first value.
  auto p = static_cast<uint64_t>(position);
  for (std::size_t k = dims_; k-- > known_;) {
    const auto extent = static_cast<uint64_t>(extent_[k]);
    out[k] = static_cast<double>(first_[k] + static_cast<int64_t>(p % extent));
    p /= extent;
  }
  const std::size_t free = known_ - 1;
  out[free] = static_cast<double>(first_[free] + static_cast<int64_t>(p));
  for (std::size_t k = 0; k < free; ++k) out[k] = static_cast<double>(first_[k]);
}

void Symbol::Grid::remember(const double* numbers, int64_t lastOffset,
                            std::size_t position) const {
  for (std::size_t k = 0; k < dims_; ++k) locatedNumbers_[k] = numbers[k];
  locatedOffset_ = lastOffset;
  locatedPosition_ = position;
  hasLocated_ = true;
}

Symbol::Grid::Answer Symbol::Grid::locate(const double* numbers, std::size_t n, std::size_t count,
                                          std::size_t& position) const {
  // Every point has dims_ integers: nothing else equals one.
  if (n != dims_) return Absent;
  const std::size_t lastDim = dims_ - 1;
  if (hasLocated_ && numbers[lastDim] == locatedNumbers_[lastDim] + 1.0) {
    std::size_t k = 0;
    while (k < lastDim && numbers[k] == locatedNumbers_[k]) ++k;
    // The point after the one located last in the last dimension: the
    // next position while that dimension has room (its extent when known;
    // the entries' count for the first free dimension).
    const int64_t off = locatedOffset_ + 1;
    const std::size_t p = locatedPosition_ + 1;
    if (k == lastDim && (lastDim < known_ || off < extent_[lastDim]) && p < count) {
      locatedNumbers_[lastDim] = numbers[lastDim];
      locatedOffset_ = off;
      locatedPosition_ = p;
      position = p;
      return Found;
    }
  }
  int64_t off[kMostDims];
  if (!offsets(numbers, off)) return Absent;
  const std::size_t free = known_ - 1;
  for (std::size_t k = 0; k < free; ++k)
    if (off[k] != 0) return Absent;
  if (off[free] < 0 || static_cast<uint64_t>(off[free]) >= count) return Absent;
  auto p = static_cast<uint64_t>(off[free]);
  for (std::size_t k = known_; k < dims_; ++k) {
    if (off[k] < 0 || off[k] >= extent_[k]) return Absent;
    p = p * static_cast<uint64_t>(extent_[k]) + static_cast<uint64_t>(off[k]);
  }
  if (p >= count) return Absent;
  position = static_cast<std::size_t>(p);
  remember(numbers, off[lastDim], position);
  return Found;
}

Symbol::Grid::Answer Symbol::Grid::locate(const double* numbers, std::size_t n, std::size_t count,
                                          std::size_t& position, GridHint& hint) const {
  if (n != dims_) return Absent;
  const std::size_t lastDim = dims_ - 1;
  // The reader's own last point, one step on in the last dimension: the
  // next position, under the conditions of the grid's own last point.
  if (hint.grid == serial_ && numbers[lastDim] == hint.numbers[lastDim] + 1.0) {
    std::size_t k = 0;
    while (k < lastDim && numbers[k] == hint.numbers[k]) ++k;
    const int64_t off = hint.lastOffset + 1;
    const std::size_t p = hint.position + 1;
    if (k == lastDim && (lastDim < known_ || off < extent_[lastDim]) && p < count) {
      hint.numbers[lastDim] = numbers[lastDim];
      hint.lastOffset = off;
      hint.position = p;
      position = p;
      return Found;
    }
  }
  const Answer answer = locate(numbers, n, count, position);
  if (answer == Found) {
    // locate remembered the point as the grid's last one.
    hint.grid = serial_;
    std::copy(numbers, numbers + dims_, hint.numbers);
    hint.lastOffset = locatedOffset_;
    hint.position = position;
  }
  return answer;
}

Symbol::Grid::Answer Symbol::Grid::locate(const Tuple& index, std::size_t count,
                                          std::size_t& position) const {
  // A probe of another length equals no point, whatever its elements; one
  // of this length with an element other than a number is left to the
  // hash index, whose comparisons decide what such an element does.
  if (static_cast<std::size_t>(index.size()) != dims_) return Absent;
  double numbers[kMostDims];
  if (!tupleNumbers(index, numbers)) return Unknown;
  return locate(numbers, dims_, count, position);
}

Symbol::Symbol(std::string name, int32_t type, SetPtr indexSet, uint32_t expected,
               EntryPtr defaultEntry)
    : name_(std::move(name)),
      type_(type),
      indexSet_(std::move(indexSet)),
      default_(std::move(defaultEntry)),
      index_(std::make_unique<HashIndex>(HashIndex::EntryKind, expected)) {}

Symbol::~Symbol() {
  // The index's statistics line counts every entry, the deferred ones too.
  if (verbose > 2) {
    try {
      realize();
      completeIndex();
    } catch (...) {
    }
  }
}

const HashIndex& Symbol::index() const {
  realize();
  completeIndex();
  return *index_;
}

void Symbol::completeIndex() const {
  for (; indexed_ < entries_.size(); ++indexed_) index_->insertEntry(entries_[indexed_]);
}

void Symbol::setShape(const std::vector<uint64_t>& extents) { shape_ = makeShape(extents); }

void Symbol::takeTypeFromEntry(const EntryPtr& entry) {
  realize();
  if (type_ == NoneType && entries_.empty()) type_ = entry->kind();
}

void Symbol::addEntry(const EntryPtr& entry) {
  realize();
  takeTypeFromEntry(entry);
  // An index after the last one cannot repeat an earlier one while the
  // indexes ascend, as they do when entries follow their set's order.
  const Tuple& index = *entry->index();
  // The next point of a grid comes after the last one.
  bool after = entries_.empty();
  if (entries_.empty()) {
    grid_ = Grid::start(index);
  } else if (grid_ && grid_->advance(index)) {
    after = true;
  } else {
    grid_.reset();
  }
  ascending_ = ascending_ && (after || strictlyAfter(*entries_.back()->index(), index));
  // While the indexes ascend (always in a grid) none repeats, and the hash
  // index waits for a lookup that needs it.
  if (!ascending_) completeIndex();
  const bool repeated = !repeatedIndex_ && !ascending_ && index_->hasEntryMatching(index);
  // The index numbers its entries in the order of entries_.
  try {
    entries_.push_back(entry);
  } catch (...) {
    grid_.reset();  // it took the entry
    throw;
  }
  if (!ascending_) {
    try {
      index_->insertEntry(entry);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    indexed_ = entries_.size();
  }
  if (repeated) repeatedIndex_ = true;
  if (entries_.size() > 4 * index_->tableSize()) rebuildIndex();
}

bool Symbol::keepsCompact(Compact kind, const Tuple* index) {
  if (compact_ != kind &&
      (compact_ != Compact::None || !entries_.empty() || !deferred_.empty()))
    return false;
  // The index's statistics lines come as the entries are added.
  if (default_ || !index || verbose > 2) return false;
  if (compact_ == Compact::None) {
    grid_ = Grid::start(*index);
    if (!grid_) return false;
    // The first entry gives an untyped symbol its kind, as addEntry does.
    if (type_ == NoneType) type_ = kind == Compact::Vars      ? VarType
                                   : kind == Compact::Numbers ? NumberType
                                                              : ConstraintType;
    return true;
  }
  return grid_->advance(*index);
}

template <class T>
void Symbol::keepCompactly(std::vector<T>& kept, const T& value, Compact kind) {
  try {
    kept.push_back(value);
  } catch (...) {
    // The first one failed: the grid keepsCompact started goes with it.
    if (kept.empty()) grid_.reset();
    throw;
  }
  compact_ = kind;
}

void Symbol::addVarEntry(const VarPtr& v) {
  if (keepsCompact(Compact::Vars, v->indexTuple.get())) {
    keepCompactly(compactVars_, v, Compact::Vars);
    return;
  }
  addEntry(v->indexTuple ? makeSharedIndexVarEntry(v->indexTuple, v) : makeVarEntry(TuplePtr(), v));
}

void Symbol::addConsEntry(const ConsPtr& c) {
  // Kept as runs, the constraints are made before one joins without a number.
  if (!compactConsRuns_.empty()) realize();
  if (keepsCompact(Compact::Conses, c->indexTuple.get())) {
    keepCompactly(compactConses_, c, Compact::Conses);
    return;
  }
  addEntry(c->indexTuple ? makeSharedIndexConsEntry(c->indexTuple, c)
                         : makeConsEntry(TuplePtr(), c));
}

namespace {

// Whether the grid gives the index back when its entry is made: not for a
// -0.0, which would come back as 0 (the grid refuses anything else it
// cannot give back).
bool gridGivesBack(const TuplePtr& index) {
  if (!index) return false;
  for (const ElemPtr& e : index->elems()) {
    if (e && e->kind() == Elem::Number && e->getNumber() == 0.0 && std::signbit(e->getNumber()))
      return false;
  }
  return true;
}

}  // namespace

void Symbol::addConsEntry(const ConsPtr& c, TuplePtr&& index) {
  if (!compactConsRuns_.empty()) realize();
  if (gridGivesBack(index) && keepsCompact(Compact::GridConses, index.get())) {
    keepCompactly(compactConses_, c, Compact::GridConses);
    return;
  }
  addEntry(makeConsEntry(std::move(index), c));
}

void Symbol::startRun(uint64_t number, const SharedConsSource& source, Compact kind) {
  try {
    compactConsRuns_.push_back(ConsRun{number, 1});
  } catch (...) {
    // The first one failed: the grid keepsCompact started goes with it.
    if (compactConsRuns_.empty()) grid_.reset();
    throw;
  }
  if (!consSource_) consSource_ = source;
  ++compactRunCount_;
  compact_ = kind;
}

void Symbol::addNumberedConsEntry(const ConsPtr& c, uint64_t number,
                                  const SharedConsSource& source) {
  if (!runsTake(number, source)) {
    addConsEntry(c);
    return;
  }
  if (keepsCompact(Compact::Conses, c->indexTuple.get())) {
    keepNumbered(number, source, Compact::Conses);
    return;
  }
  if (!compactConsRuns_.empty()) realize();
  addEntry(c->indexTuple ? makeSharedIndexConsEntry(c->indexTuple, c)
                         : makeConsEntry(TuplePtr(), c));
}

void Symbol::addNumberedConsEntry(const ConsPtr& c, TuplePtr&& index, uint64_t number,
                                  const SharedConsSource& source) {
  if (!runsTake(number, source)) {
    addConsEntry(c, std::move(index));
    return;
  }
  if (gridGivesBack(index) && keepsCompact(Compact::GridConses, index.get())) {
    keepNumbered(number, source, Compact::GridConses);
    return;
  }
  if (!compactConsRuns_.empty()) realize();
  addEntry(makeConsEntry(std::move(index), c));
}

void Symbol::addNumberEntry(const TuplePtr& index, double x) {
  // The index is made again from the grid when the entries are made.
  if (gridGivesBack(index) && keepsCompact(Compact::Numbers, index.get())) {
    keepCompactly(compactNumbers_, x, Compact::Numbers);
    return;
  }
  addEntry(makeNumberEntry(index, x));
}

void Symbol::makeCompact() const {
  // Readers are const, but the entries are the symbol's own state, which
  // only takes the form it would have had all along: each entry goes
  // through addEntry as if it had been added then.
  auto* self = const_cast<Symbol*>(this);
  std::unique_ptr<Grid> grid = std::move(self->grid_);
  std::vector<VarPtr> vars;
  std::vector<ConsPtr> conses;
  std::vector<double> numbers;
  std::vector<ConsRun> runs;
  vars.swap(compactVars_);
  conses.swap(compactConses_);
  numbers.swap(compactNumbers_);
  runs.swap(compactConsRuns_);
  const std::size_t runCount = std::exchange(compactRunCount_, 0);
  const Compact kind = compact_;
  compact_ = Compact::None;
  // The constraints in order: the kept ones, or those the source gives for
  // the numbers of the runs.
  std::size_t run = 0;
  uint64_t inRun = 0;
  const auto nextCons = [&](std::size_t i) -> const ConsPtr& {
    if (runs.empty()) return conses[i];
    if (inRun == runs[run].count) {
      ++run;
      inRun = 0;
    }
    const ConsPtr* given = sourceCons(runs[run].first + inRun++);
    if (!given || !*given) throw Exception(LogicError, "constraint missing from its numbering");
    return *given;
  };
  try {
    switch (kind) {
      case Compact::Vars:
        for (const VarPtr& v : vars) self->addEntry(makeSharedIndexVarEntry(v->indexTuple, v));
        break;
      case Compact::Conses: {
        const std::size_t count = runs.empty() ? conses.size() : runCount;
        for (std::size_t i = 0; i < count; ++i) {
          const ConsPtr& c = nextCons(i);
          self->addEntry(makeSharedIndexConsEntry(c->indexTuple, c));
        }
        break;
      }
      case Compact::Numbers:
      case Compact::GridConses: {
        double point[Grid::kMostDims];
        std::vector<ElemPtr> elems(grid->dims());
        const std::size_t count = kind == Compact::Numbers ? numbers.size()
                                  : runs.empty()           ? conses.size()
                                                           : runCount;
        for (std::size_t i = 0; i < count; ++i) {
          grid->point(i, point);
          for (std::size_t k = 0; k < elems.size(); ++k) elems[k] = sharedNumberElem(point[k]);
          if (kind == Compact::Numbers) {
            self->addEntry(makeNumberEntry(Tuple::fromElems(elems), numbers[i]));
          } else {
            self->addEntry(makeConsEntry(Tuple::fromElems(elems), nextCons(i)));
          }
        }
        break;
      }
      case Compact::None:
        break;
    }
  } catch (...) {
    // Back to the compact form, as if nothing had been made.
    self->entries_.clear();
    indexed_ = 0;
    self->ascending_ = true;
    self->repeatedIndex_ = false;
    nextPosition_ = 0;
    inOrder_ = false;
    lastFound_ = 0;
    self->grid_ = std::move(grid);
    vars.swap(compactVars_);
    conses.swap(compactConses_);
    numbers.swap(compactNumbers_);
    runs.swap(compactConsRuns_);
    compactRunCount_ = runCount;
    compact_ = kind;
    throw;
  }
}

void Symbol::visitConsIndices(
    const std::function<void(const Cons&, const TuplePtr&)>& visit) const {
  if (deferred_.empty() && compact_ == Compact::Conses) return;
  if (deferred_.empty() && compact_ == Compact::GridConses) {
    double point[Grid::kMostDims];
    std::vector<ElemPtr> elems(grid_->dims());
    const bool inRuns = !compactConsRuns_.empty();
    const std::size_t count = inRuns ? compactRunCount_ : compactConses_.size();
    std::size_t run = 0;
    uint64_t inRun = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const ConsPtr* c = inRuns ? nullptr : &compactConses_[i];
      if (inRuns) {
        if (inRun == compactConsRuns_[run].count) {
          ++run;
          inRun = 0;
        }
        c = sourceCons(compactConsRuns_[run].first + inRun++);
      }
      if (!c || !*c) continue;
      grid_->point(i, point);
      for (std::size_t k = 0; k < elems.size(); ++k) elems[k] = sharedNumberElem(point[k]);
      visit(**c, Tuple::fromElems(elems));
    }
    return;
  }
  for (const EntryPtr& e : entries())
    if (e->kind() == ConstraintType && e->getCons()) visit(*e->getCons(), e->index());
}

const VarPtr* Symbol::numberedVar(const double* numbers, std::size_t n, GridHint* hint) const {
  std::size_t position = 0;
  if (compact_ != Compact::Vars || shape_) return nullptr;
  const Grid::Answer answer = hint ? grid_->locate(numbers, n, compactVars_.size(), position, *hint)
                                   : grid_->locate(numbers, n, compactVars_.size(), position);
  if (answer != Grid::Found) return nullptr;
  // As numberedEntry: the variable some steps on is fetched while this one
  // is used.
  auto step = static_cast<std::ptrdiff_t>(position) - static_cast<std::ptrdiff_t>(lastFound_);
  if (step == 0) step = 1;
  lastFound_ = position;
  const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(position) + 4 * step;
  if (ahead >= 0 && static_cast<std::size_t>(ahead) < compactVars_.size())
    __builtin_prefetch(compactVars_[static_cast<std::size_t>(ahead)].get());
  return &compactVars_[position];
}

const double* Symbol::numberedNumber(const double* numbers, std::size_t n,
                                     GridHint* hint) const {
  std::size_t position = 0;
  if (compact_ != Compact::Numbers || shape_) return nullptr;
  const Grid::Answer answer =
      hint ? grid_->locate(numbers, n, compactNumbers_.size(), position, *hint)
           : grid_->locate(numbers, n, compactNumbers_.size(), position);
  if (answer != Grid::Found) return nullptr;
  return &compactNumbers_[position];
}

void Symbol::rebuildIndex() {
  if (compact_ != Compact::None && verbose <= 2) {
    // What the entries would be given: an index sized for them, which
    // they wait to enter while they ascend, as they do in a grid.
    index_ = std::make_unique<HashIndex>(
        HashIndex::EntryKind,
        static_cast<uint32_t>(std::min<std::size_t>(compactCount(), UINT32_MAX)));
    indexed_ = 0;
    return;
  }
  realize();
  if (entries_.empty()) return;
  if (verbose > 2) completeIndex();  // the old index's statistics line counts every entry
  auto fresh = std::make_unique<HashIndex>(HashIndex::EntryKind,
                                           static_cast<uint32_t>(std::min<std::size_t>(
                                               entries_.size(), UINT32_MAX)));
  if (!ascending_)
    for (const auto& e : entries_) fresh->insertEntry(e);
  index_ = std::move(fresh);
  indexed_ = ascending_ ? 0 : entries_.size();
}

TuplePtr Symbol::firstRepeatedIndex() const {
  realize();
  if (!repeatedIndex_) return nullptr;
  completeIndex();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TuplePtr& index = entries_[i]->index();
    if (index_->findEntryNumber(*index) != static_cast<int64_t>(i)) return index;
  }
  return nullptr;
}

EntryPtr Symbol::getEntry(const Tuple& index) const {
  realize();
  const bool columnVector =
      (type_ == VarType || type_ == VarSolvedType || type_ == MatrixVarSolvedType) && shape_ &&
      shape_->dims.size() == 2 && shape_->dims[1] == 1 && index.size() == 1;
  EntryPtr found = columnVector ? findEntry(*Tuple::concatInit(index, *Tuple::fromInts({0})))
                                : findEntry(index);
  if (found) return found;
  // A column of extents (n, 1) whose entries go by row alone (a column read
  // from a file) gives (i) for (i, 0) as well.
  if (shape_ && shape_->dims.size() == 2 && shape_->dims[1] == 1 && index.size() == 2) {
    const ElemPtr& second = index.elems()[1];
    if (second && second->kind() == Elem::Number && second->getNumber() == 0.0) {
      found = findEntry(*Tuple::fromElems({index.elems()[0]}));
      if (found) return found;
    }
  }
  if (default_ && indexSet_ && indexSet_->dimension == index.size() &&
      indexSet_->indexOf(index, 0) >= 0)
    return default_;
  return nullptr;
}

const EntryPtr* Symbol::numberedEntry(const double* numbers, std::size_t n) const {
  realize();
  // With a shape, getEntry also tries the other form of a column's index.
  std::size_t position = 0;
  if (!grid_ || shape_ || grid_->locate(numbers, n, entries_.size(), position) != Grid::Found)
    return nullptr;
  // Loops mostly ask for the entries at a fixed step (one along a row of a
  // grid, a row's length down a column), and entries made one by one rarely
  // sit side by side in memory: what the calls some steps on will read is
  // brought into the cache while this entry is used, in stages that each
  // read only what an earlier call fetched: the place of the entry eight
  // steps on, the entry four steps on, and the value of the one two steps on.
  auto step = static_cast<std::ptrdiff_t>(position) - static_cast<std::ptrdiff_t>(lastFound_);
  if (step == 0) step = 1;
  lastFound_ = position;
  const auto ahead = [&](std::ptrdiff_t k) -> const EntryPtr* {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(position) + k * step;
    if (at < 0 || static_cast<std::size_t>(at) >= entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(at)];
  };
  if (const EntryPtr* far = ahead(8)) __builtin_prefetch(far);
  if (const EntryPtr* near = ahead(4)) __builtin_prefetch(near->get());
  if (const EntryPtr* next = ahead(2); next && *next) (*next)->prefetchValue();
  return &entries_[position];
}

EntryPtr Symbol::findEntry(const Tuple& index) const {
  if (grid_) {
    std::size_t position = 0;
    switch (grid_->locate(index, entries_.size(), position)) {
      case Grid::Found:
        return entries_[position];
      case Grid::Absent:
        return nullptr;
      case Grid::Unknown:
        break;
    }
  }
  completeIndex();
  const std::size_t p = nextPosition_;
  if (inOrder_ && !repeatedIndex_ && p < entries_.size() &&
      Tuple::matches(*entries_[p]->index(), index)) {
    nextPosition_ = p + 1;
    return entries_[p];
  }
  const int64_t found = index_->findEntryNumber(index);
  if (found < 0) {
    inOrder_ = false;
    return nullptr;
  }
  const auto position = static_cast<std::size_t>(found);
  inOrder_ = position == p;
  nextPosition_ = position + 1;
  return entries_[position];
}

EntryPtr Symbol::getEntryPtr(const TuplePtr& index) const {
  return index ? getEntry(*index) : getEntry(Tuple());
}

void Symbol::refuseIfOnlyBounds() const {
  if (!boundsByPresolve_ || !entries().empty()) return;
  throw Exception(ValueError,
                  fmt::format("constraint `{}` holds no row: presolve made its relation on "
                              "one variable a bound of that variable, which has no value or dual "
                              "of its own; to keep it a row, set the option presolve to 0 before "
                              "it (`option presolve 0;` in model text)",
                              name_));
}

SuffixValue Symbol::getSuffix(const std::string& name) const {
  SuffixCode sc{};
  const bool known = findSuffix(name, sc);
  if (known) refuseIfOnlyBounds();
  if (!known || sc.cls == SuffixClass::Bool)
    throw Exception(UnknownError, "unknown suffix for symbol");
  if (sc.cls == SuffixClass::Number) return numberSuffix(sc.code);
  return textSuffix(sc.code);
}

double Symbol::numberSuffix(int32_t code) const {
  realize();
  const auto count = static_cast<double>(entries_.size());
  switch (code) {
    case kRow:
      return shape_ ? static_cast<double>(shapeAt(*shape_, 0)) : 1.0;
    case kCol:
      return shape_ ? static_cast<double>(shapeAt(*shape_, 1)) : count;
    case kCount:
      return shape_ ? static_cast<double>(shapeAt(*shape_, 0) * shapeAt(*shape_, 1)) : count;
    default:
      throw Exception(NotImplementedError, "unsupported number suffix for symbol");
  }
}

std::string Symbol::textSuffix(int32_t code) const {
  if (code != kShape) throw Exception(NotImplementedError, "unsupported string suffix for symbol");
  return "(" + shapeNumberText(numberSuffix(kRow)) + ", " + shapeNumberText(numberSuffix(kCol)) +
         ")";
}

std::string Symbol::toString(int32_t mode) const {
  realize();
  std::string out;
  if (mode == 1) {
    out += "Name  : " + name_ + "\n";
    out += std::string("Type  : ") + symbolTypeName(type_) + "\n";
    if (type_ == ConstraintType) {
      out += fmt::format("Count : {}\n", entries_.size());
    } else {
      out += "Index : " + (indexSet_ ? indexSet_->toString(1) : std::string()) + "\n";
    }
    out += "Entries:\n";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i > 0) out += '\n';
      out += "    " + entries_[i]->toString(1);
    }
    return out;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries_[i]->toString(mode);
  }
  return out;
}

void Symbol::deferConsEntry(double number, ConsPtr cons) {
  if (compact_ != Compact::None) makeCompact();
  deferred_.push_back(DeferredCons{number, 0, std::move(cons)});
}

void Symbol::deferNumberedConsEntry(uint64_t number) {
  if (compact_ != Compact::None) makeCompact();
  const auto n = static_cast<double>(number);
  if (!deferred_.empty()) {
    DeferredCons& run = deferred_.back();
    if (run.count != 0 && run.number + static_cast<double>(run.count) == n) {
      ++run.count;
      return;
    }
  }
  deferred_.push_back(DeferredCons{n, 1, nullptr});
}

void Symbol::makeDeferred() const {
  // Readers are const, but the entries are the symbol's own state, which
  // only takes the form it would have had all along.
  auto* self = const_cast<Symbol*>(this);
  std::vector<DeferredCons> pending;
  pending.swap(deferred_);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    DeferredCons& d = pending[i];
    try {
      if (d.count == 0) {
        self->addEntry(makeConsEntry(Tuple::fromElems({sharedNumberElem(d.number)}), d.cons));
        continue;
      }
      // A run moves on past each entry made.
      for (; d.count != 0; --d.count, d.number += 1.0) {
        const ConsPtr* given = sourceCons(static_cast<uint64_t>(d.number));
        self->addEntry(
            makeConsEntry(Tuple::fromElems({sharedNumberElem(d.number)}), given ? *given : nullptr));
      }
    } catch (...) {
      // What is not made yet stays deferred, in order.
      deferred_.insert(deferred_.begin(), std::make_move_iterator(pending.begin() + i),
                       std::make_move_iterator(pending.end()));
      throw;
    }
  }
}

}  // namespace core
