// Fuzzes race events: the bytes are cut into 144-byte records (the first byte of the input
// picks the role, the pause, the session phase and the field), handed to the incoming queue
// and dispatched to the real handlers; every unpacker, the wire expansion and the compact
// expansion run over the same bytes. Afterwards the race state must still be sound.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Traps rather than using assert, so the check also holds in builds with NDEBUG and the fuzzer
// records the input as a crash.
void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Needs size of at least 1, because p[0] is read directly further down; the record loop passes
// only non-empty pieces.
void Unpackers(const uint8_t* p, size_t size) {
  uint32_t w[4] = {};
  // A piece shorter than 16 bytes leaves the remaining words zero, so nothing is read past the end
  // of the input.
  std::memcpy(w, p, size < sizeof w ? size : sizeof w);
  using namespace PackedState;
  const Vec3f pos = UnpackPosition(w[0], w[1]);
  Require(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z));
  const Quaternion q = UnpackQuaternion(w[2]);
  // Any 32-bit word must unpack to a unit quaternion; the tolerance is on the squared length.
  Require(std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1.0f) < 1e-4f);
  const EulerAngles a = UnpackOrientation(w[2]);
  Require(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
  UnpackVelocity(w);
  UnpackAngularVelocity(w);
  float ax, az, wa, wb;
  UnpackAcceleration(w, &ax, &az);
  UnpackWheelValues(static_cast<uint16_t>(w[3]), &wa, &wb);
  UnpackSteering(w[0]);
  UnpackGear(w[0]);
  UnpackThrottle(w[0]);
  UnpackSpeed(w[0]);
  UnpackViewedSlot(w[1]);
  UnpackModeValue(w[1]);
  UnpackCompactVelocity(w[2], static_cast<uint16_t>(w[3]));
  uint8_t object[kObjectStateSize] = {};
  std::memcpy(object, p, size < sizeof object ? size : sizeof object);
  UnpackObjectState(object);
  CompactState compact;
  uint8_t bytes[CompactState::kSize] = {};
  std::memcpy(bytes, p, size < sizeof bytes ? size : sizeof bytes);
  compact.Read(bytes);
  EventRecord full;
  // The low six bits keep the second argument within 0 to 63: a first byte of 0xC5 gives 5.
  full.MakeVehicleState(compact, static_cast<int>(p[0] & 63), 1.0f);
  // Checks the six floats at byte offsets 28, 32, 36, 40, 44 and 48.
  for (int i = 28; i < 52; i += 4) Require(std::isfinite(full.GetF32(i)));
  compact.Pack(full);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    GetTraceLog().SetErrorStream(std::fopen("/dev/null", "w"));
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  // Bit 0 is the role, bit 1 the pause, bits 2 to 4 the phase, bits 5 to 7 the control modes: 0xB5
  // gives client, running, phase 5 and mode offset 5.
  const uint8_t setup = data[0];
  Game& game = GetGame();
  game.SetRole((setup & 1) ? kRoleClient : kRoleOther);
  game.SetPaused((setup >> 1) & 1);
  game.SetSessionPhase((setup >> 2) & 7);
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  for (int i = 0; i < 10; ++i) {
    // Modes cycle through -1 to 2 from slot to slot: offset 5 gives slots 0 to 3 the modes 0, 1, 2
    // and -1.
    dyn.GetSlotById(i)->GetVehicle().SetControlMode(((setup >> 5) + i) % 4 - 1, 0);
  }
  dyn.GetSlotById(DynMan::kPaceCarSlot)->GetVehicle().SetControlMode(2, 0);
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  GetSteward().SetSectionCount(12);
  GetDynObjectManager().SetObjectCount(8);

  EventQueue& incoming = GetFirstRaceEventQueue();
  // Byte 0 is the setup, so records start at 1; a 300-byte input gives records at 1, 145 and 289,
  // the last holding 11 bytes.
  for (size_t at = 1; at < size; at += EventRecord::kSize) {
    const size_t n = size - at < static_cast<size_t>(EventRecord::kSize) ? size - at : EventRecord::kSize;
    EventRecord& r = incoming.Append();
    std::memset(r.Bytes(), 0, EventRecord::kSize);
    std::memcpy(r.Bytes(), data + at, n);
    Unpackers(data + at, n);
    // The expansions work on a copy, so the handlers get the queued record with its original
    // bytes.
    EventRecord wire;
    wire.CopyFrom(r);
    wire.ExpandVehicleState();
    wire.CompactVehicleState();
  }
  incoming.ProcessAll();
  Require(GetSteward().GetCautionPhase() >= 0 && GetSteward().GetCautionPhase() <= Steward::kMaxCautionPhase);
  Require(game.GetSessionPhase() >= 0 && game.GetSessionPhase() <= Steward::kMaxSessionPhase);
  Require(GetCautionLineup().GetCount() <= CautionLineup::kMaxEntries);
  return 0;
}
