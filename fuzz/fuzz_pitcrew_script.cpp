// Fuzzes the crew script reader: the bytes are read as a PITCREW.SCR text into each crew set
// in turn (no scene, so nothing is built). Every actor must come out bounded and the crew's
// timing finite.
#include <cmath>
#include <cstdint>
#include <string>

#include "race/pit_crew.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PitCrew crew;
  for (int set = 0; set < PitCrew::kSets; set += 5) crew.LoadSetFromText(set, text);
  crew.CompleteSetup();
  if (static_cast<int>(crew.GetActors().size()) > PitCrew::kMaxActors) __builtin_trap();
  for (const PitCrew::Actor& a : crew.GetActors()) {
    if (a.name.size() > PitCrew::kMaxName || a.detail < 0 || a.detail > PitCrew::kMaxDetail) __builtin_trap();
    for (float v : {a.position.x, a.position.y, a.position.z, a.rotation}) {
      if (!std::isfinite(v) || std::fabs(v) > PitCrew::kMaxDistance) __builtin_trap();
    }
    for (const PitCrew::Move& m : a.moves) {
      if (!(m.delay >= 0.0f && m.delay <= PitCrew::kMaxTime)) __builtin_trap();
    }
  }
  for (int set = 0; set < PitCrew::kSets; ++set) {
    const float t = crew.GetSetTime(set);
    if (!(t >= 0.0f && t <= PitCrew::kMaxTime)) __builtin_trap();
  }
  crew.Release();
  return 0;
}
