// What an INSTANCE block of a scene file attaches to the instance being built besides its
// meshes: animations (ANIMFILE, with AUTOSTART), actors (ACTOR, HATACTOR) and responses
// (RESPONSE). The scene's instance builder hands these steps here.
#pragma once

#include "engine/gfx/scene/scene_instance_block.h"

class Instance;
class Scene;

// Loads the animation into the scene and registers it with every mesh the instance has so
// far, or with the instance itself when it has none; `autostart` requests the start of
// each controller made. 0, or -1 after the loader reported.
int AttachAnimationFile(Scene& scene, Instance& instance, const char* fileName, bool autostart);

// Applies a kAnimFile, kActor, kHatActor or kResponse step; other kinds change nothing and
// give 0. -1 (the scene file fails) when the animation cannot be loaded; an actor or
// response that is not registered is reported to the engine's error sink and skipped (0),
// so a scene loads before the game has registered what its instances name.
int ApplyInstanceAttachment(Scene& scene, Instance& instance, const SceneInstanceStep& step);
