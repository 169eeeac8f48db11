#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The process-wide store of texts that must outlive the buffers they were read
// from. Every text handed out keeps its address until the process exits.

// Copies a NUL-terminated text into the store and returns the copy's
// characters. Every call makes a new copy. A null pointer throws the standard
// library's logic error and stores nothing.
const char* internString(const char* text);

// The store's one copy of text: the first call with a text copies it, every
// later call with the same text (from any model, on any thread) returns that
// copy, so that texts read again and again, such as the names of a model
// built anew for every request, take their memory once.
std::string_view storedText(std::string_view text);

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
