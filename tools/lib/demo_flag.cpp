// The start-line flag of the demo oval.
#include "tools/lib/demo_flag.h"

#include <cmath>
#include <cstdio>

#include "tools/lib/anm_writer.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

using namespace demo_flag;

constexpr uint32_t kPoleIndex = 0;
constexpr uint32_t kClothIndex = 1;
// Vertex colours; the low byte is the node index, so the pole is brass and the cloth red.
constexpr uint32_t kPoleColour = 0xFFB09000 | kPoleIndex;
constexpr uint32_t kClothColour = 0xFFD81800 | kClothIndex;
constexpr double kPoleHalfWidth = 0.05;
constexpr double kClothLength = 1.8;
constexpr double kClothDepth = 1.0;
constexpr double kClothTop = kPoleHeight - 0.1;
constexpr double kBeyondWall = 3.0;

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

}  // namespace

std::vector<uint8_t> DemoFlagMesh() {
  MeshBuilder m;
  const int pole = m.AddMaterial(SceneryMaterial("FLAGPOLE", "", 0xB09000));
  const int cloth = m.AddMaterial(SceneryMaterial("FLAGCLOTH", "", 0xD81800));
  // The nodes in their rest pose: the cloth's node sits at the top of the pole.
  m.Mesh().nodes = {{kPoleNode, Mat3f(), Vec3f()},
                    {kClothNode, Mat3f(), Vec3f(0.0f, static_cast<float>(kClothTop), 0.0f)}};

  // The pole: four sides of a thin square column.
  m.Use(pole);
  const Vec2f sideUv[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  const double w = kPoleHalfWidth;
  m.SquareColumn(w, kPoleHeight, sideUv, kPoleColour);

  // The cloth, seen from both sides.
  m.Use(cloth);
  const Vec3d p[4] = {{w, kClothTop - kClothDepth, 0},
                      {w + kClothLength, kClothTop - kClothDepth, 0},
                      {w + kClothLength, kClothTop, 0},
                      {w, kClothTop, 0}};
  m.FlatQuad(p, sideUv, Vec3d{0, 0, 1}, kClothColour);
  m.FlatQuad(p, sideUv, Vec3d{0, 0, -1}, kClothColour);
  return m.Build();
}

std::vector<uint8_t> DemoFlagAnimation() {
  AnmFileOut out;
  out.name = kAnimationName;
  out.frameRate = kFrameRate;
  AnmNodeOut pole;
  pole.name = kPoleNode;
  pole.id = static_cast<int32_t>(kPoleIndex);
  pole.keys.resize(1);  // stands still
  AnmNodeOut cloth;
  cloth.name = kClothNode;
  cloth.id = static_cast<int32_t>(kClothIndex);
  for (int k = 0; k < kKeys; ++k) {
    const double angle = kSwingRadians * std::sin(2.0 * kPiD * k / kKeys);
    AnmKeyOut key;
    key.position[1] = static_cast<float>(kClothTop);
    key.orientation[0] = static_cast<float>(std::cos(angle / 2));  // w: a turn about +y
    key.orientation[2] = static_cast<float>(std::sin(angle / 2));  // y
    cloth.keys.push_back(key);
  }
  out.nodes = {pole, cloth};
  return WriteAnmFile(out);
}

Vec3d DemoFlagPosition() {
  const track::TrackDescription d;
  const track::Layout& l = d.layout();
  const Vec3d wallBack = d.SurfacePoint(0.0, -d.HalfWidth(0.0)) - d.Left(0.0) * l.wallWidth;
  Vec3d foot = wallBack - d.Left(0.0) * kBeyondWall;
  // The outfield falls from the back of the wall to the ground 40 m out; the foot is set a
  // little into it.
  constexpr double kOutfieldWidth = 40.0;
  foot.y = wallBack.y * (1.0 - kBeyondWall / kOutfieldWidth) - 0.1;
  return foot;
}

std::vector<std::string> DemoFlagInstanceKeys() {
  const Vec3d p = DemoFlagPosition();
  char pos[96];
  std::snprintf(pos, sizeof pos, "POS=(%.3f,%.3f,%.3f)", p.x, p.y, p.z);
  // Placed by POS, so moving: a still instance is culled by its mesh's own coordinates.
  return {"MOVEABLE=TRUE", std::string("MESHFILE=") + kMesh, std::string("ANIMFILE=") + kAnimation + " AUTOSTART=TRUE",
          pos};
}
