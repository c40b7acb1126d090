// Projected shadows: each shadow-casting instance gets a Shadow, a far-away view that looks
// at the caster along the scene's first light, and a small list of receiver triangles
// (fixed scene geometry facing the light near the caster) onto which the silhouette is
// projected. Shadows of child instances merge into their parent's shadow so one texture
// carries a whole instance tree.
//
// The scene, the caster instance and the receiver meshes are reached through the small
// interfaces below, so the shadow logic runs on synthetic geometry in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/gfx/view/view.h"
#include "engine/math/math_types.h"

class Light;
class Mesh;
class Shadow;
class TickClock;
class EngineTimer;
struct VertexBufferRecord;

namespace shadow_flags {
inline constexpr uint32_t kSetUp = 0x1;
inline constexpr uint32_t kEnabled = 0x2;       // drawn
inline constexpr uint32_t kChild = 0x4;         // merged into a parent's shadow
inline constexpr uint32_t kTextureReady = 0x8;  // drawn and not yet projected
}  // namespace shadow_flags

// One vertex of the receiver buffer: position and diffuse colour, 16 bytes.
struct ShadowVertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(ShadowVertex) == 16);

// A receiver mesh as the collection reads it: vertices, triangles and plane normals in the
// mesh's own coordinates (receivers are fixed geometry whose coordinates are world ones).
struct ReceiverVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t colour = 0;
};
struct ReceiverTriangle {
  uint32_t corners[3] = {0, 0, 0};  // into the mesh's vertices (all sections, in order)
  uint32_t plane = 0;  // index into the mesh's plane normals
  Vec3f centroid;
  float radius = 0.0f;
  float planeDistance = 0.0f;  // a point p is in front when n . p > planeDistance
};
struct ReceiverMesh {
  std::span<const ReceiverVertex> vertices;
  std::span<const ReceiverTriangle> triangles;
  std::span<const Vec3f> planeNormals;
};

// The caster instance and its mesh.
class ShadowCaster {
 public:
  virtual ~ShadowCaster() = default;
  virtual std::string Name() const = 0;
  virtual bool IsDrawn() const = 0;
  // The shadow of the instance's parent, or null (no parent, or a parent without one).
  virtual Shadow* ParentShadow() const = 0;
  virtual float Radius() const = 0;
  // The caster mesh's bounding-sphere centre in world coordinates (kept current).
  virtual Vec3f MeshWorldCentre() const = 0;
  // Where the shadow view aims: the instance's world centre for a mesh with run-time
  // records, else its position.
  virtual Vec3f CasterCentre() const = 0;
  // The caster mesh was inside or crossing the last view test.
  virtual bool WasVisible() const = 0;
  // The caster mesh as the device draws it (its sections' device buffers) and the world
  // matrix it is drawn with; null when there is nothing to draw.
  virtual const Mesh* DrawMesh() const { return nullptr; }
  virtual Mat4f DrawWorld() const { return Mat4f::Identity(); }
};

// The receiver vertex buffer (1,152 vertices of 16 bytes, dynamic and write-only).
class ShadowVertexBuffer {
 public:
  virtual ~ShadowVertexBuffer() = default;
  // The whole buffer, discarding its contents; null when the lock fails.
  virtual ShadowVertex* Lock() = 0;
  virtual void Unlock() = 0;
  // The device buffer the projection draws from (null: a buffer with no device side).
  virtual const VertexBufferRecord* DeviceRecord() const { return nullptr; }
};

// What drawing a shadow texture does on the device, step by step (ShadowRender in
// shadow_render.h; tests record the calls).
class ShadowPainter {
 public:
  virtual ~ShadowPainter() = default;
  // Picks the shadow's texture and makes it its view's render target; false when there is
  // no usable render texture (the shadow is skipped this frame).
  virtual bool SelectTexture(Shadow& shadow) = 0;
  // Targets the texture, clears it to the view's colour and sets the viewport one pixel
  // inside it.
  virtual void BeginView(Shadow& shadow) = 0;
  // Sends the aimed view's matrices and viewport.
  virtual void ApplyView(Shadow& shadow) = 0;
  // Draws the shadow's caster into the current target.
  virtual void DrawCaster(Shadow& shadow) = 0;
};

// What a shadow needs of its scene.
class ShadowScene {
 public:
  virtual ~ShadowScene() = default;
  // Light 0, or null when the scene has none.
  virtual const Light* FirstLight() const = 0;
  // The receiver meshes of the receiver table that are drawn and inside or crossing the
  // view, in walk order.
  virtual void VisitReceivers(const View& view,
                              const std::function<void(const ReceiverMesh&)>& visit) = 0;
  // A receiver vertex buffer; null when the device cannot make one.
  virtual std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t vertices) = 0;
  // The shadow-texture size in pixels.
  virtual int ShadowTextureSize() const = 0;
  // Errors (code -1) and one-line notes (code 0).
  virtual void Report(int code, const std::string& text) = 0;
};

// The scene's list of top-level shadows, in creation order.
class ShadowList {
 public:
  void Append(Shadow* shadow) { entries_.push_back(shadow); }
  // Removes the entry of `shadow` wherever it stands; false when it is not listed.
  bool Remove(const Shadow* shadow);
  bool Contains(const Shadow* shadow) const;
  size_t Count() const { return entries_.size(); }
  const std::vector<Shadow*>& Entries() const { return entries_; }

 private:
  std::vector<Shadow*> entries_;
};

class Shadow {
 public:
  static constexpr float kRefreshInterval = 0.05f;
  static constexpr uint32_t kBufferVertices = 1152;
  static constexpr int kTriangleListSize = 384;
  static constexpr int kMaxTriangles = 383;
  static constexpr int kMaxVertices = 1149;
  static constexpr float kViewDistance = 10000.0f;
  static constexpr float kNormalOffset = 0.05f;
  static constexpr float kReceiverReach = 5.0f;  // times the caster radius

  // `clock` drives the refresh timer (null: the system clock).
  Shadow(ShadowCaster& caster, int textureIndex, const TickClock* clock = nullptr);
  ~Shadow();
  Shadow(const Shadow&) = delete;
  Shadow& operator=(const Shadow&) = delete;

  // Sets the shadow up once, then its merged children and, when asked, its next sibling.
  // 0, or -1 when the receiver vertex buffer cannot be made. Without a light the shadow
  // is left for a later render that has one (one note) and 0 is returned.
  int Init(ShadowScene& scene, bool walkSiblings);
  int CreateVertexBuffer(ShadowScene& scene);
  void ReleaseVertexBuffer();
  void Release();
  void Enable() { flags_ |= shadow_flags::kEnabled; }
  void Disable() { flags_ &= ~shadow_flags::kEnabled; }

  // Draws the shadow texture for this frame: the view is aimed at the caster, the texture
  // cleared and the caster drawn, then each merged child's caster into the same texture
  // and, with `walkSiblings`, the next sibling's texture. Returns true when this shadow's
  // texture was drawn (flag 8 set; nothing is drawn again until it is cleared). A shadow
  // not set up, hidden, without a texture, or whose scene has lost its light, is skipped.
  bool RenderTexture(ShadowScene& scene, ShadowPainter& painter, bool walkSiblings = false);
  // RenderTexture with only the caster draws seen (`drawCaster` for every caster drawn).
  bool PrepareTexture(ShadowScene& scene, const std::function<void(Shadow&)>& drawCaster);
  void ClearTextureReady() { flags_ &= ~shadow_flags::kTextureReady; }
  bool TextureReady() const { return flags_ & shadow_flags::kTextureReady; }
  bool IsEnabled() const { return flags_ & shadow_flags::kEnabled; }
  // The parent this shadow is merged into (null for a top-level shadow).
  Shadow* Parent() const { return parent_; }

  // Refreshes the receiver triangles when the refresh interval has passed.
  void CollectReceivers(ShadowScene& scene);

  // Moves `child` under this shadow and takes it off the scene's list.
  void MergeChild(Shadow& child, ShadowList* sceneList);
  // Makes a merged child top-level again, at the end of the scene's list when there is one.
  void SplitChild(Shadow& child, ShadowList* sceneList);

  uint32_t Flags() const { return flags_; }
  bool IsSetUp() const { return flags_ & shadow_flags::kSetUp; }
  bool IsChild() const { return flags_ & shadow_flags::kChild; }
  int TextureIndex() const { return textureIndex_; }
  ShadowCaster& Caster() const { return caster_; }
  const View* GetView() const { return view_.get(); }
  View* GetView() { return view_.get(); }
  bool HasVertexBuffer() const { return vertexBuffer_ != nullptr; }
  ShadowVertexBuffer* VertexBuffer() const { return vertexBuffer_.get(); }
  int ReceiverVertexCount() const { return vertexCount_; }
  // The triangles taken at the last collection: (mesh triangle array, index) pairs.
  struct TriangleRef {
    const ReceiverTriangle* triangle;
  };
  const std::vector<TriangleRef>& ReceiverTriangles() const { return triangles_; }
  Shadow* FirstChild() const { return firstChild_; }
  Shadow* NextSibling() const { return next_; }
  Shadow* PreviousSibling() const { return previous_; }

  // The field of view that frames a caster of radius r from the view distance.
  static float FieldOfView(float radius);

 private:
  void AimView(ShadowScene& scene, const Light& light, ShadowPainter& painter);
  bool RenderOwnTexture(ShadowScene& scene, ShadowPainter& painter);
  void CollectFromMesh(const ReceiverMesh& mesh, ShadowVertex* out);
  void Unlink();

  ShadowCaster& caster_;
  const TickClock* clock_;
  int vertexCount_ = 0;
  std::unique_ptr<ShadowVertexBuffer> vertexBuffer_;
  std::unique_ptr<View> view_;
  std::unique_ptr<EngineTimer> timer_;
  std::vector<TriangleRef> triangles_;
  uint32_t flags_ = shadow_flags::kEnabled;
  int textureIndex_;
  bool noLightReported_ = false;
  bool collectDue_ = false;  // set up, receivers not collected yet
  Vec3f collectCentre_;
  Shadow* firstChild_ = nullptr;
  Shadow* previous_ = nullptr;
  Shadow* next_ = nullptr;
  Shadow* parent_ = nullptr;
};
