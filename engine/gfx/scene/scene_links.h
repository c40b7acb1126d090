// What shadows and the graphics device see of a scene: the scene's light 0, its receiver
// meshes and shadow buffers, and its device resources through resets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/shadow/shadow.h"
#include "engine/gfx/shadow/shadow_receivers.h"

class Mesh;
class Instance;
class Scene;

class SceneShadowLink final : public ShadowScene {
 public:
  explicit SceneShadowLink(Scene& scene) : scene_(scene) {}

  const Light* FirstLight() const override;
  void VisitReceivers(const View& view, const std::function<void(const ReceiverMesh&)>& visit) override;
  std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t vertices) override;
  int ShadowTextureSize() const override;
  void Report(int code, const std::string& text) override;
  // Receiver copies of meshes are made once (receivers are fixed geometry) until this.
  void Forget() { cache_.clear(); }

 private:
  const ReceiverGeometry& CopyOf(const Mesh& mesh);
  void VisitInstance(Instance& instance, bool siblings, const View& view,
                     const std::function<void(const ReceiverMesh&)>& visit);

  Scene& scene_;
  std::map<const Mesh*, ReceiverGeometry> cache_;
};

class SceneDeviceLink final : public DeviceScene {
 public:
  explicit SceneDeviceLink(Scene& scene) : scene_(scene) {}
  void VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) override;
  int CreateDeviceResources(GraphicsDevice& device) override;
  void ReleaseDeviceResources(GraphicsDevice& device) override;
  void MarkNeedsRebuild() override;
  void RestoreAfterReset(int how) override;

 private:
  Scene& scene_;
};
