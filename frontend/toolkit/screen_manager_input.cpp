// ScreenManager: the front end's input block read from the hardware mouse, the frame's mouse
// event code, the drag payload and the information boxes.
#include <strings.h>

#include "engine/gfx/view/view.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/hwinput.h"

void ScreenManager::ReadInputBlock() {
  previousInput_ = input_;
  MouseState& mouse = GetHWInput().GetMouse();
  const int width = View::ScreenWidth(), height = View::ScreenHeight();
  if (width > 0 && height > 0 &&
      (mouse.GetLeft() != 0 || mouse.GetTop() != 0 || mouse.GetRight() != width - 1 ||
       mouse.GetBottom() != height - 1)) {
    // The range is the whole client area, so that the pointer reaches every pixel drawn.
    const int x = mouse.GetX(), y = mouse.GetY();
    mouse.SetRange(0, 0, width - 1, height - 1);
    mouse.OnMessage(x, y, MouseState::kMove, 0);
  }
  InputBlock block;
  block.left = mouse.IsLeftDown() ? 1 : 0;
  block.right = mouse.IsRightDown() ? 1 : 0;
  block.third = mouse.IsMiddleDown() ? 1 : 0;
  int px = mouse.GetX(), py = mouse.GetY();
  // A click whose press and release both came since the last frame (a long frame: a page's
  // first drawing while it fades in) is read as a press now, where it was made, and as a
  // release at the next frame, so no click is lost whatever the frame time.
  int32_t* const buttons[3] = {&block.left, &block.third, &block.right};
  for (int kind = MouseState::kLeftButton; kind <= MouseState::kRightButton; ++kind) {
    int x = 0, y = 0;
    if (!mouse.TakePress(kind, &x, &y) || *buttons[kind] != 0) continue;
    *buttons[kind] = 1;
    if (kind == MouseState::kLeftButton) {
      px = x;
      py = y;
    }
  }
  block.buttons = block.left | block.right << 1 | block.third << 2;
  // Client pixels to the virtual screen, truncated.
  block.x = width > 0 ? static_cast<int32_t>(int64_t(px) * int64_t(kVirtualWidth) / width) : px;
  block.y = height > 0 ? static_cast<int32_t>(int64_t(py) * int64_t(kVirtualHeight) / height) : py;
  block.wheel = mouse.TakeWheel();
  block.cursor = mouse.GetSelectedCursor();
  input_ = block;
}

int ScreenManager::ComputeMouseEvent() {
  const InputBlock& now = input_;
  const InputBlock& before = previousInput_;
  int event = kEventNone;
  if (now.left == 0 && before.left != 0) {
    event = kEventRelease;
  } else if (now.left == 0) {
    event = kEventMove;
  } else if (before.left == 0) {
    const bool twice = pressedBefore_ && accumulatedTime_ - lastPressTime_ <= kDoublePressSeconds;
    event = twice ? kEventDoublePress : kEventPress;
    lastPressTime_ = accumulatedTime_;
    pressedBefore_ = true;
  } else {
    event = kEventHeld;
  }
  if (now.right != 0 && before.right == 0) event = kEventRightPress;
  else if (now.right != 0) event = kEventRightHeld;
  else if (before.right != 0) event = kEventRightRelease;
  if (now.third != 0 && before.third == 0) event = kEventThirdPress;
  else if (now.third != 0) event = kEventThirdHeld;
  else if (before.third != 0) event = kEventThirdRelease;
  if (now.wheel != 0) event = now.wheel > 0 ? kEventWheelUp : kEventWheelDown;
  event_ = event;
  return event;
}

void ScreenManager::GetMousePosition(int* x, int* y) const {
  if (x != nullptr) *x = input_.x;
  if (y != nullptr) *y = input_.y;
}

void ScreenManager::SetMousePosition(int x, int y) {
  input_.x = x;
  input_.y = y;
}

void ScreenManager::GetInputState(int32_t words[8]) const {
  if (words == nullptr) return;
  const int32_t block[8] = {input_.buttons, input_.x,     input_.y,     input_.left,
                            input_.right,   input_.third, input_.wheel, input_.cursor};
  for (int i = 0; i < 8; ++i) words[i] = block[i];
}

void ScreenManager::SetMouseButtons(int32_t buttons) {
  input_.buttons = buttons;
  GetHWInput().GetMouse().SelectCursor(buttons);
}

bool ScreenManager::GoToTarget(const char* name) {
  if (name == nullptr || name[0] == '\0' || GetCurrentPageName() == nullptr) return false;
  // The shown page's own gizmo of that name first: names repeat across pages ("YES" on every
  // confirmation, "OK", "BACK"), and the first of them in the description is another page's.
  Gizmo* target = nullptr;
  if (Layer* top = GetTopLayer(); top != nullptr && top->CurrentPage() != nullptr) {
    for (Gizmo* gizmo : top->CurrentPage()->Gizmos()) {
      if (gizmo != nullptr && strcasecmp(gizmo->Name().c_str(), name) == 0) {
        target = gizmo;
        break;
      }
    }
  }
  if (target == nullptr) target = FindGizmo(name);
  if (target == nullptr) return false;
  target->OnMouseDown();
  SetTextInputGizmo(target);
  SetMousePosition(target->Left(), target->Top());
  target->OnMouseUp();
  return true;
}

void ScreenManager::SetDrag(const char* name, int32_t wordA, int32_t wordB, Surface* surface) {
  dragName_ = name != nullptr ? name : "";
  dragWords_[0] = wordA;
  dragWords_[1] = wordB;
  dragSurface_ = surface;
}

void ScreenManager::ClearDrag() {
  dragName_.clear();
  dragWords_[0] = dragWords_[1] = 0;
  dragSurface_ = nullptr;
}

void ScreenManager::CompactInfoBoxes() {
  int out = 0;
  for (int i = 0; i < kInfoBoxCount; ++i) {
    if (infoBoxes_[i].text.empty()) continue;
    if (out != i) infoBoxes_[out] = std::move(infoBoxes_[i]);
    ++out;
  }
  for (int i = out; i < kInfoBoxCount; ++i) infoBoxes_[i] = InfoBox{};
}

void ScreenManager::AddInfoBox(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  for (const InfoBox& box : infoBoxes_) {
    if (strcasecmp(box.text.c_str(), text) == 0) return;
  }
  for (InfoBox& box : infoBoxes_) {
    if (box.text.empty()) {
      box = InfoBox{text, infoBoxTime_};
      return;
    }
  }
  infoBoxes_[0] = InfoBox{};
  CompactInfoBoxes();
  infoBoxes_[kInfoBoxCount - 1] = InfoBox{text, infoBoxTime_};
}

void ScreenManager::RunDownInfoBoxes(float frameTime) {
  for (InfoBox& box : infoBoxes_) {
    if (box.text.empty()) continue;
    box.seconds -= frameTime;
    if (box.seconds <= 0.0f) box = InfoBox{};
  }
  CompactInfoBoxes();
}

const char* ScreenManager::GetInfoBoxText(int n) const {
  return n >= 0 && n < kInfoBoxCount ? infoBoxes_[n].text.c_str() : "";
}

float ScreenManager::GetInfoBoxTime(int n) const { return n >= 0 && n < kInfoBoxCount ? infoBoxes_[n].seconds : 0.0f; }
