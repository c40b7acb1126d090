// The demo oval's pit stalls.
#include "tools/lib/demo_pit_stalls.h"

#include <cstdio>

#include "tools/lib/demo_waypoints.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

using namespace demo_pit_stalls;

constexpr double kAboveGround = 0.03;  // the box is painted just above the pit road
constexpr double kRowSpacing = 5.5;    // the infield row of the other stalls
constexpr double kRowStart = -90.0;
constexpr double kRowBeyondEdge = 8.0;  // how far the row stands inward of the pit road's edge
constexpr double kPoleHalfWidth = 0.04;
constexpr double kBoardHalfWidth = 0.45;
constexpr double kBoardHeight = 0.7;

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

// The distance along the lap and the inward offset (beyond the stall centres) of a stall.
void StallPlace(int stall, double* distance, double* beyond) {
  if (stall < kBesideSpots) {
    *distance = demo_waypoints::StallDistance(stall);
    *beyond = 0.0;
    return;
  }
  const track::TrackDescription d;
  *distance = kRowStart + kRowSpacing * (stall - kBesideSpots);
  *beyond = demo_waypoints::StallToPitRoadEdge(d) + kRowBeyondEdge;
}

Vec3d PlaceOf(int stall, double extraBeyond, Vec3d* forward = nullptr, Vec3d* left = nullptr) {
  const track::TrackDescription d;
  double s = 0.0, beyond = 0.0;
  StallPlace(stall, &s, &beyond);
  if (forward != nullptr) *forward = d.Heading(d.Wrap(s));
  if (left != nullptr) *left = d.Left(d.Wrap(s));
  return demo_waypoints::StallPoint(d, s, beyond + extraBeyond);
}

}  // namespace

std::string DemoStallName(const char* prefix, int stall) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%.2d", prefix, stall + 1);
  return name;
}

std::string DemoStallMeshFile(const char* prefix, int stall) { return DemoStallName(prefix, stall) + ".MTS"; }

Vec3d DemoStallBoxPosition(int stall) { return PlaceOf(stall, 0.0); }
Vec3d DemoStallBoardPosition(int stall) { return PlaceOf(stall, kBoardBeyond); }

std::vector<uint8_t> DemoStallBoxMesh(int stall) {
  Vec3d forward, left;
  PlaceOf(stall, 0.0, &forward, &left);
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(DemoStallName(kBoxPrefix, stall), kSceneTexture, 0xFFFFFF)));
  const Vec3d a = forward * (kBoxLength / 2), b = left * (kBoxWidth / 2), up{0, kAboveGround, 0};
  const Vec3d p[4] = {up - a - b, up + a - b, up + a + b, up - a + b};
  const Vec2f uv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};
  m.FlatQuad(p, uv, Vec3d{0, 1, 0});
  return m.Build();
}

std::vector<uint8_t> DemoStallBoardMesh(int stall) {
  Vec3d forward, left;
  PlaceOf(stall, kBoardBeyond, &forward, &left);
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(DemoStallName(kBoardPrefix, stall), kSceneTexture, 0xFFFFFF)));
  const Vec2f poleUv[4] = {Uv(0.45, 1), Uv(0.55, 1), Uv(0.55, 0.9), Uv(0.45, 0.9)};
  m.SquareColumn(kPoleHalfWidth, kPoleHeight, poleUv, 0xFFFFFFFF);
  // The board across the pit road at the pole's top, facing the cars both ways.
  const Vec3d w = left * kBoardHalfWidth, top{0, kPoleHeight + kBoardHeight, 0}, foot{0, kPoleHeight, 0};
  const Vec3d p[4] = {foot - w, foot + w, top + w, top - w};
  const Vec2f uv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};
  m.FlatQuad(p, uv, forward * -1.0);
  m.FlatQuad(p, uv, forward);
  return m.Build();
}

std::vector<std::string> DemoStallInstanceKeys(const char* prefix, int stall) {
  const bool box = prefix[1] == 'B';
  const Vec3d p = box ? DemoStallBoxPosition(stall) : DemoStallBoardPosition(stall);
  char pos[96];
  std::snprintf(pos, sizeof pos, "POS=(%.3f,%.3f,%.3f)", p.x, p.y, p.z);
  // Placed by POS, so moving: a still instance is culled by its mesh's own coordinates as if
  // they were the world's, which would hide the stall wherever the scene's origin is out of view.
  return {"MOVEABLE=TRUE", "MESHFILE=" + DemoStallMeshFile(prefix, stall), pos};
}

ArgbPicture DemoStallPicture(const char* prefix, uint32_t colour) {
  constexpr uint32_t kSide = 32;
  ArgbPicture p(kSide, kSide, 0xFF000000u | colour);
  const bool box = prefix[1] == 'B';
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // A box: a white frame; a board: a white ring.
      const int dx = static_cast<int>(x) * 2 - static_cast<int>(kSide) + 1;
      const int dy = static_cast<int>(y) * 2 - static_cast<int>(kSide) + 1;
      const int r2 = dx * dx + dy * dy;
      const bool edge = box ? (x < 3 || y < 3 || x >= kSide - 3 || y >= kSide - 3) : (r2 > 500 && r2 < 800);
      if (edge) p.At(x, y) = 0xFFFFFFFFu;
    }
  }
  return p;
}
