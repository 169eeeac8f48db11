#include "Core/values/EntryPool.h"

namespace core {

namespace {

// The place of the entry pool among the thread's own pools (the monomials'
// take the first).
constexpr int kEntryPoolPlace = 1;

constinit thread_local EntityPool* tEntryPool = nullptr;
thread_local bool tEntryPoolClosed = false;

// Holds the thread's pool until the thread ends, then closes it: entries
// and tuples still alive (held by a workspace another thread keeps, say)
// keep its blocks until they die. The regions come from the heap, which
// keeps them for the next model: huge pages here cost more time in faults
// than they save.
struct EntryPoolOwner {
  EntityPool::Handle pool = EntityPool::create(false);
  EntryPoolOwner() noexcept {
    tEntryPool = pool.get();
    EntityPool::setOwned(tEntryPool, kEntryPoolPlace);
  }
  ~EntryPoolOwner() {
    EntityPool::setOwned(nullptr, kEntryPoolPlace);
    tEntryPool = nullptr;
    tEntryPoolClosed = true;
  }
  EntryPoolOwner(const EntryPoolOwner&) = delete;
  EntryPoolOwner& operator=(const EntryPoolOwner&) = delete;
};

EntityPool* openEntryPool() {
  if (tEntryPoolClosed) return nullptr;
  thread_local EntryPoolOwner owner;
  return owner.pool.get();
}

}  // namespace

EntityPool* threadEntryPool() {
  EntityPool* pool = tEntryPool;
  return pool ? pool : openEntryPool();
}

}  // namespace core
