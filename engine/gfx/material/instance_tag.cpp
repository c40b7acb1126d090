// Per-instance tags: a bijective scramble of the identity written in four base-78 digits.
#include "engine/gfx/material/instance_tag.h"

#include <atomic>

namespace {

constexpr uint64_t Gcd(uint64_t a, uint64_t b) { return b == 0 ? a : Gcd(b, a % b); }

// Multiplying by a factor prime to 78^4 and adding an offset permutes 0 .. 78^4 - 1.
constexpr uint64_t kScrambleFactor = 2654435761u % kInstanceTagCount;
constexpr uint64_t kScrambleOffset = 12345678u;
static_assert(Gcd(kScrambleFactor, kInstanceTagCount) == 1, "the scramble must be a permutation");

std::atomic<uint32_t> g_nextIdentity{1};

}  // namespace

std::string MakeInstanceTag(uint32_t identity) {
  uint64_t x = (uint64_t{identity} % kInstanceTagCount * kScrambleFactor + kScrambleOffset) %
               kInstanceTagCount;
  std::string tag(4, kInstanceTagFirst);
  for (char& c : tag) {
    c = static_cast<char>(kInstanceTagFirst + x % kInstanceTagSymbols);
    x /= kInstanceTagSymbols;
  }
  return tag;
}

uint32_t NextInstanceIdentity() { return g_nextIdentity.fetch_add(1, std::memory_order_relaxed); }
