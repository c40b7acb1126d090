// OnScreen, least form: every call the lifecycle makes, with no work yet.
#include "presentation/onscreen.h"

OnScreen& GetOnScreen() {
  static OnScreen manager;
  return manager;
}

void OnScreen::Enter() {}
void OnScreen::Setup() {}
void OnScreen::Init() {}
void OnScreen::Restart() {}
void OnScreen::Update() {}
void OnScreen::Post() {}
void OnScreen::Exit() {}
