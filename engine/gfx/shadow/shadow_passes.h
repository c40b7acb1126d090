// The shadow passes as the view draw runs them: installed once into the render's hooks,
// they read a scene's shadow link, shadow list and shadow textures.
#pragma once

#include "engine/gfx/shadow/shadow_render.h"

class Scene;

// What the shadow passes read of a loaded scene.
ShadowPassScene ShadowPassOf(Scene& scene);
// Puts the shadow passes into the view draw (RenderShadowTexturesAhead before the lists on
// a tile renderer, ProjectShadows after them). The engine core does it when it starts.
void InstallShadowPasses();
