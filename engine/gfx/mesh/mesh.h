// A loaded mesh: its sections (vertices, indices and material), triangles with their
// planes, the node table of animated meshes, bounds and the view tests and geometric
// queries the scene, shadow, collision and ground code ask of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/animation/animation.h"
#include "engine/gfx/mesh/mts_format.h"
#include "engine/math/math_types.h"

class GraphicsDevice;
class Instance;
class Material;
class Mesh;
struct SectionBuffers;

// A vertex as the file gives it; 48-byte file vertices leave `extra` at 0.
struct MeshVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB; the low byte names the node of animated meshes
  uint32_t colour2 = 0;
  Vec2f uv0;
  Vec2f uv1;
  float extra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct MeshSection {
  // Low half: the section's flags (mts::kSection*, plus run-time marks); high half: the
  // copy of the low half made at load, which a restore brings back.
  uint32_t flags = 0;
  uint16_t materialIndex = 0;  // record index in the file's material run
  Material* material = nullptr;
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // a triangle list or a strip, by flags
  Mesh* mesh = nullptr;
  uint32_t state = 0;  // render-state word (run time)
  uint32_t zBias = 0;  // 0..15 (run time)
  int32_t textureFrame = 0;  // frame of an animated stage shown (run time; -1 first image)
  std::unique_ptr<SectionBuffers> buffers;  // device side, while built

  MeshSection();
  ~MeshSection();
  MeshSection(MeshSection&&) noexcept;
  MeshSection& operator=(MeshSection&&) noexcept;

  bool IsTriangleList() const { return (flags & mts::kSectionTriangleList) != 0; }
  int VertexCount() const { return static_cast<int>(vertices.size()); }
  int IndexCount() const { return static_cast<int>(indices.size()); }
  // Triangles the indices draw: count / 3 for a list, count - 2 for a strip (0 below 3).
  int PrimitiveCount() const;
};

struct MeshTriangle {
  uint16_t vertices[3] = {0, 0, 0};  // within the section
  uint16_t axis = 0;                 // projection axis 0..5
  uint32_t sectionIndex = 0;
  MeshSection* section = nullptr;
  uint32_t plane = 0;  // index into the mesh's plane table
  Vec3f centroid;
  float radius = 0.0f;
  float planeDistance = 0.0f;  // d of the plane normal . x = d
};

// A run of consecutive triangles and a sphere holding the sphere of each (its centroid and
// radius, as stored), so that a probe test can pass over a run clear of the probes unread.
struct MeshTriangleRun {
  static constexpr int kTriangles = 16;
  Vec3f centre;
  float radius = 0.0f;  // rounded up: no triangle's sphere reaches past it
};

struct MeshPlane {
  Vec3f normal;  // unit length, to the front
  float distance = 0.0f;
};

// A named part of an animated mesh in its rest pose, as animation bindings take it.
using MeshNode = AnimNodeRecord;

// What a view test needs of the view: its eye point (in the space of the centre and
// corners tested), far distance, LOD factor and planes (a, b, c, d). A point p is on the
// inner side of a plane when a px + b py + c pz + d is above 0.
struct MeshCullView {
  Vec3f eye;
  float farDistance = 10000.0f;
  float lodFactor = 1.0f;
  Vec4f planes[6];
};

// The small run-time value record of a mesh (the morph weight's state).
struct MeshRunTimeValue {
  int32_t mode = 0;
  float endValue = 0.0f;
  float current = 0.0f;
  float duration = 0.0f;
};

// MeshPose (the pose an animation gives a mesh) comes with the animation header.

class Mesh {
 public:
  static constexpr float kBoundsStart = 1.0e12f;  // minima start here, maxima at its negative

  Mesh();
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // ---------------------------------------------------------------- the record
  std::string nameField = mts::kMagic420;
  Mesh* next = nullptr;
  Mesh* previous = nullptr;
  uint32_t flags = 0;  // mesh_flags
  float radius = mts::kDefaultRadius;
  Vec3f corners[8];
  Vec3f worldCorners[8];
  Vec3f centre;
  Vec3f worldCentre;
  float lodIn = mts::kDefaultLodIn;
  float lodOut = mts::kDefaultLodOut;
  int32_t viewPlaneCount = mts::kDefaultViewPlanes;
  Vec3f position;
  Vec3f orientation;
  std::vector<MeshSection> sections;  // never resized after load: triangles point into it
  std::vector<MeshTriangle> triangles;
  // One run for each kTriangles triangles, made with the triangles' bounds; not used when
  // their number does not match the triangles' (bounds not made, or triangles added since).
  std::vector<MeshTriangleRun> triangleRuns;
  std::vector<MeshPlane> planes;
  std::vector<MeshNode> nodes;
  Instance* owner = nullptr;
  void* runTimeObject = nullptr;
  // The scene library's material of each record of the file's run, in record order: the
  // references this mesh took, one per record.
  std::vector<Material*> recordMaterials;
  // The mesh this one blends towards when it is morphed (null: none); not owned.
  Mesh* morphTarget = nullptr;

  int VertexStride() const { return (flags & mesh_flags::kVertices64) != 0 ? 64 : 48; }

  // ---------------------------------------------------------------- queries
  int GetVertexCount() const;
  // Vertex n counted over all sections in order, and its section; null out of range.
  MeshVertex* GetVertex(int n, MeshSection** section = nullptr);
  int GetTriangleCount() const { return static_cast<int>(triangles.size()); }
  // The positions of triangle n's corners; false (nothing written) out of range.
  bool GetTriangle(int n, Vec3f out[3]) const;
  Material* GetTriangleMaterial(int n) const;

  // ---------------------------------------------------------------- bounds
  // Box, eight corners, full-view-test flag and radius from the vertices; with bit 0 of
  // `withCentre` also the centre. A mesh without vertices gets centre and corners at the
  // origin and radius 0.
  void ComputeBounds(uint32_t withCentre);
  // Replaces the corners by those of the box along the vertices' principal axes and the
  // radius by the largest distance from the centre to a vertex.
  void ComputePrincipalAxes();
  // Centroid and enclosing radius of every triangle.
  void ComputeTriangleBounds();
  // Recomputes every triangle's plane, plane distance and projection axis from its
  // corners, with one plane record per distinct plane.
  void ComputeTrianglePlanes();
  // Bounds, principal axes, triangle bounds, then ActivatePendingMaterials.
  void Prepare();
  // Every material a triangle's section uses that still waits for its textures becomes active.
  void ActivatePendingMaterials();

  // ---------------------------------------------------------------- settings
  // Stores each distance unless it is -1.0.
  void SetLodRange(float in, float out);
  // 0..15 into every section (state 0x1000 for a non-zero bias); other values, or a mesh
  // without sections, change nothing.
  void SetZBias(int bias);
  // Planes tested by the view tests, held to 0..6.
  void SetViewPlaneCount(int count);
  void SetRunTimeValue(const MeshRunTimeValue& value);
  void ClearRunTimeValue();
  const MeshRunTimeValue* RunTimeValue() const { return runTimeValue_.get(); }

  // ---------------------------------------------------------------- device buffers
  // Makes every section's device buffers and draw copy and registers the section with the
  // render list; nothing when they exist (mesh flag 0x8000000). `ownerMoving` (instance
  // flag 16) makes the buffers dynamic. 0, or -1 when the device fails (nothing is kept).
  int BuildBuffers(GraphicsDevice& device, bool ownerMoving);
  // Unregisters every section and gives its buffers back; clears mesh flag 0x8000000.
  void ReleaseBuffers();
  // Copies a section's draw copy into its device buffer again: 0 or -1. Without `indices`
  // only the vertices go (the index list has not changed since it was last sent).
  int UploadSection(MeshSection& section, bool indices = true);

  // Animation poses registered by the animation code.
  std::vector<const MeshPose*> poses;

  // ---------------------------------------------------------------- node animations
  // Bodies in engine/gfx/animation/mesh_animation.cpp. The controllers of the animations
  // bound to this mesh's node table, in registration order; each one's pose is in `poses`.
  AnimationSet animations;
  // Binds the animation through a new controller (rewound, not started) and adds its pose.
  AnimController* RegisterAnimation(const Animation* animation, const TickClock& clock = SystemTickClock());
  // The controller of the animation of that name (case ignored), or null.
  AnimController* FindAnimation(const char* animationName);
  // Steps every controller; when one wrote a pose the vertices are moved. 1 then, else 0.
  int UpdateAnimations();
  // Clears the hold flag of that animation's controller and lets its timer run.
  void ResumeAnimation(const char* animationName);
  // Writes the controller's pose at time t and moves the vertices.
  void SampleAnimation(AnimController* controller, float t);
  // Moves the draw copies by every active pose (each vertex by the node its colour's low
  // byte names), recomputes the box from the moved positions and uploads the sections.
  // Returns the number of poses applied.
  int UpdateAnimatedVertices(uint32_t drawFlags);

  // ---------------------------------------------------------------- view tests
  static constexpr uint32_t kSectionZBiasState = 0x1000;
  // Sphere test about `sphereCentre` with the mesh radius; sets and returns mesh flag 1, 2
  // or 4 (inside, outside, crossing).
  uint32_t TestSphere(const MeshCullView& view, const Vec3f& sphereCentre, bool skipLod);
  uint32_t TestBox(const MeshCullView& view, const Vec3f boxCorners[8]);

 private:
  void FreeSectionBuffers();

  std::unique_ptr<MeshRunTimeValue> runTimeValue_;
  GraphicsDevice* device_ = nullptr;  // the device the buffers were made on
};
