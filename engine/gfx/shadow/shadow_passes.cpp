/*
 * Hands the view draw two callbacks, one run before the clear and one for projecting. Each builds
 * a new ShadowPassScene on every call, so changed scene flags or textures count from the next
 * pass.
 */
#include "engine/gfx/shadow/shadow_passes.h"

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/scene/scene.h"

ShadowPassScene ShadowPassOf(Scene& scene) {
  ShadowPassScene pass;
  // Borrowed by address: the pass must not outlive the scene.
  pass.scene = &scene.ShadowSceneLink();
  pass.shadows = &scene.InstanceLists().shadows;
  pass.textures = scene.ShadowTextures();
  pass.sceneFlags = scene.flags;
  return pass;
}

void InstallShadowPasses() {
  ShadowPassHooks hooks;
  hooks.renderTexturesBeforeClear = [](GraphicsDevice& device, Scene& scene, View& view) {
    RenderShadowTexturesAhead(device, ShadowPassOf(scene), view);
  };
  hooks.project = [](GraphicsDevice& device, Scene& scene, View& view) {
    ProjectShadows(device, ShadowPassOf(scene), view);
  };
  SetShadowPassHooks(std::move(hooks));
}
