#pragma once

namespace core {

// The calling thread's own T: made on the thread's first open() and
// destroyed with the thread's other thread-local objects. current points at
// it while it lives, so that a fast path reads it without a call; open()
// gives null once it is destroyed, so that objects destroyed after it on the
// thread (static ones, on the main thread) do not make it again. Tag tells
// apart two uses of one T.
template <class T, class Tag = T>
class ThreadOwned {
 public:
  static constinit inline thread_local T* current = nullptr;

  static T* open() {
    if (closed_) return nullptr;
    thread_local Holder holder;
    return &holder.value;
  }

 private:
  struct Holder {
    T value;
    Holder() { current = &value; }
    ~Holder() {
      current = nullptr;
      closed_ = true;
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
  };

  static inline thread_local bool closed_ = false;
};

}  // namespace core
