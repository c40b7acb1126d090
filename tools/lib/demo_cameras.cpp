// The demo oval's cameras.
#include "tools/lib/demo_cameras.h"

#include <cmath>
#include <limits>

#include "tools/lib/demo_car.h"

namespace demo_cameras {
namespace {

using camera_file::Camera;
using camera_file::ControlPoint;

constexpr double kHalfTurn = 3.14159265358979323846;
constexpr int kZoomFlag = 0x1;
constexpr int kPathBySpeedFlag = 0x2;
constexpr int kSlowAtEndFlag = 0x10;

// Trackside poles stand this far outside the wall's face, this high above the edge.
constexpr double kPoleOutside = 20.0;
constexpr double kPoleHeight = 10.0;
// The activation radii reach this far beyond the farthest point a camera must cover,
// rounded up to whole steps.
constexpr double kRadiusMargin = 5.0;
constexpr double kRadiusStep = 5.0;
constexpr double kCoverageStep = 2.0;

Camera Onboard(const char* name, const char* group, const Vec3d& position) {
  Camera c;
  c.name = name;
  c.type = "Local";
  c.group = group;
  c.position = position;
  c.orientation = Vec3d(0, 0, 0);
  c.clipPlanes = Vec2T<double>(0.1, 1500.0);
  c.trackingRate = 1.0;
  return c;
}

struct Trackside {
  const char* name;
  double s;  // where along the lap the camera stands
};

// The rail of the front-straight camera: seven points along the outfield in front of the
// grandstand, the first and last only shaping the curve.
std::vector<ControlPoint> FrontStretchRail(const track::TrackDescription& d) {
  const double z = d.Centre(0).z - d.layout().halfWidth - d.layout().wallWidth - 16.0;
  std::vector<ControlPoint> rail;
  for (double x : {-180.0, -120.0, -60.0, 0.0, 60.0, 120.0, 180.0})
    rail.push_back({Vec3d(x, 6.0, z), Vec3d(-0.1, kHalfTurn, 0.0)});
  return rail;
}

}  // namespace

std::vector<Vec3d> CoveredPoints(const track::TrackDescription& d, double step) {
  std::vector<Vec3d> points;
  const int rows = static_cast<int>(std::ceil(d.Length() / step));
  for (int i = 0; i < rows; ++i) {
    const double s = i * step;
    points.push_back(d.Centre(s));
    for (const track::Band& b : d.Bands(s)) {
      if (b.surface != track::Surface::kPitRoad) continue;
      for (double t : {b.right, 0.5 * (b.left + b.right), b.left}) points.push_back(d.GroundPoint(s, t));
    }
  }
  return points;
}

std::vector<Camera> Cameras(const track::TrackDescription& d) {
  std::vector<Camera> cameras;
  // The cockpit's target is the car's cockpit eye, so it sits at the target itself.
  cameras.push_back(Onboard("Cockpit", "Drivable", Vec3d(0, 0, 0)));
  cameras.push_back(Onboard("RoofCam", "Onboard", Vec3d(0, demo_car::kRoofHeight + 0.25, 0.3)));
  cameras.push_back(Onboard("NoseCam", "Onboard", Vec3d(0, 0.75, -0.5 * demo_car::kLength + 0.3)));
  // Behind the driver's head; the driver sits left of the middle (+x).
  cameras.push_back(Onboard("TvCockpit", "Onboard", Vec3d(0.35, 1.15, 0.9)));

  Camera swingman;
  swingman.name = "Swingman";
  swingman.type = "Swingman";
  swingman.group = "Swingman";
  swingman.position = Vec3d(0, 1.0, 0);
  swingman.orientation = Vec3d(-0.35, 0, 0);
  swingman.swingmanRadius = 5.0;
  swingman.trackingRate = 0.5;
  swingman.clipPlanes = Vec2T<double>(0.5, 1500.0);
  cameras.push_back(swingman);

  const double step = d.Length() / kTracksideCount;
  const Trackside spots[kTracksideCount] = {
      {"FrontStretch", 0 * step}, {"Turn1Entry", 1 * step}, {"Turn1Middle", 2 * step}, {"Turn1Exit", 3 * step},
      {"BackStretch", 4 * step},  {"Turn2Entry", 5 * step}, {"Turn2Middle", 6 * step}, {"Turn2Exit", 7 * step}};
  std::vector<Camera> trackside;
  for (const Trackside& spot : spots) {
    Camera c;
    c.name = spot.name;
    c.type = "World";
    c.group = kTrackside;
    const Vec3d edge = d.SurfacePoint(spot.s, -d.HalfWidth(spot.s));
    const Vec3d pole = edge - d.Left(spot.s) * kPoleOutside;
    c.position = Vec3d(pole.x, edge.y + kPoleHeight, pole.z);
    c.orientation = Vec3d(0, 0, 0);
    c.fov = Vec2T<double>(50.0, 37.5);
    c.clipPlanes = Vec2T<double>(1.0, 2000.0);
    c.activationLocation = d.Centre(spot.s);
    c.trackingRate = 1.0;
    trackside.push_back(c);
  }

  // The front stretch rides its rail at the cars' speed, slowing toward the rail's end.
  Camera& front = trackside[0];
  front.path = FrontStretchRail(d);
  front.position = front.path[1].position;
  front.movementRate = 0.9;
  front.flags1 = kPathBySpeedFlag | kSlowAtEndFlag;
  front.fov = Vec2T<double>(45.0, 33.75);
  // The middle of turn 1 zooms in on cars as they move away.
  trackside[2].flags1 = kZoomFlag;
  trackside[2].fov = Vec2T<double>(60.0, 45.0);
  // Far views need less detail; the back stretch's long view keeps its textures sharp.
  trackside[4].lodMultiplier = 1.5;
  trackside[4].mipmapBias = -0.5;
  trackside[6].lodMultiplier = 0.8;
  trackside[7].mipmapBias = 0.25;

  // Each point to cover belongs to the nearest activation location (as the trackside switch
  // chooses); each radius reaches past the farthest of its points.
  std::vector<double> reach(trackside.size(), 0.0);
  for (const Vec3d& p : CoveredPoints(d, kCoverageStep)) {
    size_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (size_t k = 0; k < trackside.size(); ++k) {
      const double dist = Length(p - *trackside[k].activationLocation);
      if (dist < best) {
        best = dist;
        nearest = k;
      }
    }
    reach[nearest] = std::max(reach[nearest], best);
  }
  for (size_t k = 0; k < trackside.size(); ++k)
    trackside[k].activationRadius = std::ceil((reach[k] + kRadiusMargin) / kRadiusStep) * kRadiusStep;

  cameras.insert(cameras.end(), trackside.begin(), trackside.end());
  return cameras;
}

}  // namespace demo_cameras
