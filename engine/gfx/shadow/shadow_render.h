// Shadows on the graphics device: the scene's shadow textures (square render textures
// without a depth surface of their own), drawing a shadow texture (the caster's silhouette
// seen from the light), and the projection pass that darkens the drawn image with it.
//
// A view draw calls RenderShadowTexturesAhead before its render lists (it does something
// only on a tile renderer) and ProjectShadows after them. docs/shadows.md sets out the
// texture orientation and the projection's states.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/gfx/shadow/shadow.h"
#include "engine/math/math_types.h"
#include "platform/gpu/gpu_types.h"

class GraphicsDevice;
class Texture;
class View;

// A shadow texture: a square render texture of size x size pixels on the engine's texture
// device, 32-bit with alpha where the device can draw into that (RGBA8 on OpenGL), with no
// depth surface (the caster is drawn without a depth test, so the frame's depth buffer
// stays as the lists left it for the projection), pinned so that no other texture takes
// its device copy over, and colour-keyed on magenta. Null when it cannot be made (release
// with EngineCore::DestroyTexture).
Texture* CreateShadowTexture(int size);

// A set of shadow textures "SHADOWTEX%.3d" of one size, owned.
class ShadowTextures {
 public:
  ShadowTextures();
  ~ShadowTextures();
  ShadowTextures(const ShadowTextures&) = delete;
  ShadowTextures& operator=(const ShadowTextures&) = delete;

  // Makes `count` textures: 0, or -1 when one cannot be made (then none is kept).
  int Create(int count, int size);
  void Release();
  int Count() const { return static_cast<int>(textures_.size()); }
  // Null out of range.
  Texture* Get(int index) const;
  // All of them, in index order (what the shadow passes take).
  std::span<Texture* const> All() const { return textures_; }
  const std::string& Name(int index) const { return names_.at(static_cast<size_t>(index)); }

 private:
  std::vector<Texture*> textures_;
  std::vector<std::string> names_;
};

// Draws shadow textures on the device (the painter Shadow::RenderTexture drives) into the
// scene's shadow textures. The render target, depth surface and viewport in force before
// the first texture are kept and put back by RestoreTarget.
class ShadowRender final : public ShadowPainter {
 public:
  ShadowRender(GraphicsDevice& device, std::span<Texture* const> textures);
  ~ShadowRender() override;

  // The texture a shadow draws into and is projected with: the first one, or on a tile
  // renderer the one at the shadow's (a merged child: its parent's) texture index.
  Texture* TextureOf(const Shadow& shadow) const;

  bool SelectTexture(Shadow& shadow) override;
  // The texture becomes the target with no depth surface; the view's rectangle is cleared
  // to the view's colour and the viewport set one pixel inside it, so the texture's border
  // stays clear and clamped lookups beyond it darken nothing.
  void BeginView(Shadow& shadow) override;
  void ApplyView(Shadow& shadow) override;
  // The caster's device buffers drawn with its world matrix in the texture factor's colour
  // (the complement of the ambient colour), untextured, unlit, both faces, no depth test.
  void DrawCaster(Shadow& shadow) override;

  // Puts back the target and viewport in force before the first BeginView; true when a
  // texture had been targeted since the last restore.
  bool RestoreTarget();

 private:
  GraphicsDevice& device_;
  std::span<Texture* const> textures_;
  bool saved_ = false;
  gpu::SurfaceHandle savedColor_;
  gpu::SurfaceHandle savedDepth_;
  gpu::Viewport savedViewport_;
};

// What the shadow passes read of a scene.
struct ShadowPassScene {
  ShadowScene* scene = nullptr;
  ShadowList* shadows = nullptr;
  std::span<Texture* const> textures;  // the scene's shadow textures, by index
  uint32_t sceneFlags = 0;  // bit 0x8000: shadows off
};
inline constexpr uint32_t kSceneShadowsOff = 0x8000;

// On a tile renderer: every enabled shadow's texture is drawn before the view's lists, then
// the view is applied again. Nothing on other devices.
void RenderShadowTexturesAhead(GraphicsDevice& device, const ShadowPassScene& pass, View& view);

// Projects every enabled shadow onto its receiver triangles, darkening the drawn image:
// dest x (1 - texel x receiver colour). On devices other than tile renderers each shadow's
// texture is drawn just before it is projected. Nothing when shadows are off or none are
// listed. The stage-0 coordinate states the projection sends past the stage cache are
// forgotten by the cache afterwards, so the next material sends its own.
void ProjectShadows(GraphicsDevice& device, const ShadowPassScene& pass, View& view);

// The texture matrix of a projection: camera space of `view` to world, through the shadow
// view and its projection, to texture coordinates (u w, v w, w) with Direct3D's orientation
// and texel centres (v runs down from the texture's top row; texel i's centre at
// (i + 0.5) / size).
Mat4f ShadowTextureMatrix(const View& view, const View& shadowView);
