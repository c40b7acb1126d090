// ScreenManager: one front-end frame. Update reads the input, finds the gizmo under the
// pointer and hands it the frame's mouse event, passes on the keys and runs the running
// frame's updates; Draw draws the layers that show and the overlays over them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_fill.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/key_names.h"
#include "shell/vidman.h"

namespace {

// The front end's exit code while a pass runs, and the input mode of a running update.
constexpr int kExitRunning = 5;
constexpr int kInputModeUpdating = 2;
// The scan codes the page's targets answer.
constexpr uint16_t kKeyEscape = 1;
constexpr uint16_t kKeyEnter = 28;
// Characters below this one are control characters: no key that gives one types.
constexpr int kFirstTypedChar = 32;
// The frame rate is worked out over at least this long.
constexpr float kFrameRatePeriod = 0.5f;

// The last gizmo of the list whose HitTest holds at the point.
Gizmo* LastHit(const std::vector<Gizmo*>& gizmos, int x, int y) {
  Gizmo* hit = nullptr;
  for (Gizmo* gizmo : gizmos) {
    if (gizmo != nullptr && gizmo->HitTest(x, y)) hit = gizmo;
  }
  return hit;
}

// A page shows the whole screen when its picture (else its rectangle) is 800 x 600 or more.
bool FillsScreen(const Page& page) {
  const Surface* surface = page.GetSurface();
  const int w = surface != nullptr ? surface->Width() : page.Width();
  const int h = surface != nullptr ? surface->Height() : page.Height();
  return w >= static_cast<int>(ScreenManager::kVirtualWidth) && h >= static_cast<int>(ScreenManager::kVirtualHeight);
}

}  // namespace

ScreenFill& ScreenManager::Fill() {
  if (fill_ == nullptr) fill_ = std::make_unique<ScreenFill>();
  return *fill_;
}

Gizmo* ScreenManager::GizmoUnderMouse() const {
  const Layer* top = GetTopLayer();
  if (top == nullptr) return nullptr;
  if (Gizmo* own = LastHit(top->Gizmos(), input_.x, input_.y)) return own;
  const Page* page = top->ShownPage();
  return page != nullptr ? LastHit(page->Gizmos(), input_.x, input_.y) : nullptr;
}

void ScreenManager::PlayGizmoSound(int result, const char* sound) const {
  if (result != 0 || sound == nullptr || sound[0] == '\0') return;
  if (soundObserver_) soundObserver_(sound);
  PlaySound(FindSound(sound));
}

void ScreenManager::PresentFrame() {
  PresentFrontEndFrame(0);
  if (presentObserver_) presentObserver_();
}

void ScreenManager::UpdateHover(int event, Layer* top, bool* hoverChanged) {
  Gizmo* before = hovered_;
  switch (event) {
    case kEventPress:
    case kEventDoublePress:
    case kEventMove:
    case kEventThirdPress:
    case kEventRightPress:
      hovered_ = nullptr;
      break;
    default:
      break;
  }
  // A held button keeps the gizmo it went down on, even when the drag leaves it.
  if (hovered_ == nullptr) hovered_ = GizmoUnderMouse();
  *hoverChanged = hovered_ != before;
  if (*hoverChanged && before != nullptr) before->OnMouseLeave();
  if (top != hoverLayer_ && hoverLayer_ != nullptr) hoverLayer_->OnMouseLeave(input_.x, input_.y);
  if (*hoverChanged) {
    hoverTime_ = 0.0f;
  } else {
    hoverTime_ = std::min(hoverTime_ + frameTime_, tooltipDelay_ + tooltipGrowTime_);
  }
}

void ScreenManager::HandleDrop() {
  if (dragName_.empty()) return;
  Gizmo* target = GizmoUnderMouse();
  if (target != nullptr && target->AcceptsDrop(dragName_.c_str())) {
    // The payload is copied: the drop may start another drag.
    const std::string name = dragName_;
    target->OnDrop(name.c_str(), dragWords_[0], dragWords_[1]);
  }
  ClearDrag();
}

void ScreenManager::Dispatch(int event, Layer* top, bool topChanged, bool hoverChanged) {
  Gizmo* gizmo = hovered_;
  switch (event) {
    case kEventPress:
    case kEventDoublePress:
      if (gizmo == nullptr) break;
      PlayGizmoSound(gizmo->OnMouseDown(), gizmo->GetClickSound());
      if (event == kEventDoublePress) gizmo->OnClicked();
      break;
    case kEventRelease:
      if (gizmo != nullptr) PlayGizmoSound(gizmo->OnMouseUp(), gizmo->GetReleaseSound());
      HandleDrop();
      break;
    case kEventMove:
      if (topChanged && top != nullptr) top->OnMouseOver(input_.x, input_.y);
      if (hoverChanged && gizmo != nullptr) PlayGizmoSound(gizmo->OnMouseEnter(), gizmo->GetFocusSound());
      break;
    case kEventHeld:
    case kEventThirdHeld:
      if (gizmo == nullptr) break;
      if (dragTime_ <= 0.0f) gizmo->OnDragStart();
      PlayGizmoSound(gizmo->OnMouseDrag(), gizmo->GetDragSound());
      break;
    case kEventThirdPress:
      if (gizmo != nullptr) PlayGizmoSound(gizmo->OnThirdPress(), gizmo->GetClickSound());
      break;
    case kEventThirdRelease:
      if (gizmo != nullptr) PlayGizmoSound(gizmo->OnThirdRelease(), gizmo->GetReleaseSound());
      HandleDrop();
      break;
    case kEventWheelUp:
      if (gizmo != nullptr) gizmo->OnScrollUp();
      break;
    case kEventWheelDown:
      if (gizmo != nullptr) gizmo->OnScrollDown();
      break;
    default:  // the right button has no dispatch of its own
      break;
  }
}

void ScreenManager::TakeKeys() {
  keys_.clear();
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  if (keyboard.IsPresent()) {
    const int count = std::min(keyboard.GetEventCount(), KeyboardDevice::kQueueSize);
    for (int i = 0; i < count; ++i) keys_.push_back(keyboard.GetEvent(i));
  }
  const int count = static_cast<int>(keys_.size());
  if (textInputGizmo_ != nullptr) {
    if (keyboard.IsPresent() && keyboard.TypesFromText()) {
      // Characters come as typed text, in the order typed (keys read once a frame come in
      // scan-code order); the editing keys follow them. Keys that type a character are
      // then not typed again.
      if (keyboard.GetTypedCount() > 0) textInputGizmo_->OnTypedText(keyboard.GetTypedText(), keyboard.GetTypedCount());
      std::vector<uint16_t> editing;
      for (uint16_t code : keys_) {
        if (ScanCodeToChar(code) < kFirstTypedChar) editing.push_back(code);
      }
      if (textInputGizmo_ != nullptr && !editing.empty()) {
        textInputGizmo_->OnKeys(static_cast<int>(editing.size()), editing.data());
      }
    } else if (count > 0) {
      textInputGizmo_->OnKeys(count, keys_.data());
    }
  }
  for (uint16_t code : keys_) {
    if (code != kKeyEscape && code != kKeyEnter) continue;
    const Layer* top = GetTopLayer();
    const Page* page = top != nullptr ? top->CurrentPage() : nullptr;
    if (page == nullptr) continue;
    // The target's name is copied: its click may change the page.
    const std::string target = code == kKeyEscape ? page->EscTarget() : page->EnterTarget();
    GoToTarget(target.c_str());
  }
  OnKeys(count, keys_.data(), static_cast<uint32_t>(previousInput_.buttons));
}

void ScreenManager::UpdateFrameRate() {
  if (std::find(keys_.begin(), keys_.end(), kFrameRateKey) != keys_.end()) {
    frameRateShown_ = !frameRateShown_;
    if (!frameRateShown_) {
      framesCounted_ = 0;
      frameRate_ = 0;
      frameSeconds_ = 0.0f;
    }
  }
  if (!frameRateShown_) return;
  ++framesCounted_;
  frameSeconds_ += frameTime_;
  if (frameSeconds_ >= kFrameRatePeriod) {
    frameRate_ = static_cast<uint32_t>(static_cast<float>(framesCounted_) / frameSeconds_ + 0.5f);
    framesCounted_ = 0;
    frameSeconds_ = 0.0f;
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(frameRate_));
  int width = 0, height = 0;
  MeasureText(nullptr, text, &width, &height);
  if (width >= 1 && height >= 1) DrawText(nullptr, text, static_cast<float>(width), static_cast<float>(height), 0);
}

void ScreenManager::Update() {
  AdvanceClock(static_cast<float>(GetVidMan().GetFrameDelta()));
  SetFrontEndInputMode(kInputModeUpdating);
  ReadInputBlock();
  const int event = ComputeMouseEvent();
  RunDownInfoBoxes(frameTime_);

  Layer* top = GetTopLayer();
  const bool topChanged = top != hoverLayer_;
  bool hoverChanged = false;
  UpdateHover(event, top, &hoverChanged);
  Dispatch(event, top, topChanged, hoverChanged);
  hoverLayer_ = top;

  TakeKeys();

  if (GetFrontEndExitCode() == kExitRunning) {
    for (Gizmo* gizmo : registered_) gizmo->Update();
    if (Layer* running = GetTopLayer()) {
      running->OnMouseOver(input_.x, input_.y);
      running->EnterStep();
      running->Update();
    }
  }

  dragTime_ = event == kEventHeld ? dragTime_ + frameTime_ : 0.0f;
  UpdateFrameRate();
  // kEventMove is every frame without a button, whether the pointer moved or not.
  const bool buttonEvent = event != kEventNone && event != kEventMove;
  inputThisFrame_ = buttonEvent || !keys_.empty() || input_.x != previousInput_.x || input_.y != previousInput_.y ||
                    input_.buttons != previousInput_.buttons || input_.wheel != 0;
  previousInput_ = input_;
}

int ScreenManager::Draw(bool present) {
  Layer* top = GetTopLayer();
  if (top == nullptr || top->CurrentPage() == nullptr) {
    Fill().FillScreen(kNoPageColour);
    DrawText(nullptr, kNoPageText, 0.0f, 0.0f, 0);
    if (present) PresentFrame();
    return -1;
  }
  const int code = GetFrontEndExitCode();
  if (code != 0 && code != 3 && code != kExitRunning) return -1;

  // A page nobody touched this frame may be left undrawn when it came out as the frame
  // shown (the device compares); over a scene the frame is the scene's.
  if (present && !inputThisFrame_ && !drawnOverScene_) AllowRepeatedFrontEndFrame();
  if (!drawSuppressed_) {
    // Layers under one whose page covers the whole screen cannot be seen.
    size_t first = 0;
    for (size_t i = stack_.size(); i-- > 0;) {
      const Page* page = stack_[i]->CurrentPage();
      if (page != nullptr && FillsScreen(*page)) {
        first = i;
        break;
      }
    }
    top->EnterStep();
    for (size_t i = first; i < stack_.size(); ++i) {
      Layer* layer = stack_[i];
      const Page* shown = layer->ShownPage();
      if (shown != nullptr && shown->GetSurface() == nullptr && !drawnOverScene_) {
        Fill().FillScreen(kNoSurfaceColour);
        continue;
      }
      layer->Draw();
    }
    DrawInfoBoxes();
    DrawDragIcon();
    DrawTooltip();
  }

  if (timedMessageTime_ <= 0.0f) {
    if (present) PresentFrame();
  } else {
    ShowMessage(timedMessage_.c_str(), true);
    timedMessageTime_ -= frameTime_;
  }
  drawSuppressed_ = false;
  return 0;
}
