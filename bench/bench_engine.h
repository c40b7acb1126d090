// The engine set-ups the benchmarks share. The engine's tables are one per process, so one
// set-up lives at a time: asking for another releases the current one first (its scene,
// its device resources, then the engine), and the benchmarks' main releases the last one
// before the process ends, while everything it refers to still exists. Nothing that holds
// engine resources is left to static destruction at exit.
#pragma once

#include <memory>
#include <vector>

namespace benchengine {

class Setup {
 public:
  virtual ~Setup() = default;
};

inline std::unique_ptr<Setup>& CurrentSlot() {
  static std::unique_ptr<Setup>* slot = new std::unique_ptr<Setup>();  // never destroyed at exit
  return *slot;
}

// The live set-up of type T, made (after releasing any other) on first use.
template <typename T>
T& Use() {
  std::unique_ptr<Setup>& slot = CurrentSlot();
  if (T* current = dynamic_cast<T*>(slot.get())) return *current;
  slot.reset();
  auto made = std::make_unique<T>();
  T& ref = *made;
  slot = std::move(made);
  return ref;
}

// Releases the live set-up, if any.
inline void Release() { CurrentSlot().reset(); }

// Objects a set-up's benchmarks build over it (a second device, reference buffers): each
// is made once on request and released, newest first, before the set-up itself goes.
template <typename Owner>
class Parts {
 public:
  ~Parts() { Clear(); }
  void Clear() {
    while (!parts_.empty()) parts_.pop_back();
  }
  template <typename P>
  P& Get(Owner& owner) {
    for (const std::unique_ptr<Setup>& p : parts_) {
      if (P* found = dynamic_cast<P*>(p.get())) return *found;
    }
    auto made = std::make_unique<P>(owner);
    P& ref = *made;
    parts_.push_back(std::move(made));
    return ref;
  }

 private:
  std::vector<std::unique_ptr<Setup>> parts_;
};

}  // namespace benchengine
