// A scratch object per thread that lives as long as its thread.
#pragma once

#ifdef _WIN32
#include "platform/platform.h"
#endif

// `Tag` tells two scratch objects of the same type apart.
template <class T, class Tag = T>
T& thread_scratch() {
#ifdef _WIN32
  // MinGW destroys a thread_local object at its thread's end in no set order with freeing the
  // thread's emulated TLS block, so the destructor can run on freed memory and corrupt the
  // heap. A fiber-local slot hands the object itself to the clean-up instead.
  static const platform::ThreadSlot slot = platform::make_thread_slot();
  void* held = platform::thread_slot_value(slot);
  if (held == nullptr) {
    auto* made = new T();
    try {
      platform::set_thread_slot_value(slot, made, [](void* p) { delete static_cast<T*>(p); });
    } catch (...) {
      delete made;
      throw;
    }
    held = made;
  }
  return *static_cast<T*>(held);
#else
  thread_local T value;
  return value;
#endif
}
