// Fuzzes a networked or replayed car's state: the bytes are cut into 144-byte records, each
// received (the network's way) and added (the replay's way) at the time the next four bytes
// give, then the state is asked for its sample and a network step. Whatever arrives, every
// produced position and angle must be finite.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "race/event_record.h"
#include "race/packed_state.h"
#include "vehicles/vehicle_state.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void RequireFinitePose(const EventRecord& r) {
  if (r.GetSize() != VehicleStateLayout::kFullSize) return;
  for (int i = VehicleStateLayout::kPosition; i < VehicleStateLayout::kFullSize; i += 4) {
    Require(std::isfinite(r.GetF32(i)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VehicleState network;
  VehicleState replay;
  size_t at = 0;
  while (size - at >= EventRecord::kSize + 4) {
    EventRecord record;
    std::memcpy(record.Bytes(), data + at, EventRecord::kSize);
    float time;
    std::memcpy(&time, data + at + EventRecord::kSize, sizeof time);
    at += EventRecord::kSize + 4;
    if (!std::isfinite(time)) time = 0.0f;
    network.Receive(record);
    replay.AddSample(time, record);
    EventRecord out;
    if (network.StepNetworkCar(time, out, 0.3f, false)) RequireFinitePose(out);
    if (network.GetSampleAt(time, out, 0.3f, false)) RequireFinitePose(out);
    if (replay.GetSampleAt(time, out, 0.3f, false)) RequireFinitePose(out);
  }
  return 0;
}
