// Writes MTS mesh files for the demo installation and for tests: header, material run and
// body (mesh record, section table, vertices, indices, triangle, plane and node tables).
// Bounds, triangle planes and projection axes are computed as the engine computes them;
// tests can patch any field afterwards at the offsets the layout reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gfx/mesh/mts_format.h"
#include "engine/math/math_types.h"
#include "tools/lib/material_writer.h"

struct MtsVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t colour2 = 0;
  Vec2f uv0;
  Vec2f uv1;
  float extra[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // written for 64-byte vertices only
};

struct MtsSection {
  uint32_t flags = mts::kSectionTriangleList;
  uint32_t material = 0;  // record index in the mesh's material run
  std::vector<MtsVertex> vertices;
  std::vector<uint16_t> indices;
};

struct MtsTriangle {
  uint16_t vertices[3] = {0, 0, 0};
  uint32_t section = 0;
};

struct MtsNode {
  std::string name;
  Mat3f orientation;
  Vec3f position;
};

struct MtsMesh {
  int version = material_format::kVersion420;
  std::vector<MaterialDesc> materials;
  uint32_t flags = 0;  // mesh flags the file carries
  float lodIn = mts::kDefaultLodIn;
  float lodOut = mts::kDefaultLodOut;
  int32_t viewPlanes = mts::kDefaultViewPlanes;
  Vec3f position;
  Vec3f orientation;
  std::vector<MtsSection> sections;
  std::vector<MtsTriangle> triangles;
  std::vector<MtsNode> nodes;  // any node makes the vertices 64 bytes
};

// Where the parts of a written file lie (absolute file offsets).
struct MtsLayout {
  size_t bodyStart = 0;
  size_t sectionTable = 0;
  size_t triangleTable = 0;
  size_t planeTable = 0;
  size_t nodeTable = 0;
  std::vector<size_t> vertexArrays;  // per section
  std::vector<size_t> indexArrays;   // per section
};

std::vector<uint8_t> BuildMts(const MtsMesh& mesh, MtsLayout* layout = nullptr);
// Appends the triangles every section's indices draw (lists by threes, strips with the
// winding kept and repeated-corner triangles skipped).
void AddTrianglesFromSections(MtsMesh& mesh);
// A vertex with a position, a normal, a texture pair and white colour.
MtsVertex MakeVertex(const Vec3f& position, const Vec3f& normal, const Vec2f& uv = Vec2f());
