// Parts made in code for the body-damage tests, benchmarks and fuzzing: a box and a grid,
// each one instance with one mesh of triangles.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mts_format.h"

// A box of half size h about the origin: six faces of four vertices of their own, two
// triangles each, one mesh.
struct VehicleGraphicsFixtureBox {
  std::unique_ptr<Instance> instance = std::make_unique<Instance>();
  explicit VehicleGraphicsFixtureBox(float h) {
    auto* mesh = new Mesh();
    mesh->sections.emplace_back();
    MeshSection& s = mesh->sections.back();
    s.flags = mts::kSectionTriangleList;
    s.mesh = mesh;
    const Vec3f axes[3] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)};
    for (int a = 0; a < 3; ++a) {
      for (int sign = -1; sign <= 1; sign += 2) {
        const Vec3f n = axes[a] * static_cast<float>(sign);
        const Vec3f u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
        const uint16_t first = static_cast<uint16_t>(s.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
          MeshVertex vertex;
          vertex.position = (n + u * c[0] + v * c[1]) * h;
          vertex.normal = n;
          vertex.colour = 0xFF336699u;
          s.vertices.push_back(vertex);
        }
        const uint16_t tris[2][3] = {{first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)},
                                     {first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)}};
        for (const auto& t : tris) {
          MeshTriangle triangle;
          for (int i = 0; i < 3; ++i) {
            triangle.vertices[i] = t[i];
            s.indices.push_back(t[i]);
          }
          triangle.sectionIndex = 0;
          triangle.section = &s;
          mesh->triangles.push_back(triangle);
        }
      }
    }
    instance->SetName("BOX");
    instance->AppendMesh(mesh);
  }
};

// A grid of n x n vertices (two triangles per cell) over the square of half size h at
// height y: a part with many vertices for the damage benchmarks.
inline std::unique_ptr<Instance> VehicleGraphicsFixtureGrid(int n, float h, float y) {
  auto instance = std::make_unique<Instance>();
  auto* mesh = new Mesh();
  mesh->sections.emplace_back();
  MeshSection& s = mesh->sections.back();
  s.flags = mts::kSectionTriangleList;
  s.mesh = mesh;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      MeshVertex v;
      v.position = Vec3f(-h + 2.0f * h * static_cast<float>(i) / static_cast<float>(n - 1), y,
                         -h + 2.0f * h * static_cast<float>(j) / static_cast<float>(n - 1));
      v.normal = Vec3f(0.0f, 1.0f, 0.0f);
      s.vertices.push_back(v);
    }
  }
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      const uint16_t a = static_cast<uint16_t>(i * n + j), b = static_cast<uint16_t>(a + 1),
                     c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
      const uint16_t tris[2][3] = {{a, b, d}, {a, d, c}};
      for (const auto& t : tris) {
        MeshTriangle triangle;
        for (int k = 0; k < 3; ++k) {
          triangle.vertices[k] = t[k];
          s.indices.push_back(t[k]);
        }
        triangle.section = &s;
        mesh->triangles.push_back(triangle);
      }
    }
  }
  instance->SetName("GRID");
  instance->AppendMesh(mesh);
  return instance;
}
