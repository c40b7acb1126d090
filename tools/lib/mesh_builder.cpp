// Generated meshes: sections by material and triangles wound to show outward.
#include "tools/lib/mesh_builder.h"

#include <cmath>

namespace {

// Collects vertices and triangles into the sections of one mesh and turns the result into MTS
// bytes. Use picks a material, Vertex adds to the current section and returns an index local to
// it, and Triangle and the quad helpers refer to those indices. The current section is shared
// state: once it changes, earlier indices no longer apply, so shared vertices need a Reserve
// before the group. Build comes last and derives the triangle table from the sections.
Vec3f ToFloat(const Vec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

constexpr size_t kSectionLimit = mts::kMaxSectionVertices;

}  // namespace

MaterialDesc SceneryMaterial(const std::string& name, const std::string& texture, uint32_t rgb, uint32_t flags) {
  MaterialDesc m = TexturedMaterial(name, texture);
  m.flags = flags;
  const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
  // Only red, green and blue are set here, so colour 1 keeps its default alpha of 0.
  for (int c = 0; c < 2; ++c) {
    m.colours[c][0] = r;
    m.colours[c][1] = g;
    m.colours[c][2] = b;
  }
  m.colours[1][3] = 1.0f;  // colour 2's alpha goes into every vertex
  if (texture.empty()) {
    m.stages[0].kind = material_format::kKindUntextured;
    m.stages[0].colour = rgb & 0xFFFFFF;
  }
  return m;
}

MeshBuilder::MeshBuilder(uint32_t meshFlags) { mesh_.flags = meshFlags; }

int MeshBuilder::AddMaterial(const MaterialDesc& material) {
  mesh_.materials.push_back(material);
  return static_cast<int>(mesh_.materials.size()) - 1;
}

// A material can own several sections after a split; the search runs to the end, so the last one
// is continued. If there is none, -1 lets Current create it on first use.
void MeshBuilder::Use(int material) {
  material_ = material;
  section_ = -1;
  for (size_t i = 0; i < mesh_.sections.size(); ++i)
    if (static_cast<int>(mesh_.sections[i].material) == material) section_ = static_cast<int>(i);
}

MtsSection& MeshBuilder::Current() {
  if (section_ < 0) {
    MtsSection s;
    s.material = static_cast<uint32_t>(material_);
    mesh_.sections.push_back(s);
    section_ = static_cast<int>(mesh_.sections.size()) - 1;
  }
  return mesh_.sections[static_cast<size_t>(section_)];
}

// With 65,534 vertices present, a count of 4 would reach 65,538 and starts a new section; a count
// of 2 still fits.
void MeshBuilder::Reserve(int count) {
  if (Current().vertices.size() + static_cast<size_t>(count) > kSectionLimit) section_ = -1;
}

uint16_t MeshBuilder::Vertex(const Vec3d& position, const Vec3d& normal, const Vec2f& uv, uint32_t colour) {
  if (Current().vertices.size() >= kSectionLimit) section_ = -1;
  MtsSection& s = Current();
  MtsVertex v = MakeVertex(ToFloat(position), ToFloat(Normalized(normal)),
                           uv);
  v.colour = colour;
  s.vertices.push_back(v);
  return static_cast<uint16_t>(s.vertices.size() - 1);
}

void MeshBuilder::Triangle(uint16_t a, uint16_t b, uint16_t c, const Vec3d& outward) {
  MtsSection& s = Current();
  const Vec3f& pa = s.vertices[a].position;
  const Vec3f& pb = s.vertices[b].position;
  const Vec3f& pc = s.vertices[c].position;
  const Vec3d ab{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
  const Vec3d ac{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
  const Vec3d n = Cross(ab, ac);
  // The cross product's length is twice the area, so this drops triangles whose doubled area is
  // below 1e-6.
  if (LengthSquared(n) < 1e-12) return;
  // Left-handed axes: a face shows (counter-clockwise on screen) when (b - a) x (c - a)
  // points away from the viewer, that is against its outward normal.
  if (Dot(n, outward) > 0) std::swap(b, c);
  s.indices.insert(s.indices.end(), {a, b, c});
}

void MeshBuilder::Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const Vec3d& outward) {
  Triangle(a, b, c, outward);
  Triangle(a, c, d, outward);
}

void MeshBuilder::FlatQuad(const Vec3d p[4], const Vec2f uv[4], const Vec3d& outward, uint32_t colour) {
  Reserve(4);
  uint16_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = Vertex(p[i], outward, uv[i], colour);
  Quad(v[0], v[1], v[2], v[3], outward);
}

std::vector<uint8_t> MeshBuilder::Build() {
  // Clearing first keeps a second Build from doubling the table; triangles put in through Mesh()
  // are dropped too.
  mesh_.triangles.clear();
  AddTrianglesFromSections(mesh_);
  return BuildMts(mesh_);
}

void MeshBuilder::SquareColumn(double halfWidth, double height, const Vec2f uv[4], uint32_t colour) {
  const double w = halfWidth;
  const Vec3d foot[4] = {{-w, 0, -w}, {w, 0, -w}, {w, 0, w}, {-w, 0, w}};
  for (int k = 0; k < 4; ++k) {
    // The modulo closes the loop. For k = 0 the edge runs from (-w, 0, -w) to (w, 0, -w), and its
    // middle (0, 0, -w) serves as the outward direction.
    const Vec3d a = foot[k], b = foot[(k + 1) % 4];
    const Vec3d up{0, height, 0};
    const Vec3d p[4] = {a, b, b + up, a + up};
    const Vec3d mid = (a + b) * 0.5;
    FlatQuad(p, uv, Vec3d{mid.x, 0, mid.z}, colour);
  }
}
