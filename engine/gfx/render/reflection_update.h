// The per-frame update of a scene's reflection mappers: each mapper's view is placed for
// its reflecting instance and the scene is drawn through it into the mapper's render
// texture.
#pragma once

class GraphicsDevice;
class Scene;

// Draws every mapper of the scene's library in list order (nothing when the scene has no
// instances or no mappers). Returns the number of mapper views drawn.
int UpdateReflectionMappers(GraphicsDevice& device, Scene& scene);
