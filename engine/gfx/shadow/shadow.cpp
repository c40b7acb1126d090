/*
 * Runs a projected shadow from set-up to the vertices it is drawn on. Init builds the view, timer
 * and receiver buffer once a light exists; RenderTexture aims the view and draws the caster and
 * its merged children; CollectReceivers copies nearby triangles facing the light into the buffer.
 * Collection tests against the view as last aimed, so it depends on an earlier RenderTexture.
 * Merged children draw into their parent's texture and collect nothing themselves. Parent, child
 * and sibling links are plain pointers, kept consistent by Unlink, MergeChild and SplitChild.
 */
#include "engine/gfx/shadow/shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/light/light.h"
#include "engine/timer/engine_timer.h"
#include "engine/timer/tick_clock.h"
#include "engine/util/safe_snprintf.h"

bool ShadowList::Remove(const Shadow* shadow) {
  auto it = std::find(entries_.begin(), entries_.end(), shadow);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool ShadowList::Contains(const Shadow* shadow) const {
  return std::find(entries_.begin(), entries_.end(), shadow) != entries_.end();
}

Shadow::Shadow(ShadowCaster& caster, int textureIndex, const TickClock* clock)
    : caster_(caster), clock_(clock), textureIndex_(textureIndex) {}

// The scene's ShadowList is not touched here, so a listed shadow has to be removed from it
// separately.
Shadow::~Shadow() {
  // Leave no sibling or child pointing at a freed shadow.
  Unlink();
  for (Shadow* c = firstChild_; c != nullptr;) {
    Shadow* next = c->next_;
    c->parent_ = nullptr;
    c->previous_ = c->next_ = nullptr;
    c = next;
  }
  firstChild_ = nullptr;
}

// The angle is in radians and leaves a margin of a fifth around the caster: radius 100 gives 2 *
// atan(120 / 10000), about 0.024.
float Shadow::FieldOfView(float radius) {
  return 2.0f * std::fabs(std::atan2(1.2f * radius, kViewDistance));
}

int Shadow::Init(ShadowScene& scene, bool walkSiblings) {
  if (caster_.ParentShadow() != nullptr) flags_ |= shadow_flags::kChild;
  if (!IsSetUp()) {
    const Light* light = scene.FirstLight();
    if (light == nullptr) {
      // Set up later, at the first render whose scene has a light.
      if (!noLightReported_) {
        scene.Report(0, "Shadow caster " + caster_.Name() +
                            " has no light to cast from; its shadow waits for one");
        noLightReported_ = true;
      }
    } else {
      char name[16];
      SafeSnprintf(name, sizeof(name) - 1, "SHADOWVIEW%.3d", textureIndex_);
      if (!view_) view_ = std::make_unique<View>(name);
      view_->Init(name);
      view_->SetProjectionFlags(1);
      const float r = caster_.Radius();
      // The depth range spans two radii either side of the caster's centre: radius 100 gives 9800
      // to 10200.
      view_->SetClipPlanes(kViewDistance - 2.0f * r, kViewDistance + 2.0f * r);
      view_->SetColor(0, 0, 0);
      const Vec3f l = light->Direction();
      // Rounding can push a unit vector's y just past 1, where asin returns NaN; the clamp
      // prevents that.
      view_->SetOrientation(std::asin(std::clamp(l.y, -1.0f, 1.0f)), std::atan2(-l.x, l.z), 0.0f);
      const float f = FieldOfView(r);
      view_->SetFieldOfView(f, f, 1);
      const float size = float(scene.ShadowTextureSize());
      view_->SetViewport(0.0f, 0.0f, size, size, true);

      timer_ = clock_ ? std::make_unique<EngineTimer>(*clock_) : std::make_unique<EngineTimer>();
      timer_->Init(1);
      collectDue_ = true;
      triangles_.clear();
      triangles_.reserve(kTriangleListSize);

      // A failed buffer returns before kSetUp is set, so a later Init tries again, reusing the
      // view already made. Children need no buffer because their parent's carries the projection.
      if (!IsChild() && CreateVertexBuffer(scene) != 0) return -1;
      flags_ |= shadow_flags::kSetUp;
      noLightReported_ = false;
    }
  }
  for (Shadow* c = firstChild_; c != nullptr; c = c->next_) c->Init(scene, false);
  if (walkSiblings && next_ != nullptr) next_->Init(scene, true);
  return 0;
}

int Shadow::CreateVertexBuffer(ShadowScene& scene) {
  ReleaseVertexBuffer();
  vertexBuffer_ = scene.CreateShadowVertexBuffer(kBufferVertices);
  if (!vertexBuffer_) {
    scene.Report(-1, "Error creating shadow vertex buffer for instance " + caster_.Name());
    return -1;
  }
  return 0;
}

void Shadow::ReleaseVertexBuffer() {
  vertexBuffer_.reset();
  vertexCount_ = 0;
}

void Shadow::Release() {
  view_.reset();
  timer_.reset();
  triangles_.clear();
  ReleaseVertexBuffer();
}

// Follows the caster's current radius and centre. With light direction (0,-1,0) and centre
// (5,20,0) the stored position is (-5,-10020,0), which puts the eye at (5,10020,0), straight above
// the caster.
void Shadow::AimView(ShadowScene& scene, const Light& light, ShadowPainter& painter) {
  (void)scene;
  const float r = caster_.Radius();
  const float f = FieldOfView(r);
  view_->SetFieldOfView(f, f, 1);
  view_->SetClipPlanes(kViewDistance - 2.0f * r, kViewDistance + 2.0f * r);
  const Vec3f c = caster_.CasterCentre();
  painter.BeginView(*this);
  const Vec3f l = light.Direction();
  // The view stores its position negated: the eye sits kViewDistance from the caster's
  // centre, back along the light direction.
  view_->SetPosition(kViewDistance * l.x - c.x, kViewDistance * l.y - c.y,
                     kViewDistance * l.z - c.z);
  painter.ApplyView(*this);
  // Must follow SetPosition: these planes decide which receiver meshes the next collection visits.
  view_->ComputeWorldPlanes();
}

// The result speaks for this shadow alone, and is false when its texture was already ready;
// results of siblings are dropped.
bool Shadow::RenderTexture(ShadowScene& scene, ShadowPainter& painter, bool walkSiblings) {
  bool ready = false;
  if (!(flags_ & shadow_flags::kTextureReady)) ready = RenderOwnTexture(scene, painter);
  if (walkSiblings && next_ != nullptr) next_->RenderTexture(scene, painter, true);
  return ready;
}

bool Shadow::RenderOwnTexture(ShadowScene& scene, ShadowPainter& painter) {
  const Light* light = scene.FirstLight();
  if (light == nullptr) {
    // The light may have gone after set-up: nothing to cast from this frame.
    if (!noLightReported_) {
      scene.Report(0, "Shadow of " + caster_.Name() + " skipped: the scene has no light");
      noLightReported_ = true;
    }
    return false;
  }
  noLightReported_ = false;
  if (!IsSetUp()) {
    Init(scene, false);
    if (!IsSetUp()) return false;
  }
  if (!caster_.IsDrawn()) return false;
  if (!painter.SelectTexture(*this)) return false;

  bool ready = false;
  // A caster out of sight still has its view aimed when it has children, since they draw into the
  // same texture.
  if (caster_.WasVisible() || firstChild_ != nullptr) {
    if (IsChild()) {
      // Drawn into the target its parent set up, with the parent's view.
      painter.DrawCaster(*this);
    } else if (vertexBuffer_) {
      AimView(scene, *light, painter);
      if (caster_.WasVisible()) painter.DrawCaster(*this);
      flags_ |= shadow_flags::kTextureReady;
      ready = true;
    }
  }
  for (Shadow* c = firstChild_; c != nullptr; c = c->next_) c->RenderTexture(scene, painter, false);
  return ready;
}

bool Shadow::PrepareTexture(ShadowScene& scene, const std::function<void(Shadow&)>& drawCaster) {
  struct CasterOnly final : ShadowPainter {
    const std::function<void(Shadow&)>& draw;
    explicit CasterOnly(const std::function<void(Shadow&)>& d) : draw(d) {}
    bool SelectTexture(Shadow&) override { return true; }
    void BeginView(Shadow&) override {}
    void ApplyView(Shadow&) override {}
    void DrawCaster(Shadow& s) override { draw(s); }
  } painter(drawCaster);
  return RenderTexture(scene, painter, false);
}

void Shadow::CollectReceivers(ShadowScene& scene) {
  if (IsChild() || !IsSetUp() || !caster_.IsDrawn()) return;
  // A shadow just set up collects at its first frame, so the first picture after a load
  // has it whatever the time since the set-up; later the collection waits the interval.
  if (!collectDue_ && timer_->Elapsed() < kRefreshInterval) return;
  collectDue_ = false;
  timer_->Reset(true);
  // Emptied before the lock, so a failed lock leaves no receivers until the next interval rather
  // than stale ones.
  triangles_.clear();
  vertexCount_ = 0;
  if (!vertexBuffer_) return;
  ShadowVertex* out = vertexBuffer_->Lock();
  if (out == nullptr) return;
  collectCentre_ = caster_.MeshWorldCentre();
  scene.VisitReceivers(*view_, [&](const ReceiverMesh& mesh) { CollectFromMesh(mesh, out); });
  vertexBuffer_->Unlock();
}

void Shadow::CollectFromMesh(const ReceiverMesh& mesh, ShadowVertex* out) {
  const Vec3f c = collectCentre_;
  const float reach = kReceiverReach * caster_.Radius();
  const Vec3f stored = view_->StoredPosition();
  for (const ReceiverTriangle& t : mesh.triangles) {
    // Checked before three vertices are added: the last triangle taken raises the count from 1146
    // to 1149, inside the buffer's 1152. Once full, later meshes return here at their first
    // triangle.
    if (vertexCount_ >= kMaxVertices || int(triangles_.size()) >= kMaxTriangles) return;
    // Indices come from mesh files: a triangle that points outside its mesh is passed over.
    if (t.plane >= mesh.planeNormals.size()) continue;
    if (t.corners[0] >= mesh.vertices.size() || t.corners[1] >= mesh.vertices.size() ||
        t.corners[2] >= mesh.vertices.size())
      continue;
    const Vec3f& n = mesh.planeNormals[t.plane];
    // Compared as squares to avoid a root: caster radius 10 reaches 50, and a triangle of radius 5
    // is dropped when its centroid is more than 55 away.
    const float within = reach + t.radius;
    const Vec3f d = c - t.centroid;
    if (within * within < Dot(d, d)) continue;
    if (!(Dot(c, n) > t.planeDistance)) continue;  // the caster is in front of the triangle
    // Faces the light: measured from the view's stored (negated) eye position.
    if (!(Dot(t.centroid - stored, n) > 0.0f)) continue;
    triangles_.push_back({&t});
    // Three vertices per triangle, unshared, so entry i of triangles_ owns vertices 3i to 3i+2.
    // Each is lifted along its normal to stand clear of the surface it copies.
    for (uint32_t index : t.corners) {
      const ReceiverVertex& v = mesh.vertices[index];
      const Vec3f p = v.position + v.normal * kNormalOffset;
      out[vertexCount_++] = {p.x, p.y, p.z, v.colour};
    }
  }
}

// Closes the gap among the siblings and moves the parent's first-child pointer on if needed. The
// shadow's own children and its kChild flag stay as they are.
void Shadow::Unlink() {
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (parent_ != nullptr && parent_->firstChild_ == this) parent_->firstChild_ = next_;
  previous_ = next_ = nullptr;
  parent_ = nullptr;
}

// Unlinking first lets a child move over from another parent. It joins at the tail, so children
// draw in merge order, and brings its own children along.
void Shadow::MergeChild(Shadow& child, ShadowList* sceneList) {
  if (&child == this) return;
  child.Unlink();
  if (firstChild_ == nullptr) {
    firstChild_ = &child;
  } else {
    Shadow* last = firstChild_;
    while (last->next_ != nullptr) last = last->next_;
    last->next_ = &child;
    child.previous_ = last;
  }
  child.parent_ = this;
  child.flags_ |= shadow_flags::kChild;
  if (sceneList != nullptr) sceneList->Remove(&child);
}

void Shadow::SplitChild(Shadow& child, ShadowList* sceneList) {
  if (child.parent_ != this) return;
  child.Unlink();
  // Its own merged children are no longer drawn with it.
  for (Shadow* c = child.firstChild_; c != nullptr;) {
    Shadow* next = c->next_;
    c->parent_ = nullptr;
    c->previous_ = c->next_ = nullptr;
    c = next;
  }
  child.firstChild_ = nullptr;
  // The Contains check prevents a double entry. No receiver buffer is made here: a shadow set up
  // as a child has none, and is neither aimed nor given receivers until CreateVertexBuffer is
  // called.
  if (sceneList != nullptr && !sceneList->Contains(&child)) sceneList->Append(&child);
  child.flags_ &= ~shadow_flags::kChild;
}
