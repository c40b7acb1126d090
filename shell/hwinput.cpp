// HWInput, least form: the lifecycle's calls, with no devices behind them yet.
#include "shell/hwinput.h"

HWInput& GetHWInput() {
  static HWInput input;
  return input;
}

int HWInput::Enter() { return 0; }
void HWInput::Setup() {}
void HWInput::Init() {}
void HWInput::Restart() {}
void HWInput::Update() {}
void HWInput::Post() {}
void HWInput::Exit() {}
