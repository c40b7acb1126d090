// Fuzzes the host's state buffers: the input is a script of steps, adds of arbitrary records
// (as peers could send them), rate changes and builds for arbitrary receivers. Every list a
// build yields must hold only whole records, finite car positions, and nothing of the
// receiver's own node's car states.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "net/net_state_buffers.h"
#include "race/packed_state.h"
#include "shell/trace_log.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads the script's bytes; past the end every read is 0.
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  void Bytes(uint8_t* out, size_t n) {
    const size_t take = size - at < n ? size - at : n;
    std::memcpy(out, data + at, take);
    at += take;
  }
};

void CheckOutput(NetStateBuffers& buffers, int32_t node) {
  EventRecord r;
  int count = 0;
  while (buffers.Next(r)) {
    ++count;
    Require(r.GetSize() <= EventRecord::kPayloadCapacity);
    if (r.GetClass() != EventRecord::kClassState) continue;
    if (r.GetType() == 0 && r.GetSubIndex() < NetStateBuffers::kSlots) {
      // A stored sample: full, finite, never back to the node it came from.
      Require(r.GetSize() == VehicleStateLayout::kFullSize);
      Require(r.GetLink() != node);
      for (int i = 0; i < 3; ++i) Require(std::isfinite(r.GetF32(VehicleStateLayout::kPosition + 4 * i)));
    }
  }
  // At most every always-list and nearest-first record and one state per car.
  Require(static_cast<size_t>(count) <= buffers.GetAlwaysCount() + buffers.GetNearestFirstCount() + NetStateBuffers::kSlots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    GetTraceLog().SetErrorStream(std::fopen("/dev/null", "w"));
    return true;
  }();
  (void)once;
  NetStateBuffers buffers;
  Script in{data, size};
  while (in.More()) {
    const uint8_t op = in.Byte();
    switch (op % 8) {
      case 0:
        buffers.BeginStep((in.Byte() - 16) * 0.004);
        break;
      case 1:
        buffers.SetActive(static_cast<int8_t>(in.Byte()) % 16);
        break;
      case 2:
      case 3: {
        // A record as a peer's bytes arrive: header, argument, payload; the link its node.
        EventRecord r;
        const size_t length = in.Byte() % (EventRecord::kHeaderBytes + EventRecord::kPayloadCapacity + 1);
        in.Bytes(r.Bytes(), length);
        r.SetLink(in.Byte() % 4);
        buffers.Add(r);
        break;
      }
      case 4: {
        const int slot = static_cast<int8_t>(in.Byte()) % 14;
        const int32_t node = in.Byte() % 4;
        const double frameTime = in.Byte() * 0.004;
        const int reference = static_cast<int8_t>(in.Byte()) % 14;
        buffers.Build(slot, node, frameTime, reference);
        CheckOutput(buffers, node);
        break;
      }
      case 5:
        buffers.SetSlotRate(static_cast<int8_t>(in.Byte()) % 14, in.Byte() % 6);
        break;
      case 6:
        buffers.SetUploadRate(static_cast<int8_t>(in.Byte()) * 97);
        break;
      default:
        buffers.Configure(in.Byte() % 6);
        break;
    }
  }
  return 0;
}
