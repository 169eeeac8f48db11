#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "Core/model/HugePages.h"

namespace {

using core::kHugePageBytes;
constexpr uint64_t kMul = 2654435761;

// Sizes on both sides of the point where memory is mapped on its own: every
// byte is writable and reads back, mapped memory starts on a huge page, and
// each size goes back the way it came (a wrong size would unmap a neighbour
// or leak under the sanitizer build).
TEST(HugePages, MemoryOfEverySizeIsWholeAndGoesBack) {
  const std::size_t sizes[] = {1, 4096, 2 * kHugePageBytes - 1, 2 * kHugePageBytes,
                               2 * kHugePageBytes + 1, 5 * kHugePageBytes + 12345};
  std::vector<std::pair<unsigned char*, std::size_t>> held;
  for (std::size_t bytes : sizes) {
    auto* p = static_cast<unsigned char*>(core::allocateHugeMemory(bytes));
    ASSERT_NE(p, nullptr);
    if (core::mapsOnItsOwn(bytes)) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePageBytes, 0u) << bytes;
    for (std::size_t i = 0; i < bytes; i += 4093) p[i] = static_cast<unsigned char>(i * 7);
    p[bytes - 1] = 0xA5;
    held.emplace_back(p, bytes);
  }
  for (auto [p, bytes] : held) {
    for (std::size_t i = 0; i + 1 < bytes; i += 4093)
      ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7)) << bytes << " at " << i;
    EXPECT_EQ(p[bytes - 1], 0xA5);
  }
  for (auto [p, bytes] : held) core::freeHugeMemory(p, bytes);
  EXPECT_FALSE(core::mapsOnItsOwn(2 * kHugePageBytes - 1));
}

// A vector growing through the threshold and shrinking back keeps its
// elements across every reallocation.
TEST(HugePages, VectorKeepsItsElementsAcrossTheThreshold) {
  std::vector<uint64_t, core::HugePageAllocator<uint64_t>> v;
  const std::size_t n = 3 * kHugePageBytes / sizeof(uint64_t);
  for (std::size_t i = 0; i < n; ++i) v.push_back(i * kMul);
  for (std::size_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], i * kMul);
  v.resize(1000);
  v.shrink_to_fit();
  std::vector<uint64_t, core::HugePageAllocator<uint64_t>> w(v);
  EXPECT_TRUE(std::equal(v.begin(), v.end(), w.begin(), w.end()));
  EXPECT_EQ(w[999], 999 * kMul);
}

}  // namespace
