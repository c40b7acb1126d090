// Builds MTS meshes for generated scenery and vehicles: one section per material (a new one
// when a section would pass 65,536 vertices), triangles wound so that they show from the
// side their outward normal points to (docs/conventions-3d.md), and the triangle table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "tools/lib/material_writer.h"
#include "tools/lib/mts_writer.h"

// A material with colour 2 opaque (alpha 1.0, which the vertices' alpha comes from) and one
// stage: the named texture, or an untextured colour stage when `texture` is empty.
MaterialDesc SceneryMaterial(const std::string& name, const std::string& texture, uint32_t rgb,
                             uint32_t flags = 0);

class MeshBuilder {
 public:
  explicit MeshBuilder(uint32_t meshFlags = 0);

  // Adds a material to the mesh's run and returns its record index.
  int AddMaterial(const MaterialDesc& material);
  // Starts drawing with a material: later vertices and triangles go to its section.
  void Use(int material);

  uint16_t Vertex(const Vec3d& position, const Vec3d& normal, const Vec2f& uv,
                  uint32_t colour = 0xFFFFFFFF);
  // Reserves room for `count` more vertices in one section (a new section when the current
  // one would overflow); call before adding a group that shares vertices.
  void Reserve(int count);
  // A triangle showing from the side of `outward`; triangles without area are left out.
  void Triangle(uint16_t a, uint16_t b, uint16_t c, const Vec3d& outward);
  // A quad a-b-c-d (around its edge) as two triangles showing from the side of `outward`.
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const Vec3d& outward);
  // A flat quad of four new vertices with one normal.
  void FlatQuad(const Vec3d p[4], const Vec2f uv[4], const Vec3d& outward, uint32_t colour = 0xFFFFFFFF);
  // The four upright sides of a square column standing on the origin (a pole, a trunk),
  // each a flat quad facing out, with the same texture corners.
  void SquareColumn(double halfWidth, double height, const Vec2f uv[4], uint32_t colour);

  MtsMesh& Mesh() { return mesh_; }
  // Fills the triangle table and writes the file.
  std::vector<uint8_t> Build();

 private:
  MtsSection& Current();

  MtsMesh mesh_;
  int material_ = 0;
  int section_ = -1;
};
