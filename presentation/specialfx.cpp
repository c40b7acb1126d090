// SpecialFX, least form: every call the lifecycle makes, with no work yet.
#include "presentation/specialfx.h"

SpecialFX& GetSpecialFX() {
  static SpecialFX manager;
  return manager;
}

void SpecialFX::Enter() {}
void SpecialFX::Setup() {}
void SpecialFX::Init() {}
void SpecialFX::Restart() {}
void SpecialFX::Update() {}
void SpecialFX::Post() {}
void SpecialFX::Exit() {}
