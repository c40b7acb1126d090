// Render, least form: the loaded scenes' views drawn once a frame.
#include "presentation/render.h"

#include "engine/core/engine_core.h"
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
  if (vid.GetTrackScene() == nullptr || !vid.IsDeviceReady()) return;
  // Every loaded scene (the track first) collects each active view's render lists and draws
  // them, inside the frame VidMan began.
  EngineCore::BuildRenderLists();
}
