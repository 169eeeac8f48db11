#include "Core/values/StringStore.h"

#include <memory>
#include <mutex>
#include <vector>

namespace core {

namespace {
// A vector of owning pointers: the strings themselves never move, only the
// vector of pointers grows. Models on several threads share it, so every
// change to it holds the lock.
std::vector<std::unique_ptr<std::string>>& store() {
  static std::vector<std::unique_ptr<std::string>> texts;
  return texts;
}
std::mutex& storeLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

const char* internString(const char* text) {
  auto copy = std::make_unique<std::string>(text);
  const char* chars = copy->c_str();
  const std::lock_guard<std::mutex> hold(storeLock());
  store().push_back(std::move(copy));
  return chars;
}

std::string_view NameStore::intern(std::string_view text) {
  if (auto it = texts_.find(text); it != texts_.end()) return *it;
  return *texts_.emplace(text).first;
}

void adoptStoreString(std::string* text) {
  std::unique_ptr<std::string> owned(text);
  const std::lock_guard<std::mutex> hold(storeLock());
  store().push_back(std::move(owned));
}

std::string* newStoreString(std::size_t n) {
  auto text = std::make_unique<std::string>();
  text->reserve(n);
  std::string* raw = text.get();
  const std::lock_guard<std::mutex> hold(storeLock());
  store().push_back(std::move(text));
  return raw;
}

uint32_t stringHash(const char* text) noexcept {
  uint32_t h = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return h & 0x7fffffffu;
}

std::size_t stringStoreSize() noexcept {
  const std::lock_guard<std::mutex> hold(storeLock());
  return store().size();
}

}  // namespace core
