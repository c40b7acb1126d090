// Fuzzes the weather record a peer or a replay gives: the first 12 bytes unpacked and applied
// on a client, then a frame of the weather.
#include <cstdint>
#include <cstring>

#include "presentation/weather.h"

namespace {
class ClientContext : public WeatherContext {
 public:
  bool IsSimulating() override { return false; }
  double Clock() override { return 1.0; }
  float FrameTime() override { return 0.02f; }
  Scene* TrackScene() override { return nullptr; }
  void SetSprayLevel(float) override {}
  void SetTerrainWet(bool) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t record[weather::kRecordSize] = {};
  std::memcpy(record, data, size < sizeof record ? size : sizeof record);
  static ClientContext context;
  Weather w;
  w.SetContext(&context);
  w.ApplyRecord(record);
  w.Update();
  w.InterpolateWetness(1.0f);
  return 0;
}
