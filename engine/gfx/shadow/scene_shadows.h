// The shadow side of a loaded scene: the ShadowScene its instances' shadows read (light 0,
// the receiver table, the device's receiver buffers, the engine's error sink), its shadow
// textures, and what the view draw hands to the shadow passes. The scene owns one and gives
// its address to its instances (InstanceSceneLists::shadowScene).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/shadow/shadow.h"
#include "engine/gfx/shadow/shadow_receivers.h"
#include "engine/gfx/shadow/shadow_render.h"

class GraphicsDevice;
class Instance;
class Scene;
struct InstanceSceneLists;

class SceneShadows final : public ShadowScene {
 public:
  SceneShadows(Scene& scene, InstanceSceneLists& lists, GraphicsDevice& device);
  ~SceneShadows() override;

  // ---------------------------------------------------------------- ShadowScene
  const Light* FirstLight() const override;
  // Walks the receiver table: an instance not drawn is passed over with its subtree;
  // otherwise its children (with their siblings), then for a child its next sibling, then
  // its own SHADOWRECEIVER meshes that lie inside or across the shadow view.
  void VisitReceivers(const View& view, const std::function<void(const ReceiverMesh&)>& visit) override;
  std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t vertices) override;
  int ShadowTextureSize() const override;
  // Errors (-1) go to the engine's error sink; notes (0) too, at code 0.
  void Report(int code, const std::string& text) override;

  // ---------------------------------------------------------------- the scene's side
  // The receiver table: every top-level instance with a SHADOWRECEIVER mesh in its tree,
  // in list order; the receiver geometry of those meshes is read here.
  void BuildReceiverTable();
  size_t ReceiverTableSize() const { return receiverTable_.size(); }
  // Shadow textures and receiver buffers: 0 or -1 (see CreateShadowResources).
  int CreateDeviceResources();
  void ReleaseDeviceResources();
  ShadowTextures& Textures() { return textures_; }
  // What the shadow passes of a view draw read; `sceneFlags` are the scene's flags.
  ShadowPassScene Pass(uint32_t sceneFlags);

 private:
  void Walk(Instance* instance, const View& view, const std::function<void(const ReceiverMesh&)>& visit);
  const ReceiverGeometry& GeometryOf(const Mesh& mesh);

  Scene& scene_;
  InstanceSceneLists& lists_;
  GraphicsDevice& device_;
  ShadowTextures textures_;
  std::vector<Instance*> receiverTable_;
  std::map<const Mesh*, std::unique_ptr<ReceiverGeometry>> geometry_;
};

// The shadow view's test of a receiver mesh: its frustum only. Level-of-detail ranges are
// a viewer's, and the shadow view's eye 10,000 units away would fall outside them; a mesh
// flat on one axis has no box to test and counts as crossing. The mesh's own test results
// (from the frame's view) are left as they were.
bool ReceiverInShadowView(const View& shadowView, Mesh& mesh, bool moving);
