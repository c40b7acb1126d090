// The minimal standard generator of the query code.
#include "net/query/query_random.h"

namespace query {
namespace {

constexpr uint32_t kModulus = 0x7FFFFFFF;  // 2^31 - 1
constexpr uint32_t kMultiplier = 16807;

uint32_t g_state = 1;

}  // namespace

uint32_t Random::Step(uint32_t x) {
  // 16807 * x split at bit 16: lo holds the low half's product, hi the high half's. The
  // high product's bits above 2^31 fold back in as hi >> 15, since 2^31 = 1 mod the modulus.
  uint32_t lo = kMultiplier * (x & 0xFFFF);
  const uint32_t hi = kMultiplier * (x >> 16);
  lo += (hi & 0x7FFF) << 16;
  lo += hi >> 15;
  if (lo > kModulus) lo -= kModulus;
  return lo;
}

void Random::Seed(uint32_t seed) { g_state = seed == 0 ? 1 : (seed & 0x7FFFFFFF); }

uint32_t Random::Next() {
  g_state = Step(g_state);
  return g_state;
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
  return static_cast<int>(static_cast<int64_t>(Next() % span) + lo);
}

uint32_t Random::Current() { return g_state; }

}  // namespace query
