#pragma once
// How much more memory the process can take, for work that can tell its
// size before it allocates (a declaration of many variables, a script read
// whole): refused at once with MemoryError, instead of growing until the
// allocator fails or the kernel ends the process.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace core {

// The bytes the process may still allocate: the smaller of the room left
// under its address-space limit (RLIMIT_AS, when one is set) and the memory
// the machine has available (MemAvailable of /proc/meminfo, else its free
// physical pages), and no more than the budget below when one is set.
// Nothing when none of them is known.
std::optional<uint64_t> memoryRoom();

// A bound the process sets on memoryRoom() for itself, in bytes, so that
// work of a known size above it is refused at once: a harness that must keep
// each input small (a fuzzing target) sets it; nothing (the default) leaves
// the room to the machine and the process's limits.
void setMemoryBudget(std::optional<uint64_t> bytes);

// The budget of setMemoryBudget, if one is set.
std::optional<uint64_t> memoryBudget();

// Throws Exception MemoryError "WHAT would take about N MB, more than the M MB of
// memory left" when bytes exceed memoryRoom(); does nothing when the room
// is not known.
void checkMemoryRoom(uint64_t bytes, const std::string& what);

// Whether work of bytes is large enough to be checked against the memory
// left: 64 MB or more, or more than the budget when one is set.
bool roomWorthChecking(uint64_t bytes);

// checkMemoryRoom for work that is often small (a declaration, an array):
// less than 64 MB, and no more than the budget when one is set, is not
// checked, as it does not exhaust a machine alone and reading what is left
// costs more than making it. what is the text of the refusal, or a
// function that makes it (called only when the work is checked, so small
// work pays for no text).
template <class What>
void checkRoomForSized(uint64_t bytes, What&& what) {
  if (!roomWorthChecking(bytes)) return;
  if constexpr (std::is_invocable_v<What&>)
    checkMemoryRoom(bytes, std::string(what()));
  else
    checkMemoryRoom(bytes, std::string(what));
}

// checkRoomForSized for work whose tables grow as it goes, told by its peaks:
// the resident memory it reaches must fit in what the machine has
// available, and the address space it reaches in the room under the
// process's address-space limit (what `ulimit -v` bounds, where a table
// that moves to a larger block holds both for a while); both no more than
// the budget when one is set. The larger figure decides whether it is
// checked at all, as for checkRoomForSized.
void checkRoomForGrowth(uint64_t resident, uint64_t addressSpace, const std::string& what);
template <class What>
  requires std::is_invocable_v<What&>
void checkRoomForGrowth(uint64_t resident, uint64_t addressSpace, What&& what) {
  if (!roomWorthChecking(std::max(resident, addressSpace))) return;
  checkRoomForGrowth(resident, addressSpace, std::string(what()));
}

// What a member of a set that a statement builds takes, about: its tuple,
// its elements, its place in the set's index, and its item in the list the
// set is made from, which lives as long as the set is being made.
constexpr uint64_t kSetMemberBytes = 256;

// checkRoomForSized for a set of at most members members, made by a
// statement (or for the list of that many members a set is made from):
// MemoryError "the set of up to N members this statement builds would take
// about ...". A set that walks another to pick its members (a condition, a
// projection) is checked for the members it walks.
void checkRoomForSetMembers(uint64_t members);

// The longest line a reader of data may take into memory, in bytes: a
// quarter of the memory left (the line, the buffer it moves to while it
// grows, and a converted copy of it); no bound when the room is not known.
// A reader takes it once before its first line.
uint64_t longestLineRoom();

}  // namespace core

namespace core {

// What a reader of data (a table, the lines of a file, the members a read
// makes) takes as it reads, counted against the memory left, so that an
// input larger than memory (a file of gigabytes, a FIFO without end) ends
// with MemoryError instead of growing until the allocator fails or the
// kernel ends the process. The room is taken when the count first reaches
// a step (a few MB), and compared with the count each time it grows by one
// more, as is the memory left at that time (the count may not exceed it
// either), so a small input looks nothing up. Where the input's size is
// known (a file, compressed or not), what the whole input would take at the
// rate read so far is compared too, so a file far too large is refused near
// its start.
class ReadRoom {
 public:
  // inputBytes: the size of the input, 0 when it is not known (a FIFO).
  explicit ReadRoom(uint64_t inputBytes = 0);

  // Counts bytes more, taken from the first consumed bytes of the input.
  // Throws Exception MemoryError "WHAT would take about N MB, more than the
  // M MB of memory left" (checkMemoryRoom's text) when the count, or what
  // the whole input would take at its rate, exceeds the room; what() is
  // called only then.
  template <class What>
  void take(uint64_t bytes, uint64_t consumed, What&& what) {
    counted_ += bytes;
    if (counted_ >= nextCheck_) check(consumed, std::string(what()));
  }

 private:
  void check(uint64_t consumed, const std::string& what);

  uint64_t inputBytes_;
  // memoryRoom() once looked_.
  bool looked_ = false;
  std::optional<uint64_t> room_;
  uint64_t counted_ = 0;
  uint64_t nextCheck_;
};

}  // namespace core
