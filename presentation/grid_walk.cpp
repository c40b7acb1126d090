// The grid walk: its path through the starting grid and its phases frame by frame.
#include "presentation/grid_walk.h"

#include <algorithm>
#include <cmath>

#include "engine/math/math_routines.h"
#include "presentation/camera_cinematic.h"
#include "presentation/camera_def.h"
#include "presentation/spline_path.h"

namespace {

// Lays a spline between the cars on the starting grid and moves a camera along it through a small
// state machine. Step is called once a frame until it returns true; its first call builds the
// camera if Start has not already done so, and Stop resets the walk. The intro and outro run on a
// timer, while the walk itself runs on a path clock that jumps ahead once the last place is
// reached. The camera belongs to this object and the context only gets a pointer to it, so it is
// removed there before it is freed.
constexpr float kMinPathLength = 1.0f;  // a grid whose spots coincide gives no walk

Vec3f Horizontal(const Vec3f& v) { return Vec3f(v.x, 0.0f, v.z); }

}  // namespace

GridWalk::GridWalk() = default;
GridWalk::~GridWalk() = default;

bool GridWalk::BuildPath(CinematicContext& context, std::unique_ptr<SplinePath>* path) {
  Vec3f spots[kGridMidpoints + 1];
  for (int i = 0; i <= kGridMidpoints; ++i) {
    // The dot product of a spot with itself tests all three coordinates at once, as a NaN or
    // infinity in one of them carries into the sum.
    if (!context.GridSpot(i, &spots[i]) || !std::isfinite(Dot(spots[i], spots[i]))) return false;
  }
  SplinePath::ControlPoint points[kPathPoints];
  const Vec3f lift(0.0f, kCameraHeight, 0.0f);
  for (int i = 0; i < kGridMidpoints; ++i) {
    points[kExtendedPoints + i].position = (spots[i] + spots[i + 1]) * 0.5f + lift;
  }
  // Three points straight on beyond each end, each P + (P - previous).
  for (int k = 0; k < kExtendedPoints; ++k) {
    // The extension works outward, each point needing the two inside it. With points 3 and 4 at z
    // 0 and 8, points 2, 1 and 0 land at -8, -16 and -24.
    const int before = kExtendedPoints - 1 - k;
    points[before].position = points[before + 1].position * 2.0f - points[before + 2].position;
    const int after = kExtendedPoints + kGridMidpoints + k;
    points[after].position = points[after - 1].position * 2.0f - points[after - 2].position;
  }
  const Vec3f first = points[kExtendedPoints].position;
  const Vec3f last = points[kExtendedPoints + kGridMidpoints - 1].position;
  // Written as a negated >= so that a NaN length is refused too.
  if (!(Length(last - first) >= kMinPathLength)) return false;

  // The camera faces across the grid toward the pole sitter's column (the odd places it
  // passes), pitched slightly down.
  const Vec3f up(0.0f, 1.0f, 0.0f);
  const Vec3f walk = Horizontal(last - first);
  // Walking along +z, the cross product points to -x; a first spot on that side gives 1, one on
  // the other side -1.
  const float side = Dot(Horizontal(spots[0] - first), Cross(walk, up)) >= 0.0f ? 1.0f : -1.0f;
  for (int i = 0; i < kPathPoints; ++i) {
    const Vec3f& a = points[std::max(0, i - 1)].position;
    const Vec3f& b = points[std::min(kPathPoints - 1, i + 1)].position;
    Vec3f tangent = Horizontal(b - a);
    // Neighbours at the same horizontal place give no direction to normalise, so the overall walk
    // direction stands in.
    if (!(Length(tangent) > 0.0f)) tangent = walk;
    const Vec3f across = Normalized(Cross(tangent, up)) * side;
    const Vec3f forward = across * std::cos(kPitchDown) - up * std::sin(kPitchDown);
    // The double cross product takes out the part of `up` that lies along `forward`, leaving an up
    // vector square to the view.
    const Vec3f cameraUp = Cross(Cross(forward, up), forward);
    EulerAngles look{};
    if (VectorsToEuler(forward, cameraUp, &look)) points[i].orientation = look;
  }
  auto built = std::make_unique<SplinePath>();
  if (!built->Build(points, kPathPoints)) return false;
  *path = std::move(built);
  return true;
}

bool GridWalk::Start(CinematicContext& context) {
  // An earlier camera must leave the context before it is replaced. The path comes next, so a
  // failure leaves camera_ null, which Step reads as no walk.
  Stop(context);
  std::unique_ptr<SplinePath> path;
  if (!BuildPath(context, &path)) return false;
  camera_ = std::make_unique<CameraDef>();
  camera_->SetName(kCameraName);
  camera_->SetKind(CameraDef::kWorld);
  camera_->SetTrackingRate(0.0f);
  camera_->SetLODMultiplier(kLodMultiplier);
  camera_->SetMovementRate(0.0f);
  camera_->SetFOV(Vec2f(kFovX, kFovY));
  camera_->SetClipPlanes(Vec2f(kNearClip, kFarClip));
  camera_->SetSplinePath(std::move(path));
  camera_->ResetToStart();
  context.AddWalkCamera(camera_.get());
  added_ = true;
  rate_ = kWalkRate;
  return true;
}

bool GridWalk::Step(CinematicContext& context) {
  if (!started_) {
    if (camera_ == nullptr) Start(context);
    // Set even when Start failed, so later frames do not try again, and set after Start because
    // Start clears it through Stop.
    started_ = true;
    phase_ = kIntro;
    context.PlayGridWalkSpeech();
  }
  if (camera_ == nullptr) return true;
  context.SelectCamera(kCameraName);
  const float dt = context.FrameTime();
  switch (phase_) {
    case kIntro:
      context.RequestHudPage(kGridBoardPage);
      phase_ = kIntroWait;
      pathClock_ = 0.0f;
      camera_->SetMovementRate(0.0f);
      timer_ = kIntroTime;
      nextPlace_ = 1;
      return false;
    case kIntroWait:
      if (timer_ > 0.0f) timer_ -= dt;
      // Both must be over: a speech of 5 seconds holds the camera for 5, a shorter one still for
      // the full intro time.
      if (timer_ > 0.0f || context.IsSpeechPlaying()) return false;
      phase_ = kWalkStart;
      // Loaded early for the outro; neither walking phase counts it down.
      timer_ = kOutroTime;
      return false;
    case kWalkStart:
      camera_->SetMovementRate(rate_);
      context.RequestHudPage(kWalkPage);
      phase_ = kWalking;
      return false;
    case kWalking: {
      const int cars = context.CarCount();
      // Once the last place is reached no car is counted again: the clock's jump to its
      // last seconds happens once.
      if (pathClock_ < kLastCarClock && cars > 0) {
        const int slot = context.CarAtPlace(nextPlace_);
        Vec3f car;
        if (slot >= 0 && context.CarPosition(slot, &car) &&
            Length(car - camera_->GetCurrentPosition()) < kPassDistance) {
          context.AdvanceHudPage();
          context.AdvanceHudPage();
          // Places go up in twos, one HUD page for each place. With 20 cars, 19 is followed by 21,
          // held to 20, and the clock jumps to 100, leaving two seconds of walking. The test for
          // cars above keeps the clamp's range valid.
          nextPlace_ = std::clamp(nextPlace_ + 2, 1, cars);
          if (nextPlace_ == cars) pathClock_ = kLastCarClock;
        }
      }
      // The clock also runs when no car is passed, so the walk ends at kEndClock in any case.
      pathClock_ += dt;
      if (pathClock_ >= kEndClock) phase_ = kOutro;
      return false;
    }
    default:
      timer_ -= dt;
      return !(timer_ > 0.0f);
  }
}

void GridWalk::Stop(CinematicContext& context) {
  if (camera_ != nullptr && added_) context.RemoveWalkCamera(camera_.get());
  camera_.reset();
  added_ = false;
  started_ = false;
  phase_ = kIntro;
}
