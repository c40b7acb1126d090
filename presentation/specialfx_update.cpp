// SpecialFX's frame: the flow list of the cars, the particle update of every reaction by its
// kind (smoke, spray, marks, wet marks, sparks, rain), the rain around the camera and the
// swaying trees.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/particle/particle_system.h"
#include "presentation/specialfx.h"
#include "shell/random.h"

namespace {

constexpr float kGravity = 9.81f;
// The flow list is ordered by x + z. Two points at a horizontal distance r differ in that sum by
// at most r times the square root of 2, so a search widened by this misses none of them.
constexpr float kSearchFactor = 1.4142135f;
constexpr float kSparkFlowReach = 4.0f;  // metres in x and z
constexpr float kRainJitter = 2.0f;
constexpr float kRainHeight = 8.0f;
// Times the drop life below this is almost exactly 1, so steady rain of strength 1 at full detail
// keeps about the whole pool in the air. Changing one without the other starves the rain or
// recycles drops in mid fall.
constexpr float kRainRate = 2.5263158f;
constexpr double kDropLife = 0.39583334;
constexpr float kRainAlpha = 0.8f;
constexpr float kDropWidth = 0.01f;
constexpr float kStreakScale = 1.0f / 32.0f;
constexpr float kCameraLead = 0.25f;  // seconds of camera velocity the rain centre leads by
constexpr float kTreeRange = 430.0f;
constexpr float kTreeRangePerSpeed = 4.0f;
constexpr float kTreeRain = 3.4f;
constexpr int kFlowCurrent = 1;  // the flow options' bits
constexpr int kFlowOthers = 2;

uint32_t WithAlpha(uint32_t rgb, float alpha) {
  const long a = std::clamp(std::lround(alpha), 0L, 255L);
  return (static_cast<uint32_t>(a) << 24) | (rgb & 0xFFFFFFu);
}

// A puff grown round the camera would cover the whole view with its flat picture (the
// driver's eye sits a metre or two from the wheels): it fades out as the camera comes
// inside it, from its edge to half way in, and is not drawn nearer its centre.
float NearCameraFade(const Vec3f& position, const float size[3], const Vec3f& camera) {
  // For a largest size of 4 the radius is 2: a camera 2 m away sees full alpha, at 1.5 m half, and
  // at 1 m or nearer none.
  const float radius = 0.5f * std::max({size[0], size[1], size[2]});
  if (!(radius > 0.0f)) return 1.0f;
  const float distance = Length(position - camera);
  return std::clamp((distance - 0.5f * radius) / (0.5f * radius), 0.0f, 1.0f);
}

// The envelope's alpha at `age`.
float EnvelopeAlpha(const ParticleState& p, float age) {
  if (age < p.attackEnd) return age * p.inverseAttack * p.intensity;
  if (age < p.sustainEnd) return p.intensity;
  return (1.0f - (age - p.sustainEnd) * p.inverseDecay) * p.intensity;
}

// Retires a particle whose life does not hold `now` (over, or born in the future after a
// replay jump): true when it was retired.
bool RetiredOutsideLife(TerrainReaction& reaction, ParticleState& p, double now) {
  // Both ends of the life count as inside it. After true the caller must go on to the next slot,
  // because the state is no longer live.
  if (now >= p.birth && now <= p.death) return false;
  reaction.Retire(p);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------- flow

void SpecialFX::RefreshFlowList() {
  flow_.clear();
  const int count = context_->CarCount();
  for (int i = 0; i < count; ++i) {
    FlowCar car;
    if (!context_->CarFlowPoint(i, &car.point, &car.slot)) continue;
    // One number per car allows a binary search in place of a test against every car.
    car.sum = car.point.x + car.point.z;
    flow_.push_back(car);
  }
  // QueryFlowList depends on this order, so the list must be sorted again whenever it is refilled.
  std::sort(flow_.begin(), flow_.end(), [](const FlowCar& a, const FlowCar& b) { return a.sum < b.sum; });
}

void SpecialFX::QueryFlowList(const Vec3f& point, float r, int* first, int* last) const {
  // The range is half open, and its cars are only candidates: points at (10, -10) and (-10, 10)
  // both have the sum 0 though they are far apart. Callers need their own distance test.
  const float sum = point.x + point.z;
  const auto begin = std::lower_bound(flow_.begin(), flow_.end(), sum - r,
                                      [](const FlowCar& car, float value) { return car.sum < value; });
  auto end = begin;
  while (end != flow_.end() && end->sum <= sum + r) ++end;
  *first = static_cast<int>(begin - flow_.begin());
  *last = static_cast<int>(end - flow_.begin());
}

void SpecialFX::FlowOverCars(Vec3f& position, float& height, const Vec3f& normal, int owner, int mode) const {
  if ((mode & (kFlowCurrent | kFlowOthers)) == 0 || flow_.empty()) return;
  const float radius = settings_.vehicleFlowRadius;
  const float offset = settings_.vehicleFlowOffset;
  const float box = radius + offset;
  int first, last;
  QueryFlowList(position, box * kSearchFactor, &first, &last);
  for (int i = first; i < last; ++i) {
    const FlowCar& car = flow_[static_cast<size_t>(i)];
    const bool isOwner = car.slot == owner;
    // The owner and the other cars have a mode bit each. An owner that matches no listed slot
    // makes every car one of the others.
    if (isOwner ? (mode & kFlowCurrent) == 0 : (mode & kFlowOthers) == 0) continue;
    if (std::fabs(car.point.x - position.x) > box || std::fabs(car.point.z - position.z) > box) continue;
    // The sphere is sunk below the car's flow point by the offset, so only its upper part lifts
    // particles. Its centre is compared with the particle's lower edge, half the height below the
    // position.
    const Vec3f centre = car.point - normal * offset;
    const Vec3f d = position - normal * (height * 0.5f) - centre;
    const float inside = LengthSquared(d) - radius * radius;
    if (!(inside < 0.0f)) continue;
    // Out along the normal to the sphere's surface: the larger root of |d + n t| = r.
    const float b = Dot(d, normal);
    // This needs a unit normal. With a radius of 2 and the edge 1 above the centre along the
    // normal, inside is -3 and b is 1, so t is -1 + 2 = 1, which brings the edge to the surface.
    const float t = -b + std::sqrt(std::max(0.0f, b * b - inside));
    // Cars later in the range see the position already moved, so the lifts add up where spheres
    // overlap. The height gives way by the lift, but by no more than half of itself for each car.
    position = position + normal * t;
    height -= std::min(t, height * 0.5f);
  }
}

// ---------------------------------------------------------------------------- the frame

void SpecialFX::Update() {
  EffectsContext& ctx = *context_;
  ctx.BeginFrame();
  // Settings, flow list and camera are fetched before any reaction is updated, since the updates
  // below read these members and would otherwise work with last frame's values.
  settings_ = ctx.Settings();
  RefreshFlowList();
  const double now = ctx.Now();
  const float step = ctx.FrameStep();
  cameraKnown_ = ctx.Camera(&cameraPosition_, &cameraVelocity_);
  // An unknown camera counts as standing still at the origin, so streaks show the particles' own
  // motion. cameraKnown_ also switches off the fade near the camera, which would be wrong around
  // the origin.
  if (!cameraKnown_) cameraPosition_ = cameraVelocity_ = Vec3f();
  const float rain = ctx.RainAmount();

  if (ctx.IsPaused() && !ctx.IsTapeClamped()) {
    for (int i = 0; i < materials_.GetReactionCount(); ++i) {
      TerrainReaction& r = *materials_.GetReaction(i);
      // The comparison relies on the order of the kind constants: a kind placed between kDust and
      // kSpray would be updated during a pause as well. Smoke and spray follow from their age
      // alone, so updating them at a fixed time does not move them on.
      if (r.kind >= reaction_kind::kDust && r.kind <= reaction_kind::kSpray) UpdateReaction(r, now, step);
    }
  } else {
    if (rain > 0.0f && rain_ != nullptr && !rain_->particles.empty()) {
      // Drops are emitted before the update, so they are moved and drawn in the same frame.
      EmitRain(cameraPosition_ + cameraVelocity_ * kCameraLead, rain, step);
    }
    for (int i = 0; i < materials_.GetReactionCount(); ++i) UpdateReaction(*materials_.GetReaction(i), now, step);
  }

  // A fast camera sways fewer distant trees: at 50 m/s the range is 230 m, and from 107.5 m/s it
  // is 0, which leaves only trees whose own radius reaches the camera.
  const float range = std::max(0.0f, kTreeRange - kTreeRangePerSpeed * Length(cameraVelocity_));
  for (TreeRecord& tree : trees_) UpdateTree(tree, step, cameraPosition_, range, rain);
}

void SpecialFX::UpdateReaction(TerrainReaction& reaction, double now, float step) {
  if (reaction.liveCount == 0) return;
  using namespace reaction_kind;
  switch (reaction.kind) {
    case kDust: case kWhiteSmoke: case kTireSmoke: case kBlackSmoke: case kFlames:
      UpdateSmoke(reaction, now, false);
      break;
    case kSpray:
      UpdateSmoke(reaction, now, true);
      break;
    case kSkid: case kSoftSkid: case kWallSkid:
      UpdateMarks(reaction, now);
      break;
    case kWetSkid:
      UpdateWetMarks(reaction, now);
      break;
    case kSpark:
      UpdateSparks(reaction, now, step);
      break;
    case kRain:
      UpdateRainDrops(reaction, now, step);
      break;
    default:  // the grooves and markers stay as laid
      break;
  }
}

void SpecialFX::UpdateSmoke(TerrainReaction& reaction, double now, bool spray) {
  ParticleSystem* system = reaction.system;
  const int current = context_->ViewedSlot();
  // Runs downwards because Retire fills the hole with the last live entry. Going up, that entry
  // would be skipped for a frame.
  for (int slot = reaction.liveCount - 1; slot >= 0; --slot) {
    ParticleState& p = reaction.LiveState(slot);
    if (RetiredOutsideLife(reaction, p, now)) continue;
    const float age = static_cast<float>(now - p.birth);
    // Worked out from the birth values each time and not stored back, so the puff is right for any
    // clock time, also when a replay jumps or runs backwards.
    Vec3f position = p.position + p.velocity * age;
    float size[3];
    if (spray) {
      const float t = std::pow(age * reaction.inverseDuration, reaction.power);
      for (int a = 0; a < 3; ++a) {
        // The growth follows a power curve over the reaction's duration. sizeJitter holds the
        // wheel's speed here, as EmitSprayParticle left it.
        size[a] = reaction.scale[a] + (reaction.growth[a] + p.sizeJitter * reaction.growthVelocity[a]) * t;
      }
      // The height goes in by reference, so a puff lifted over a car is also drawn flatter.
      FlowOverCars(position, size[1], p.groundNormal, current, settings_.rainsprayFlow);
    } else {
      for (int a = 0; a < 3; ++a) size[a] = reaction.scale[a] + age * p.sizeJitter * reaction.growth[a];
      if (p.flow >= 0) {
        FlowOverCars(position, size[1], p.groundNormal, p.flow, settings_.smokeFlow ? kFlowOthers : kFlowCurrent);
      }
    }
    if (system == nullptr) continue;
    system->SetPosition(p.index, position.x, position.y, position.z);
    system->SetScale(p.index, size[0], size[1], size[2]);
    system->SetColor(p.index, WithAlpha(p.colour, EnvelopeAlpha(p, age) * (cameraKnown_ ? NearCameraFade(position, size, cameraPosition_) : 1.0f)));
  }
}

void SpecialFX::UpdateMarks(TerrainReaction& reaction, double now) {
  // In live running marks do not age. In playback a jump back can leave marks laid later than the
  // current time, and those are taken away.
  if (!context_->IsPlayingBack()) return;
  for (int slot = reaction.liveCount - 1; slot >= 0; --slot) {
    ParticleState& p = reaction.LiveState(slot);
    if (p.birth > now) reaction.Retire(p);
  }
}

void SpecialFX::UpdateWetMarks(TerrainReaction& reaction, double now) {
  ParticleSystem* system = reaction.system;
  const bool writable = system != nullptr && system->VerticesPerParticle() == 4 && system->LockVertices(0) == 0;
  for (int slot = reaction.liveCount - 1; slot >= 0; --slot) {
    ParticleState& p = reaction.LiveState(slot);
    if (RetiredOutsideLife(reaction, p, now)) continue;
    const float left = reaction.duration > 0.0f
                           ? 1.0f - static_cast<float>(now - p.birth) / reaction.duration
                           : 0.0f;
    // The fade starts from the alphas laid down, not from the last frame's result, so it does not
    // compound. An alpha of 64 with a duration of 20 s is 48 after 5 s.
    const long a = std::lround(p.endAlpha[0] * std::max(0.0f, left));
    const long b = std::lround(p.endAlpha[1] * std::max(0.0f, left));
    // Retires the mark once both ends round to 0, shortly before its death, so an invisible strip
    // does not hold a live place.
    if (a <= 0 && b <= 0) {
      reaction.Retire(p);
      continue;
    }
    if (!writable) continue;
    for (int j = 0; j < 4; ++j) {
      // Vertices 0 and 1 belong to the first end, in the order WriteStrip laid the corners.
      system->SetVertexColor(p.index, j, WithAlpha(p.colour, static_cast<float>(j < 2 ? a : b)));
    }
  }
}

void SpecialFX::UpdateSparks(TerrainReaction& reaction, double now, float step) {
  const bool backwards = context_->ReplayDirection() < 0;
  const int current = context_->ViewedSlot();
  for (int slot = reaction.liveCount - 1; slot >= 0; --slot) {
    ParticleState& p = reaction.LiveState(slot);
    if (RetiredOutsideLife(reaction, p, now)) continue;
    // Unlike smoke, sparks are moved on from frame to frame, because a bounce changes their
    // velocity.
    p.position = p.position + p.velocity * step;
    p.velocity.y -= std::fabs(step) * kGravity;
    const float below = p.planeDistance - Dot(p.groundNormal, p.position);
    if (below > 0.0f) {
      // Back onto the plane, the velocity reflected off it and halved (doubled backwards).
      p.position = p.position + p.groundNormal * below;
      // Running forwards with an upward normal, a velocity of (3, -4, 0) becomes (3, 4, 0) and
      // then (1.5, 2, 0): the bounce slows the sideways motion as well.
      p.velocity = p.velocity - p.groundNormal * (2.0f * Dot(p.velocity, p.groundNormal));
      p.velocity = p.velocity * (backwards ? 2.0f : 0.5f);
    }
    if (settings_.sparkFlow != 0 && !flow_.empty()) {
      // A spark has no height to give way, so it flows as a point. This cheap test for a nearby
      // car spares most of the work for sparks away from the cars.
      float height = 0.0f;
      Vec3f at = p.position;
      int first, last;
      QueryFlowList(at, kSparkFlowReach * kSearchFactor, &first, &last);
      bool near = false;
      for (int i = first; i < last && !near; ++i) {
        const FlowCar& car = flow_[static_cast<size_t>(i)];
        near = std::fabs(car.point.x - at.x) <= kSparkFlowReach && std::fabs(car.point.z - at.z) <= kSparkFlowReach;
      }
      if (near) {
        FlowOverCars(at, height, p.groundNormal, current, settings_.sparkFlow);
        p.position = at;
      }
    }
    WriteStreak(reaction, p, p.position, (p.velocity - cameraVelocity_) * kStreakScale, reaction.scale[0],
                WithAlpha(p.colour, p.intensity));
  }
}

// ---------------------------------------------------------------------------- rain

void SpecialFX::EmitRain(const Vec3f& centre, float rain, float step) {
  TerrainReaction* r = rain_;
  if (r == nullptr || r->particles.empty() || !(rain > 0.0f)) return;
  Random& random = GetRandom();
  Vec3f c = centre;
  // The whole pattern shifts at random each frame, so the fixed table of points does not drop rain
  // on the same spots again and again.
  c.x += kRainJitter * random.DrawSigned();
  c.z += kRainJitter * random.DrawSigned();
  const double now = context_->Now();
  const float root = std::sqrt(rain);
  // The number follows the frame time, so the density does not depend on the frame rate. With 1000
  // particles, a step of 0.016 and rain of 0.25, the root is 0.5 and 20 drops fall. A negative
  // step gives none.
  const long wanted = std::lround(static_cast<float>(r->count) * step * root * kRainRate);
  const int drops = std::min(static_cast<int>(std::max(0L, wanted) >> std::clamp(r->detailShift, 0, 31)),
                             static_cast<int>(r->particles.size()));
  for (int i = 0; i < drops; ++i) {
    ParticleState* p = r->NextParticle();
    p->birth = now;
    // At 24 to 27 m/s a drop falls 9.5 to 10.7 m in this time. It starts 8 m above the centre and
    // so ends below it.
    p->death = now + kDropLife;
    const Vec3f& spot = rainPoints_[nextRainPoint_];
    // The position in the table carries over between frames, so a frame with few drops continues
    // round the disk instead of crowding its middle.
    nextRainPoint_ = (nextRainPoint_ + 1) % kRainPoints;
    p->position = Vec3f(c.x + spot.x, c.y + kRainHeight, c.z + spot.z);
    const FallEntry& fall = fallEntries_[static_cast<int>(p->groundNormal.x) & (kFallEntries - 1)];
    p->velocity = Vec3f(0.0f, -fall.speed, 0.0f);
    // The alpha is fixed at emission and kept in the colour's top byte, since UpdateRainDrops
    // passes the colour on as it is.
    p->colour = WithAlpha(0xFFFFFF, root * kRainAlpha * p->intensity);
  }
}

void SpecialFX::UpdateRainDrops(TerrainReaction& reaction, double now, float step) {
  const float radiusSquared = settings_.vehicleFlowRadius * settings_.vehicleFlowRadius;
  for (int slot = reaction.liveCount - 1; slot >= 0; --slot) {
    ParticleState& p = reaction.LiveState(slot);
    if (RetiredOutsideLife(reaction, p, now)) continue;
    p.position = p.position + p.velocity * step;
    // A drop that meets a car's flow sphere is gone.
    bool hit = false;
    if (!flow_.empty()) {
      int first, last;
      QueryFlowList(p.position, (settings_.vehicleFlowRadius + settings_.vehicleFlowOffset) * kSearchFactor, &first,
                    &last);
      for (int i = first; i < last && !hit; ++i) {
        // Here the sphere is lowered straight down, because a drop's groundNormal holds a table
        // index and cannot serve as a direction.
        const Vec3f centre = flow_[static_cast<size_t>(i)].point - Vec3f(0.0f, settings_.vehicleFlowOffset, 0.0f);
        hit = DistanceSquared(p.position, centre) < radiusSquared;
      }
    }
    if (hit) {
      reaction.Retire(p);
      continue;
    }
    WriteStreak(reaction, p, p.position, (p.velocity - cameraVelocity_) * kStreakScale, kDropWidth, p.colour);
  }
}

void SpecialFX::ShiftRain(TerrainReaction& reaction, const Vec3f& oldPosition, const Vec3f& newPosition) {
  Random& random = GetRandom();
  const Vec3f motion = newPosition - oldPosition;
  // Going upwards is fine here, as this loop retires nothing.
  for (int slot = 0; slot < reaction.liveCount; ++slot) {
    ParticleState& p = reaction.LiveState(slot);
    p.position.x += motion.x + kRainJitter * random.DrawSigned();
    p.position.y += motion.y;
    p.position.z += motion.z + kRainJitter * random.DrawSigned();
  }
  // A step of 0 redraws the drops at their new places without letting them fall, and retires those
  // that now lie inside a car's sphere.
  UpdateRainDrops(reaction, context_->Now(), 0.0f);
}

// ---------------------------------------------------------------------------- trees

void SpecialFX::MakeTreeRecord(Instance* instance, TreeRecord* out) {
  *out = TreeRecord();
  out->instance = instance;
  Random& random = GetRandom();
  out->amplitude = 1.0f + 0.15f * random.DrawSigned();
  const float frequencyDraw = random.DrawSigned();
  const float angle = 0.7f + 0.5f * random.DrawSigned();
  const float turn = random.DrawSigned();
  const float scale = 0.5f + 0.2f * random.DrawSigned();
  out->direction[0][0] = std::cos(angle);
  out->direction[0][1] = std::sin(angle);
  const float sign = turn >= 0.2f ? 1.0f : -1.0f;
  // The second direction is the first turned by a right angle and scaled by about 0.3 to 0.7, so
  // the sway traces an ellipse. The sign decides which way round it goes.
  out->direction[1][0] = -sign * std::sin(angle) * scale;
  out->direction[1][1] = sign * std::cos(angle) * scale;

  Mesh* mesh = instance != nullptr ? instance->FirstMesh() : nullptr;
  Vec3f low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  if (mesh != nullptr) {
    for (MeshSection& section : mesh->sections) {
      for (MeshVertex& v : section.vertices) {
        low = Vec3f(std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z));
        high = Vec3f(std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z));
      }
    }
  }
  // With no vertices the bounds are still inverted, and they are replaced by an empty box at the
  // instance's position.
  if (!(low.x <= high.x)) low = high = Vec3f();
  const Vec3f origin = instance != nullptr ? instance->Position() : Vec3f();
  out->centre = origin + (low + high) * 0.5f;
  out->radius = Length(high - low) * 0.5f;
  // Taller trees sway more slowly: at a height of 11 with a draw of 0 this is 2.8 times two pi
  // over 14, about 1.26 radians a second or 5 s a cycle. The added 3 keeps low trees from
  // trembling and the divisor above zero.
  out->frequency = (2.8f + 0.4f * frequencyDraw) * kTwoPi / (high.y - low.y + 3.0f);
  if (mesh == nullptr) return;
  for (MeshSection& section : mesh->sections) {
    for (MeshVertex& v : section.vertices) {
      const float h = v.position.y - low.y;
      // The record keeps a pointer into the section's vertex array, so that array must not be
      // resized or freed while the record is in use. Vertices at the lowest level are left out and
      // stay planted. The squared height bends the tree: at 10 m it moves 25 times as far as at 2
      // m.
      if (h > 0.0f) out->vertices.push_back({&v.position, v.position, h * h});
    }
  }
}

void SpecialFX::UpdateTree(TreeRecord& tree, float step, const Vec3f& camera, float range, float rain) {
  const float reach = tree.radius + range;
  // Leaves before the phase advances, so a distant tree holds its pose and goes on from there when
  // the camera returns.
  if (DistanceSquared(camera, tree.centre) > reach * reach) return;
  tree.phase += step;
  const float amount = (rain * kTreeRain + tree.amplitude) * tree.stiffness;
  const float c = std::cos(tree.phase * tree.frequency), s = std::sin(tree.phase * tree.frequency);
  const float ox = (c * tree.direction[1][0] + s * tree.direction[0][0]) * amount;
  const float oz = (c * tree.direction[1][1] + s * tree.direction[0][1]) * amount;
  for (TreeRecord::SwayVertex& v : tree.vertices) {
    // The offset is added to the rest position, not to the current one, so the tree does not drift
    // however long it sways.
    v.position->x = v.rest.x + ox * v.heightSquared;
    v.position->y = v.rest.y;
    v.position->z = v.rest.z + oz * v.heightSquared;
  }
  if (tree.instance == nullptr) return;
  if (Mesh* mesh = tree.instance->FirstMesh()) {
    for (MeshSection& section : mesh->sections) section.flags |= section_marks::kVerticesChanged | section_marks::kChanged;
  }
}
