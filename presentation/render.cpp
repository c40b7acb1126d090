// Render, least form: the track scene's views drawn once a frame.
#include "presentation/render.h"

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/render/render_walk.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

Render& GetRender() {
  static Render manager;
  return manager;
}

void Render::Init() { TRACE(2, "Entered Render::Init()"); }
void Render::Restart() { TRACE(2, "Entered Render::Restart()"); }
void Render::Post() { TRACE(2, "Entered Render::Post()"); }

void Render::Update() {
  VidMan& vid = GetVidMan();
  Scene* scene = vid.GetTrackScene();
  if (scene == nullptr || !vid.IsDeviceReady()) return;
  // Collects each active view's render lists and draws them, inside the frame VidMan began.
  DrawScene(GraphicsDevice::Global(), *scene);
}
