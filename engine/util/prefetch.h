// Asking the memory for a line before it is read: for walks over objects spread over the heap
// (instances, meshes, sections), where each object's address is known a little before the
// object is read.
#pragma once

#include <cstddef>

// A prefetch the optimiser keeps: where nothing else reads what the loads of its address
// give, it drops __builtin_prefetch together with those loads.
inline void PrefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Every line of `bytes` bytes from `p`.
inline void PrefetchLines(const void* p, size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (size_t at = 0; at < bytes; at += 64) PrefetchLine(c + at);
  PrefetchLine(c + bytes - 1);
}
