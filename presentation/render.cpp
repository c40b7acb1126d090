// Render, least form: every call the lifecycle makes, with no work yet.
#include "presentation/render.h"

Render& GetRender() {
  static Render manager;
  return manager;
}

void Render::Init() {}
void Render::Restart() {}
void Render::Update() {}
void Render::Post() {}
