// The running game's EffectsContext: the profile, VidMan's clocks, the replay, DynMan's
// cars and physics tick, the weather, the camera manager and the height tree.
#include "presentation/effects_context.h"

#include "dynamics/hat_tree.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/effects_records.h"
#include "presentation/weather.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Answers the effects code's questions about the running game by asking the game's global objects.
// The clock, the frame step and the clamped test go through PlayingTape, so they follow the tape
// when one is open for playback and otherwise fall back on the game's state. This class adds the
// one thing that needs memory, the replay's direction, found by comparing the clock with its value
// at the previous BeginFrame. BeginFrame must therefore run once per frame before ReplayDirection
// is read; a second call at the same time would report a standstill.
class GameEffectsContext : public EffectsContext {
 public:
  void BeginFrame() override {
    const double now = Now();
    direction_ = !IsPlayingBack() ? 1 : now > last_ ? 1 : now < last_ ? -1 : 0;
    last_ = now;
  }
  // Playback is tested again because it may have ended since BeginFrame; the direction is then
  // forward at once.
  int ReplayDirection() override { return IsPlayingBack() ? direction_ : 1; }

 private:
  double last_ = 0.0;
  int direction_ = 1;
};

}  // namespace

bool HasEffectStrength(float whiteSmoke, float blackSmoke, float flames) {
  // The comparison with zero is exact, so a tiny or negative strength still counts.
  return whiteSmoke != 0.0f || blackSmoke != 0.0f || flames != 0.0f;
}

EffectsSettings EffectsContext::Settings() {
  const auto& g = GetPlayerFile().graphics;
  EffectsSettings s;
  s.specialFx = g.specialFX.Get();
  s.tireEmitterFlow = g.tireEmitterFlow.Get() != 0;
  s.engineEmitterFlow = g.engineEmitterFlow.Get() != 0;
  s.smokeFlow = g.smokeFlow.Get() != 0;
  s.rainsprayFlow = g.rainsprayFlow.Get();
  s.sparkFlow = g.sparkFlow.Get();
  s.vehicleFlowRadius = g.vehicleFlowRadius.Get();
  s.vehicleFlowOffset = g.vehicleFlowOffset.Get();
  return s;
}

namespace {
// Playback from an open replay file: the effects run on the tape's clock.
const ReplayTape* PlayingTape() {
  const Replay& replay = GetReplay();
  // Playback can be on without an open tape; that also gives null, and callers must then choose
  // their own fallback. The tape still belongs to the replay.
  return replay.IsPlayingBack() && replay.GetTape().IsOpenForPlayback() ? &replay.GetTape() : nullptr;
}
}  // namespace

double EffectsContext::Now() {
  if (const ReplayTape* tape = PlayingTape()) return tape->GetTime();
  return GetVidMan().GetGameTime();
}

float EffectsContext::FrameStep() {
  // The stop command is tested before the tape is asked, so the step is 0 whatever elapsed time
  // the tape holds.
  if (IsPlayingBack() && GetReplay().GetPlaybackCommand() == Replay::kCommandStop) return 0.0f;
  if (const ReplayTape* tape = PlayingTape()) return tape->GetElapsed();
  return static_cast<float>(GetVidMan().GetFrameTime());
}

bool EffectsContext::IsPlayingBack() { return GetReplay().IsPlayingBack(); }
int EffectsContext::ReplayDirection() { return 1; }
bool EffectsContext::IsPaused() { return GetGame().IsPaused(); }
bool EffectsContext::IsTapeClamped() {
  if (const ReplayTape* tape = PlayingTape()) return tape->IsClamped();
  // Without an open tape the answer is true outside playback and false during it.
  return !IsPlayingBack();
}
long EffectsContext::PhysicsTick() { return GetDynMan().GetPhysicsTick(); }
float EffectsContext::RainAmount() { return GetWeather().GetRain(); }

bool EffectsContext::Camera(Vec3f* position, Vec3f* velocity) {
  CameraDef* camera = GetCameraManager().GetCurrentCamera();
  // On false neither output is written, so the caller must not read them.
  if (camera == nullptr) return false;
  *position = camera->GetCurrentPosition();
  *velocity = camera->GetVelocity();
  return true;
}

int EffectsContext::ViewedSlot() {
  const VehicleSlot* slot = GetDynMan().GetViewedSlot();
  return slot != nullptr ? slot->GetSlotId() : -1;
}

int EffectsContext::CarCount() { return GetDynMan().GetVehicleCount(); }

bool EffectsContext::CarFlowPoint(int i, Vec3f* point, int* slotId) {
  VehicleSlot* slot = GetDynMan().GetListEntry(i);
  if (slot == nullptr) return false;
  const Vehicle& vehicle = slot->GetVehicle();
  // Stands in when the car's definition is not found. For an unturned car at (100, 5, 50) it gives
  // the point (100, 5.6, 50.2).
  Vec3f offset(0.0f, 0.6f, 0.2f);
  if (const VehicleDefinition* d = GetVehicleList().GetDefinition(slot->GetDefinitionIndex())) {
    offset = Vec3f(d->flowCenter[0], d->flowCenter[1], d->flowCenter[2]);
  }
  *point = vehicle.GetOrientation() * offset + vehicle.GetPosition();
  *slotId = slot->GetSlotId();
  return true;
}

EffectsGround EffectsContext::FindGround(const Vec3f& point, float above, const HatPoly* hint) {
  HatQuery query;
  query.x = point.x;
  query.y = static_cast<double>(point.y) + above;
  query.limit = 0.0;
  query.polygon = hint;
  query.z = point.z;
  float normal[3] = {0.0f, 1.0f, 0.0f};
  EffectsGround ground;
  ground.polygon = GetHatTree().GetNormal(query, normal);
  // The height is copied only on a hit. On a miss it stays 0, which is also a possible ground
  // height, so callers must test the polygon.
  if (ground.polygon != nullptr) {
    ground.height = static_cast<float>(query.height);
    ground.normal = Vec3f(normal[0], normal[1], normal[2]);
  }
  return ground;
}

EffectsContext& GetGameEffectsContext() {
  // Built on the first call and shared by all callers, so there is one remembered time and
  // direction.
  static GameEffectsContext context;
  return context;
}
