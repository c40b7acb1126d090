// The scene's instance builder: turns the INSTANCE blocks the scene-file reader hands on
// into instances with their meshes, flags, shadow objects and children.
#pragma once

#include "engine/gfx/scene/scene_instance_block.h"

class Instance;

class MeshInstanceBuilder final : public SceneInstanceBuilder {
 public:
  // Builds the block's instance (and its nested blocks below it) and lists it at the top
  // level of the scene; a block that loaded no mesh leaves nothing behind. 0, or -1 after
  // reporting (a mesh that fails to load): nothing of the failed block is kept.
  int Build(Scene& scene, const SceneInstanceBlock& block) override;

 private:
  // Builds one block below `parent` (null: top level). 0 with *out the instance (null when
  // the block loaded no mesh and was dropped), or -1 with nothing kept.
  int BuildBlock(Scene& scene, const SceneInstanceBlock& block, Instance* parent, Instance** out);
};
