#include "Core/values/MemoryRoom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Core/values/Exception.h"

namespace core {

namespace {

// The budget of setMemoryBudget; kNoBudget when none is set.
constexpr uint64_t kNoBudget = UINT64_MAX;
std::atomic<uint64_t> budget{kNoBudget};

// The process's address space now, in bytes (the first figure of
// /proc/self/statm, in pages).
std::optional<uint64_t> addressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return std::nullopt;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (!read || pageSize <= 0) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// The memory the machine can still give without swapping, in bytes.
std::optional<uint64_t> machineAvailable() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    std::optional<uint64_t> found;
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        found = static_cast<uint64_t>(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
    if (found) return found;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// The room left under the address-space limit (RLIMIT_AS), when one is set.
std::optional<uint64_t> addressSpaceRoom() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  const uint64_t used = addressSpaceInUse().value_or(0);
  return cap > used ? cap - used : 0;
}

// The smaller of two rooms, either of which may be unknown.
std::optional<uint64_t> smaller(std::optional<uint64_t> a, std::optional<uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

[[noreturn]] void refuse(uint64_t bytes, uint64_t room, const std::string& what) {
  constexpr uint64_t kMB = uint64_t{1} << 20;
  throw Exception(MemoryError,
                  fmt::format("{} would take about {} MB, more than the {} MB of memory left", what,
                              (bytes + kMB - 1) / kMB, room / kMB));
}

constexpr uint64_t kCheckedFrom = uint64_t{64} << 20;

}  // namespace

std::optional<uint64_t> memoryRoom() {
  return smaller(smaller(machineAvailable(), addressSpaceRoom()), memoryBudget());
}

void setMemoryBudget(std::optional<uint64_t> bytes) {
  budget.store(bytes ? std::min(*bytes, kNoBudget - 1) : kNoBudget, std::memory_order_relaxed);
}

std::optional<uint64_t> memoryBudget() {
  const uint64_t own = budget.load(std::memory_order_relaxed);
  if (own == kNoBudget) return std::nullopt;
  return own;
}

void checkMemoryRoom(uint64_t bytes, const std::string& what) {
  const std::optional<uint64_t> room = memoryRoom();
  if (room && bytes > *room) refuse(bytes, *room, what);
}

bool roomWorthChecking(uint64_t bytes) {
  return bytes >= kCheckedFrom || bytes > memoryBudget().value_or(kCheckedFrom);
}

void checkRoomForGrowth(uint64_t resident, uint64_t addressSpace, const std::string& what) {
  if (!roomWorthChecking(std::max(resident, addressSpace))) return;
  const std::optional<uint64_t> budget = memoryBudget();
  if (const std::optional<uint64_t> room = smaller(addressSpaceRoom(), budget);
      room && addressSpace > *room)
    refuse(addressSpace, *room, what);
  if (const std::optional<uint64_t> room = smaller(machineAvailable(), budget);
      room && resident > *room)
    refuse(resident, *room, what);
}

void checkRoomForSetMembers(uint64_t members) {
  checkRoomForSized(members > UINT64_MAX / kSetMemberBytes ? UINT64_MAX : members * kSetMemberBytes,
                    [members] {
                      return fmt::format("the set of up to {} members this statement builds",
                                         members);
                    });
}

uint64_t longestLineRoom() {
  const std::optional<uint64_t> room = memoryRoom();
  return room ? *room / 4 : UINT64_MAX;
}

}  // namespace core

namespace core {

namespace {

// How much a reader's count grows between two looks at its room.
constexpr uint64_t kReadCheckStep = uint64_t{4} << 20;

}  // namespace

ReadRoom::ReadRoom(uint64_t inputBytes) : inputBytes_(inputBytes), nextCheck_(kReadCheckStep) {}

void ReadRoom::check(uint64_t consumed, const std::string& what) {
  // The room is looked up at the first step, so that a small input costs
  // no look at all.
  if (!looked_) {
    looked_ = true;
    room_ = memoryRoom();
    if (!room_) {
      nextCheck_ = UINT64_MAX;
      return;
    }
  }
  nextCheck_ = counted_ + kReadCheckStep;
  if (counted_ > *room_) refuse(counted_, *room_, what);
  // What the read holds beside what is left now: an input of no known size
  // (a FIFO, a command) is refused while the memory left can still take
  // what its tables become, whatever the allocator took for them beyond
  // the count.
  if (const std::optional<uint64_t> now = memoryRoom(); now && counted_ > *now)
    refuse(counted_, *now, what);
  if (inputBytes_ > consumed && consumed > 0) {
    // The rest of the input at the rate read so far.
    const long double whole =
        static_cast<long double>(counted_) * static_cast<long double>(inputBytes_) /
        static_cast<long double>(consumed);
    if (whole > static_cast<long double>(*room_))
      refuse(whole >= static_cast<long double>(UINT64_MAX) ? UINT64_MAX
                                                           : static_cast<uint64_t>(whole),
             *room_, what);
  }
}

}  // namespace core
