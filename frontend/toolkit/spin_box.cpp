// SpinBox and the drop-down menu spin box: stepping, editing and drawing.
#include "frontend/toolkit/spin_box.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "shell/trace_log.h"

namespace {

// Anchors of a text drawn in a rectangle: the rectangle's point that the text's same point
// lies on.
constexpr int kAnchorTopLeft = 0;
constexpr int kAnchorLeftMiddle = 6;
constexpr int kAnchorRightMiddle = 7;
constexpr int kAnchorCentre = 8;

// The label alignment's anchor: 0 left, 1 right, 2 centred.
int LabelAnchor(int32_t alignment) {
  switch (alignment) {
    case 0: return kAnchorLeftMiddle;
    case 2: return kAnchorCentre;
    default: return kAnchorRightMiddle;
  }
}

void PutBox(int* top, int* bottom, int* left, int* right, int t, int b, int l, int r) {
  if (top != nullptr) *top = t;
  if (bottom != nullptr) *bottom = b;
  if (left != nullptr) *left = l;
  if (right != nullptr) *right = r;
}

// What a press or a held repeat made of the box's value, for the trace's readers (scripted
// walks wait on it; a long frame can repeat a held press).
void TraceShown(const SpinBox& box) {
  TRACE(2, "Spin box \"%s\" shows \"%s\"", box.Name().c_str(), box.GetText() != nullptr ? box.GetText() : "");
}

}  // namespace

// --- The spin box ------------------------------------------------------------------------

// The input box is made without a buffer, text or length. A press activates the box, which
// begins an edit: it keeps the application's value text (an input box's restore-on-edit
// would empty it on every arrow press).
SpinBox::SpinBox(int32_t style) : style_(style) { SetRestoreOnEdit(false); }

int SpinBox::OnMouseEnter() {
  SetState(kSpinPointed);
  return 0;
}

int SpinBox::OnMouseLeave() {
  SetState(kSpinNormal);
  return 0;
}

bool SpinBox::OnKeys(int, const uint16_t*) { return false; }

int SpinBox::OnMouseDown() {
  if (IsDisabled()) return -1;
  // A new press starts the repeat delay from zero, or time left over from the last hold would make
  // OnMouseDrag repeat too early.
  holdTime_ = 0.0f;
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  const int x0 = GetX0(), x1 = GetX1();
  // The zone's look, the step it makes and whether it is the text zone.
  auto zone = [this](int32_t state, int direction, bool textZone) {
    // The state goes first, so ChangeValue already sees the held zone. The trace comes last, so it
    // shows the text that ChangeValue set. A press on an arrow zone passes false to SetEditing and
    // so leaves a running edit.
    SetState(state);
    ChangeValue(direction);
    if (textZone) OnTextZonePressed();
    SetEditing(textZone);
    TraceShown(*this);
  };
  switch (style_) {
    case 0:
      // Decrement left of X0, increment right of X1; the value between them (X1 included)
      // takes no press.
      if (x < x0) {
        zone(kSpinDecrementHeld, 0, false);
      } else if (x > x1) {
        zone(kSpinIncrementHeld, 1, false);
      }
      break;
    case 1:
      if (x < x0) {
        zone(kSpinDecrementHeld, 0, false);
      } else if (x < x1) {
        zone(kSpinIncrementHeld, 1, false);
      } else {
        zone(kSpinIncrementHeld, 1, true);
      }
      break;
    case 2:
      // Style 1 mirrored, for a layout whose zones run right to left.
      if (x > x0) {
        zone(kSpinIncrementHeld, 0, false);
      } else if (x > x1) {
        zone(kSpinDecrementHeld, 1, false);
      } else {
        zone(kSpinDecrementHeld, 1, true);
      }
      break;
    default:
      break;
  }
  if (OnActivate() == 0) RunClickActions();
  return 0;
}

int SpinBox::OnMouseUp() {
  if (IsDisabled()) return -1;
  const int32_t state = GetState();
  SetState(state == kSpinDecrementHeld || state == kSpinIncrementHeld ? kSpinReleased : kSpinPointed);
  if (OnDeactivate() == 0) RunReleaseActions();
  return 0;
}

int SpinBox::HeldDirection() const {
  // OnMouseDrag calls this only in one of the two held states, so not incrementing means
  // decrementing. In style 2, state 4 gives 0 and state 3 gives 1; in the other styles it is the
  // other way round.
  const bool incrementState = GetState() == kSpinIncrementHeld;
  // Style 2's states pair with the opposite steps (see OnMouseDown).
  return (style_ == 2 ? !incrementState : incrementState) ? 1 : 0;
}

int SpinBox::OnMouseDrag() {
  const int32_t state = GetState();
  // OnFrame drops the held state when the pointer leaves the box, so sliding off ends the repeat,
  // and sliding back does not resume it without a new press.
  if ((state != kSpinDecrementHeld && state != kSpinIncrementHeld) || IsDisabled() || !autoRepeat_) return -1;
  holdTime_ += FrameTime();
  if (holdTime_ < kRepeatDelay) return 0;
  // Example: a hold time of 0.95 gives d = 0.2, leaves 0.85 and makes one step, since int(0.4) is
  // 0 and the clamp lifts it to 1. After a long frame, 2.75 gives d = 2, leaves 1.75 and makes
  // four steps. The upper bound keeps one very long frame from running the value away.
  const float d = holdTime_ - kRepeatBase;
  holdTime_ -= d / 2.0f;
  const int steps = std::clamp(static_cast<int>(2.0f * d), 1, kMaxStepsPerFrame);
  const int direction = HeldDirection();
  for (int i = 0; i < steps; ++i) ChangeValue(direction);
  TraceShown(*this);
  return 0;
}


void SpinBox::Bind() {
  const std::string& alignment = GetCaptionText(2);
  if (strcasecmp(alignment.c_str(), "l") == 0) {
    labelAlignment_ = 0;
  } else if (strcasecmp(alignment.c_str(), "r") == 0) {
    labelAlignment_ = 1;
  } else if (strcasecmp(alignment.c_str(), "c") == 0) {
    labelAlignment_ = 2;
  }
}

void SpinBox::OnFrame() {
  if (IsDisabled()) {
    SetState(kSpinDisabled);
  } else if (GetState() == kSpinDisabled) {
    SetState(kSpinNormal);
  } else {
    int x = 0, y = 0;
    if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
    if (!HitTest(x, y)) {
      SetState(kSpinNormal);
    } else if (GetState() == kSpinNormal) {
      // Inside the box only the normal look is replaced, so a held or released look survives while
      // the pointer rests there.
      SetState(kSpinPointed);
    }
  }
  OnFocusFrame();
}

void SpinBox::Draw(int* top, int* bottom, int* left, int* right) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetPosition(0, &x0, &y0);
  GetPosition(1, &x1, &y1);
  // The rectangle is handed out before the manager is tested, so the caller gets it even when
  // nothing can be drawn.
  PutBox(top, bottom, left, right, y0, y1, x0, x1);
  ScreenManager* manager = Manager();
  if (manager == nullptr) return;
  AttributeSet* set = GetAttributeSet();
  if (set != nullptr) manager->SetCurrentFont(set->GetFont(std::clamp(fontIndex_, 0, 2) + 1).c_str());
  int x2 = 0, y2 = 0, x3 = 0, y3 = 0;
  GetPosition(2, &x2, &y2);
  GetPosition(3, &x3, &y3);
  const std::string& label = GetCaptionText(1);

  if (style_ == 0) {
    // The width cut changes the text in place, so it works on a copy and the box's own text stays
    // whole.
    char value[kTextSize];
    std::strncpy(value, GetText(), kTextSize - 1);
    // strncpy writes no terminator when the source fills all 255 characters.
    value[kTextSize - 1] = '\0';
    manager->TruncateTextToWidth(GetX1() - GetX0(), value);
    manager->DrawTranslatedTextCentred(value, x0, y0, x1, y1);
    // The label uses font 2 whatever fontIndex_ says. The switch has to wait until the value is
    // drawn, since the draw calls take the manager's current font.
    if (set != nullptr) manager->SetCurrentFont(set->GetFont(2).c_str());
    char caption[kTextSize];
    std::strncpy(caption, label.c_str(), kTextSize - 1);
    caption[kTextSize - 1] = '\0';
    manager->TruncateTextToWidth(x3 - x2, caption);
    manager->DrawTranslatedTextInRect(caption, x2, y2, x3, y3, LabelAnchor(labelAlignment_));
    return;
  }

  int w = 0, h = 0;
  manager->MeasureTranslatedText(GetText(), &w, &h);
  manager->DrawTranslatedTextInRect(GetText(), x1, y1, x1 + w, y1 + h, kAnchorTopLeft);
  if (label.empty()) return;
  if (set != nullptr) manager->SetCurrentFont(set->GetFont(2).c_str());
  int lw = 0, lh = 0;
  manager->MeasureTranslatedText(label.c_str(), &lw, &lh);
  switch (labelAlignment_) {
    case 0:
      manager->DrawTranslatedTextInRect(label.c_str(), x2, y2, x3 < 0 ? x2 + lw : x3, y2 + lh, kAnchorLeftMiddle);
      break;
    case 1:
      // The right edge is fixed and the left one follows the text: x3 = 300 and lw = 40 start the
      // label at 260.
      manager->DrawTranslatedTextInRect(label.c_str(), x3 - lw, y2, x3, y2 + lh, kAnchorRightMiddle);
      break;
    case 2:
      manager->DrawTranslatedTextInRect(label.c_str(), x2, y2, x3, y2 + lh, kAnchorCentre);
      break;
    default:
      break;
  }
}

// --- The drop-down menu spin box ---------------------------------------------------------

bool Generic_DropDownMenuSpinBox::IsOpen() const {
  switch (GetState()) {
    case kOpen:
    case kScrollUpPressed:
    case kScrollDownPressed:
    case kScrollUpPointed:
    case kScrollDownPointed: return true;
    default: return false;
  }
}

void Generic_DropDownMenuSpinBox::GetPlace(int n, int* x, int* y) const {
  const bool known = n >= 0 && n < kPlaceCount;
  if (x != nullptr) *x = known ? places_[n].x : -1;
  if (y != nullptr) *y = known ? places_[n].y : -1;
}

bool Generic_DropDownMenuSpinBox::Inside(int n, int x, int y) const {
  // n names the first of two corners and may be at most 10, as n + 1 is read too. Points on the
  // edge don't count, and two equal corners hold no point at all.
  const Place& a = places_[n];
  const Place& b = places_[n + 1];
  return x > a.x && x < b.x && y > a.y && y < b.y;
}

int Generic_DropDownMenuSpinBox::PositionCount() const {
  const AttributeSet* set = GetAttributeSet();
  const int fromSet = set != nullptr ? set->OffsetPoints().Count() : 0;
  return std::max(Positions().Count(), fromSet);
}

int Generic_DropDownMenuSpinBox::ReachableEntries() const {
  // entryCount_ is set apart from the list and can be larger than it. Draw indexes entries_ within
  // this bound and would read past the end without it.
  return std::min(entryCount_, static_cast<int32_t>(entries_.size()));
}

void Generic_DropDownMenuSpinBox::ScrollUp() {
  if (scrollTop_ > 0) --scrollTop_;
}

void Generic_DropDownMenuSpinBox::ScrollDown() {
  // The bound counts every position of the gizmo, the places' 12 among them, as the
  // descriptions are laid out for.
  if (scrollTop_ < entryCount_ + 4 - PositionCount()) ++scrollTop_;
}

void Generic_DropDownMenuSpinBox::Step(int direction) {
  if (entryCount_ < 1) return;
  if (direction == 1) {
    ++currentIndex_;
    // The double test also catches an index that was set out of range. With 5 entries, 4 becomes 5
    // and wraps to 0. Going down, 0 becomes -1 and wraps to 4, and a stray 9 becomes 8 and lands
    // on 4 too.
    if (currentIndex_ >= entryCount_ || currentIndex_ < 0) currentIndex_ = 0;
  } else {
    --currentIndex_;
    if (currentIndex_ < 0 || currentIndex_ >= entryCount_) currentIndex_ = entryCount_ - 1;
  }
  OnValueChanged(direction);
}

void Generic_DropDownMenuSpinBox::SetDisabled(bool disabled) {
  // The order matters: the base class sets its own disabled look, and the closed state has to
  // overwrite it.
  Gizmo::SetDisabled(disabled);
  if (disabled) SetState(kClosed);
}

int Generic_DropDownMenuSpinBox::OnMouseLeave() {
  SetState(kClosed);
  return 0;
}

int Generic_DropDownMenuSpinBox::OnClicked() {
  // A press off the arrows leaves a closed box's state alone, so a double press on the value
  // arrives here as closed and opens the menu. While an arrow is held, the double press changes
  // nothing.
  switch (GetState()) {
    case kClosed:
    case kLeftPointed:
    case kRightPointed: SetState(kOpen); break;
    case kOpen:
    case kScrollUpPointed:
    case kScrollDownPointed: SetState(kClosed); break;
    default: break;
  }
  return 0;
}

int Generic_DropDownMenuSpinBox::OnMouseDown() {
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  switch (GetState()) {
    case kClosed:
    case kLeftPointed:
    case kRightPointed:
      if (Inside(kPlaceLeftArrow, x, y)) {
        SetState(kLeftPressed);
        Step(0);
      } else if (Inside(kPlaceRightArrow, x, y)) {
        SetState(kRightPressed);
        Step(1);
      }
      break;
    default:
      if (Inside(kPlaceScrollUp, x, y)) {
        SetState(kScrollUpPressed);
        ScrollUp();
      } else if (Inside(kPlaceScrollDown, x, y)) {
        SetState(kScrollDownPressed);
        ScrollDown();
      } else {
        // The pick: the row Draw last found under the pointer, else the current entry.
        currentIndex_ = hoveredIndex_;
        SetState(kClosed);
      }
      break;
  }
  // This runs after the step or the pick, so the kind's OnActivate can read the new index.
  // OnValueChanged belongs to Step and is not called for a pick.
  if (IsEnabled()) OnActivate();
  return 0;
}

int Generic_DropDownMenuSpinBox::OnMouseUp() {
  switch (GetState()) {
    // The pointer may have moved off the arrow by now. The next OnFrame tests it again, since the
    // pointed states, unlike the pressed ones, follow the pointer.
    case kLeftPressed: SetState(kLeftPointed); break;
    case kRightPressed: SetState(kRightPointed); break;
    case kScrollUpPressed: SetState(kScrollUpPointed); break;
    case kScrollDownPressed: SetState(kScrollDownPointed); break;
    default: break;
  }
  OnDeactivate();
  return 0;
}

void Generic_DropDownMenuSpinBox::Bind() {
  // The hook runs first, so positions it moves are still cached. Later moves of positions 0 to 11
  // take effect at the next Bind, while Draw reads the rows' positions afresh.
  OnBindValues();
  for (int n = 0; n < kPlaceCount; ++n) GetPosition(n, &places_[n].x, &places_[n].y);
}

void Generic_DropDownMenuSpinBox::OnFrame() {
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  switch (GetState()) {
    // A pressed arrow keeps its look until the release; a pressed scroll arrow scrolls on
    // every frame it is held.
    case kLeftPressed:
    case kRightPressed: break;
    case kScrollUpPressed: ScrollUp(); break;
    case kScrollDownPressed: ScrollDown(); break;
    case kClosed:
    case kLeftPointed:
    case kRightPointed:
      SetState(Inside(kPlaceLeftArrow, x, y) ? kLeftPointed : Inside(kPlaceRightArrow, x, y) ? kRightPointed : kClosed);
      break;
    default:
      SetState(Inside(kPlaceScrollUp, x, y)     ? kScrollUpPointed
               : Inside(kPlaceScrollDown, x, y) ? kScrollDownPointed
                                                : kOpen);
      break;
  }
  OnFrameEnd();
}

void Generic_DropDownMenuSpinBox::Draw(int* top, int* bottom, int* left, int* right) {
  PutBox(top, bottom, left, right, top_, bottom_, left_, right_);
  const int reachable = ReachableEntries();
  ScreenManager* manager = Manager();
  if (reachable < 1 || manager == nullptr) return;
  // The corrected index is written back: 9 with 5 reachable entries becomes 4 and stays so for
  // later steps.
  currentIndex_ = std::clamp(currentIndex_, 0, reachable - 1);
  AttributeSet* set = GetAttributeSet();
  const std::string font1 = set != nullptr ? set->GetFont(1) : std::string();
  const std::string font2 = set != nullptr ? set->GetFont(2) : std::string();
  if (set != nullptr) manager->SetCurrentFont(font1.c_str());
  const Place& value = places_[kPlaceValue];
  manager->DrawTranslatedTextInRect(entries_[size_t(currentIndex_)].c_str(), value.x, value.y, value.x, value.y,
                                    kAnchorTopLeft);
  if (!IsOpen()) return;

  // Set anew whenever the open menu is drawn, so a press off the rows picks the current entry and
  // just closes the menu.
  hoveredIndex_ = currentIndex_;
  int mx = 0, my = 0;
  manager->GetMousePosition(&mx, &my);
  const int positions = PositionCount();
  int entry = std::max(scrollTop_, 0);
  // Entry and position advance together, even past a position that cannot be had, so a row keeps
  // its entry. With a scroll top of 2 and 5 entries, positions 12, 13 and 14 show entries 2, 3 and
  // 4.
  for (int k = kFirstRowPosition; k < positions && entry < reachable; ++k, ++entry) {
    int px = 0, py = 0;
    if (!GetPosition(k, &px, &py)) continue;
    const char* text = entries_[size_t(entry)].c_str();
    // The row before may have left font 2 set. Measuring in font 1 also keeps the tested area the
    // same whether the row is pointed at or not.
    if (set != nullptr) manager->SetCurrentFont(font1.c_str());
    int w = 0, h = 0;
    manager->MeasureTranslatedText(text, &w, &h);
    // The edges count here, so two touching rows can both match; the later one then becomes the
    // pick.
    const bool under = mx >= px && mx <= px + w && my >= py && my <= py + h;
    if (under) {
      hoveredIndex_ = entry;
      if (set != nullptr) manager->SetCurrentFont(font2.c_str());
    }
    // The row's middle line stays put when the pointed row's font is another size.
    manager->DrawTranslatedTextInRect(text, px, py, px + w, py + h, kAnchorLeftMiddle);
  }
}
