// A car body for the demo oval's scene to stand on the front straight and cast its shadow:
// the stock car's lower body and cabin as two colour-only boxes of its size (no texture,
// so the track's scene needs nothing from the car's folder), in the track's folder.
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/shadow_car.h"

namespace {

// An axis-aligned box from `lo` to `hi`, every face showing outwards.
void Box(MeshBuilder& m, const Vec3d& lo, const Vec3d& hi) {
  const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
  const Vec3d faces[6][4] = {
      {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}},  // -x
      {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},  // +x
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},  // -y
      {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},  // +y
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}},  // -z
      {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},  // +z
  };
  const Vec3d normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int f = 0; f < 6; ++f) m.FlatQuad(faces[f], uv, normals[f]);
}

std::vector<uint8_t> ShadowCarMesh() {
  // Names qualified: in a unity build another step's file-scope kWidth would win over a
  // using-directive's.
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(shadow_car::kMaterial, "", 0xB02020)));
  const double halfLength = demo_car::kLength / 2, halfWidth = demo_car::kWidth / 2;
  const double bottom = demo_car::kBodyBottom, roof = demo_car::kRoofHeight;
  const double waist = bottom + 0.6 * (roof - bottom);
  Box(m, {-halfWidth, bottom, -halfLength}, {halfWidth, waist, halfLength});
  Box(m, {-halfWidth + 0.15, waist, -0.9}, {halfWidth - 0.15, roof, 1.3});
  return m.Build();
}

bool WriteShadowCar(GenContext& ctx) {
  MasWriter archive;
  archive.AddCompressed(shadow_car::kMesh, ShadowCarMesh());
  return GenMakeDirs(ctx.Path("Tracks/Oval")) && archive.WriteFile(ctx.Path(shadow_car::kArchive));
}

}  // namespace

VORTREK_GEN_STEP("shadow_car", 53, WriteShadowCar);
