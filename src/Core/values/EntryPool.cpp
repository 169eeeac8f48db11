#include "Core/values/EntryPool.h"

#include "Core/ThreadOwned.h"

namespace core {

namespace {

// The place of the entry pool among the thread's own pools (the monomials'
// take the first).
constexpr int kEntryPoolPlace = 1;

// Holds the thread's pool until the thread ends, then closes it: entries
// and tuples still alive (held by a workspace another thread keeps, say)
// keep its blocks until they die. The regions come from the heap, which
// keeps them for the next model: huge pages here cost more time in faults
// than they save.
using EntryPoolOwner = ThreadOwned<EntityPool::ThreadPool<kEntryPoolPlace, false>>;

EntityPool* openEntryPool() {
  auto* owner = EntryPoolOwner::open();
  return owner ? owner->pool.get() : nullptr;
}

}  // namespace

EntityPool* threadEntryPool() {
  EntityPool* pool = EntityPool::owned(kEntryPoolPlace);
  return pool ? pool : openEntryPool();
}

}  // namespace core
