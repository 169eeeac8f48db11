#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace core {

// The process-wide store of texts that must outlive the buffers they were read
// from. Every text handed out keeps its address until the process exits.

// Copies a NUL-terminated text into the store and returns the copy's
// characters. Every call makes a new copy. A null pointer throws the standard
// library's logic error and stores nothing.
const char* internString(const char* text);

// The names one model reads (identifiers, keys, names of data columns):
// each distinct text once, NUL-terminated, at an address that stays put
// until the store itself goes. A workspace holds its store, and so does
// every public handle taken from it, so the names live exactly as long as
// something that may read them: a process that makes model after model
// with new names gives their memory back with the models.
// One store serves one model, on one thread at a time.
class NameStore {
 public:
  // The store's copy of text, made on the first call with that text.
  std::string_view intern(std::string_view text);
  // Number of distinct texts held.
  std::size_t size() const noexcept { return texts_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>()(text);
    }
  };
  // A node-based set: the strings (their characters, short ones included)
  // never move when it grows.
  std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
};

// Hands an existing heap string to the store, which takes ownership of it.
void adoptStoreString(std::string* text);

// Creates an empty string with room for n characters, owned by the store.
// The caller fills it in place and must not grow it beyond what was reserved.
std::string* newStoreString(std::size_t n);

// The 31-bit text hash: h = h * 131 + c over the bytes taken as signed chars.
uint32_t stringHash(const char* text) noexcept;

// Number of texts the store holds.
std::size_t stringStoreSize() noexcept;

}  // namespace core
