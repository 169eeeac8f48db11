#pragma once
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/model/HugePages.h"

namespace core {

// The store's map of entities by name: iterated in the byte order of the
// names, as an ordered map is, but found by hashing, and without a node
// per entry.
//
// An entry is the entity's pointer alone: its key is the entity's own name
// (keyOf), so the map keeps no second copy of it. An entity must keep that
// key while the map holds it (a variable's rename leaves its key, see
// Var::key). Iterating yields (key, pointer) pairs of references, as the
// ordered map's pairs read.
//
// Entries are kept in the order they were made, in chunks that never move,
// so references to them stay valid as the map grows. An open-addressing
// table finds an entry by its name. The name order is an array of entry
// numbers, sorted when the map is first iterated after entries were added:
// the new entries are sorted among themselves and merged into the order, so
// iterating after every few insertions costs no more than the iteration.
template <class T>
class NameMap {
 public:
  using key_type = std::string;
  using mapped_type = std::shared_ptr<T>;
  using reference = std::pair<const std::string&, mapped_type&>;
  using const_reference = std::pair<const std::string&, const mapped_type&>;
  using size_type = std::size_t;

  // The key of an entity: key() when it has one, else its name.
  static const std::string& keyOf(const T& entity) noexcept {
    if constexpr (requires { entity.key(); }) {
      return entity.key();
    } else {
      return entity.name;
    }
  }

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::conditional_t<Const, typename NameMap::const_reference,
                                          typename NameMap::reference>;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    // What operator-> answers: the pair, held for the expression.
    struct pointer {
      value_type pair;
      const value_type* operator->() const noexcept { return &pair; }
    };

    Iter() = default;
    // An iterator becomes a const one.
    template <bool C = Const, class = std::enable_if_t<C>>
    Iter(const Iter<false>& other) : map_(other.map_), entry_(other.entry_), pos_(other.pos_) {}

    reference operator*() const { return map_->pairAt(entry_); }
    pointer operator->() const { return pointer{map_->pairAt(entry_)}; }
    Iter& operator++() {
      map_->step(entry_, pos_);
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.entry_ == b.entry_; }

   private:
    friend class NameMap;
    template <bool>
    friend class Iter;
    using Owner = std::conditional_t<Const, const NameMap, NameMap>;
    Iter(Owner* map, uint32_t entry, uint32_t pos = kEnd)
        : map_(const_cast<NameMap*>(map)), entry_(entry), pos_(pos) {}

    NameMap* map_ = nullptr;
    uint32_t entry_ = kEnd;
    // The entry's position in the name order when known, else kEnd.
    uint32_t pos_ = kEnd;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  NameMap() = default;
  NameMap(const NameMap& other) {
    for (const auto& [key, entity] : other) try_emplace(key, entity);
  }
  NameMap& operator=(const NameMap& other) {
    if (this != &other) {
      NameMap copy(other);
      swap(copy);
    }
    return *this;
  }
  NameMap(NameMap&& other) noexcept { swap(other); }
  NameMap& operator=(NameMap&& other) noexcept {
    NameMap moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~NameMap() { clear(); }

  void swap(NameMap& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
    slots_.swap(other.slots_);
    order_.swap(other.order_);
    position_.swap(other.position_);
    std::swap(ordered_, other.ordered_);
  }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Releases the entries in the order they were made (which is the order of
  // the memory the entities were made in), not in name order.
  void clear() noexcept {
    clear([](const mapped_type&) {});
  }
  // The same, calling before(value) on each entry just before it goes.
  template <class F>
  void clear(F before) noexcept {
    clear<0>(before, [](const T&, int) {});
  }
  // The entries between the levels of a clear that fetches in levels.
  static constexpr uint32_t kLevelAhead = 8;
  // The same for entities whose release reads memory they point to, level
  // after level (a block they own, what that block points to, ...):
  // ahead(entity, level) is called for level 0 .. Levels-1 on the entity
  // (Levels - level) * kLevelAhead entries before it goes, and fetches what
  // level + 1 (or the release) reads; the entity itself is fetched a further
  // kLevelAhead entries before level 0.
  template <int Levels, class F, class A>
  void clear(F before, A ahead) noexcept {
    for (uint32_t e = 0; e < size_; ++e) {
      if constexpr (Levels == 0) {
        fetchWholeAhead(e);
      } else {
        fetchWholeAhead(e, (Levels + 1) * kLevelAhead);
        for (int level = 0; level < Levels; ++level) {
          const uint32_t later = e + static_cast<uint32_t>(Levels - level) * kLevelAhead;
          if (later < size_)
            if (const T* entity = entryAt(later).get()) ahead(*entity, level);
        }
      }
      before(std::as_const(entryAt(e)));
      entryAt(e).~mapped_type();
    }
    for (mapped_type* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
    size_ = 0;
    slots_.clear();
    order_.clear();
    position_.clear();
    ordered_ = 0;
  }

  iterator begin() { return iterator(this, first(), 0); }
  iterator end() { return iterator(this, kEnd); }
  const_iterator begin() const { return const_iterator(this, first(), 0); }
  const_iterator end() const { return const_iterator(this, kEnd); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  iterator find(std::string_view key) { return iterator(this, lookup(key, hashOf(key))); }
  const_iterator find(std::string_view key) const {
    return const_iterator(this, lookup(key, hashOf(key)));
  }
  size_type count(std::string_view key) const { return lookup(key, hashOf(key)) != kEnd; }
  bool contains(std::string_view key) const { return count(key) != 0; }

  mapped_type& at(std::string_view key) {
    const uint32_t e = lookup(key, hashOf(key));
    if (e == kEnd) throw std::out_of_range("map::at");
    return entryAt(e);
  }
  const mapped_type& at(std::string_view key) const {
    const uint32_t e = lookup(key, hashOf(key));
    if (e == kEnd) throw std::out_of_range("map::at");
    return entryAt(e);
  }
  // The entity of entry e (in the order made, 0 the first) when its key is
  // key, else null: found without hashing by a caller that knows where the
  // entry stands, such as the one it made last.
  const mapped_type* madeAt(std::size_t e, std::string_view key) const noexcept {
    if (e >= size_) return nullptr;
    const mapped_type& entity = entryAt(static_cast<uint32_t>(e));
    return keyOf(*entity) == key ? &entity : nullptr;
  }

  // Inserts entity under key unless key is present; answers the entry of key
  // and whether it was inserted, as the ordered map does. The entity is not
  // null and its key is key.
  std::pair<iterator, bool> try_emplace(std::string_view key, mapped_type entity) {
    return try_emplace_hashed(hashOf(key), key, std::move(entity));
  }
  // Puts entity under its key, in place of the entity there.
  void insert_or_assign(mapped_type entity) {
    const std::string& key = keyOf(*entity);
    auto [it, inserted] = try_emplace(key, entity);
    if (!inserted) entryAt(it.entry_) = std::move(entity);
  }

  // The hash of key, with the table slot where its search starts fetched
  // ahead: a caller with other work to do before it inserts overlaps that
  // work with the fetch, then inserts with try_emplace_hashed.
  uint64_t prepare(std::string_view key) const noexcept {
    const uint64_t h = hashOf(key);
    if (!slots_.empty()) fetchRun(homeOf(tagOf(h)));
    return h;
  }

  // try_emplace with h = prepare(key). The entity is copied (or moved from)
  // only when it is inserted: an entity given by move is left as it was
  // when key is present.
  template <class E>
    requires std::is_same_v<std::remove_cvref_t<E>, mapped_type>
  std::pair<iterator, bool> try_emplace_hashed(uint64_t h, std::string_view key, E&& entity) {
    std::size_t at = 0;
    const uint32_t found = search(key, h, at);
    if (found != kEnd) return {iterator(this, found), false};
    if (!entity) throw std::invalid_argument("NameMap: no entity");
    assert(keyOf(*entity) == key);
    if (size_ == UINT32_MAX - 1) throw std::length_error("NameMap: too many entries");
    const auto e = static_cast<uint32_t>(size_);
    if (e % kChunk == 0)
      chunks_.push_back(static_cast<mapped_type*>(::operator new(kChunk * sizeof(mapped_type))));
    new (&chunks_[e / kChunk][e % kChunk]) mapped_type(std::forward<E>(entity));
    ++size_;
    const Slot slot{e + 1, tagOf(h)};
    if ((size_ + 1) * 10 > slots_.size() * 7) {
      grow();
      at = spotOf(slot.hash);
    }
    insertAt(at, slot);
    fetchNextInSeries(key, slot.hash);
    return {iterator(this, e), true};
  }

  friend bool operator==(const NameMap& a, const NameMap& b) {
    if (a.size() != b.size()) return false;
    return std::equal(a.begin(), a.end(), b.begin());
  }

  // The entries in the order they were made, without sorting: f(pair).
  template <class F>
  void forEachMade(F f) const {
    for (uint32_t e = 0; e < size_; ++e) {
      fetchAhead(e);
      f(const_reference(keyAt(e), entryAt(e)));
    }
  }
  // The entries in the order made for which pred(entry) holds, counted.
  // pred reads little of each entity, its first fields,
  // so the walk goes faster than forEachMade and fetches further ahead.
  template <class P>
  std::size_t countMade(P pred) const {
    constexpr uint32_t kAhead = 32;
    std::size_t n = 0;
    for (uint32_t e = 0; e < size_; ++e) {
      if (e + kAhead < size_) {
        if (const T* entity = entryAt(e + kAhead).get()) {
          const char* p = reinterpret_cast<const char*>(entity);
          __builtin_prefetch(p);
          __builtin_prefetch(p + 23);
        }
      }
      n += pred(const_reference(keyAt(e), entryAt(e))) ? 1 : 0;
    }
    return n;
  }
  // The same with each entry's position in the name order: f(position, entry).
  // Walking the entries in the order of their memory, and of their
  // entities', is faster than walking them by name.
  template <class F>
  void forEachMadeByPosition(F f) const {
    order();
    for (uint32_t e = 0; e < size_; ++e) {
      fetchKeyAhead(e);
      f(static_cast<std::size_t>(position_[e]), const_reference(keyAt(e), entryAt(e)));
    }
  }

  // The entity at position pos of the name order (pos below size()).
  const T& atPosition(std::size_t pos) const {
    order();
    return *entryAt(order_[pos]);
  }
  // For a walk over the name order, whose entities lie scattered over
  // memory: starts fetching the entity kPositionsAhead positions after pos
  // (its first three cache lines), and its entry twice as far ahead.
  static constexpr std::size_t kPositionsAhead = 16;
  [[gnu::always_inline]] void fetchPositionAhead(std::size_t pos) const noexcept {
    if (pos + 2 * kPositionsAhead < order_.size())
      __builtin_prefetch(&entryAt(order_[pos + 2 * kPositionsAhead]));
    if (pos + kPositionsAhead < order_.size()) {
      const char* p = reinterpret_cast<const char*>(entryAt(order_[pos + kPositionsAhead]).get());
      for (int line = 0; line < 3; ++line) __builtin_prefetch(p + 64 * line);
    }
  }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;
  static constexpr std::size_t kChunk = 1024;
  // A slot holds the entry number plus 1 (0 is empty) and the upper 32 bits
  // of the name's hash, which also choose where its search starts: the table
  // grows without hashing a name again.
  struct Slot {
    uint32_t entry = 0;
    uint32_t hash = 0;
  };

  // Names are mostly made in series (x_1, x_2, ...), one after another. A
  // name that ends in a digit hashes as the rest of it, with its tag moved
  // on by the digit's share of the tag range: the name after it in a series
  // most often differs in that digit alone, one up, so its table slot is
  // known without hashing it and is fetched while the caller gets on with
  // making it. The ten names that differ in the last digit stand spread
  // over the whole table, as unrelated names do.
  static constexpr uint32_t kDigitStep = 0x1999999a;  // 2^32 / 10, rounded up
  [[gnu::always_inline]] static uint64_t hashOf(std::string_view key) noexcept {
    if (const unsigned digit = lastDigit(key); digit < 10)
      return hashBytes(key.substr(0, key.size() - 1)) + (uint64_t{digit * kDigitStep} << 32);
    return hashBytes(key);
  }
  // The hash of the bytes of text. Names are mostly short: up to 16 bytes
  // they are read as two words (overlapping, so that each byte counts) and
  // mixed by two multiplications, inline; longer ones go to the library's
  // hash.
  [[gnu::always_inline]] static uint64_t hashBytes(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n > 16) [[unlikely]]
      return std::hash<std::string_view>{}(text);
    const char* p = text.data();
    uint64_t a = 0, b = 0;
    if (n >= 8) {
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
      uint32_t lo = 0, hi = 0;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      a = lo;
      b = hi;
    } else if (n > 0) {
      a = static_cast<unsigned char>(p[0]) | (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
          (uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
    const uint64_t h = fold(a ^ 0x6a09e667f3bcc908ULL, b ^ 0xbb67ae8584caa73bULL);
    return fold(h ^ n ^ 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL);
  }
  // The two halves of the product of x and y, added bitwise.
  [[gnu::always_inline]] static uint64_t fold(uint64_t x, uint64_t y) noexcept {
    const unsigned __int128 r = static_cast<unsigned __int128>(x) * y;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  }
  // The last byte of key as a digit: 0 to 9, else 10 or more.
  static unsigned lastDigit(std::string_view key) noexcept {
    return key.empty() ? 10u : static_cast<unsigned>(static_cast<unsigned char>(key.back())) - '0';
  }
  // Starts fetching slot i and the slots after it into the next cache line,
  // which a search or an insertion that starts at i mostly stays in. (A
  // fetch past the end of the table is harmless: it reads nothing.)
  [[gnu::always_inline]] void fetchRun(std::size_t i) const noexcept {
    const auto at = reinterpret_cast<uintptr_t>(slots_.data() + i);
    __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
    __builtin_prefetch(reinterpret_cast<const void*>(at + 7 * sizeof(Slot)), 1);
  }
  // Starts fetching the slot where the search for the name two after key
  // in its series starts (its number two up; the name one up was fetched
  // with the name before key), so that each fetch has the time of two
  // insertions to arrive. Within a run of ten its tag follows from key's;
  // past its end, from the hash of the next run's name without its last
  // digit, which is made for that.
  //
  // A name whose number is one digit after a number and a separator (r_7_1,
  // r_7_2, r_8_1, ...) most often numbers the parts of something that the
  // number before counts: the name with that number one up follows soon,
  // and is fetched too.
  [[gnu::always_inline]] void fetchNextInSeries(std::string_view key, uint32_t tag) const noexcept {
    const unsigned digit = lastDigit(key);
    if (digit < 8) [[likely]] {
      fetchRun(homeOf(tag + 2 * kDigitStep));
    } else if (digit < 10) {
      fetchNextTen(key, digit);
    }
    if (digit < 10 && key.size() >= 3 && !isDigit(key[key.size() - 2])) fetchNextPart(key, digit);
  }
  static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
  // Copies text[0, n) to out, n from 4 to 16 (the names hashBytes mixes
  // inline), with the number that ends at end one up; answers false when it
  // gains a digit (a number of nines: rare, left out) or there is none.
  static bool copyCountedUp(const char* text, std::size_t n, std::size_t end, char* out) noexcept {
    std::size_t i = end;
    while (i > 0 && text[i - 1] == '9') --i;
    if (i == 0 || !isDigit(text[i - 1])) return false;
    const std::size_t w = n >= 8 ? 8 : 4;
    std::memcpy(out, text, w);
    std::memcpy(out + n - w, text + n - w, w);
    ++out[i - 1];
    for (; i < end; ++i) out[i] = '0';
    return true;
  }
  // The same for a key ending in 8 or 9, whose next names start the next
  // run of ten: its name without the last digit, counted one up, is hashed.
  [[gnu::noinline]] void fetchNextTen(std::string_view key, unsigned digit) const noexcept {
    char text[16];
    const std::size_t n = key.size() - 1;
    if (n < 4 || n > sizeof text || !copyCountedUp(key.data(), n, n, text)) return;
    const uint32_t next = tagOf(hashBytes(std::string_view(text, n)));
    // key ends in 8: the name two up ends in 0; in 9: the name two up ends
    // in 1, and the one up, in 0, is fetched too for a series that starts
    // at key.
    if (digit == 9) fetchRun(homeOf(next));
    fetchRun(homeOf(next + (digit == 9 ? kDigitStep : 0)));
  }
  // The fetch for a key whose last digit stands alone after a separator:
  // the key with the number before the separator one up.
  [[gnu::noinline]] void fetchNextPart(std::string_view key, unsigned digit) const noexcept {
    char text[16];
    const std::size_t n = key.size() - 1;
    if (n < 4 || n > sizeof text) return;
    std::size_t end = n;
    while (end > 0 && !isDigit(key[end - 1])) --end;
    if (!copyCountedUp(key.data(), n, end, text)) return;
    fetchRun(homeOf(tagOf(hashBytes(std::string_view(text, n))) + digit * kDigitStep));
  }

  mapped_type& entryAt(uint32_t e) const noexcept { return chunks_[e / kChunk][e % kChunk]; }
  const std::string& keyAt(uint32_t e) const noexcept { return keyOf(*entryAt(e)); }
  reference pairAt(uint32_t e) const noexcept { return reference(keyAt(e), entryAt(e)); }

  // Starts fetching the entity of the entry kAhead entries after e: the
  // entities lie in the order made, but not evenly enough for the
  // processor to see it.
  [[gnu::always_inline]] void fetchAhead(uint32_t e) const noexcept {
    constexpr uint32_t kAhead = 8;
    if (e + kAhead < size_) {
      if (const T* entity = entryAt(e + kAhead).get()) __builtin_prefetch(entity);
    }
  }
  // The same for reading the key of the entity, or its other fields, which
  // may lie anywhere in its first three cache lines.
  [[gnu::always_inline]] void fetchKeyAhead(uint32_t e) const noexcept {
    constexpr uint32_t kAhead = 16;
    if (e + kAhead < size_) {
      if (const T* entity = entryAt(e + kAhead).get()) {
        const char* p = reinterpret_cast<const char*>(entity);
        for (int line = 0; line < 3; ++line) __builtin_prefetch(p + 64 * line);
      }
    }
  }
  // The same for releasing the entity: its destructor reads all of it (the
  // store's entities take at most 256 bytes). (T may be incomplete here.)
  [[gnu::always_inline]] void fetchWholeAhead(uint32_t e, uint32_t ahead = 8) const noexcept {
    if (e + ahead < size_) {
      if (const T* entity = entryAt(e + ahead).get()) {
        const char* p = reinterpret_cast<const char*>(entity);
        for (int line = 0; line < 4; ++line) __builtin_prefetch(p + 64 * line, 1);
      }
    }
  }

  static uint32_t tagOf(uint64_t h) noexcept { return static_cast<uint32_t>(h >> 32); }

  // The slot where the search for tag starts: the tag scaled to the table,
  // which need not have a power-of-two size.
  std::size_t homeOf(uint32_t tag) const noexcept {
    return static_cast<std::size_t>((static_cast<uint64_t>(tag) * slots_.size()) >> 32);
  }
  std::size_t nextSlot(std::size_t i) const noexcept { return i + 1 == slots_.size() ? 0 : i + 1; }

  // The slots of a run (slots up to an empty one) stand in the order of
  // their homes, those of one home in the order of their tags, reading on
  // from the end of the table to its start: as the home grows with the tag,
  // a table's slots stand in the order of their tags, but for a run that
  // passes the end. A search stops at the first slot that would stand after
  // its name's, and growth moves the slots over in one sweep.

  // How far slot i lies past home, reading on from the end to the start.
  std::size_t distance(std::size_t i, std::size_t home) const noexcept {
    return i >= home ? i - home : i + slots_.size() - home;
  }

  // Whether slot s, at i, stands after a name of tag whose search has come
  // d slots from its home.
  bool standsAfter(Slot s, std::size_t i, std::size_t d, uint32_t tag) const noexcept {
    const std::size_t sd = distance(i, homeOf(s.hash));
    return sd < d || (sd == d && s.hash > tag);
  }

  uint32_t lookup(std::string_view key, uint64_t h) const noexcept {
    std::size_t at = 0;
    return search(key, h, at);
  }

  // The entry of key, of hash h; else kEnd, with at the slot where key
  // would go.
  uint32_t search(std::string_view key, uint64_t h, std::size_t& at) const noexcept {
    if (slots_.empty()) return kEnd;
    const uint32_t tag = tagOf(h);
    std::size_t i = homeOf(tag);
    for (std::size_t d = 0;; ++d, i = nextSlot(i)) {
      const Slot s = slots_[i];
      if (s.entry == 0 || standsAfter(s, i, d, tag)) break;
      if (s.hash == tag && keyAt(s.entry - 1) == key) return s.entry - 1;
    }
    at = i;
    return kEnd;
  }

  // The slot where a slot of tag goes (after those of its tag).
  std::size_t spotOf(uint32_t tag) const noexcept {
    std::size_t i = homeOf(tag);
    for (std::size_t d = 0; slots_[i].entry != 0 && !standsAfter(slots_[i], i, d, tag);
         ++d, i = nextSlot(i)) {
    }
    return i;
  }

  // Puts s at slot i, the slots from i to the next empty one moving on by
  // one.
  void insertAt(std::size_t i, Slot s) noexcept {
    while (slots_[i].entry != 0) {
      std::swap(s, slots_[i]);
      i = nextSlot(i);
    }
    slots_[i] = s;
  }

  // Grows the table at 70% load. The sizes go 16, 24, 32, 48, 64, ...: a
  // table never holds much more than twice the slots its entries need.
  // (Kept out of line: insertions that do not grow stay short.)
  [[gnu::noinline]] void grow() {
    const std::size_t n = slots_.size();
    const std::size_t grown = n == 0 ? 16 : std::has_single_bit(n) ? n + n / 2 : n / 3 * 4;
    std::vector<Slot, HugePageAllocator<Slot>> old(grown);
    old.swap(slots_);
    if (n != 0) moveOver(old);
  }

  // Enters the slots of the old table into the new, empty one (a tag
  // chooses its home in either). The old slots are read from an empty one
  // on, so in the order of their tags until the run that passes the end:
  // each goes to its home, or just after the slot moved before it when
  // that lies further on, without a search. From the first that would
  // pass the end of the new table on, the rest are entered one by one.
  void moveOver(const std::vector<Slot, HugePageAllocator<Slot>>& old) noexcept {
    const std::size_t n = old.size(), m = slots_.size();
    std::size_t start = 0;
    while (old[start].entry != 0) ++start;
    Slot* out = slots_.data();
    // Slots below next are taken or passed; from next on all are empty.
    std::size_t next = 0;
    std::size_t j = start + 1;
    for (; j < n; ++j) {
      const Slot s = old[j];
      // An empty slot lands on next, which stays empty.
      const std::size_t i = std::max(homeOf(s.hash), next);
      if (i >= m) [[unlikely]]
        break;
      out[i] = s;
      next = s.entry != 0 ? i + 1 : next;
    }
    for (; j < n; ++j)
      if (old[j].entry != 0) insertAt(spotOf(old[j].hash), old[j]);
    for (j = 0; j < start; ++j) insertAt(spotOf(old[j].hash), old[j]);
  }

  // The width bytes of a name from offset on as a big-endian number (zero-
  // padded), which orders names that agree before offset as their bytes do
  // up to ties.
  static uint64_t wordOf(const std::string& s, std::size_t offset, std::size_t width = 8) noexcept {
    unsigned char b[8] = {};
    if (offset < s.size()) std::memcpy(b, s.data() + offset, std::min(width, s.size() - offset));
    uint64_t p = 0;
    for (std::size_t i = 0; i < width; ++i) p = (p << 8) | b[i];
    return p;
  }

  // An entry to sort: the bytes of its name the sort orders by now (the
  // first 8 at the start), the entry, and bytes 8 to 11 of its name, which
  // settle most names that share the first 8 without a look at the entity.
  struct Item {
    uint64_t word;
    uint32_t entry;
    uint32_t more;
    friend bool operator<(const Item& a, const Item& b) noexcept { return a.word < b.word; }
  };

  // Sorts items[0, n) by word, in place, from the byte at shift down: the
  // items go to their buckets of that byte by swapping (no second array),
  // then each bucket is sorted by the next byte. Bytes set in varying (some
  // item differs there) are looked at, the others skipped; small buckets go
  // to a comparison sort.
  static void sortByPrefix(Item* items, std::size_t n, int shift, uint64_t varying) {
    while (shift >= 0 && ((varying >> shift) & 0xff) == 0) shift -= 8;
    if (n < 64 || shift < 0) {
      std::sort(items, items + n);
      return;
    }
    auto byteOf = [shift](const Item& item) { return (item.word >> shift) & 0xff; };
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[byteOf(items[i])];
    std::size_t heads[256], ends[256];
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      heads[b] = at;
      at += counts[b];
      ends[b] = at;
    }
    for (int b = 0; b < 256; ++b) {
      while (heads[b] < ends[b]) {
        Item item = items[heads[b]];
        for (auto d = byteOf(item); d != static_cast<uint64_t>(b); d = byteOf(item))
          std::swap(item, items[heads[d]++]);
        items[heads[b]++] = item;
      }
    }
    at = 0;
    for (int b = 0; b < 256; ++b) {
      if (counts[b] > 1) sortByPrefix(items + at, counts[b], shift - 8, varying);
      at += counts[b];
    }
  }

  // Sorts items by the entries' names: by the first 8 bytes, then each run
  // that agrees on them by the next bytes, and so on; a run whose names end
  // before the bytes compared (they differ in trailing NULs alone) is
  // sorted by the whole names.
  void sortByName(std::vector<Item>& items) const { sortByWords(items.data(), items.size(), 8); }

  // Sorts items[0, n) by word, then the runs of equal words; the names
  // agree before end less the bytes of the word.
  void sortByWords(Item* items, std::size_t n, std::size_t end) const {
    uint64_t all = ~uint64_t{0}, any = 0;
    for (std::size_t i = 0; i < n; ++i) {
      all &= items[i].word;
      any |= items[i].word;
    }
    sortByPrefix(items, n, 56, all ^ any);
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && items[j].word == items[i].word) ++j;
      if (j - i > 1) sortTies(items + i, j - i, end);
      i = j;
    }
  }

  // Sorts items[0, n), whose names agree before offset.
  void sortTies(Item* items, std::size_t n, std::size_t offset) const {
    if (offset == 8) {
      for (std::size_t i = 0; i < n; ++i) items[i].word = items[i].more;
      sortByWords(items, n, 12);
      return;
    }
    bool longer = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& key = keyAt(items[i].entry);
      items[i].word = wordOf(key, offset);
      longer = longer || key.size() > offset;
    }
    if (longer) {
      sortByWords(items, n, offset + 8);
      return;
    }
    std::sort(items, items + n, [this](const Item& a, const Item& b) {
      return keyAt(a.entry) < keyAt(b.entry);
    });
  }

  // Brings the name order up to date: the entries made since it was last
  // sorted are sorted and merged in. Mostly it is: told inline, as every
  // step of a walk by name asks.
  [[gnu::always_inline]] void order() const {
    if (ordered_ != size_) [[unlikely]]
      sortOrder();
  }
  [[gnu::noinline]] void sortOrder() const {
    if (ordered_ == 0 && orderInSeries()) return;
    std::vector<Item> fresh;
    fresh.reserve(size_ - ordered_);
    for (auto e = static_cast<uint32_t>(ordered_); e < size_; ++e) {
      fetchKeyAhead(e);
      const std::string& key = keyAt(e);
      fresh.push_back(Item{wordOf(key, 0), e, static_cast<uint32_t>(wordOf(key, 8, 4))});
    }
    sortByName(fresh);
    std::vector<uint32_t> merged;
    merged.reserve(size_);
    auto byName = [this](uint32_t a, uint32_t b) { return keyAt(a) < keyAt(b); };
    std::size_t i = 0;
    for (const Item& item : fresh) {
      while (i < order_.size() && byName(order_[i], item.entry)) merged.push_back(order_[i++]);
      merged.push_back(item.entry);
    }
    merged.insert(merged.end(), order_.begin() + static_cast<std::ptrdiff_t>(i), order_.end());
    // The sorted items go before the positions come.
    std::vector<Item>().swap(fresh);
    order_.swap(merged);
    std::vector<uint32_t>().swap(merged);
    position_.resize(size_);
    for (std::size_t p = 0; p < order_.size(); ++p) position_[order_[p]] = static_cast<uint32_t>(p);
    ordered_ = size_;
  }

  // The numbers of a name: its runs of digits (fields), each without a
  // leading zero and of at most 9 digits, and where they stand.
  static constexpr std::size_t kMostFields = 6;
  struct Fields {
    std::size_t count = 0;
    uint32_t value[kMostFields];
    uint32_t start[kMostFields];
    uint32_t end[kMostFields];
  };
  // Answers false when key has more fields, or one that is not such.
  static bool fieldsOf(const std::string& key, Fields& f) noexcept {
    f.count = 0;
    const std::size_t n = key.size();
    for (std::size_t i = 0; i < n;) {
      if (!isDigit(key[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      uint32_t value = 0;
      while (j < n && isDigit(key[j])) value = value * 10 + static_cast<uint32_t>(key[j++] - '0');
      if (f.count == kMostFields || j - i > 9 || (j - i > 1 && key[i] == '0')) return false;
      f.value[f.count] = value;
      f.start[f.count] = static_cast<uint32_t>(i);
      f.end[f.count] = static_cast<uint32_t>(j);
      ++f.count;
      i = j;
    }
    return true;
  }
  // Whether a and b (fields fa and fb, as many) agree outside their fields.
  static bool sameText(const std::string& a, const Fields& fa, const std::string& b,
                       const Fields& fb) noexcept {
    std::size_t ia = 0, ib = 0;
    for (std::size_t k = 0; k <= fa.count; ++k) {
      const std::size_t ea = k < fa.count ? fa.start[k] : a.size();
      const std::size_t eb = k < fb.count ? fb.start[k] : b.size();
      if (ea - ia != eb - ib) return false;
      for (std::size_t i = 0; i < ea - ia; ++i)
        if (a[ia + i] != b[ib + i]) return false;
      if (k < fa.count) {
        ia = fa.end[k];
        ib = fb.end[k];
      }
    }
    return true;
  }

  // Names made in series: entries first, first + 1, ... whose names agree
  // outside their fields and whose fields count through a box of numbers
  // (lo to hi in each field), the last field fastest: x_1, x_2, ... or
  // x[1, 1], x[1, 2], ..., x[2, 1], ...
  struct Series {
    uint32_t first = 0;
    uint32_t count = 0;
    Fields head;  // the fields of the first name: the low corner
    uint32_t hi[kMostFields];
    bool hiKnown[kMostFields];
    uint32_t last[kMostFields];
  };

  // Whether the name after s's last one, of fields f (text checked), goes
  // on counting s: the first field that changes goes one up, those after it
  // start again from their lowest number, after their highest.
  static bool continues(Series& s, const Fields& f) noexcept {
    const std::size_t k = s.head.count;
    std::size_t d = 0;
    while (d < k && f.value[d] == s.last[d]) ++d;
    if (d == k || f.value[d] != s.last[d] + 1 || (s.hiKnown[d] && f.value[d] > s.hi[d]))
      return false;
    for (std::size_t g = d + 1; g < k; ++g) {
      if (f.value[g] != s.head.value[g]) return false;
      if (s.hiKnown[g] ? s.last[g] != s.hi[g] : s.last[g] < s.head.value[g]) return false;
    }
    for (std::size_t g = d + 1; g < k; ++g) {
      s.hi[g] = s.last[g];
      s.hiKnown[g] = true;
    }
    for (std::size_t g = 0; g < k; ++g) s.last[g] = f.value[g];
    return true;
  }

  // Whether s ends with its box complete; settles its highest numbers.
  static bool complete(Series& s) noexcept {
    uint64_t cells = 1;
    for (std::size_t g = 0; g < s.head.count; ++g) {
      if (!s.hiKnown[g]) s.hi[g] = s.last[g];
      if (s.last[g] != s.hi[g]) return false;
      cells *= s.hi[g] - s.head.value[g] + 1;
    }
    return cells == s.count;
  }

  // The numbers lo .. hi into out in the byte order of their texts followed
  // by a text that begins with c (or of their texts alone, c < 0): a number
  // stands before the numbers that begin with its digits when c stands
  // before the digits, after them otherwise. Walked through from 1 (when
  // lo is not far above the count), or sorted (when they are few); answers
  // false when neither.
  static bool numbersInOrder(uint32_t lo, uint32_t hi, int c, std::vector<uint32_t>& out) {
    const bool numberFirst = c < '0';
    const uint64_t count = uint64_t{hi} - lo + 1;
    out.reserve(count);
    if (hi <= 4 * count + 1024) {
      out.resize(count);
      uint32_t* at = out.data();
      if (lo == 0) *at++ = 0;
      for (uint64_t first = 1; first <= 9 && first <= hi; ++first)
        walkNumbers(first, lo, hi, numberFirst, at);
      return true;
    }
    if (count > 4096) return false;
    std::vector<std::pair<std::string, uint32_t>> texts;
    texts.reserve(count);
    for (uint64_t v = lo; v <= hi; ++v)
      texts.emplace_back(std::to_string(v), static_cast<uint32_t>(v));
    std::sort(texts.begin(), texts.end(), [numberFirst](const auto& a, const auto& b) {
      const std::string& ta = a.first;
      const std::string& tb = b.first;
      const std::size_t n = std::min(ta.size(), tb.size());
      const int cmp = ta.compare(0, n, tb, 0, n);
      if (cmp != 0 || ta.size() == tb.size()) return cmp < 0;
      return (ta.size() < tb.size()) == numberFirst;
    });
    for (const auto& t : texts) out.push_back(t.second);
    return true;
  }

  // Puts at out, moving it on, number and the numbers up to last that begin
  // with its digits, those from base on, in the byte order of their texts:
  // number first when numberFirst, else last.
  static void walkNumbers(uint64_t number, uint64_t base, uint64_t last, bool numberFirst,
                          uint32_t*& out) {
    if (numberFirst && number >= base) *out++ = static_cast<uint32_t>(number);
    if (number <= last / 10)
      for (uint64_t next = number * 10; next <= last && next < number * 10 + 10; ++next)
        walkNumbers(next, base, last, numberFirst, out);
    if (!numberFirst && number >= base) *out++ = static_cast<uint32_t>(number);
  }

  // Appends the entries of s in the order of their names; answers false
  // when the numbers of a field are not put in order (see numbersInOrder).
  bool appendInOrder(const Series& s, std::vector<uint32_t>& sorted) const {
    const std::size_t k = s.head.count;
    if (k == 0) {
      sorted.push_back(s.first);
      return true;
    }
    const std::string& head = keyAt(s.first);
    std::vector<uint32_t> numbers[kMostFields];
    uint64_t stride[kMostFields];
    uint64_t step = 1;
    for (std::size_t g = k; g-- > 0;) {
      const std::size_t after = s.head.end[g];
      const int c = after < head.size() ? static_cast<unsigned char>(head[after]) : -1;
      if (!numbersInOrder(s.head.value[g], s.hi[g], c, numbers[g])) return false;
      stride[g] = step;
      step *= s.hi[g] - s.head.value[g] + 1;
    }
    std::size_t at[kMostFields] = {};
    for (;;) {
      uint64_t e = s.first;
      for (std::size_t g = 0; g < k; ++g) e += (numbers[g][at[g]] - s.head.value[g]) * stride[g];
      sorted.push_back(static_cast<uint32_t>(e));
      std::size_t g = k;
      while (g > 0 && ++at[g - 1] == numbers[g - 1].size()) at[--g] = 0;
      if (g == 0) return true;
    }
  }

  // The name order of names made in series (see Series), a few series, each
  // a single name or counting through its box, whose names do not
  // interleave: the series' orders one after the other, without comparing
  // names but for the first and last of each. Answers false, leaving the
  // order as it was, when the names are not such.
  bool orderInSeries() const {
    if (size_ < 2) return false;
    const std::size_t mostSeries = 16 + size_ / 16;
    std::vector<Series> series;
    Fields f;
    // The name that goes on counting the last series in its last field,
    // whose digits end at nextEnd: most names are that one, told without
    // taking them apart.
    std::string next;
    std::size_t nextStart = 0, nextEnd = 0;
    // Counts next one up.
    auto countUp = [&] {
      std::size_t i = nextEnd;
      while (i > nextStart && next[i - 1] == '9') next[--i] = '0';
      if (i == nextStart) {
        next.insert(next.begin() + static_cast<std::ptrdiff_t>(nextStart), '1');
        ++nextEnd;
      } else {
        ++next[i - 1];
      }
    };
    auto expectNext = [&](const std::string& key, std::size_t start, std::size_t end) {
      next.assign(key);
      nextStart = start;
      nextEnd = end;
      countUp();
    };
    for (uint32_t e = 0; e < size_; ++e) {
      fetchKeyAhead(e);
      const std::string& key = keyAt(e);
      if (!series.empty()) {
        Series& s = series.back();
        const std::size_t k = s.head.count;
        if (k > 0 && key.size() == next.size() &&
            (!s.hiKnown[k - 1] || s.last[k - 1] < s.hi[k - 1]) &&
            std::memcmp(key.data(), next.data(), key.size()) == 0) {
          ++s.last[k - 1];
          ++s.count;
          countUp();
          continue;
        }
      }
      const bool numbered = fieldsOf(key, f);
      if (!series.empty()) {
        Series& s = series.back();
        if (numbered && s.head.count > 0 && f.count == s.head.count &&
            sameText(keyAt(s.first), s.head, key, f) && continues(s, f)) {
          ++s.count;
          expectNext(key, f.start[f.count - 1], f.end[f.count - 1]);
          continue;
        }
        if (!complete(s)) return false;
      }
      if (series.size() == mostSeries) return false;
      Series& s = series.emplace_back();
      s.first = e;
      s.count = 1;
      if (numbered) s.head = f;
      for (std::size_t g = 0; g < s.head.count; ++g) {
        s.hiKnown[g] = false;
        s.last[g] = s.head.value[g];
      }
      if (s.head.count > 0) {
        expectNext(key, f.start[f.count - 1], f.end[f.count - 1]);
      } else {
        next.clear();
      }
    }
    if (!complete(series.back())) return false;
    // The series by their first names; each must end before the next begins.
    std::vector<uint32_t> sorted;
    sorted.reserve(size_);
    struct Span {
      std::size_t series;
      std::size_t from, to;  // positions in sorted
    };
    std::vector<Span> spans;
    spans.reserve(series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
      const std::size_t from = sorted.size();
      if (!appendInOrder(series[i], sorted)) return false;
      spans.push_back(Span{i, from, sorted.size()});
    }
    std::sort(spans.begin(), spans.end(), [&](const Span& a, const Span& b) {
      return keyAt(sorted[a.from]) < keyAt(sorted[b.from]);
    });
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (!(keyAt(sorted[spans[i - 1].to - 1]) < keyAt(sorted[spans[i].from]))) return false;
    std::vector<uint32_t> merged;
    if (spans.size() == 1) {
      merged.swap(sorted);
    } else {
      merged.reserve(size_);
      for (const Span& span : spans)
        merged.insert(merged.end(), sorted.begin() + static_cast<std::ptrdiff_t>(span.from),
                      sorted.begin() + static_cast<std::ptrdiff_t>(span.to));
    }
    std::vector<uint32_t>().swap(sorted);
    order_.swap(merged);
    position_.resize(size_);
    for (std::size_t p = 0; p < order_.size(); ++p) position_[order_[p]] = static_cast<uint32_t>(p);
    ordered_ = size_;
    return true;
  }


  uint32_t first() const {
    order();
    return order_.empty() ? kEnd : order_[0];
  }

  // Moves (entry, pos) to the next entry in name order; pos is looked up
  // again when it is unknown or the order changed under it.
  void step(uint32_t& entry, uint32_t& pos) const {
    order();
    if (pos >= order_.size() || order_[pos] != entry) pos = position_[entry];
    ++pos;
    if (pos < order_.size()) {
      entry = order_[pos];
    } else {
      entry = kEnd;
      pos = kEnd;
    }
  }

  std::vector<mapped_type*> chunks_;
  std::size_t size_ = 0;
  std::vector<Slot, HugePageAllocator<Slot>> slots_;
  // Entry numbers in name order and the position of each entry in it, for
  // the entries below ordered_.
  mutable std::vector<uint32_t> order_;
  mutable std::vector<uint32_t> position_;
  mutable std::size_t ordered_ = 0;
};

}  // namespace core
