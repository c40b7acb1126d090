// Small scenes for the 3D object gizmo's tests: a cube lit per vertex by a directional
// light, in front of a cleared view, written with the generator's mesh writer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gfx/mesh/mts_format.h"
#include "tools/lib/mts_writer.h"

namespace scene_gizmo_test {

// A cube of half side `half` with flat faces (four vertices each, the face's normal), one
// white-lit orange material without texture, lit per vertex.
inline std::vector<uint8_t> LitCubeMesh(float half) {
  MtsMesh m;
  MaterialDesc material;
  material.name = "CUBEPAINT";
  const float paint[4] = {0.95f, 0.55f, 0.20f, 1.0f};
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 4; ++i) material.colours[c][i] = paint[i];
  }
  material.stages = {MaterialStageDesc{}};
  m.materials = {material};
  MtsSection s;
  s.flags = mts::kSectionTriangleList | mts::kSectionLitPerVertex;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign = -1; sign <= 1; sign += 2) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      Vec3f normal(0, 0, 0);
      normal[axis] = float(sign);
      const uint16_t first = uint16_t(s.vertices.size());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        Vec3f p = normal * half;
        p[u] = c[0] * half;
        p[v] = c[1] * half;
        s.vertices.push_back(MakeVertex(p, normal));
      }
      // Wound so that the face is seen from outside.
      if (sign > 0) {
        s.indices.insert(s.indices.end(), {first, uint16_t(first + 2), uint16_t(first + 1), first,
                                           uint16_t(first + 3), uint16_t(first + 2)});
      } else {
        s.indices.insert(s.indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first,
                                           uint16_t(first + 2), uint16_t(first + 3)});
      }
    }
  }
  m.sections = {s};
  AddTrianglesFromSections(m);
  return BuildMts(m);
}

// A scene file: the sun, a little ambient light, the view "CAMERA" over the whole screen
// (its placement is replaced by the gizmo's), and the cube `distance` ahead of the origin,
// turned so that three faces show.
inline std::string LitCubeScene(const char* meshFile, float distance) {
  char instance[256];
  std::snprintf(instance, sizeof(instance),
                "INSTANCE=CUBE\n{\n  MESHFILE=%s\n  POS=(0.0,0.0,%.2f)\n  ORIENT=(0.55,0.75,0.0)\n}\n", meshFile,
                double(distance));
  return std::string(
             "LIGHT=SUN\n{\n  TYPE=DIRECTIONAL\n  DIR=(-0.40,-0.70,0.60)\n  COLOR=(255,255,255)\n"
             "  INTENSITY=(1.0)\n  ACTIVE=TRUE\n}\n\n"
             "AMBIENTCOLOR=(70,70,80)\n\n"
             "VIEW=CAMERA\n{\n  POS=(5.0,5.0,5.0)\n  FOV=(60.0,45.0)\n  CLIPPLANES=(0.5,100.0)\n"
             "  SIZE=(1.0,1.0)\n  CENTER=(0.5,0.5)\n  COLOR=(24,32,56)\n  CLEAR=TRUE\n}\n\n") +
         instance;
}

}  // namespace scene_gizmo_test
