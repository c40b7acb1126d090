// Fuzzes the decoding of a car's effects state, a record that peers and replays send: the
// first byte picks the claimed size, the rest is the record.
#include <cstdint>

#include "vehicles/effects_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int claimed = data[0] & 1 ? EffectsState::kFullSize : static_cast<int>(data[0] >> 1);
  uint8_t record[EffectsState::kFullSize] = {};
  const size_t n = size - 1 < sizeof record ? size - 1 : sizeof record;
  for (size_t i = 0; i < n; ++i) record[i] = data[1 + i];
  EffectsState s;
  if (DecodeEffectsState(record, claimed, &s) && (s.sparkMask & ~EffectsState::kSparkMask) != 0) __builtin_trap();
  EffectsStateLength(record);
  return 0;
}
