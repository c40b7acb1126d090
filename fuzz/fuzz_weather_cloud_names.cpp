// Fuzzes the cloud names a peer sends: arbitrary payloads, with and without terminators.
#include <cstdint>

#include "presentation/weather.h"

namespace {
class ClientContext : public WeatherContext {
 public:
  bool IsSimulating() override { return false; }
  int SessionType() override { return 7; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ClientContext context;
  Weather w;
  w.SetContext(&context);
  const int length = size > 256 ? 256 : static_cast<int>(size);
  w.ReceiveCloudNames(data, length, size > 0 ? data[0] % 9 : 7);
  return 0;
}
