// MTS mesh files, written field by field.
#include "tools/lib/mts_writer.h"

#include <cmath>
#include <utility>

#include "engine/gfx/mesh/mesh_geometry.h"
#include "engine/util/byte_io.h"

namespace {

// Lays out a mesh as one byte buffer: header, material run, mesh record, then the section,
// triangle, plane and node tables. BuildMts writes the record with zeros where counts and table
// offsets belong and patches them once each table has its place. Its triangle table comes only
// from mesh.triangles, so a mesh with nothing but sections needs AddTrianglesFromSections first.
// That function appends, so calling it twice doubles the triangles.
void Vec3(ByteWriter& w, const Vec3f& v) {
  w.F32(v.x);
  w.F32(v.y);
  w.F32(v.z);
}

}  // namespace

MtsVertex MakeVertex(const Vec3f& position, const Vec3f& normal, const Vec2f& uv) {
  MtsVertex v;
  v.position = position;
  v.normal = normal;
  v.uv0 = uv;
  v.uv1 = uv;
  return v;
}

void AddTrianglesFromSections(MtsMesh& mesh) {
  for (uint32_t s = 0; s < mesh.sections.size(); ++s) {
    const MtsSection& section = mesh.sections[s];
    const std::vector<uint16_t>& ix = section.indices;
    if ((section.flags & mts::kSectionTriangleList) != 0) {
      for (size_t i = 0; i + 2 < ix.size(); i += 3) mesh.triangles.push_back({{ix[i], ix[i + 1], ix[i + 2]}, s});
    } else {
      for (size_t i = 0; i + 2 < ix.size(); ++i) {
        MtsTriangle t{{ix[i], ix[i + 1], ix[i + 2]}, s};
        // In a strip every second triangle runs the other way round, so two corners are swapped to
        // keep one winding. Indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3).
        if (i % 2 == 1) std::swap(t.vertices[0], t.vertices[1]);
        // Repeated indices, as used to join strips, make triangles without area. They are left out
        // but still count for the odd and even steps.
        if (t.vertices[0] == t.vertices[1] || t.vertices[1] == t.vertices[2] || t.vertices[0] == t.vertices[2]) continue;
        mesh.triangles.push_back(t);
      }
    }
  }
}

std::vector<uint8_t> BuildMts(const MtsMesh& mesh, MtsLayout* layout) {
  MtsLayout where;
  ByteWriter w;
  w.FixedString(mesh.version == material_format::kVersion410 ? mts::kMagic410 : mts::kMagic420, mts::kHeaderSize);
  WriteMaterialRun(w, mesh.materials, mesh.version);
  // The mesh record starts here, and the offsets stored in the file are relative to it: with body
  // at 400, a table at 900 is stored as 500.
  const size_t body = w.Size();
  where.bodyStart = body;
  // A mesh with nodes gets the 64-byte vertex, which also carries the extra floats; the others use
  // 48 bytes.
  const bool wide = !mesh.nodes.empty();
  const size_t stride = wide ? mts::kVertexSize64 : mts::kVertexSize48;

  // Bounds of the vertices (the engine recomputes them when it prepares the mesh).
  Vec3f lo(1e12f, 1e12f, 1e12f), hi(-1e12f, -1e12f, -1e12f);
  bool any = false;
  for (const MtsSection& s : mesh.sections) {
    for (const MtsVertex& v : s.vertices) {
      any = true;
      for (int a = 0; a < 3; ++a) {
        if (v.position[a] < lo[a]) lo[a] = v.position[a];
        if (v.position[a] > hi[a]) hi[a] = v.position[a];
      }
    }
  }
  // Without vertices the starting values would remain as an inside-out box, so the bounds collapse
  // to the origin.
  if (!any) lo = hi = Vec3f();
  Vec3f corners[8];
  BoxCorners(lo, hi, corners);

  // The mesh record; table offsets are patched once the tables are placed.
  w.FixedString(mesh.version == material_format::kVersion410 ? mts::kMagic410 : mts::kMagic420, mts::kNameSize);
  w.U32(0);  // next mesh
  w.U32(mesh.flags);
  // Half the box diagonal is the radius of a sphere around the box centre that encloses every
  // vertex.
  w.F32(Length(hi - lo) * 0.5f);
  for (const Vec3f& c : corners) Vec3(w, c);
  for (int i = 0; i < 8; ++i) Vec3(w, Vec3f());  // world corners
  Vec3(w, (lo + hi) * 0.5f);
  Vec3(w, Vec3f());  // world centre
  w.F32(mesh.lodIn);
  w.F32(mesh.lodOut);
  w.I32(mesh.viewPlanes);
  Vec3(w, mesh.position);
  Vec3(w, mesh.orientation);
  // Fills the rest of the record with zeros, which reserves the count and offset words patched at
  // the end.
  for (size_t off = mts::kSectionCount; off < mts::kRecordSize; off += 4) w.U32(0);

  // Triangle planes as the engine computes them.
  PlaneTableBuilder planes;
  std::vector<uint32_t> planeOf;
  std::vector<TrianglePlane> triPlanes;
  for (const MtsTriangle& t : mesh.triangles) {
    // The checked at() calls throw on a bad section or vertex index. The triangle loop further
    // down uses plain indexing and depends on this pass having run first.
    const MtsSection& s = mesh.sections.at(t.section);
    const TrianglePlane p = ComputeTrianglePlane(s.vertices.at(t.vertices[0]).position, s.vertices.at(t.vertices[1]).position,
                                                 s.vertices.at(t.vertices[2]).position);
    triPlanes.push_back(p);
    // Both lists run parallel to mesh.triangles, so the triangle loop finds a triangle's plane and
    // plane index under the same i.
    planeOf.push_back(planes.Add(p));
  }

  // Section table, then each section's vertices and indices.
  where.sectionTable = w.Size();
  // The entries are reserved first because the places of the vertex and index arrays are known
  // only after writing them.
  for (size_t i = 0; i < mesh.sections.size() * mts::kSectionSize; i += 4) w.U32(0);
  for (size_t i = 0; i < mesh.sections.size(); ++i) {
    const MtsSection& s = mesh.sections[i];
    const size_t entry = where.sectionTable + i * mts::kSectionSize;
    where.vertexArrays.push_back(w.Size());
    for (const MtsVertex& v : s.vertices) {
      Vec3(w, v.position);
      Vec3(w, v.normal);
      w.U32(v.colour);
      w.U32(v.colour2);
      w.F32(v.uv0.x);
      w.F32(v.uv0.y);
      w.F32(v.uv1.x);
      w.F32(v.uv1.y);
      if (stride == mts::kVertexSize64) {
        for (float e : v.extra) w.F32(e);
      }
    }
    where.indexArrays.push_back(w.Size());
    // Three indices take 6 bytes and are then padded to 8, so the next section's vertices start on
    // a multiple of four.
    for (uint16_t ix : s.indices) w.U16(ix);
    while (w.Size() % 4 != 0) w.U8(0);
    w.PatchU32(entry + mts::kSecFlags, s.flags);
    w.PatchU32(entry + mts::kSecMaterial, s.material);
    w.PatchU32(entry + mts::kSecVertexCount, static_cast<uint32_t>(s.vertices.size()));
    w.PatchU32(entry + mts::kSecVertexOffset, static_cast<uint32_t>(where.vertexArrays.back() - body));
    w.PatchU32(entry + mts::kSecIndexCount, static_cast<uint32_t>(s.indices.size()));
    w.PatchU32(entry + mts::kSecIndexOffset, static_cast<uint32_t>(where.indexArrays.back() - body));
  }

  where.triangleTable = w.Size();
  for (size_t i = 0; i < mesh.triangles.size(); ++i) {
    const MtsTriangle& t = mesh.triangles[i];
    const MtsSection& s = mesh.sections[t.section];
    const Vec3f& a = s.vertices[t.vertices[0]].position;
    const Vec3f& b = s.vertices[t.vertices[1]].position;
    const Vec3f& c = s.vertices[t.vertices[2]].position;
    const Vec3f centroid = (a + b + c) * (1.0f / 3.0f);
    // The radius reaches from the centroid to its farthest corner; squares are compared so that
    // only one root is needed.
    float r2 = DistanceSquared(centroid, a);
    if (DistanceSquared(centroid, b) > r2) r2 = DistanceSquared(centroid, b);
    if (DistanceSquared(centroid, c) > r2) r2 = DistanceSquared(centroid, c);
    for (uint16_t v : t.vertices) w.U16(v);
    // The projection axis fills the fourth 16-bit place after the three indices, which keeps the
    // following words aligned.
    w.U16(static_cast<uint16_t>(ComputeProjectionAxis(triPlanes[i].normal)));
    w.U32(t.section);
    w.U32(planeOf[i]);
    Vec3(w, centroid);
    w.F32(std::sqrt(r2));
    w.F32(triPlanes[i].distance);
  }

  where.planeTable = w.Size();
  for (const TrianglePlane& p : planes.Planes()) {
    Vec3(w, p.normal);
    w.F32(p.distance);
  }

  where.nodeTable = w.Size();
  for (const MtsNode& n : mesh.nodes) {
    w.FixedString(n.name, mts::kNodeNameSize);
    for (float e : n.orientation.m) w.F32(e);
    Vec3(w, n.position);
  }

  w.PatchU32(body + mts::kSectionCount, static_cast<uint32_t>(mesh.sections.size()));
  w.PatchU32(body + mts::kSectionOffset, static_cast<uint32_t>(where.sectionTable - body));
  w.PatchU32(body + mts::kTriangleCount, static_cast<uint32_t>(mesh.triangles.size()));
  w.PatchU32(body + mts::kTriangleOffset, static_cast<uint32_t>(where.triangleTable - body));
  w.PatchU32(body + mts::kPlaneCount, static_cast<uint32_t>(planes.Planes().size()));
  w.PatchU32(body + mts::kPlaneOffset, static_cast<uint32_t>(where.planeTable - body));
  w.PatchU32(body + mts::kNodeCount, static_cast<uint32_t>(mesh.nodes.size()));
  w.PatchU32(body + mts::kNodeOffset, static_cast<uint32_t>(where.nodeTable - body));
  // The layout reports positions from the start of the file, unlike the stored offsets, and may be
  // left null.
  if (layout != nullptr) *layout = where;
  return w.Bytes();
}
