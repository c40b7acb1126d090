// Gizmo: defaults of the virtual operations, the tree, texts, positions, the state machine,
// the animation of the state's pictures and the caption.
#include "frontend/toolkit/gizmo.h"

#include <strings.h>

#include <algorithm>

#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"

namespace {
// Carries a widget from loading to its picture on the screen. FinishLoad makes one placement for
// each distinct surface of the attribute set; each Update then rebinds if asked, advances the
// animation, places the state's picture and calls the kind's Draw. state_ ties these steps
// together, since it selects both the frame entry and the caption font, while frameIndex_ selects
// the sub-frame. Children form an owned linked list through which disabling, visibility and moves
// pass down, but Update does not visit them.
const std::string kEmpty;
}  // namespace

Gizmo::Gizmo() = default;

// The manager is told first, while the gizmo is still whole. It comes from GetScreenManager and
// not from manager_, so a gizmo that was never given a manager is forgotten too.
Gizmo::~Gizmo() {
  if (ScreenManager* manager = GetScreenManager()) manager->ForgetGizmo(this);
  for (auto& list : actions_) list.clear();
  Gizmo* child = firstChild_;
  while (child != nullptr) {
    // The link is part of the child being deleted, so it has to be read before the delete.
    Gizmo* next = child->nextSibling_;
    delete child;
    child = next;
  }
  firstChild_ = nullptr;
  childCount_ = 0;
  tooltipFont_.clear();
  tooltipMap_.clear();
  for (std::string& text : tooltip_) text.clear();
  for (int i = 2; i >= 0; --i) caption_[i].clear();
  positions_.Clear();
  surfaces_.clear();
  friendNames_.clear();
  captions_.clear();
}

// --- Virtual operations -------------------------------------------------------------------

int Gizmo::GetX0() const { return GetPositionX(0); }
int Gizmo::GetY0() const { return GetPositionY(0); }
int Gizmo::GetX1() const { return GetPositionX(1); }
int Gizmo::GetY1() const { return GetPositionY(1); }

bool Gizmo::HitTest(int x, int y) const { return visible_ && ScreenRect::HitTest(x, y); }

void Gizmo::Draw(int*, int*, int*, int*) {}
bool Gizmo::ReadCustomData(OscReader*) { return false; }
bool Gizmo::WriteCustomData(std::FILE*, int) { return false; }

// The flag overwrites whatever each child had: a child disabled on its own is enabled again
// together with its parent. state_ does not change here.
void Gizmo::SetDisabled(bool disabled) {
  disabled_ = disabled;
  for (Gizmo* child = firstChild_; child != nullptr; child = child->nextSibling_) child->SetDisabled(disabled);
}

// As with SetDisabled, showing a parent also shows children that had been hidden one by one.
void Gizmo::SetVisible(bool visible) {
  visible_ = visible;
  for (Gizmo* child = firstChild_; child != nullptr; child = child->nextSibling_) child->SetVisible(visible);
}

void Gizmo::SetState(int32_t state) {
  // Setting the current state again keeps the time already gathered, so a caller may repeat it
  // every frame without holding up the animation.
  if (state != state_) animTime_ = 0.0f;
  state_ = state;
}

void Gizmo::Update() {
  if (surfacesDirty_) {
    Bind();
    surfacesDirty_ = false;
  }
  // This comes before the visibility test, so the animation of a hidden gizmo keeps running if it
  // is updated.
  AdvanceAnimation();
  if (!visible_) return;
  PlaceStateFrame();
  // Draw gets a writable copy of the constant. The box starts inside out (top 600, bottom 0, left
  // 800, right 0), so widening it by minimum and maximum with a first rectangle yields exactly
  // that rectangle.
  int box[4] = {kEmptyBox[0], kEmptyBox[1], kEmptyBox[2], kEmptyBox[3]};
  Draw(&box[0], &box[1], &box[2], &box[3]);
}

int Gizmo::OnMouseEnter() { return 0; }
int Gizmo::OnMouseLeave() { return 0; }
void Gizmo::OnDragStart() {}
int Gizmo::OnDragged() { return 0; }
bool Gizmo::OnKeys(int, const uint16_t*) { return false; }
int Gizmo::ReservedHook18() { return 1; }
int Gizmo::OnClicked() { return 1; }
int Gizmo::OnThirdPress() { return 1; }
int Gizmo::OnThirdRelease() { return 0; }
bool Gizmo::Refresh() { return true; }
void Gizmo::OnRefresh() {}
void Gizmo::OnApply() {}
int Gizmo::OnScrollUp() { return 0; }
int Gizmo::OnScrollDown() { return 0; }
bool Gizmo::OnClick(int) { return false; }
bool Gizmo::OnDrop(const char*, int32_t, int32_t) { return false; }

void Gizmo::GetColours(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
  for (uint32_t* out : {a, b, c, d}) {
    if (out != nullptr) *out = kDefaultColour;
  }
}

bool Gizmo::UpdateState() { return false; }
void Gizmo::OnLoaded() {}
void Gizmo::ReservedHook32() {}
int Gizmo::OnMouseDown() { return 0; }
int Gizmo::OnMouseUp() { return 0; }
int Gizmo::OnMouseDrag() { return 0; }
int Gizmo::OnActivate() { return 0; }
int Gizmo::OnDeactivate() { return 0; }
void Gizmo::Bind() {}
void Gizmo::OnFrame() {}
bool Gizmo::AcceptsDrop(const char*) { return false; }

// --- The tree -----------------------------------------------------------------------------

void Gizmo::AddChild(Gizmo* child, bool atFront) {
  // A gizmo linked to itself would make every walk over the children endless. The child must not
  // be in another list either: its nextSibling_ is overwritten below, and two parents would both
  // delete it.
  if (child == nullptr || child == this) return;
  // The three links are copied once and into this child alone. Descendants it already has keep
  // theirs, and a later SetManager, SetLayer or SetPage on the parent does not reach it.
  child->manager_ = manager_;
  child->layer_ = layer_;
  child->page_ = page_;
  // In an empty list front and back are the same place, and the walk below needs a first child to
  // start from.
  if (atFront || firstChild_ == nullptr) {
    child->nextSibling_ = firstChild_;
    firstChild_ = child;
  } else {
    Gizmo* last = firstChild_;
    while (last->nextSibling_ != nullptr) last = last->nextSibling_;
    child->nextSibling_ = nullptr;
    last->nextSibling_ = child;
  }
  ++childCount_;
}

Gizmo* Gizmo::GetChild(int n) const {
  if (n < 0) return nullptr;
  Gizmo* child = firstChild_;
  // Running off the end of the list leaves null, so an n that is too large needs no test of its
  // own.
  for (int i = 0; i < n && child != nullptr; ++i) child = child->nextSibling_;
  return child;
}

const char* Gizmo::GetChildText(int n) const {
  const Gizmo* child = GetChild(n);
  // This is the text set by SetCaptionText(1, ...), not an element of the captions_ list that
  // SetCaption fills.
  return child != nullptr ? child->caption_[0].c_str() : nullptr;
}

Gizmo* Gizmo::RemoveChild(Gizmo* child) {
  if (child == nullptr) return nullptr;
  // link is the address of the pointer that leads to the child, so the first child and a later one
  // are unlinked in the same way. The removed child keeps its manager, layer and page.
  for (Gizmo** link = &firstChild_; *link != nullptr; link = &(*link)->nextSibling_) {
    if (*link == child) {
      *link = child->nextSibling_;
      child->nextSibling_ = nullptr;
      --childCount_;
      return child;
    }
  }
  return nullptr;
}

void Gizmo::Move(int dx, int dy) {
  Translate(dx, dy);
  // Children are moved and bound before this gizmo's own Bind. Offset points need no change, as
  // GetPosition adds them to the moved left_ and top_.
  for (Gizmo* child = firstChild_; child != nullptr; child = child->nextSibling_) child->Move(dx, dy);
  Bind();
}

// --- Texts --------------------------------------------------------------------------------

void Gizmo::SetCaption(const char* text, int n) {
  const std::string value = text != nullptr ? text : "";
  // Captions count from 0, but n = 0 appends, so the first one cannot be replaced here. With two
  // captions stored, n = 1 replaces the second and n = 2 is ignored.
  if (n < 1) {
    captions_.push_back(value);
  } else if (n < static_cast<int>(captions_.size())) {
    captions_[static_cast<size_t>(n)] = value;
  }
}

const char* Gizmo::GetCaption(int n) const {
  if (n < 0 || n >= static_cast<int>(captions_.size())) return "";
  return captions_[static_cast<size_t>(n)].c_str();
}

void Gizmo::AddFriendName(const char* name) { friendNames_.emplace_back(name != nullptr ? name : ""); }

const char* Gizmo::GetFriendName(int n) const {
  if (n < 0 || n >= static_cast<int>(friendNames_.size())) return nullptr;
  return friendNames_[static_cast<size_t>(n)].c_str();
}

void Gizmo::SetCaptionText(int which, const char* text) {
  if (which >= 1 && which <= 3) caption_[which - 1] = text != nullptr ? text : "";
}

const std::string& Gizmo::GetCaptionText(int which) const {
  // The function returns a reference, so an unknown number needs a string that outlives the call;
  // a temporary would dangle.
  return which >= 1 && which <= 3 ? caption_[which - 1] : kEmpty;
}

void Gizmo::SetTooltip(int which, const char* text) {
  if (which >= 1 && which <= 3) tooltip_[which - 1] = text != nullptr ? text : "";
}

const std::string& Gizmo::GetTooltip(int which) const {
  return which >= 1 && which <= 3 ? tooltip_[which - 1] : kEmpty;
}

// --- The attribute set --------------------------------------------------------------------

const char* Gizmo::SetSound(AttributeSet::Sound which) const {
  return attributeSet_ != nullptr ? attributeSet_->GetSound(which).c_str() : nullptr;
}
const char* Gizmo::SetFontName(int n) const {
  return attributeSet_ != nullptr ? attributeSet_->GetFont(n).c_str() : nullptr;
}
const char* Gizmo::GetClickSound() const { return SetSound(AttributeSet::kSoundClick); }
const char* Gizmo::GetReleaseSound() const { return SetSound(AttributeSet::kSoundRelease); }
const char* Gizmo::GetFocusSound() const { return SetSound(AttributeSet::kSoundFocus); }
const char* Gizmo::GetDragSound() const { return SetSound(AttributeSet::kSoundDrag); }
const char* Gizmo::GetFontName() const { return SetFontName(1); }
const char* Gizmo::GetFont2Name() const { return SetFontName(2); }
const char* Gizmo::GetFont3Name() const { return SetFontName(3); }

AttributeFrame* Gizmo::GetAttributeEntry(int n) const {
  return attributeSet_ != nullptr ? attributeSet_->Frames().GetFrame(n) : nullptr;
}

void Gizmo::ApplyAttributeSet(bool useSize, bool useOffset) {
  if (attributeSet_ == nullptr) return;
  // Both sides must be positive: a set with width 120 and height 0 leaves the gizmo's size alone.
  if (useSize && attributeSet_->Width() > 0 && attributeSet_->Height() > 0) {
    SetSize(attributeSet_->Width(), attributeSet_->Height());
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (useOffset && attributeSet_->GetOffsetPairs(&x0, &y0, &x1, &y1)) SetOffsets(x0, y0, x1, y1);
}

// --- Positions ----------------------------------------------------------------------------

bool Gizmo::GetPosition(int n, int* x, int* y) const {
  uint16_t a = 0, b = 0;
  bool found = false;
  // The choice is made for each index, not for the whole list: with one own point, point 0 is the
  // gizmo's and point 1 comes from the attribute set.
  if (n >= 0 && n < positions_.Count()) {
    found = positions_.Get(n, &a, &b);
  } else if (attributeSet_ != nullptr) {
    found = attributeSet_->OffsetPoints().Get(n, &a, &b);
  }
  // Points are stored relative to the corner: with left_ at 100, a stored 20 gives 120. When
  // nothing is found, both outputs still receive kUnset.
  if (x != nullptr) *x = found ? left_ + a : kUnset;
  if (y != nullptr) *y = found ? top_ + b : kUnset;
  return found;
}

int Gizmo::GetPositionX(int n) const {
  int x = kUnset;
  GetPosition(n, &x, nullptr);
  return x;
}

int Gizmo::GetPositionY(int n) const {
  int y = kUnset;
  GetPosition(n, nullptr, &y);
  return y;
}

// --- State --------------------------------------------------------------------------------

void Gizmo::SetDown(bool down) {
  // Down and over are two independent flags folded into one number, and only the down half changes
  // here: kOver becomes kOverDown and goes back to kOver on release. A call that would change
  // nothing does not reach SetState.
  switch (state_) {
    case kNormal:
      if (down) SetState(kDown);
      break;
    case kDown:
      if (!down) SetState(kNormal);
      break;
    case kOver:
      if (down) SetState(kOverDown);
      break;
    case kOverDown:
      if (!down) SetState(kOver);
      break;
    case kDisabled:
      // Down and over read from the disabled state itself, where both are clear.
      if (!disabled_) SetState(down ? (IsOver() ? kOverDown : kDown) : (IsOver() ? kOver : kNormal));
      break;
    // A state outside the five, such as a drop-down's kOpenPressed (5), is left as it is.
    default:
      break;
  }
}

void Gizmo::SetOver(bool over) {
  // The mirror of SetDown, with the down half kept: a pointer that leaves a held gizmo turns
  // kOverDown into kDown, and coming back restores kOverDown, so the press survives.
  switch (state_) {
    case kNormal:
      if (over) SetState(kOver);
      break;
    case kDown:
      if (over) SetState(kOverDown);
      break;
    case kOver:
      if (!over) SetState(kNormal);
      break;
    case kOverDown:
      if (!over) SetState(kDown);
      break;
    case kDisabled:
      if (!disabled_) SetState(over ? (IsDown() ? kOverDown : kOver) : (IsDown() ? kDown : kNormal));
      break;
    default:
      break;
  }
}

int Gizmo::GoToPage(const char* name) { return manager_ != nullptr ? manager_->GoToPage(name, true) : -1; }

float Gizmo::FrameTime() const { return manager_ != nullptr ? manager_->GetScale() : 0.0f; }

// --- Actions ------------------------------------------------------------------------------

void Gizmo::AddAction(Trigger trigger, std::unique_ptr<GizmoAction> action) {
  // Nulls are dropped here because RunActions calls each entry without a test.
  if (action != nullptr) actions_[trigger].push_back(std::move(action));
}

// By index, so an action that adds to the list stays safe. A SIMULATECLICK that comes back
// to this gizmo (itself, or two gizmos pressing each other) does not run the list again
// while it runs, which would never end.
int Gizmo::RunActions(Trigger trigger) {
  // The guard is kept per trigger, so a click action can still run this gizmo's release list.
  // Actions must not delete the gizmo, since the loop and the reset of the flag use it afterwards.
  if (runningActions_[trigger]) return 0;
  runningActions_[trigger] = true;
  // The size is read again on each turn, so an action appended meanwhile runs in the same pass.
  for (size_t i = 0; i < actions_[trigger].size(); ++i) actions_[trigger][i]->Execute(*this);
  runningActions_[trigger] = false;
  return 0;
}

// --- Animation ----------------------------------------------------------------------------

// The state's frame entry steps through its sub-frames: rule 0 stops on the last one, rule 1
// repeats the entry and all but the last.
void Gizmo::AdvanceAnimation() {
  const AttributeFrame* entry = GetAttributeEntry(state_);
  if (entry == nullptr) return;
  const int count = entry->subFrameCount;
  // An entry without sub-frames resets the index; one left over from an earlier state would make
  // PlaceStateFrame walk past the entry and place nothing.
  if (count <= 0) {
    frameIndex_ = 0;
    return;
  }
  animTime_ += FrameTime();
  // With a delta of 0.1 and updates of 0.04, the step comes on the third update, at 0.12. The
  // surplus is dropped when the time is cleared, and one update makes at most one step, however
  // long it took.
  if (animTime_ < entry->delta) return;
  // The countdown moves with animation steps, not with updates: a value of 3 plays the focus sound
  // on the third step and then rests at 0. A negative value moves away from 0 and plays the sound
  // on each step.
  if (soundCountdown_ != 0) {
    --soundCountdown_;
    const char* focus = GetFocusSound();
    if (soundCountdown_ < 1 && manager_ != nullptr && focus != nullptr && focus[0] != '\0') {
      manager_->PlaySound(manager_->FindSound(focus));
    }
  }
  animTime_ = 0.0f;
  if (entry->rule == 0) {
    // Index 0 is the entry itself and 1 to count are its sub-frames. With three sub-frames the
    // index runs 0, 1, 2, 3 and stays at 3.
    frameIndex_ = std::min(frameIndex_ + 1, count);
  } else if (entry->rule == 1) {
    // With three sub-frames the index runs 0, 1, 2, 0, so the third is not shown. A rule other
    // than 0 or 1 leaves the index where it is.
    frameIndex_ = (frameIndex_ + 1) % count;
  }
}

void Gizmo::PlaceStateFrame() {
  const AttributeFrame* frame = GetAttributeEntry(state_);
  // Follows the chain frameIndex_ links from the entry. A chain shorter than that ends in null,
  // and then no picture is placed.
  for (int i = 0; i < frameIndex_ && frame != nullptr; ++i) {
    frame = frame->nextSub;
  }
  if (frame == nullptr || frame->surface == nullptr) return;
  SurfacePlacement* placement = FindSurface(frame->surface->Name().c_str());
  if (placement == nullptr) return;
  // The rectangle comes from the current frame and not from placement->entry, because frames that
  // share a surface share one placement, made for the first of them.
  Place(*placement, frame->left, frame->top, left_, top_, frame->right - frame->left, frame->bottom - frame->top);
}

// --- Pictures -----------------------------------------------------------------------------

SurfacePlacement* Gizmo::AddSurface(const AttributeFrame* entry, bool visible) {
  if (entry == nullptr || entry->surface == nullptr) return nullptr;
  auto placement = std::make_unique<SurfacePlacement>();
  placement->frame.Create(true);
  placement->name = entry->surface->Name();
  placement->texture.surfaceName = entry->surface->Name();
  placement->frame.SetSurfaceName(entry->surface->Name().c_str());
  placement->visible = visible;
  // Only the pointer is kept, so the attribute set's frames must outlive the placement or be
  // followed by RebuildSurfaces.
  placement->entry = entry;
  surfaces_.push_back(std::move(placement));
  // Placements are held by pointer, so the result stays valid while more are added, until
  // RebuildSurfaces clears the list.
  return surfaces_.back().get();
}

SurfacePlacement* Gizmo::AddSurfaceAt(int width, int height, bool visible) {
  if (width <= 0 || height <= 0) return nullptr;
  auto placement = std::make_unique<SurfacePlacement>();
  placement->frame.Create(true);
  placement->name = name_;
  // The stand-by name goes to the texture only; the placement of an unnamed gizmo keeps an empty
  // name for FindSurface.
  placement->texture.baseName = name_.empty() ? "GIZMO" : name_;
  placement->texture.width = width;
  placement->texture.height = height;
  placement->texture.generated = true;
  placement->visible = visible;
  placement->movieTarget = true;
  surfaces_.push_back(std::move(placement));
  return surfaces_.back().get();
}

SurfacePlacement* Gizmo::FindSurface(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& placement : surfaces_) {
    // Case is ignored and the first match wins, so RebuildSurfaces treats surface names that
    // differ only in case as one.
    if (strcasecmp(placement->name.c_str(), name) == 0) return placement.get();
  }
  return nullptr;
}

SurfacePlacement* Gizmo::GetItem(int n) const {
  if (n < 0 || n >= static_cast<int>(surfaces_.size())) return nullptr;
  return surfaces_[static_cast<size_t>(n)].get();
}

int Gizmo::PlaceSurface(int n, int x0, int y0, int x1, int y1) {
  SurfacePlacement* placement = GetItem(n);
  if (placement == nullptr) return -1;
  const int srcLeft = placement->entry != nullptr ? placement->entry->left : 0;
  const int srcTop = placement->entry != nullptr ? placement->entry->top : 0;
  // The corners give a size, not a scale: (10, 20) to (110, 70) asks for 100 x 50 source pixels,
  // and a larger rectangle does not stretch the picture. Reversed corners give a negative size and
  // -1.
  return Place(*placement, srcLeft, srcTop, x0, y0, x1 - x0, y1 - y0);
}

int Gizmo::PlaceNamedSurface(const char* name, int x0, int y0, int x1, int y1) {
  SurfacePlacement* placement = FindSurface(name);
  if (placement == nullptr) return -1;
  const int srcLeft = placement->entry != nullptr ? placement->entry->left : 0;
  const int srcTop = placement->entry != nullptr ? placement->entry->top : 0;
  return Place(*placement, srcLeft, srcTop, x0, y0, x1 - x0, y1 - y0);
}

// The quad shows the source rectangle from (srcLeft, srcTop), as much of it as lies inside
// the surface, at the same size in virtual pixels.
int Gizmo::Place(SurfacePlacement& placement, int srcLeft, int srcTop, int x, int y, int width, int height) {
  if (manager_ == nullptr || !placement.visible) return -1;
  Surface* surface = placement.texture.Acquire(*manager_);
  if (surface == nullptr || surface->GetImage() == nullptr) return -1;
  const int surfaceW = surface->Width(), surfaceH = surface->Height();
  // A negative corner is moved to 0 without shifting the target or shrinking the requested size.
  srcLeft = std::max(srcLeft, 0);
  srcTop = std::max(srcTop, 0);
  // With a surface 256 wide, srcLeft 200 and width 100, only 56 columns remain and the quad
  // becomes 56 wide.
  width = std::min(width, surfaceW - srcLeft);
  height = std::min(height, surfaceH - srcTop);
  // A corner at or past the surface's edge ends here with nothing left to show. The test also
  // keeps the divisions below from dividing by zero.
  if (width <= 0 || height <= 0 || surfaceW <= 0 || surfaceH <= 0) return -1;
  placement.frame.SetSurfaceName(surface->Name().c_str());
  placement.frame.Bind(*surface);
  placement.frame.SetPosition(float(x), float(y));
  placement.frame.SetSize(float(width), float(height));
  // These factors turn surface pixels into texture coordinates. With a UScale of 1 and a width of
  // 256, srcLeft 64 becomes 0.25 and a width of 128 becomes 0.5. SetUV takes the extent first and
  // the corner second.
  const float us = surface->UScale() / float(surfaceW), vs = surface->VScale() / float(surfaceH);
  placement.frame.SetUV(float(width) * us, float(height) * vs, float(srcLeft) * us, float(srcTop) * vs);
  return placement.frame.Draw(*manager_);
}

void Gizmo::RebuildSurfaces() {
  // This also drops placements made by AddSurfaceAt and ends the life of pointers from FindSurface
  // or GetItem.
  surfaces_.clear();
  if (attributeSet_ == nullptr) return;
  const FrameSet& frames = attributeSet_->Frames();
  for (int n = 0; n < frames.Count(); ++n) {
    // The first turn takes the entry itself and the later ones its sub-frames, so a surface used
    // only by a sub-frame gets a placement too.
    for (const AttributeFrame* frame = frames.GetFrame(n); frame != nullptr; frame = frame->nextSub) {
      if (frame->surface != nullptr && FindSurface(frame->surface->Name().c_str()) == nullptr) {
        AddSurface(frame, true);
      }
    }
  }
}

void Gizmo::ReleaseSurfaces() {
  // Only the image is detached; the placements stay in the list with their names and entries, so
  // pointers to them remain good.
  for (auto& placement : surfaces_) placement->frame.DetachImage();
}

// --- Loading and captions -----------------------------------------------------------------

void Gizmo::FinishLoad() {
  // The rebuild empties the placement list, so it must precede OnLoaded; placements that a kind
  // adds there would otherwise be lost.
  RebuildSurfaces();
  OnLoaded();
}

int Gizmo::DrawCaption(int* top, int* bottom, int* left, int* right) {
  const std::string& caption = caption_[0];
  // The outputs are written only when text is drawn, so on an early return, even one with 0, the
  // caller's box keeps its values.
  if (caption.empty()) return -1;
  if (attributeSet_ == nullptr) return 0;
  // Indexed by state: normal and disabled use font 1, down and over font 2, over and down together
  // font 3.
  static constexpr int kFontByState[5] = {1, 2, 2, 3, 1};
  int font = state_ >= 0 && state_ < 5 ? kFontByState[state_] : 1;
  // The disabled flag outranks the table, whatever the state, except that kDown keeps font 2.
  if (disabled_ && state_ != kDown) font = 4;
  const ScreenRect* reference = nullptr;
  if (page_ != nullptr) reference = page_;
  else if (layer_ != nullptr) reference = layer_;
  if (reference == nullptr || manager_ == nullptr) return -1;
  // The font has to be current before measuring, as the measuring call is not told which font to
  // use.
  manager_->SetCurrentFont(attributeSet_->GetFont(font).c_str());
  int width = 0, height = 0;
  manager_->MeasureTranslatedText(caption.c_str(), &width, &height);
  if (width < 1 || height < 1) return 0;
  int x = GetX0();
  // A missing point reads as -1 and falls left of a reference that starts at 0, so the text is
  // centred: from 100 to 300 with a width of 80, x is 100 + (200 - 80) / 2 = 160. Each axis
  // decides for itself, and a point left of the page or layer is centred as well.
  if (x < reference->Left()) x = left_ + (right_ - left_ - width) / 2;
  int y = GetY0();
  if (y < reference->Top()) y = top_ + (bottom_ - top_ - height) / 2;
  manager_->DrawTranslatedTextInRect(caption.c_str(), x, y, x + width, y + height, 0);
  if (top != nullptr) *top = y;
  if (bottom != nullptr) *bottom = y + height;
  if (left != nullptr) *left = x;
  if (right != nullptr) *right = x + width;
  return 0;
}
