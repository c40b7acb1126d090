// SpecialFX's particle pools and emitters: the surface reactions of a wheel, a car's engine
// smoke and flames, skid marks, bursts of sparks, wall marks and the strips of the racing
// groove. Every emitter takes its particles from a reaction's fixed pool and never
// allocates; the update (specialfx_update.cpp) animates and retires them.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_db.h"
#include "engine/gfx/particle/particle_system.h"
#include "presentation/specialfx.h"
#include "shell/random.h"
#include "shell/trace_log.h"

namespace {

// Below the level that emits on every tick, TickGate passes only physics ticks divisible by this:
// 0, 16, 32 and so on.
constexpr int kTickGatePeriod = 16;
constexpr double kSmokeSpacingSeconds = 0.15;
constexpr float kSmokeSpacingSquared = 1.0f;
constexpr double kFlameSpacingSeconds = 0.06;
constexpr float kFlameSpacingSquared = 0.16f;
constexpr float kSmokeJitter = 0.25f;
constexpr float kFlameJitter = 0.15f;
constexpr float kFlameLag = 0.0125f;  // the second flame, seconds back along the velocity
constexpr float kVelocityShare = 0.1f;
constexpr float kEngineSmokeRise = 0.25f;
constexpr float kGroundSearchAbove = 0.25f;
constexpr float kSprayMinimumSpeed = 1.0f;
constexpr float kSkidMinimumSquared = 0.01f;
constexpr float kSkidTeleportSquared = 400.0f;
constexpr int kEveryTickSmoke = 3;  // "Special FX" level for smoke on every tick
constexpr int kEveryTickSpray = 2;  // and for spray and flames
constexpr int kPaceCarSlot = 10;    // a flow value that flows over every race car
constexpr float kNever = FLT_MAX;
// As a plane distance this keeps UpdateSparks from bouncing: the depth below the plane comes out
// hugely negative wherever the spark is.
constexpr float kNoPlane = -FLT_MAX;

// Only x and z move. The height stays as given, because the ground search in the emitters starts
// from it.
Vec3f Jittered(const Vec3f& point, float amount) {
  Random& random = GetRandom();
  Vec3f p = point;
  p.x += amount * random.DrawSigned();
  p.z += amount * random.DrawSigned();
  return p;
}

// The clamp has to come before the shift: an alpha of 300 becomes 255 instead of spilling out of
// the top byte, and a negative one becomes 0.
uint32_t WithAlpha(uint32_t rgb, int alpha) {
  return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | (rgb & 0xFFFFFFu);
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---------------------------------------------------------------------------- the pools

ParticleState* TerrainReaction::NextParticle() {
  // An empty pool must leave here, since the modulo below would otherwise divide by zero. Callers
  // take null as "emit nothing".
  if (particles.empty()) return nullptr;
  const size_t size = particles.size();
  // The cursor goes round the pool in index order, so a full pool gives up the particle handed out
  // longest ago, even if it is still live. The caller must therefore overwrite whatever its update
  // relies on.
  ParticleState& state = particles[static_cast<size_t>(nextIndex) % size];
  nextIndex = static_cast<int>((static_cast<size_t>(nextIndex) + 1) % size);
  // A recycled live particle keeps its place in the table. Adding it again would list it twice and
  // push liveCount past the pool's size.
  if (!state.IsLive()) {
    state.liveSlot = liveCount;
    liveTable[static_cast<size_t>(liveCount++)] = state.index;
    if (system != nullptr) system->Activate(state.index);
  }
  return &state;
}

// Removal takes constant time: the last live entry moves into the hole, so the table stays dense
// from 0 to liveCount - 1. With live indices 4, 7, 9, retiring 7 puts 9 in slot 1 and leaves two
// entries. A loop that retires as it goes must therefore run from the highest slot down, so that
// the entry moved in has already been visited. Retiring a particle that is not live does nothing.
void TerrainReaction::Retire(ParticleState& state) {
  if (!state.IsLive()) return;
  const int slot = state.liveSlot;
  const int last = liveCount - 1;
  if (slot != last) {
    // This copy must come before the next line, which looks up the moved particle through the slot
    // just filled.
    liveTable[static_cast<size_t>(slot)] = liveTable[static_cast<size_t>(last)];
    particles[static_cast<size_t>(liveTable[static_cast<size_t>(slot)])].liveSlot = slot;
  }
  --liveCount;
  state.liveSlot = -1;
  if (system != nullptr) system->Deactivate(state.index);
}

void TerrainReaction::RetireAll() {
  while (liveCount > 0) Retire(LiveState(liveCount - 1));
}

void TerrainReaction::EmitBurst(const Vec3f& point, int count, const Vec3f& velocity, float spread,
                                const HatPoly* hint, uint32_t colour, float lifetime) {
  GetSpecialFX().EmitBurst(*this, point, count, velocity, spread, hint, colour, lifetime);
}

void TerrainReaction::ShiftRain(const Vec3f& oldPosition, const Vec3f& newPosition) {
  GetSpecialFX().ShiftRain(*this, oldPosition, newPosition);
}

bool TerrainMaterial::HasActiveReaction(float tireSmoke, float dust, float spray) const {
  // A rolling tyre gives none of the three: no reaction of any kind can be active.
  if (tireSmoke == 0.0f && dust == 0.0f && spray == 0.0f) return false;
  // Only dust, tyre smoke and spray count here. A material whose reactions are all skid marks
  // gives false, whatever the three strengths are.
  for (int i = 0; i < reactionCount; ++i) {
    const TerrainReaction* r = reactions[i];
    if (r == nullptr) continue;
    if ((r->kind == reaction_kind::kDust && dust != 0.0f) || (r->kind == reaction_kind::kTireSmoke && tireSmoke != 0.0f) ||
        (r->kind == reaction_kind::kSpray && spray != 0.0f))
      return true;
  }
  return false;
}

// Draws the traits that make particles of one pool differ. They are drawn once, and NextParticle
// does not renew them, so a particle keeps them from one emission to the next unless an emitter
// writes over them, as smoke does with intensity and spray with sizeJitter.
void SpecialFX::InitParticleStates(TerrainReaction& reaction) {
  Random& random = GetRandom();
  reaction.particles.assign(static_cast<size_t>(reaction.count), ParticleState());
  reaction.liveTable.assign(static_cast<size_t>(reaction.count), 0);
  reaction.liveCount = 0;
  auto jitter = [&random] { return 1.0f + 0.2f * random.DrawSigned(); };
  for (int i = 0; i < reaction.count; ++i) {
    ParticleState& p = reaction.particles[static_cast<size_t>(i)];
    p.index = i;
    p.lifetime = reaction.duration * jitter();
    const float attack = reaction.envelope[0] * jitter();
    float sustain = reaction.envelope[1] * jitter();
    float decay = reaction.envelope[2] * jitter();
    // The first distribution value is the chance of a particle being stretched, the second the
    // factor. With 0.25 and 2, a uniform draw below 0.25 doubles lifetime, sustain and decay,
    // while the attack keeps its length.
    if (random.DrawUniform() < reaction.distribution[0]) {
      p.lifetime *= reaction.distribution[1];
      sustain *= reaction.distribution[1];
      decay *= reaction.distribution[1];
    }
    // The ends are cumulative ages, as EnvelopeAlpha compares them with the particle's age. An
    // attack of 0.2, a sustain of 0.5 and a decay of 0.3 give 0.2, 0.7 and 1.0.
    p.attackEnd = attack;
    p.sustainEnd = attack + sustain;
    p.decayEnd = attack + sustain + decay;
    // A phase of zero length gets an inverse of 0 instead of a division by zero. With no attack,
    // EnvelopeAlpha goes straight to the sustain.
    p.inverseAttack = attack > 0.0f ? 1.0f / attack : 0.0f;
    p.inverseDecay = decay > 0.0f ? 1.0f / decay : 0.0f;
    p.intensity = 214.0f + 40.0f * random.DrawSigned();
    const Vec3f d(random.DrawSigned(), random.DrawSigned(), random.DrawSigned());
    // A zero vector has no direction to normalise, so it is replaced by straight up.
    p.direction = LengthSquared(d) > 0.0f ? Normalized(d) : Vec3f(0.0f, 1.0f, 0.0f);
    p.sizeJitter = jitter();
    if (reaction.kind == reaction_kind::kRain) {
      // In a rain pool this field holds an index into fallEntries_, not a normal, and EmitRain
      // reads it back. Writing a real normal to a drop would change its fall speed. The mask keeps
      // the index in range only while kFallEntries is a power of two.
      p.groundNormal.x = static_cast<float>(static_cast<int>(random.DrawUniform() * kFallEntries) & (kFallEntries - 1));
    }
  }
}

void SpecialFX::MakeRainTables() {
  Random& random = GetRandom();
  // Evenly over a disk of 20 m: equal areas by radius sqrt((i + 0.5) / n), the golden angle.
  constexpr float kRadius = 20.0f;
  constexpr float kGoldenAngle = 2.39996323f;
  for (int i = 0; i < kRainPoints; ++i) {
    // The square root keeps the density even: the point half way through the table lies at about
    // 14.1 m, the radius that encloses half the disk's area. The golden angle puts successive
    // points far apart in direction, so a short run of them already spreads over the disk.
    const float r = kRadius * std::sqrt((static_cast<float>(i) + 0.5f) / kRainPoints);
    const float a = kGoldenAngle * static_cast<float>(i);
    rainPoints_[i] = Vec3f(r * std::cos(a), 0.0f, r * std::sin(a));
  }
  for (FallEntry& e : fallEntries_) {
    e.speed = 24.0f + 3.0f * random.DrawUniform();
    const Vec3f d(random.DrawSigned(), random.DrawSigned(), random.DrawSigned());
    e.direction = LengthSquared(d) > 0.0f ? Normalized(d) : Vec3f(0.0f, 1.0f, 0.0f);
  }
  nextRainPoint_ = 0;
}

// When several reactions share a kind, only the first is found. The strip, clear and alpha
// methods, which go through here, do not touch the others.
TerrainReaction* SpecialFX::FirstReaction(int kind) {
  for (int i = 0; i < materials_.GetReactionCount(); ++i) {
    TerrainReaction* r = materials_.GetReaction(i);
    if (r->kind == kind) return r;
  }
  return nullptr;
}

// A null context selects the game's own, so the other methods can use context_ unchecked. The
// settings are read at once because emitters may run before the next Update refreshes them.
void SpecialFX::SetContext(EffectsContext* context) {
  context_ = context != nullptr ? context : &GetGameEffectsContext();
  settings_ = context_->Settings();
}

// The particles go back to their pools, which keep their size and drawn traits. The strip list is
// a separate record and has to be emptied too.
void SpecialFX::ClearAllParticles() {
  for (int i = 0; i < materials_.GetReactionCount(); ++i) materials_.GetReaction(i)->RetireAll();
  strips_.clear();
}

// ---------------------------------------------------------------------------- gates

bool SpecialFX::TickGate(int everyTickLevel) {
  // Playback passes whatever the level. In live running at level 2, spray passes on every tick,
  // while smoke, which asks for level 3, passes on one tick in 16.
  if (context_->IsPlayingBack() || settings_.specialFx >= everyTickLevel) return true;
  return context_->PhysicsTick() % kTickGatePeriod == 0;
}

// Passing also records the time and point, so this must be the last test before an emission; a
// later refusal would use up the interval for nothing. Either limit is enough: for smoke, 0.1 s
// and 0.5 m are refused, 0.1 s and 1.1 m pass. Height is ignored. If time has gone back, only
// distance can pass until the clock overtakes the remembered time.
bool SpecialFX::Spaced(EmissionMemory& memory, double time, const Vec3f& point, double seconds,
                       float distanceSquared) {
  const float dx = point.x - memory.point.x, dz = point.z - memory.point.z;
  if (!(time - memory.time > seconds || dx * dx + dz * dz > distanceSquared)) return false;
  memory.time = time;
  memory.point = point;
  return true;
}

// UpdateSmoke reads the result as the owner's slot. With smokeFlow on it flows over cars other
// than the owner, so kPaceCarSlot, which matches no race car, includes the emitting car, while its
// own slot leaves it out. With smokeFlow off the slot means that car alone, and -1 means no flow.
int SpecialFX::FlowValue(bool emitterFlow, int slot) {
  if (emitterFlow && settings_.smokeFlow) return kPaceCarSlot;
  if (emitterFlow || settings_.smokeFlow) return slot;
  return -1;
}

// ---------------------------------------------------------------------------- emitters

void SpecialFX::EmitSmokeParticle(TerrainReaction& reaction, double time, const Vec3f& point,
                                  const Vec3f& velocity, float strength, int flow, bool groundHugging,
                                  const HatPoly* hint) {
  ParticleState* p = reaction.NextParticle();
  if (p == nullptr) return;
  p->birth = time;
  // The life ends with the envelope, so the alpha has run down to zero when the puff is retired.
  // The drawn lifetime is not used for smoke.
  p->death = time + p->decayEnd;
  p->colour = 0xFFFFFF;
  p->position = point;
  p->velocity = velocity;
  p->flow = flow;
  // Replaces the intensity drawn with the pool: 190 plus up to 64 for a uniform draw, scaled by
  // the strength.
  p->intensity = (GetRandom().DrawUniform() * 64.0f + 190.0f) * strength;
  const EffectsGround ground = context_->FindGround(point, kGroundSearchAbove, hint);
  // With no polygon found, the ground is taken to lie 0.25 below the point, so a ground-hugging
  // puff still gets a usable height.
  const float groundY = ground.polygon != nullptr ? ground.height : point.y - kGroundSearchAbove;
  p->groundNormal = ground.normal;
  if (groundHugging) {
    // The position is the puff's centre, so half its height sets its lower edge on the ground.
    // UpdateSmoke grows the height by sizeJitter times growth per second; rising at half that rate
    // keeps the edge there. With height 1, growth 2 and jitter 1, after one second the height is 3
    // and the centre has gone from 0.5 to 1.5 above the ground.
    p->position.y = groundY + reaction.scale[1] * 0.5f;
    p->velocity.y += p->sizeJitter * reaction.growth[1] * 0.5f;
  }
  if (ParticleSystem* s = reaction.system) {
    s->SetPosition(p->index, p->position.x, p->position.y, p->position.z);
    s->SetScale(p->index, reaction.scale[0], reaction.scale[1], reaction.scale[2]);
    s->SetColor(p->index, p->colour);
  }
}

void SpecialFX::EmitSprayParticle(TerrainReaction& reaction, double time, const Vec3f& point,
                                  const Vec3f& velocity, float strength, int flow, const HatPoly* hint) {
  const float speed = Length(velocity);
  // Tested before a particle is taken, so a slow wheel does not recycle a live one. It also keeps
  // the later division by speed away from zero.
  if (!(speed > kSprayMinimumSpeed)) return;
  ParticleState* p = reaction.NextParticle();
  if (p == nullptr) return;
  p->birth = time;
  p->death = time + p->decayEnd;
  p->colour = 0xFFFFFF;
  p->intensity = (GetRandom().DrawUniform() * 64.0f + 190.0f) * strength;
  // A linear ramp: at 10 with a rampSpeed of 20 the intensity is halved. A rampSpeed of 0 does not
  // reach the division, because speed is above 1 here.
  if (speed < reaction.rampSpeed) p->intensity *= speed / reaction.rampSpeed;
  // Dividing by speed leaves a unit direction, so the shift is offsetVelocity long at any speed.
  // The ground is then looked up at the shifted point, not under the wheel.
  Vec3f at = point + velocity * (reaction.offsetVelocity / speed);
  const EffectsGround ground = context_->FindGround(at, kGroundSearchAbove, hint);
  at.y = ground.polygon != nullptr ? ground.height : at.y - kGroundSearchAbove;
  p->position = at;
  p->groundNormal = ground.normal;
  p->velocity = velocity * kVelocityShare;
  p->flow = flow;
  // For spray this field carries the emission speed, which UpdateSmoke multiplies by
  // growthVelocity, so faster wheels throw larger spray. The size jitter drawn with the pool is
  // lost.
  p->sizeJitter = speed;
  if (ParticleSystem* s = reaction.system) {
    s->SetPosition(p->index, at.x, at.y, at.z);
    s->SetScale(p->index, reaction.scale[0], reaction.scale[1], reaction.scale[2]);
    s->SetColor(p->index, p->colour);
  }
}

void SpecialFX::EmitSurfaceReactions(const TerrainMaterial* material, WheelEffects& wheel, double time,
                                     const Vec3f& point, const Vec3f& velocity, const HatPoly* hint, int slot) {
  // Nothing is laid while a replay stands still or runs backwards.
  if (material == nullptr || context_->ReplayDirection() <= 0) return;
  const int flow = FlowValue(settings_.tireEmitterFlow, slot);
  for (int i = 0; i < material->reactionCount; ++i) {
    TerrainReaction* r = material->reactions[i];
    if (r == nullptr || r->particles.empty()) continue;
    if (r->kind == reaction_kind::kDust || r->kind == reaction_kind::kTireSmoke) {
      const bool dust = r->kind == reaction_kind::kDust;
      const float strength = dust ? wheel.dust : wheel.tireSmoke;
      if (strength == 0.0f || !TickGate(kEveryTickSmoke)) continue;
      // Dust and tyre smoke have separate memories, so one does not hold back the other. Two dust
      // reactions on one material do share one: once the first has emitted, the second sees no
      // time and no distance passed and is refused.
      if (!Spaced(dust ? wheel.dustMemory : wheel.tireSmokeMemory, time, point, kSmokeSpacingSeconds,
                  kSmokeSpacingSquared))
        continue;
      EmitSmokeParticle(*r, time, Jittered(point, kSmokeJitter), velocity * kVelocityShare, strength, flow, true, hint);
    } else if (r->kind == reaction_kind::kSpray) {
      if (wheel.spray == 0.0f || !TickGate(kEveryTickSpray)) continue;
      // Spray has no spacing test and emits on each call the tick gate lets through. It gets the
      // full velocity, since EmitSprayParticle measures the speed itself and takes the tenth
      // afterwards.
      EmitSprayParticle(*r, time, Jittered(point, kSmokeJitter), velocity, wheel.spray, flow, hint);
    }
  }
}

void SpecialFX::EmitVehicleSmoke(SmokeEffects& smoke, double time, const Vec3f& point, const Vec3f& velocity,
                                 int slot) {
  const int flow = FlowValue(settings_.engineEmitterFlow, slot);
  const Vec3f rising = velocity * kVelocityShare + Vec3f(0.0f, kEngineSmokeRise, 0.0f);
  struct Smoke {
    TerrainReaction* reaction;
    float strength;
    EmissionMemory* memory;
  };
  // White and black smoke follow the same rules, but each has its own memory, so both can come out
  // at the same moment.
  const Smoke smokes[] = {{whiteSmoke_, smoke.whiteSmoke, &smoke.whiteMemory},
                          {blackSmoke_, smoke.blackSmoke, &smoke.blackMemory}};
  for (const Smoke& s : smokes) {
    if (s.reaction == nullptr || s.reaction->particles.empty() || s.strength == 0.0f) continue;
    if (!TickGate(kEveryTickSmoke) ||
        !Spaced(*s.memory, time, point, kSmokeSpacingSeconds, kSmokeSpacingSquared))
      continue;
    EmitSmokeParticle(*s.reaction, time, Jittered(point, kSmokeJitter), rising, s.strength, flow, false, nullptr);
  }
  // The flames come last, which is why these tests may leave the method. A step added after them
  // would be skipped whenever there are no flames.
  if (flames_ == nullptr || flames_->particles.empty() || !(smoke.flames > 0.0f)) return;
  if (!TickGate(kEveryTickSpray) ||
      !Spaced(smoke.flamesMemory, time, point, kFlameSpacingSeconds, kFlameSpacingSquared))
    return;
  EmitSmokeParticle(*flames_, time, Jittered(point, kFlameJitter), rising, smoke.flames, flow, false, nullptr);
  // The second flame skips the spacing test, as the first has just recorded this point. It is born
  // 0.0125 s earlier and set back by the distance covered in that time, 1 m at 80 m/s, which fills
  // the gap behind a fast car.
  if (settings_.specialFx > 2) {
    EmitSmokeParticle(*flames_, time - kFlameLag, Jittered(point - velocity * kFlameLag, kFlameJitter), rising,
                      smoke.flames, flow, false, nullptr);
  }
}

// ---------------------------------------------------------------------------- strips

// The corners run a0, a1 at the first end and b1, b0 at the second, the quad's own order
// (lower left, lower right, upper right, upper left): consecutive segments share an edge.
void SpecialFX::WriteStrip(TerrainReaction& reaction, ParticleState& state, const Vec3f corners[4],
                           uint32_t colourA, uint32_t colourB) {
  state.position = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
  // The end alphas are kept apart from the vertices because UpdateWetMarks scales them afresh each
  // frame. The colour comes from the first end alone, so a later recolouring gives both ends that
  // colour.
  state.endAlpha[0] = static_cast<float>(colourA >> 24);
  state.endAlpha[1] = static_cast<float>(colourB >> 24);
  state.colour = colourA & 0xFFFFFFu;
  ParticleSystem* s = reaction.system;
  // The state above is already complete, so a strip that cannot be drawn still ages and retires
  // like the others.
  if (s == nullptr || s->VerticesPerParticle() != 4 || s->LockVertices(0) != 0) return;
  static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  static constexpr float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  for (int j = 0; j < 4; ++j) {
    s->SetVertex(state.index, j, corners[j].x, corners[j].y, corners[j].z, j < 2 ? colourA : colourB);
    s->SetVertexUV(state.index, j, kU[j], kV[j]);
  }
}

void SpecialFX::EmitStripSegment(int kind, const Vec3f& a0, const Vec3f& a1, uint32_t colourA, const Vec3f& b0,
                                 const Vec3f& b1, uint32_t colourB) {
  StripSegment segment;
  segment.kind = kind;
  segment.a[0] = a0;
  segment.a[1] = a1;
  segment.b[0] = b0;
  segment.b[1] = b1;
  segment.colourA = colourA;
  segment.colourB = colourB;
  // The list takes the segment before the pool is consulted, so it is recorded even when no
  // reaction of this kind exists or its pool is empty.
  strips_.push_back(segment);

  TerrainReaction* r = FirstReaction(kind);
  if (r == nullptr) return;
  ParticleState* p = r->NextParticle();
  if (p == nullptr) return;
  p->birth = context_->Now();
  p->death = kNever;
  const Vec3f corners[4] = {a0, a1, b1, b0};
  WriteStrip(*r, *p, corners, colourA, colourB);
}

void SpecialFX::ClearKind(int kind) {
  std::erase_if(strips_, [kind](const StripSegment& s) { return s.kind == kind; });
  if (TerrainReaction* r = FirstReaction(kind)) r->RetireAll();
}

void SpecialFX::SetKindAlpha(int kind, float alpha) {
  if (kind < 0 || kind >= reaction_kind::kCount) return;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  // Stored before the reaction is looked up, so GetKindAlpha returns the value even for a kind
  // that has no pool.
  kindAlpha_[kind] = alpha;
  TerrainReaction* r = FirstReaction(kind);
  if (r == nullptr || r->particles.empty()) return;
  if (alpha <= 0.0f) {
    r->RetireAll();
    if (kind == reaction_kind::kGroove || kind == reaction_kind::kWetGroove) {
      std::erase_if(strips_, [kind](const StripSegment& s) { return s.kind == kind; });
    }
    return;
  }
  // The path is drawn again when no groove strip is live, for instance after an alpha of 0 retired
  // them. The loop below reads liveCount afterwards, so strips laid by this call get the new alpha
  // as well.
  if (r->liveCount == 0 && (kind == reaction_kind::kGroove || kind == reaction_kind::kWetGroove)) {
    GetAIDatabase().DrawWaypointPath(0, -1);
  }
  // Full strength is 254, and 0.5 gives 127. The same value goes to both ends of a strip, which
  // flattens any fade it was laid with.
  const int value = static_cast<int>(std::lround(alpha * 254.0f));
  const uint32_t colour = WithAlpha(0xFFFFFF, value);
  ParticleSystem* s = r->system;
  const bool writable = s != nullptr && s->VerticesPerParticle() == 4 && s->LockVertices(0) == 0;
  for (int slot = 0; slot < r->liveCount; ++slot) {
    ParticleState& p = r->LiveState(slot);
    p.endAlpha[0] = p.endAlpha[1] = static_cast<float>(value);
    if (!writable) continue;
    for (int j = 0; j < 4; ++j) s->SetVertexColor(p.index, j, colour);
  }
}

float SpecialFX::GetKindAlpha(int kind) const {
  return kind >= 0 && kind < reaction_kind::kCount ? kindAlpha_[kind] : 1.0f;
}

void SpecialFX::EmitSkidMarks(const TerrainMaterial* material, SkidEffects& skid, const Vec3f& point,
                              const Vec3f& normal) {
  if (material == nullptr || context_->ReplayDirection() <= 0) return;
  // A strip needs two points, so the first call only remembers where the tyre is.
  if (!skid.hasMark) {
    skid.hasMark = true;
    skid.hasCorners = false;
    skid.lastPoint = point;
    return;
  }
  const Vec3f travel = point - skid.lastPoint;
  const float distanceSquared = LengthSquared(travel);
  // Up to 0.1 m nothing is written and lastPoint stays, so small steps add up. With two steps of
  // 0.06 m the first is refused and the second, now 0.12 m from lastPoint, passes.
  if (!(distanceSquared > kSkidMinimumSquared)) return;
  if (!(distanceSquared < kSkidTeleportSquared)) {
    // A teleport (a reset, a tow): the marks start again from here.
    skid.lastPoint = point;
    skid.hasCorners = false;
    return;
  }
  // The segment's corners are worked out only when a mark is written: most segments of a
  // rolling tyre draw nothing.
  Vec3f side, from[2], to[2];
  bool cornersKnown = false;
  const auto corners = [&] {
    if (cornersKnown) return;
    cornersKnown = true;
    side = Normalized(Cross(travel, normal)) * skid.halfWidth;
    // The last segment drew nothing, so its end corners were never worked out. They are rebuilt
    // from its saved travel, normal and width around lastPoint, which must not have moved on yet.
    if (skid.hasCorners && skid.cornersPending) {
      const Vec3f last = Normalized(Cross(skid.pendingTravel, skid.pendingNormal)) * skid.pendingHalfWidth;
      skid.lastCorners[0] = skid.lastPoint - last;
      skid.lastCorners[1] = skid.lastPoint + last;
      skid.cornersPending = false;
    }
    // Starting from the previous segment's end corners joins the strips along one edge, with no
    // gap or overlap in a bend. Without such corners the strip starts square to its own travel.
    from[0] = skid.hasCorners ? skid.lastCorners[0] : skid.lastPoint - side;
    from[1] = skid.hasCorners ? skid.lastCorners[1] : skid.lastPoint + side;
    to[0] = point - side;
    to[1] = point + side;
  };
  // A tyre that neither skids now nor laid a mark on the last segment gives every mark
  // reaction an invisible colour after an invisible one: nothing to write.
  const uint32_t* last = skid.lastColour;
  const bool nothingToLay = skid.skid == 0.0f && skid.softSkid == 0.0f && skid.wetSkid == 0.0f &&
                            last[0] == SkidEffects::kInvisible && last[1] == SkidEffects::kInvisible &&
                            last[2] == SkidEffects::kInvisible;
  const double now = nothingToLay ? 0.0 : context_->Now();
  for (int i = 0; i < material->reactionCount && !nothingToLay; ++i) {
    TerrainReaction* r = material->reactions[i];
    if (r == nullptr) continue;
    int k;
    float alpha;
    switch (r->kind) {
      case reaction_kind::kSkid: k = 0, alpha = skid.skid * 254.0f; break;
      case reaction_kind::kSoftSkid: k = 1, alpha = skid.softSkid * 254.0f; break;
      // Wet marks peak at a quarter of the others' alpha: a full wetSkid gives 63.5, rounded to
      // 64.
      case reaction_kind::kWetSkid: k = 2, alpha = skid.wetSkid * 63.5f; break;
      default: continue;
    }
    // A tyre that does not skid gives 0: the rounding call is left for a mark's own alpha.
    const uint32_t colour = WithAlpha(0xFFFFFF, alpha == 0.0f ? 0 : static_cast<int>(std::lround(alpha)));
    const uint32_t previous = skid.lastColour[k];
    skid.lastColour[k] = colour;
    // A segment runs from the previous colour to the new one, so a mark fades in and out over a
    // segment's length. Skid strengths of 0, 1, 0 write one strip from 0 to 254 and one from 254
    // to 0. The last colour is stored before this test, so the next segment starts correctly even
    // when nothing is drawn.
    if (previous == SkidEffects::kInvisible && colour == SkidEffects::kInvisible) continue;
    ParticleState* p = r->NextParticle();
    if (p == nullptr) continue;
    p->birth = now;
    // Wet marks dry up after the reaction's duration. The others have no end and stay until they
    // are retired or the pool recycles them.
    p->death = r->kind == reaction_kind::kWetSkid ? now + r->duration : kNever;
    corners();
    const Vec3f quad[4] = {from[0], from[1], to[1], to[0]};
    WriteStrip(*r, *p, quad, previous, colour);
  }
  skid.lastPoint = point;
  // The end corners exist only if the lambda ran. Otherwise the inputs are saved, so the next
  // segment can work them out if it draws.
  if (cornersKnown) {
    skid.lastCorners[0] = to[0];
    skid.lastCorners[1] = to[1];
    skid.cornersPending = false;
  } else {
    skid.pendingTravel = travel;
    skid.pendingNormal = normal;
    skid.pendingHalfWidth = skid.halfWidth;
    skid.cornersPending = true;
  }
  skid.hasCorners = true;
}

void SpecialFX::EmitWallSkid(const Vec3f& a, const Vec3f& b, const Vec3f& normal, const Vec3f* up, float width,
                             float intensity) {
  TerrainReaction* r = wallSkid_;
  if (r == nullptr || r->particles.empty()) return;
  // Values from peers and replays: a mark that cannot be placed is dropped.
  if (!Finite(a) || !Finite(b) || !Finite(normal) || !std::isfinite(width) || !std::isfinite(intensity) ||
      (up != nullptr && !Finite(*up))) {
    TRACE(2, "Wall skid with an unusable point, normal or width ignored");
    return;
  }
  // The default up must not be parallel to the normal, or the cross product would vanish. For a
  // unit normal, 0.99 is about 8 degrees from vertical; nearer than that the x axis is used.
  const Vec3f upward = up != nullptr ? *up
                       : std::fabs(normal.y) > 0.99f ? Vec3f(1.0f, 0.0f, 0.0f)
                                                     : Vec3f(0.0f, 1.0f, 0.0f);
  const Vec3f side = Normalized(Cross(normal, upward)) * (width * 0.5f);
  ParticleState* p = r->NextParticle();
  if (p == nullptr) return;
  p->birth = context_->Now();
  p->death = kNever;
  // Brings 0 to 255 onto the 0 to 254 of the other marks: 255 gives 254 and 51 gives 51.
  const int alpha = static_cast<int>(std::lround(std::clamp(intensity, 0.0f, 255.0f) / 255.0f * 254.0f));
  const uint32_t colour = WithAlpha(0xFFFFFF, alpha);
  const Vec3f corners[4] = {a - side, a + side, b + side, b - side};
  WriteStrip(*r, *p, corners, colour, colour);
}

// ---------------------------------------------------------------------------- bursts

void SpecialFX::EmitBurst(TerrainReaction& reaction, const Vec3f& point, int count, const Vec3f& velocity,
                          float spread, const HatPoly* hint, uint32_t colour, float lifetime) {
  if (reaction.particles.empty() || count <= 0) return;
  // Each step of detailShift halves the burst: 32 with a shift of 2 gives 8. The clamp keeps the
  // shift within what a 32-bit int allows, and the cap at the pool's size keeps a burst from
  // recycling its own particles.
  const int n = std::min(count >> std::clamp(reaction.detailShift, 0, 31), static_cast<int>(reaction.particles.size()));
  if (n <= 0) return;
  Random& random = GetRandom();
  const double now = context_->Now();
  const float step = context_->FrameStep();
  Vec3f camera, cameraVelocity;
  if (!context_->Camera(&camera, &cameraVelocity)) cameraVelocity = Vec3f();
  const EffectsGround ground = context_->FindGround(point, kGroundSearchAbove, hint);
  for (int i = 0; i < n; ++i) {
    ParticleState* p = reaction.NextParticle();
    p->birth = now;
    // A positive lifetime applies to the whole burst. With 0 or less each particle keeps its own
    // drawn one, so they go out at different times.
    p->death = now + (lifetime > 0.0f ? lifetime : p->lifetime);
    Vec3f at = point;
    Vec3f v = velocity;
    float* pa[3] = {&at.x, &at.y, &at.z};
    float* pv[3] = {&v.x, &v.y, &v.z};
    const float va[3] = {velocity.x, velocity.y, velocity.z};
    // The first draw scatters the start along the velocity by up to half a frame's travel for
    // draws of -1 to 1, so a fast burst does not start as one clump. The spread adds to both: 64
    // gives up to 0.5 in position and 1 in velocity per axis.
    for (int axis = 0; axis < 3; ++axis) {
      *pa[axis] += random.DrawSigned() * va[axis] * 0.5f * step + random.DrawSigned() * spread / 128.0f;
      *pv[axis] += random.DrawSigned() * spread / 64.0f;
    }
    p->position = at;
    p->velocity = v;
    p->groundNormal = ground.normal;
    // The whole burst shares one plane, through the ground below the point. UpdateSparks bounces
    // on it without searching for the ground again, so sparks that fly far still use the plane of
    // their origin.
    p->planeDistance =
        ground.polygon != nullptr ? Dot(ground.normal, Vec3f(point.x, ground.height, point.z)) : kNoPlane;
    p->colour = colour & 0xFFFFFFu;
    p->flow = -1;
    // The streak is the motion relative to the camera over 1/32 s, so a spark moving along with
    // the camera shrinks to almost nothing.
    WriteStreak(reaction, *p, at, (v - cameraVelocity) * (1.0f / 32.0f), reaction.scale[0],
                WithAlpha(p->colour, static_cast<int>(std::lround(p->intensity))));
  }
}

void SpecialFX::WriteStreak(TerrainReaction& reaction, ParticleState& state, const Vec3f& position,
                            const Vec3f& streak, float width, uint32_t colour) {
  ParticleSystem* s = reaction.system;
  if (s == nullptr) return;
  const bool vertexBuffer = (s->Flags() & particle_flags::kVertexBufferMode) != 0;
  // Without writable quads the particle is placed as a plain point, and the streak and width are
  // ignored.
  if (!vertexBuffer || s->VerticesPerParticle() != 4 || s->LockVertices(0) != 0) {
    s->SetPosition(state.index, position.x, position.y, position.z);
    s->SetColor(state.index, colour);
    return;
  }
  // Across the streak, level with the ground; a vertical streak takes x.
  Vec3f across = Cross(streak, Vec3f(0.0f, 1.0f, 0.0f));
  across = LengthSquared(across) > 1e-12f ? Normalized(across) : Vec3f(1.0f, 0.0f, 0.0f);
  across = across * (width * 0.5f);
  // The position is the leading end and the quad trails behind it: a relative speed of 32 m/s
  // gives a streak 1 m long.
  const Vec3f tail = position - streak;
  const Vec3f corners[4] = {tail - across, tail + across, position + across, position - across};
  for (int j = 0; j < 4; ++j) s->SetVertex(state.index, j, corners[j].x, corners[j].y, corners[j].z, colour);
}
