// The demo oval's race-control lights.
#include "tools/lib/demo_race_lights.h"

#include <cctype>
#include <cstdio>

#include "engine/gfx/material/material_format.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

using namespace demo_race_lights;

namespace {

constexpr uint32_t kLampPixels = 4;  // each start lamp is 4 x 4 pixels of its texture

struct Frame {
  Vec3d centre, along, left, up;  // the box's centre and unit axes (along the racing direction)
  Vec3d half;                     // half extents along those axes
};

Frame LightFrame(const DemoRaceLight& light) {
  const track::TrackDescription d;
  const track::Layout& l = d.layout();
  const double s = d.Wrap(light.distance);
  Frame f;
  f.along = d.Heading(s);
  f.left = d.Left(s);
  f.up = Vec3d{0, 1, 0};
  if (light.kind == DemoLightKind::kStart) {
    // Over the middle of the racing surface, across the track.
    f.centre = d.SurfacePoint(s, 0.0) + f.up * kGantryHeight;
    f.half = Vec3d{0.3, 1.5, 0.4};
  } else if (light.kind == DemoLightKind::kCaution && light.distance == 0.0) {
    // On the gantry beside the start lights, at their height, under the same beam.
    f.centre = d.SurfacePoint(s, 0.0) + f.up * kGantryHeight - f.left * kGantryCautionOffset;
    f.half = Vec3d{0.3, 0.6, 0.4};
  } else if (light.kind == DemoLightKind::kCaution) {
    // On top of the outer wall, whose face stands on the racing surface's outside edge.
    const Vec3d edge = d.SurfacePoint(s, -l.halfWidth);
    const Vec3d c = edge - f.left * (0.5 * l.wallWidth);
    f.half = Vec3d{0.2, 0.4, 0.3};
    f.centre = Vec3d{c.x, edge.y + l.wallHeight + f.half.z + 0.05, c.z};
  } else {
    // On top of the pit wall.
    const double wall = l.halfWidth + l.rumbleWidth + l.apronWidth + 0.5 * l.pitWallWidth;
    const Vec3d c = d.Centre(s) + f.left * wall;
    f.centre = Vec3d{c.x, l.pitWallHeight + 0.35, c.z};
    f.half = Vec3d{0.2, 0.25, 0.3};
  }
  return f;
}

// A flat quad centred on `c` spanning +-a and +-b; u runs along a, v down b.
void Face(MeshBuilder& m, const Vec3d& c, const Vec3d& a, const Vec3d& b, const Vec3d& outward) {
  const Vec3d p[4] = {c - a + b, c + a + b, c + a - b, c - a - b};
  const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(1, 0), Vec2f(1, 1), Vec2f(0, 1)};
  m.FlatQuad(p, uv, outward);
}

void OrientedBox(MeshBuilder& m, const Vec3d& c, const Vec3d& along, const Vec3d& left, const Vec3d& up,
                 const Vec3d& half) {
  const Vec3d a = along * half.x, l = left * half.y, u = up * half.z;
  // The face towards the arriving cars shows the lamps from their left to their right.
  Face(m, c - a, l * -1.0, u, along * -1.0);
  Face(m, c + a, l, u, along);
  Face(m, c + l, a, u, left);
  Face(m, c - l, a * -1.0, u, left * -1.0);
  Face(m, c + u, l * -1.0, a, up);
  Face(m, c - u, l * -1.0, a * -1.0, up * -1.0);
}

MaterialDesc FramesMaterial(const char* name, const char* texture) {
  MaterialDesc m = SceneryMaterial(name, texture, 0xFFFFFF);
  m.stages[0].frameCount = kFrames;
  for (int i = 0; i < kFrames; ++i) m.stages[0].sequence.push_back(static_cast<uint32_t>(i));
  return m;
}

bool IsStart(const DemoRaceLight& light) { return light.kind == DemoLightKind::kStart; }

std::vector<uint8_t> LightMesh(const DemoRaceLight& light) {
  const track::TrackDescription d;
  const track::Layout& l = d.layout();
  const Frame f = LightFrame(light);
  MeshBuilder m;
  m.Use(m.AddMaterial(FramesMaterial(light.light, light.texture)));
  OrientedBox(m, f.centre, f.along, f.left, f.up, f.half);
  if (IsStart(light)) {
    // The gantry: a beam above the lamps from beyond the outer wall to the pit wall, and a
    // post at each end.
    m.Use(m.AddMaterial(SceneryMaterial("GANTRY", "", 0x707478)));
    const double outer = -(l.halfWidth + 1.0);
    const double inner = l.halfWidth + l.rumbleWidth + l.apronWidth + 0.5 * l.pitWallWidth;
    const double top = f.centre.y + f.half.z + 0.15;
    const Vec3d mid = d.Centre(0.0) + f.left * (0.5 * (outer + inner));
    OrientedBox(m, Vec3d{mid.x, top, mid.z}, f.along, f.left, f.up, Vec3d{0.15, 0.5 * (inner - outer), 0.15});
    for (double t : {outer, inner}) {
      const Vec3d foot = d.Centre(0.0) + f.left * t;
      OrientedBox(m, Vec3d{foot.x, 0.5 * top, foot.z}, f.along, f.left, f.up, Vec3d{0.15, 0.15, 0.5 * top});
    }
  }
  return m.Build();
}

std::vector<uint8_t> GlowMesh(const DemoRaceLight& light) {
  const Frame f = LightFrame(light);
  MaterialDesc glow = FramesMaterial(light.glow, light.texture);
  glow.blendSource = material_format::kBlendOne;
  glow.blendDestination = material_format::kBlendOne;
  MeshBuilder m;
  m.Use(m.AddMaterial(glow));
  // A little larger than the lamp face and 5 cm in front of it.
  const Vec3d c = f.centre - f.along * (f.half.x + 0.05);
  Face(m, c, f.left * (-1.3 * f.half.y), f.up * (1.3 * f.half.z), f.along * -1.0);
  return m.Build();
}

ArgbPicture StartFrame(int frame) {
  ArgbPicture p(kLampPixels * kStartLamps, kLampPixels);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) p.At(x, y) = DemoStartLampColour(frame, static_cast<int>(x / kLampPixels));
  return p;
}

std::string FrameName(const char* texture, int frame) {
  const std::string t = texture;
  char name[64];
  std::snprintf(name, sizeof name, "%s%02d.BMP", t.substr(0, t.rfind('.')).c_str(), frame);
  return name;
}

}  // namespace

std::vector<DemoRaceLight> DemoRaceLights() {
  return {
      {"STLITE", "STGLOW", "STLITE.BMP", 0.0, DemoLightKind::kStart},
      {"PTLIT01", "PTGLOW01", "PTLIT.BMP", kPitLightDistance, DemoLightKind::kPit},
      {"PTLIT02", "PTGLOW02", "PTLIT.BMP", -kPitLightDistance, DemoLightKind::kPit},
      {"Caution_Light01", "Caution_Glow01", "CAUTLITE.BMP", 0.0, DemoLightKind::kCaution},
      {"Caution_Light02", "Caution_Glow02", "CAUTLITE.BMP", kBackStraightCaution, DemoLightKind::kCaution},
  };
}

std::string DemoRaceLightMesh(const char* name) {
  std::string file = name;
  for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return file + ".MTS";
}

uint32_t DemoStartLampColour(int frame, int lamp) { return lamp < frame ? kLampLit : kLampDark; }

Vec3d DemoRaceLightFace(const DemoRaceLight& light) {
  const Frame f = LightFrame(light);
  return f.centre - f.along * f.half.x;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoRaceLightFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const DemoRaceLight& light : DemoRaceLights()) {
    files.emplace_back(DemoRaceLightMesh(light.light), LightMesh(light));
    files.emplace_back(DemoRaceLightMesh(light.glow), GlowMesh(light));
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    files.emplace_back(FrameName("STLITE.BMP", frame), WriteBmp(StartFrame(frame), 24));
    files.emplace_back(FrameName("PTLIT.BMP", frame), WriteBmp(ArgbPicture(4, 4, kPitColours[frame]), 24));
    files.emplace_back(FrameName("CAUTLITE.BMP", frame), WriteBmp(ArgbPicture(4, 4, kCautionColours[frame]), 24));
  }
  return files;
}
