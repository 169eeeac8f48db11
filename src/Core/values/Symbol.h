#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/Suffix.h"

namespace core {

// What one reader of a symbol's entries, such as the reference x[i + 1, j]
// in a loop, remembers of its last lookup by numbers: loops mostly ask it
// next for the point one step on in the last dimension, which is one
// position on. Valid for the grid it names only (0 for none).
struct GridHint {
  static constexpr std::size_t kMostDims = 8;
  uint64_t grid = 0;
  std::size_t position = 0;
  int64_t lastOffset = 0;
  double numbers[kMostDims] = {};
};

// A named language object (set, parameter, variable, constraint, objective,
// matrix): a type code, the index set it is declared over, an optional
// default entry and the entries of its instances, found by index tuple.
class Symbol {
 public:
  Symbol(std::string name, int32_t type, SetPtr indexSet, uint32_t expected,
         EntryPtr defaultEntry);
  ~Symbol();
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;

  // Keeps p alive as long as the symbol (the names of its model, which its
  // index set and code may view).
  void keep(std::shared_ptr<const void> p) noexcept { kept_ = std::move(p); }

  const char* name() const noexcept { return name_.c_str(); }
  int32_t type() const noexcept { return type_; }
  void setType(int32_t type) noexcept { type_ = type; }
  const ShapePtr& shape() const noexcept { return shape_; }
  void setShape(ShapePtr shape) { shape_ = std::move(shape); }
  // A new shape with these extents.
  void setShape(const std::vector<uint64_t>& extents);
  const SetPtr& indexSet() const noexcept { return indexSet_; }
  void setIndexSet(SetPtr set) { indexSet_ = std::move(set); }
  const EntryPtr& defaultEntry() const noexcept { return default_; }
  // visit(row, index) for each constraint entry in order, with its index.
  // A symbol that keeps its rows on a grid makes each index for the call
  // alone and stays compact; rows kept compactly with their own index are
  // not visited (each holds it); any other form is made entries first.
  void visitConsIndices(const std::function<void(const Cons&, const TuplePtr&)>& visit) const;
  const std::vector<EntryPtr>& entries() const {
    realize();
    return entries_;
  }
  // The hash index with every entry in it.
  const HashIndex& index() const;

  // A symbol without a type yet takes the kind of its first entry.
  void takeTypeFromEntry(const EntryPtr& entry);
  // Stores the entry; an entry with an equal index is kept as well, and
  // lookups keep finding the first. The index is rebuilt once the entries
  // outgrow it fourfold.
  void addEntry(const EntryPtr& entry);
  void appendEntry(const EntryPtr& entry) { addEntry(entry); }
  // Adds the entry (number) holding cons when the symbol is next read or
  // changed, so that a symbol numbering every constraint of a model costs
  // its entries only when someone asks for them. Every reader sees the
  // entries as if each had been added right away.
  void deferConsEntry(double number, ConsPtr cons);
  // Where the constraints of deferred entries can be found again by their
  // numbers: the constraint a source gives for a number (null for none)
  // must stay the same for as long as the source lives.
  using ConsSource = std::function<const ConsPtr*(uint64_t)>;
  using SharedConsSource = std::shared_ptr<const ConsSource>;
  void setConsSource(ConsSource source) {
    consSource_ = std::make_shared<const ConsSource>(std::move(source));
  }
  void setConsSource(SharedConsSource source) { consSource_ = std::move(source); }
  // deferConsEntry of number (1 or more) and the constraint the source
  // gives for it, which costs nothing until it is made: only runs of such
  // numbers are kept.
  void deferNumberedConsEntry(uint64_t number);
  // addEntry of the entry of variable v under v->indexTuple, which the entry
  // shares (as makeVariable makes them), or of constraint c under
  // c->indexTuple; addEntry of makeNumberEntry(index, x). While the entries
  // come in the order of a grid (see Grid), all of one of these kinds and
  // with no default entry, only the variables, constraints or numbers are
  // kept: every reader of the entries as entries makes them first, once and
  // in order, exactly as addEntry would have, after which the symbol is as
  // if each had been added right away.
  void addVarEntry(const VarPtr& v);
  void addConsEntry(const ConsPtr& c);
  void addNumberEntry(const TuplePtr& index, double x);
  // addEntry of makeConsEntry(std::move(index), c), for a constraint that
  // keeps no index tuple of its own: kept compactly as addNumberEntry keeps
  // a number.
  void addConsEntry(const ConsPtr& c, TuplePtr&& index);
  // addConsEntry(c) and addConsEntry(c, index) of the constraint source
  // gives for number (1 or more): while such constraints come with numbers
  // in runs, from one source (the symbol's own once it has one), only the
  // runs of numbers are kept in place of the constraints.
  void addNumberedConsEntry(const ConsPtr& c, uint64_t number, const SharedConsSource& source);
  void addNumberedConsEntry(const ConsPtr& c, TuplePtr&& index, uint64_t number,
                            const SharedConsSource& source);
  // The form the entries are kept in: variables or constraints that hold
  // their index tuples, numbers or constraints whose indexes the grid gives.
  enum class Compact : uint8_t { None, Vars, Conses, Numbers, GridConses };
  Compact compactForm() const noexcept { return compact_; }
  // For entries kept as variables or numbers: the variable or the number
  // of the entry numberedEntry would find, without making the entries;
  // null when there is none or the entries are not kept so.
  // A reader that keeps a hint of its own (see GridHint) finds the next
  // point of its loop at once.
  const VarPtr* numberedVar(const double* numbers, std::size_t n,
                            GridHint* hint = nullptr) const;
  const double* numberedNumber(const double* numbers, std::size_t n,
                               GridHint* hint = nullptr) const;
  // A new index sized for the current entries.
  void rebuildIndex();
  // Whether two entries have equal indexes, and the index of the first
  // entry whose index an earlier entry has (null when none has).
  bool repeatedIndex() const {
    realize();
    return repeatedIndex_;
  }
  TuplePtr firstRepeatedIndex() const;

  // The entry of an index tuple; the default entry for a member of the
  // index set without an entry of its own; empty otherwise. A column-vector
  // variable also finds (i, 0) by (i).
  EntryPtr getEntry(const Tuple& index) const;
  EntryPtr getEntryPtr(const TuplePtr& index) const;
  // The entry getEntry gives for the index of these n numbers, when the
  // entries are numbered in order over a box of integers (see Grid) and
  // one of them has this index; null otherwise (getEntry decides then).
  const EntryPtr* numberedEntry(const double* numbers, std::size_t n) const;

  // A constraint family of which presolve made relations bounds of their
  // variables: those stand for no row, and reading one says why.
  void noteBoundsByPresolve() noexcept { boundsByPresolve_ = true; }
  // A set a data table made as its index set: a later table may replace it
  // (a reload), while a set the model declares is no table's to replace.
  void noteMadeByTable() noexcept { madeByTable_ = true; }
  bool madeByTable() const noexcept { return madeByTable_; }
  bool boundsByPresolve() const noexcept { return boundsByPresolve_; }
  // ValueError naming the symbol when it is such a family without a row:
  // it has nothing a suffix could read.
  void refuseIfOnlyBounds() const;

  // row, col, count and shape; other suffix names are refused (a family
  // presolve made bounds alone: refuseIfOnlyBounds).
  SuffixValue getSuffix(const std::string& name) const;
  double numberSuffix(int32_t code) const;
  std::string textSuffix(int32_t code) const;

  // Mode 1: the dump (name, type, index set or count, entries). Other
  // modes: the entry texts joined by ", ".
  std::string toString(int32_t mode) const;

 private:
  // First, so that it goes after everything of the symbol that views it.
  std::shared_ptr<const void> kept_;
  std::string name_;
  int32_t type_;
  ShapePtr shape_;
  SetPtr indexSet_;
  EntryPtr default_;
  // The first entry with this index (the index's own lookup, without the
  // default entry).
  EntryPtr findEntry(const Tuple& index) const;

  // Entries that form the first positions of a box of integer indexes in
  // row-major order, as a declaration over a range or a product of ranges
  // makes them: such an entry is found by arithmetic on its index.
  class Grid {
   public:
    static constexpr std::size_t kMostDims = GridHint::kMostDims;
    enum Answer { Found, Absent, Unknown };
    // A grid of the one index, or null when it is no such index.
    static std::unique_ptr<Grid> start(const Tuple& index);
    // Whether index is the next point after the points so far; the
    // grid takes it when it is.
    bool advance(const Tuple& index);
    // The numbers of the point at position among the points so far.
    void point(std::size_t position, double* out) const;
    std::size_t dims() const noexcept { return dims_; }
    // The position of the entry with this index among count entries.
    Answer locate(const Tuple& index, std::size_t count, std::size_t& position) const;
    Answer locate(const double* numbers, std::size_t n, std::size_t count,
                  std::size_t& position) const;
    // locate for a reader with a hint of its own, which it keeps up to date.
    Answer locate(const double* numbers, std::size_t n, std::size_t count, std::size_t& position,
                  GridHint& hint) const;

   private:
    // Offsets of the numbers from the first point; false for a number that
    // no point can have (not an integer, or far outside).
    bool offsets(const double* numbers, int64_t* out) const;

    // Takes the point located last: its numbers, its offset in the last
    // dimension and its position.
    void remember(const double* numbers, int64_t lastOffset, std::size_t position) const;

    // Tells this grid from every other one, for the hints of readers.
    uint64_t serial_ = 0;
    std::size_t dims_ = 0;
    // Dimensions from known_ on have a known extent; the extents of the
    // others are not known yet, and those before known_ - 1 are still at
    // their first value in every point so far.
    std::size_t known_ = 0;
    int64_t first_[kMostDims] = {};
    int64_t extent_[kMostDims] = {};
    int64_t last_[kMostDims] = {};
    // The numbers of the last point.
    double lastNumbers_[kMostDims] = {};
    // The point located last, when there is one: loops mostly ask next for
    // the point one step on in the last dimension, which is one position on.
    mutable bool hasLocated_ = false;
    mutable double locatedNumbers_[kMostDims] = {};
    mutable int64_t locatedOffset_ = 0;
    mutable std::size_t locatedPosition_ = 0;
  };
  // Puts the entries not yet in the hash index into it.
  void completeIndex() const;

  mutable std::unique_ptr<HashIndex> index_;
  std::vector<EntryPtr> entries_;
  // The entries deferConsEntry has still to make, in order: each an entry
  // of its own (number, cons), or a run of count numbers from number on
  // whose constraints the source gives.
  struct DeferredCons {
    double number;
    uint64_t count;
    ConsPtr cons;
  };
  mutable std::vector<DeferredCons> deferred_;
  SharedConsSource consSource_;
  // The constraint the source gives for number (null for none).
  const ConsPtr* sourceCons(uint64_t number) const {
    return consSource_ ? (*consSource_)(number) : nullptr;
  }
  void realize() const {
    if (compact_ != Compact::None) [[unlikely]]
      makeCompact();
    if (!deferred_.empty()) [[unlikely]]
      makeDeferred();
  }
  void makeDeferred() const;
  // The entries kept compactly (compact_ tells which vector holds them,
  // in order; never with deferred entries besides): grid_ gives the index
  // of each number.
  mutable Compact compact_ = Compact::None;
  mutable std::vector<VarPtr> compactVars_;
  mutable std::vector<ConsPtr> compactConses_;
  mutable std::vector<double> compactNumbers_;
  // Constraints kept as the numbers the source gives them for, in runs of
  // count numbers from first on (then compactConses_ is empty), and how
  // many numbers the runs hold.
  struct ConsRun {
    uint64_t first;
    uint64_t count;
  };
  mutable std::vector<ConsRun> compactConsRuns_;
  mutable std::size_t compactRunCount_ = 0;
  std::size_t compactCount() const noexcept {
    return compactVars_.size() + compactConses_.size() + compactNumbers_.size() +
           compactRunCount_;
  }
  // Whether a constraint of this number and source can join the runs.
  bool runsTake(uint64_t number, const SharedConsSource& source) const noexcept {
    return number != 0 && source && (!consSource_ || consSource_ == source) &&
           compactConses_.empty();
  }
  // Keeps number at the end of the runs, the form becoming kind: mostly
  // the number after the last run's.
  void keepNumbered(uint64_t number, const SharedConsSource& source, Compact kind) {
    if (!compactConsRuns_.empty()) [[likely]] {
      ConsRun& run = compactConsRuns_.back();
      if (run.first + run.count == number) [[likely]] {
        ++run.count;
        ++compactRunCount_;
        return;
      }
    }
    startRun(number, source, kind);
  }
  void startRun(uint64_t number, const SharedConsSource& source, Compact kind);
  // Whether an entry of this kind and index can be kept compactly; the grid
  // then takes the index.
  bool keepsCompact(Compact kind, const Tuple* index);
  // Keeps value at the end of kept, the form becoming kind.
  template <class T>
  void keepCompactly(std::vector<T>& kept, const T& value, Compact kind);
  void makeCompact() const;
  // While the indexes ascend, entries go into the hash index only when a
  // lookup needs it: the first indexed_ entries are in it.
  std::unique_ptr<Grid> grid_;
  mutable std::size_t indexed_ = 0;
  // Some index was entered twice; lookups then always go through the index.
  bool repeatedIndex_ = false;
  // Each index so far came strictly after the one before.
  bool ascending_ = true;
  bool boundsByPresolve_ = false;
  bool madeByTable_ = false;
  // Loops mostly read the entries in the order they were entered: the
  // position after the entry found last, and whether that entry was found
  // there, which lets the next lookup try the following position first.
  mutable std::size_t nextPosition_ = 0;
  mutable bool inOrder_ = false;
  // The position numberedEntry found last: the step from it to the next
  // one found tells which entries the loop reads next.
  mutable std::size_t lastFound_ = 0;
};

}  // namespace core
