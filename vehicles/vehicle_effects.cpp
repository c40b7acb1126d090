// The car's effects pass: wheel smoke, skid and spray, engine smoke, sparks and body spray
// handed to the effects manager, and the packed effects state that carries them to peers
// and the replay (decoded here for networked and replayed cars).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/waypoint.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "presentation/specialfx.h"
#include "presentation/terrain_ini.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "shell/call_log.h"
#include "shell/vidman.h"
#include "vehicles/car_emitters.h"
#include "vehicles/dynman.h"
#include "vehicles/effects_state.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// UpdateEffects rebuilds effectCalls_ on each pass, from the physics model in use or from a
// decoded state block, and EmitCarEffects then turns the list into particles and marks. Wheel
// smoke and skid levels do not travel in the calls: they are read from the graphics' visual state,
// so they must be stored there before emission. Engine smoke levels likewise come from the car.
// The emitter records are kept per slot outside the cars and reused from pass to pass.
// QueueEffectsState packs the graphics state and queues it as an event when it has changed or
// grown old.
constexpr float kSmokeLoad = 8500.0f;
// One over 7000, so the smoke ceiling reaches 1 at a sliding load of 15500.
constexpr float kSmokeRamp = 0.00014285714f;
// A tiny non-zero seed: a level of exactly zero means the tyre was not smoking, and this moves it
// on to the growing branch at the next pass.
constexpr float kSmokeStart = 1e-05f;
constexpr float kSmokeGrowth = 0.125f;
constexpr float kSkidLoad = 1750.0f;
constexpr float kSkidFull = 3500.0f;
// One over the distance from kSkidLoad to kSkidFull; change it together with them, or the skid
// level jumps at kSkidFull.
constexpr float kSkidRamp = 0.00057142857f;
constexpr int kWheelReactionKind = 20;
constexpr double kEffectsMinInterval = 0.125;
constexpr double kEffectsRefresh = 4.0;
constexpr int kEffectsEventType = 2;
constexpr float kGroundBand = 2.0f;

// A spark burst of the spark emitters: sparks, their spread (m/s) and their colour.
constexpr int kSparksPerBurst = 8;
constexpr float kSparkSpread = 2.0f;
constexpr uint32_t kSparkColour = 0xFFB040;

// Static storage, so a slot's record stays until ResetCarEmitters replaces it, even if another car
// takes the slot.
CarEmitters g_carEmitters[CarEmitters::kSlots];

}  // namespace

// Null for a slot out of range, which includes the negative id of a car without an owner; callers
// must test for it.
CarEmitters* GetCarEmitters(int slot) {
  return slot >= 0 && slot < CarEmitters::kSlots ? &g_carEmitters[slot] : nullptr;
}

void ResetCarEmitters(int slot) {
  if (CarEmitters* e = GetCarEmitters(slot)) *e = CarEmitters();
}

// Runs through the queued calls in order, writing the current strengths into the slot's record
// before handing it to the effects manager. A car without a valid slot emits nothing.
void EmitCarEffects(Vehicle& car) {
  const int slot = car.OwnerId();
  CarEmitters* records = GetCarEmitters(slot);
  if (records == nullptr) return;
  SpecialFX& fx = GetSpecialFX();
  const double now = fx.Context().Now();
  const VehicleGraphics::VisualState& visual = car.GetGraphics().GetVisualState();
  for (const Vehicle::EffectCall& call : car.GetEffectCalls()) {
    switch (call.kind) {
      case Vehicle::kEffectSurface: {
        if (call.wheel < 0 || call.wheel >= 4) break;
        const SimpleWheel& wheel = car.GetWheel(call.wheel);
        const HatPoly* polygon = wheel.polygon;
        if (polygon == nullptr || polygon->material == nullptr) break;
        const TerrainMaterial* material = polygon->material;
        // Tyre smoke from the wheel's smoke level; a sliding tyre throws the surface's dust;
        // a wheel in water sprays (and then neither smokes nor skids).
        const float smoke = visual.wheelValue[call.wheel][0], skid = visual.wheelValue[call.wheel][1];
        WheelEffects& surface = records->wheels[call.wheel];
        // The levels are used as stored, so the zero smoke and skid of a wet wheel must already be
        // in the visual state.
        surface.tireSmoke = smoke;
        surface.dust = skid;
        surface.spray = call.level;
        if (material->HasActiveReaction(surface.tireSmoke, surface.dust, surface.spray)) {
          fx.EmitSurfaceReactions(material, surface, now, call.position, call.velocity, polygon, slot);
        }
        SkidEffects& marks = records->skids[call.wheel];
        marks.skid = marks.softSkid = skid;
        marks.wetSkid = 0.0f;
        const bool onGround = wheel.grounded != 0;
        // The stored contact counts only for a grounded wheel. Otherwise the point is one radius
        // straight below the call's position, with an upright normal.
        const Vec3f point = onGround ? wheel.contact : call.position - Vec3f(0.0f, wheel.radius, 0.0f);
        const Vec3f normal = onGround ? wheel.normal : Vec3f(0.0f, 1.0f, 0.0f);
        fx.EmitSkidMarks(material, marks, point, normal);
        break;
      }
      case Vehicle::kEffectEngineSmoke: {
        SmokeEffects& smoke = records->smoke;
        // The three levels are read from the car again, because the call carries only the largest
        // of them.
        smoke.whiteSmoke = car.GetSmokeLevel(0);
        smoke.blackSmoke = car.GetSmokeLevel(1);
        smoke.flames = car.GetSmokeLevel(2);
        if (HasEffectStrength(smoke)) fx.EmitVehicleSmoke(smoke, now, call.position, call.velocity, slot);
        break;
      }
      case Vehicle::kEffectBodySpray: {
        // The spray the car's body throws up: the water of the surface under the rear
        // wheels, through that material's spray reaction.
        const HatPoly* polygon = nullptr;
        // Wheel 2 is tried before wheel 3, and the first with a material decides the surface for
        // the whole body.
        for (int w = 2; w < 4 && polygon == nullptr; ++w) {
          const HatPoly* p = car.GetWheel(w).polygon;
          if (p != nullptr && p->material != nullptr) polygon = p;
        }
        if (polygon == nullptr) break;
        WheelEffects& body = records->bodySpray;
        body.tireSmoke = body.dust = 0.0f;
        body.spray = call.level;
        if (polygon->material->HasActiveReaction(body.tireSmoke, body.dust, body.spray)) {
          fx.EmitSurfaceReactions(polygon->material, body, now, call.position, call.velocity, polygon, slot);
          ++records->bodySprays;
        }
        break;
      }
      case Vehicle::kEffectSpark:
        if (TerrainReaction* sparks = fx.GetSparkReaction()) {
          sparks->EmitBurst(call.position, kSparksPerBurst, call.velocity, kSparkSpread, nullptr, kSparkColour, 0.0f);
          ++records->sparkBursts;
        }
        break;
      default:
        break;
    }
  }
}

// Equal wetness on and off the racing line makes the waypoint search unnecessary. Otherwise the
// sideways distance from the racing point decides the mix, the same on either side. Without a
// waypoint the on-path value is used.
float Vehicle::WetnessAtCar() {
  const Weather& weather = GetWeather();
  const float on = weather.GetOnPathWetness(), off = weather.GetOffPathWetness();
  if (on == off) return on;
  const Waypoint* w = GetNearestWaypoint();
  if (w == nullptr) return on;
  const float lateral = Dot(position_ - w->racingPoint, w->perp);
  return weather.InterpolateWetness(std::fabs(lateral));
}

// Rigid body motion in body axes, the linear velocity plus the spin crossed with the lever, turned
// into world axes at the end. The point must therefore be given in body coordinates.
Vec3f Vehicle::WheelPointVelocity(const Vec3f& bodyPoint) const {
  return orientation_ * (bodyVelocity_ + Cross(angularVelocity_, bodyPoint));
}

void Vehicle::EmitWheelReactions(int wheel, const Vec3f& worldPoint, const Vec3f& velocity, int group) {
  EffectCall call;
  call.kind = kEffectSurface;
  call.wheel = wheel;
  call.position = worldPoint;
  call.velocity = velocity;
  // Taken from the member array, so wheelSpray_ for this wheel must be set before the call.
  call.level = wheelSpray_[wheel];
  call.variant = group;
  effectCalls_.push_back(call);
}

void Vehicle::EmitPendingSparks() {
  for (int n = 0; n < VehicleGraphics::kEmitters; ++n) {
    const VehicleGraphics::Emitter& e = graphics_.GetEmitter(n);
    if (e.active == 0) continue;
    EffectCall call;
    call.kind = kEffectSpark;
    call.wheel = n;
    // The emitter's position is turned from body to world axes, while its velocity is passed on
    // unrotated.
    call.position = position_ + orientation_ * e.position;
    call.velocity = e.velocity;
    // Kind and variant share one number: kind 2 with variant 3 gives 35. A variant of 16 or more
    // would run into the kind.
    call.variant = e.kind * 16 + e.variant;
    effectCalls_.push_back(call);
  }
}

// Takes the effect levels from the full model, stores them for drawing and for sending, and queues
// a surface call for each loaded wheel with a pose and known ground. If the model is not built,
// the levels of the last pass stay. The spray flag is only raised, so the caller must clear it
// first.
void Vehicle::EmitFullModelEffects(bool* spray) {
  HDVehicle& model = GetHDVehicle();
  const PhysicsBody* chassis = model.GetChassis();
  if (!model.IsBuilt() || chassis == nullptr) return;
  // The full model's levels (its draws are the presentation stream's: the pass never
  // changes the race), shown and sent as the light model's are.
  HDVehicle::Effects effects;
  model.EmitWheelEffects(&effects);
  VehicleGraphics::VisualState& visual = graphics_.GetVisualState();
  const Vec3f up = orientation_.Column(1);
  for (int w = 0; w < kWheels; ++w) {
    const HDWheel& h = model.GetWheel(w);
    const HDVehicle::WheelEffect& e = effects.wheels[w];
    wheelSpray_[w] = e.spray;
    *spray = *spray || e.spray > 0.0f;
    skidLevels_[w] = e.skid[0];
    visual.wheelCounter[w] = kWheelReactionKind;
    visual.wheelValue[w][0] = e.smoke[0];
    visual.wheelValue[w][1] = e.skid[0];
    graphics_.SetWheelGlow(w, e.brakeGlow);
    Vec3f centre;
    // The levels above are stored before this test, so a lifted wheel still updates its shown
    // values although it queues no surface call.
    if (!(h.tyreLoad > 0.0) || h.material == nullptr || !model.GetWheelPose(w, &centre, nullptr, nullptr)) continue;
    // The tyre's ground polygon: the probe that found the contact's material.
    SimpleWheel& wheel = wheels_[w];
    const HatPoly* ground = nullptr;
    for (const HatPoly* poly : h.probePolys) {
      // The first polygon found serves as a fallback, and the first one with the contact's
      // material replaces it. Later matches change nothing.
      if (poly != nullptr && (ground == nullptr || (poly->material == h.material && ground->material != h.material)))
        ground = poly;
    }
    if (ground == nullptr) continue;
    wheel.polygon = ground;
    const Vec3f at = position_ + orientation_ * centre;
    wheel.contact = at - up * static_cast<float>(h.radius);
    wheel.normal = up;
    // Unlike WheelPointVelocity, this works in world axes and in double precision, with the lever
    // measured from the chassis body's own position.
    const Vec3d lever = Vec3d{at.x, at.y, at.z} - chassis->position;
    const Vec3d v = chassis->velocity + Cross(chassis->angularVelocity, lever);
    EmitWheelReactions(w, at, Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)),
                       kWheelReactionKind);
  }
  // Failure smoke, oil and fire leave by the smoke emitters 0, 1 and 2.
  for (int i = 0; i < 3; ++i) {
    smokeLevels_[i] = effects.engine[i];
    // The visual state holds these in reverse: level 0 goes to entry 2 and level 2 to entry 0. The
    // networked and replay branch uses the same order, so change both together.
    visual.bodyValue[2 - i] = smokeLevels_[i];
  }
}

// Fills the call list for the current mode, adds body spray if the track is wet and a wheel
// sprays, then emits everything. Cars without an owner or without the input control flag are
// skipped before the old list is cleared.
void Vehicle::UpdateEffects() {
  if (owner_ == nullptr || (owner_->GetFlags() & VehicleSlot::kFlagInputControl) == 0) return;
  effectCalls_.clear();
  const float wetness = WetnessAtCar();
  bool spray = false;
  VehicleGraphics::VisualState& visual = graphics_.GetVisualState();
  const auto engineSmoke = [this](const Vec3f& velocity) {
    if (smokeLevels_[0] == 0.0f && smokeLevels_[1] == 0.0f && smokeLevels_[2] == 0.0f) return;
    EffectCall call;
    call.kind = kEffectEngineSmoke;
    call.position = position_ + orientation_ * exhaust_;
    call.velocity = velocity;
    call.level = std::max({smokeLevels_[0], smokeLevels_[1], smokeLevels_[2]});
    effectCalls_.push_back(call);
  };
  switch (controlMode_) {
    case kModeFullModel: {
      EmitFullModelEffects(&spray);
      // Must follow EmitFullModelEffects, which sets the smokeLevels_ read here.
      engineSmoke(velocity_);
      EmitPendingSparks();
      break;
    }
    case kModeSimplified: {
      for (int w = 0; w < kWheels; ++w) {
        const SimpleWheel& wheel = wheels_[w];
        // The load weighted by lost friction: a load of 10000 with a friction scale of 0.1 gives
        // 9000, which allows smoke up to 500 / 7000, about 0.07.
        const float f = wheel.load * (1.0f - wheel.frictionScale);
        float& smoke = wheelSmoke_[w];
        if (!(f > kSmokeLoad)) {
          smoke = 0.0f;
        } else if (smoke == 0.0f) {
          smoke = kSmokeStart;
        } else {
          // Smoke builds by an eighth per pass, not per second: at full sliding load it takes
          // eight passes after the seed to reach 1. It has no such delay going down, since the
          // ceiling applies at once and falling to kSmokeLoad clears it.
          smoke = std::min(smoke + kSmokeGrowth, std::min(1.0f, (f - kSmokeLoad) * kSmokeRamp));
        }
        // Unlike smoke, the skid level has no memory: a sliding load of 2625 gives 0.5 at once.
        float skid = !(f > kSkidLoad) ? 0.0f : f <= kSkidFull ? (f - kSkidLoad) * kSkidRamp : 1.0f;
        wheelSpray_[w] = wheel.load > 0.0f ? wetness : 0.0f;
        float shownSmoke = smoke;
        if (wheelSpray_[w] > 0.0f) {
          // Only the shown level is cleared. wheelSmoke_ keeps building in the wet, so a tyre
          // still sliding on leaving the water smokes at its built-up level.
          shownSmoke = skid = 0.0f;
          spray = true;
        }
        skidLevels_[w] = skid;
        visual.wheelCounter[w] = kWheelReactionKind;
        visual.wheelValue[w][0] = shownSmoke;
        visual.wheelValue[w][1] = skid;
        if (wheel.polygon != nullptr && wheel.grounded != 0) {
          EmitWheelReactions(w, position_ + orientation_ * wheel.attachment, WheelPointVelocity(wheel.attachment),
                             kWheelReactionKind);
        }
      }
      UpdateSmokeLevels();
      engineSmoke(velocity_);
      EmitPendingSparks();
      break;
    }
    case kModeNetworked:
    case kModeReplay: {
      EffectsState state;
      // A state block that does not decode queues no calls, and the pass ends with nothing to
      // emit.
      if (!DecodeEffectsState(graphics_.GetStateBlock(), EffectsState::kFullSize, &state)) break;
      const bool replayed = controlMode_ == kModeReplay;
      // A replayed car is placed by its drawn pose, a networked one by its own position and
      // orientation.
      const Vec3f origin = replayed ? graphics_.GetPosition() : position_;
      const Mat3f& m = replayed ? graphics_.GetOrientation() : orientation_;
      for (int w = 0; w < kWheels; ++w) {
        const SimpleWheel& wheel = wheels_[w];
        const Vec3f centre = origin + m * wheel.attachment;
        HatQuery q;
        q.x = centre.x;
        q.y = centre.y;
        q.z = centre.z;
        q.limit = kGroundBand;
        q.polygon = wheel.polygon;
        const bool found = GetHatTree().FindPoly(q) != nullptr;
        // The wheel touches when its lowest point is below the ground height: a centre at 0.30
        // above the ground with a radius of 0.33 reaches 0.03 under it. The spray thus comes from
        // local ground and wetness, not from the decoded state.
        const bool touches = found && centre.y - wheel.radius < static_cast<float>(q.height);
        wheelSpray_[w] = touches ? wetness : 0.0f;
        float smoke = state.smoke[w], skid = state.skid[w];
        if (wheelSpray_[w] > 0.0f) {
          smoke = skid = 0.0f;
          spray = true;
        }
        visual.wheelCounter[w] = state.group[w];
        visual.wheelValue[w][0] = smoke;
        visual.wheelValue[w][1] = skid;
        // Queued for wheels in the air as well, unlike in the simplified model.
        EmitWheelReactions(w, centre, replayed ? graphics_.GetVelocity() : WheelPointVelocity(wheel.attachment),
                           state.group[w]);
        graphics_.SetWheelGlow(w, state.glow[w]);
      }
      for (int i = 0; i < 3; ++i) {
        smokeLevels_[i] = state.engineSmoke[i];
        visual.bodyValue[2 - i] = smokeLevels_[i];
      }
      engineSmoke(replayed ? graphics_.GetVelocity() : velocity_);
      if (state.sparkMask != 0) {
        for (int n = 0; n < VehicleGraphics::kEmitters; ++n) {
          // Bit n stands for emitter n, so a mask of 5 fires emitters 0 and 2. They share one
          // velocity, kind and variant, while the positions come from the local emitters.
          if ((state.sparkMask & (1u << n)) == 0) continue;
          EffectCall call;
          call.kind = kEffectSpark;
          call.wheel = n;
          call.position = origin + m * graphics_.GetEmitter(n).position;
          call.velocity = state.sparkVelocity;
          call.variant = state.sparkKind * 16 + state.sparkVariant;
          effectCalls_.push_back(call);
        }
      }
      break;
    }
    default:
      return;
  }
  if (wetness > 0.0f && spray) {
    // Body spray leaves the middle of the rear axle at floor height.
    const Vec3f point(0.0f, graphics_.GetFloorHeight(), (wheels_[2].attachment.z + wheels_[3].attachment.z) * 0.5f);
    EffectCall call;
    call.kind = kEffectBodySpray;
    call.position = position_ + orientation_ * point;
    call.velocity = velocity_;
    call.level = wetness;
    effectCalls_.push_back(call);
  }
  EmitCarEffects(*this);
}

// Limits the events to one per 0.125 s. A changed state goes out at the first call after that
// interval, an unchanged one once more than 4 s have passed. lastEffectsTime_ moves only when an
// event is queued, so skipped calls do not postpone the next one.
void Vehicle::QueueEffectsState() {
  const double now = GetDynMan().GetGameClock();
  const double since = now - lastEffectsTime_;
  if (since < kEffectsMinInterval) return;
  uint8_t record[EffectsState::kFullSize];
  graphics_.PackState(record);
  const int length = EffectsStateLength(record);
  // The comparison covers the full buffer although only the first length bytes are sent, so
  // PackState has to fill all of it for equal states to match.
  if (since <= kEffectsRefresh && std::memcmp(record, lastEffects_, sizeof record) == 0) return;
  std::memcpy(lastEffects_, record, sizeof record);
  lastEffectsTime_ = now;
  ++effectsStates_;
  EventRecord& e = GetSecondRaceEventQueue().Append();
  e.SetHeader(EventRecord::kClassAppearance, kEffectsEventType, length, OwnerId() < 0 ? EventRecord::kNoCar : OwnerId(),
              static_cast<float>(now), 0);
  for (int i = 0; i < length; ++i) e.SetU8(i, record[i]);
}
