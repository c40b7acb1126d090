// The scroll box's items and the box: grid layout, scrolling by arrows, wheel and thumb,
// hovering, selection and drawing.
#include "frontend/toolkit/scroll_box.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"

namespace {

// The owner's manager, else the live one.
ScreenManager* ManagerOf(const Gizmo* owner) {
  ScreenManager* manager = owner != nullptr ? owner->Manager() : nullptr;
  return manager != nullptr ? manager : GetScreenManager();
}

// Saturates at the int32 limits instead of wrapping, for positions and steps added up in 64 bits.
int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

// --- The items ---------------------------------------------------------------------------------

bool ScrollBoxItem::Contains(int x, int y) const {
  // The sums are made in 64 bits so that an item near the end of the range cannot overflow. Both
  // edges count as inside: an item at 10 with width 20 contains 10 to 30.
  const int64_t w = GetWidth(), h = GetHeight();
  return x >= x_ && int64_t(x) <= x_ + w && y >= y_ && int64_t(y) <= y_ + h;
}

// An ordering for sorting items, neither of which may be null. It is case-sensitive, so "Z" comes
// before "a".
bool ScrollBoxItem::LessByText(const ScrollBoxItem* a, const ScrollBoxItem* b) {
  // std::string compares its characters as unsigned bytes.
  return a->GetText() < b->GetText();
}

void ScrollBoxPictureItem::SetPicture(SurfacePlacement* picture) {
  picture_ = picture;
  pictureWidth_ = pictureHeight_ = 0;
  if (picture == nullptr) return;
  // The size comes from the attribute entry if there is one, then from the texture's stated size,
  // and only then from the surface itself, which has to be acquired for it. If none of them
  // answers, the size stays 0 x 0.
  if (picture->entry != nullptr) {
    pictureWidth_ = picture->entry->right - picture->entry->left;
    pictureHeight_ = picture->entry->bottom - picture->entry->top;
  } else if (picture->texture.width > 0 && picture->texture.height > 0) {
    pictureWidth_ = picture->texture.width;
    pictureHeight_ = picture->texture.height;
  } else if (ScreenManager* manager = ManagerOf(owner_)) {
    if (Surface* surface = picture->texture.Acquire(*manager)) {
      pictureWidth_ = surface->Width();
      pictureHeight_ = surface->Height();
    }
  }
}

void ScrollBoxPictureItem::DrawAt(int x, int y) {
  // The picture is placed through the owner, by name, so an item without an owner draws none.
  if (picture_ == nullptr || owner_ == nullptr) return;
  const int64_t right = int64_t(x) + pictureWidth_, bottom = int64_t(y) + pictureHeight_;
  // A cell scrolled to the ends of the coordinate range is far off the screen anyway.
  if (!FitsInt32(right) || !FitsInt32(bottom)) return;
  owner_->PlaceNamedSurface(picture_->name.c_str(), x, y, int(right), int(bottom));
}

void ScrollBoxTextItem::SetText(const char* text) {
  text_ = text != nullptr ? text : "";
  Measure();
}

void ScrollBoxTextItem::SetText(const char* text, const char* font) {
  // The font is set before SetText measures, so the new text is measured in the new font.
  font_ = font != nullptr ? font : "";
  SetText(text);
}

void ScrollBoxTextItem::SetFont(const char* font) {
  font_ = font != nullptr ? font : "";
  Measure();
}

void ScrollBoxTextItem::Measure() {
  // A background picture gives the item its size.
  if (picture_ != nullptr) return;
  // Without a manager the size falls to 0 x 0 rather than keeping the old one.
  int w = 0, h = 0;
  if (ScreenManager* manager = ManagerOf(owner_)) manager->MeasureText(font_.c_str(), text_.c_str(), &w, &h);
  width_ = w;
  height_ = h;
}

void ScrollBoxTextItem::DrawAt(int x, int y) {
  // The background goes first so that the text lies over it.
  ScrollBoxPictureItem::DrawAt(x, y);
  ScreenManager* manager = ManagerOf(owner_);
  if (manager == nullptr || text_.empty()) return;
  int textW = 0, textH = 0;
  manager->MeasureText(font_.c_str(), text_.c_str(), &textW, &textH);
  const int64_t itemW = GetWidth(), itemH = GetHeight();
  int64_t textX = int64_t(x) + kLeftMargin;
  if (alignment_ == kCentre) {
    textX = x + std::abs(itemW - textW) / 2;
  } else if (alignment_ == kRight) {
    // Text wider than the item starts left of x here, as its right end is held at the item's right
    // edge.
    textX = x + itemW - textW;
  }
  // Centred only when the item is taller than its text: at y = 100 with heights 40 and 20 the text
  // starts at 110. Otherwise it starts at the item's top.
  const int64_t textY = itemH > textH ? y + (itemH - textH) / 2 : y;
  // The text ends at the item area's right edge (once the area is known).
  std::string shown = text_;
  if (clipX1_ > clipX0_) {
    const int64_t room = clipX1_ - textX;
    // Drops one byte at a time from the copy and measures again until the rest fits; text_ itself
    // stays whole. If the text would start beyond the right edge, room is negative and the copy
    // ends up empty.
    while (!shown.empty() && textW > room) {
      shown.pop_back();
      manager->MeasureText(font_.c_str(), shown.c_str(), &textW, nullptr);
    }
  }
  if (!shown.empty()) manager->DrawText(font_.c_str(), shown.c_str(), float(textX), float(textY), 0);
}

ScrollBoxGizmoItem::ScrollBoxGizmoItem(Gizmo* owner, Gizmo* gizmo) : ScrollBoxItem(owner), gizmo_(gizmo) {
  if (gizmo == nullptr) return;
  // Place, size and first caption are taken once, here. Later changes of the gizmo's size are
  // still seen, because GetWidth and GetHeight ask the gizmo itself.
  x_ = gizmo->Left();
  y_ = gizmo->Top();
  width_ = gizmo->Width();
  height_ = gizmo->Height();
  text_ = gizmo->GetCaptionText(1);
}

int ScrollBoxGizmoItem::GetWidth() const { return gizmo_ != nullptr ? gizmo_->Width() : width_; }
int ScrollBoxGizmoItem::GetHeight() const { return gizmo_ != nullptr ? gizmo_->Height() : height_; }

void ScrollBoxGizmoItem::DrawAt(int x, int y) {
  if (gizmo_ == nullptr) return;
  // Move takes a distance, so the target is turned into one: a gizmo at 40 meant for 100 moves by
  // 60. Nothing is painted here; the item only brings its gizmo to the cell.
  const int64_t dx = int64_t(x) - gizmo_->Left(), dy = int64_t(y) - gizmo_->Top();
  if (dx == 0 && dy == 0) return;
  // The gizmo keeps its place when its far edges would leave the coordinate range.
  if (!FitsInt32(dx) || !FitsInt32(dy) || !FitsInt32(gizmo_->Right() + dx) || !FitsInt32(gizmo_->Bottom() + dy)) return;
  gizmo_->Move(int(dx), int(dy));
}

void ScrollBoxGizmoItem::SetVisible(bool visible) {
  ScrollBoxItem::SetVisible(visible);
  if (gizmo_ == nullptr) return;
  gizmo_->SetVisible(visible);
  // The disabled state follows visibility on every call, so showing the item also enables a gizmo
  // that was disabled elsewhere.
  gizmo_->SetDisabled(!visible);
}

// --- The box: items ------------------------------------------------------------------------------

Generic_ScrollBox::~Generic_ScrollBox() {
  for (Node& node : items_) {
    if (node.owns) delete node.item;
  }
  items_.clear();
}

// Returns 0, or -1 for a null item. With owns set the box deletes the item in ClearItems or its
// destructor, so such an item must be added only once. It gets its cell at the next LayoutItems.
int Generic_ScrollBox::AddItem(ScrollBoxItem* item, bool owns) {
  if (item == nullptr) return -1;
  items_.push_back(Node{item, owns});
  return 0;
}

void Generic_ScrollBox::ClearItems() {
  for (Node& node : items_) {
    if (node.owns) delete node.item;
  }
  items_.clear();
  // Index 0 names no item while the list is empty; GetItem then answers null through its range
  // check.
  selectedIndex_ = 0;
  hoveredIndex_ = 0;
  hovering_ = false;
  scroll_ = 0;
}

ScrollBoxItem* Generic_ScrollBox::GetItem(int n) const {
  if (n < 0 || n >= ItemCount()) return nullptr;
  return items_[static_cast<size_t>(n)].item;
}

void Generic_ScrollBox::SetScrollState(int32_t state) {
  scrollState_ = state;
  SetState(state);
}

void Generic_ScrollBox::SetPlace(int n, int x, int y) {
  if (n < 0 || n >= kPlaceCount) return;
  // Bind writes all the places anew, so a place set by hand has to be set after it.
  places_[n] = Point{x, y};
}

// --- Scrolling -------------------------------------------------------------------------------------

int Generic_ScrollBox::CellStep() const {
  // One step is a cell plus its spacing along the scrolling direction: height 20 with row spacing
  // 4 scrolls by 24.
  const int64_t step = orientation_ == kHorizontal ? int64_t(cellWidth_) + columnSpacing_
                                                   : int64_t(cellHeight_) + rowSpacing_;
  return ClampToInt32(step);
}

void Generic_ScrollBox::SetScrollClamped(int64_t scroll) {
  // The outer max comes last so that a negative maxScroll_ still gives 0; std::clamp would be
  // undefined with its limits reversed.
  scroll_ = ClampToInt32(std::max<int64_t>(0, std::min<int64_t>(scroll, maxScroll_)));
}

void Generic_ScrollBox::ScrollBack(int step) {
  // A negative step asks for the box's own: a whole cell in kCells mode, otherwise scrollStep_.
  // The arrows pass -1 for this.
  if (step < 0) step = stepMode_ == kCells ? CellStep() : scrollStep_;
  SetScrollClamped(int64_t(scroll_) - step);
  LayoutItems();
}

void Generic_ScrollBox::ScrollForward(int step) {
  if (step < 0) step = stepMode_ == kCells ? CellStep() : scrollStep_;
  SetScrollClamped(int64_t(scroll_) + step);
  LayoutItems();
}

// Gives every item its position and visibility from the scroll offset, the places and the spacing.
// It has to run after any change of these; OnFrame also runs it each frame, so newly added items
// are picked up there.
void Generic_ScrollBox::LayoutItems() {
  const Point& areaTopLeft = places_[kItemArea];
  const Point& areaBottomRight = places_[kItemArea + 1];
  const int64_t areaWidth = int64_t(areaBottomRight.x) - areaTopLeft.x;
  const int64_t cellX = int64_t(cellWidth_) + columnSpacing_;
  const int64_t cellY = int64_t(cellHeight_) + rowSpacing_;
  int64_t cells = cellX != 0 ? areaWidth / cellX : 0;
  // Held to the number of items, so that a short row is aligned as a whole. An area of 100 with a
  // 30 pitch holds 3 cells and leaves 10 spare, a shift of 5 when centred; with only 2 items 40 is
  // spare and the shift is 20.
  cells = std::clamp<int64_t>(cells, 0, ItemCount());
  const int64_t spare = areaWidth - cells * cellX;
  cellsPerRow_ = ClampToInt32(cells);
  spare_ = ClampToInt32(spare);

  int64_t shift = 0;
  if (alignment_ == kAlignCentre) shift = spare / 2;
  else if (alignment_ == kAlignRight) shift = spare;

  std::vector<bool> placed(items_.size(), false);
  // Cells are filled row by row: with 3 columns, item 4 sits in row 1, column 1. The loops stop at
  // the last item even if the grid has more cells.
  for (int64_t r = 0; columns_ > 0 && r < rows_ && r * columns_ < ItemCount(); ++r) {
    for (int64_t c = 0; c < columns_ && r * columns_ + c < ItemCount(); ++c) {
      const size_t index = static_cast<size_t>(r * columns_ + c);
      ScrollBoxItem* item = items_[index].item;
      int64_t x = cellX * c + areaTopLeft.x + shift;
      int64_t y = cellY * r + areaTopLeft.y;
      if (orientation_ == kHorizontal) x -= scroll_;
      else y -= scroll_;
      item->SetPos(ClampToInt32(x), ClampToInt32(y));
      // An item must fit between top and bottom completely. In an area from 0 to 100, one 30 high
      // at y = 80 would end at 110 and is hidden, not cut.
      item->SetVisible(y >= areaTopLeft.y && y + item->GetHeight() <= areaBottomRight.y);
      placed[index] = true;
    }
  }
  // Items outside the grid have no cell to be shown in.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!placed[i]) items_[i].item->SetVisible(false);
  }
}

// --- Binding -----------------------------------------------------------------------------------------

void Generic_ScrollBox::Bind() {
  // Even places are top-left corners, odd ones bottom-right; an absent coordinate (negative)
  // takes the gizmo's edge.
  for (int n = 0; n < kPlaceCount; ++n) {
    int x = GetPositionX(n), y = GetPositionY(n);
    const bool corner = n % 2 == 0;
    if (x < 0) x = corner ? left_ : right_;
    if (y < 0) y = corner ? top_ : bottom_;
    places_[n] = Point{x, y};
  }
  selectedIndex_ = 0;
  // Hands the current scroll state on to the gizmo; binding does not change it.
  SetState(scrollState_);
  selectionPicture_ = GetAttributeEntry(kSelectionEntry);
  hoverPicture_ = GetAttributeEntry(kHoverEntry);
  thumbPicture_ = GetAttributeEntry(kThumbEntry);

  // CAPTION2: row spacing, column spacing and alignment, blank-separated.
  std::istringstream tokens(GetCaptionText(2));
  std::string token;
  // A missing token leaves its setting, and those after it, as they were, while one that is no
  // number reads as 0. "8 4 c" means row spacing 8, column spacing 4, centred.
  if (tokens >> token) rowSpacing_ = ClampToInt32(std::strtoll(token.c_str(), nullptr, 10));
  if (tokens >> token) columnSpacing_ = ClampToInt32(std::strtoll(token.c_str(), nullptr, 10));
  if (tokens >> token) {
    // A letter other than l, c or r keeps the present alignment.
    if (strcasecmp(token.c_str(), "l") == 0) alignment_ = kAlignLeft;
    else if (strcasecmp(token.c_str(), "c") == 0) alignment_ = kAlignCentre;
    else if (strcasecmp(token.c_str(), "r") == 0) alignment_ = kAlignRight;
  }
  // Needs the places and the spacing read above.
  LayoutItems();

  for (int n = 1; n <= 3; ++n) SetTooltip(n, "");
  SetTooltipBackground(kTooltipBackground);
  SetTooltipMap(kTooltipMap);
  SetTooltipJustification(0);
  SetTooltipFont(kTooltipFont);
  SetTooltipScale(kTooltipScale, kTooltipScale);
  SetTooltipFontColour(kTooltipFontColour);
}

// --- Input ---------------------------------------------------------------------------------------------

bool Generic_ScrollBox::InPlace(int first, int x, int y) const {
  // first must be the top-left index of a pair, with its bottom-right corner at the next index.
  // Edges count as inside.
  const Point& a = places_[first];
  const Point& b = places_[first + 1];
  return x >= a.x && x <= b.x && y >= a.y && y <= b.y;
}

int Generic_ScrollBox::OnMouseLeave() {
  hovering_ = false;
  return 0;
}

int Generic_ScrollBox::OnScrollUp() {
  ScrollBack(kWheelStep);
  return 0;
}

int Generic_ScrollBox::OnScrollDown() {
  ScrollForward(kWheelStep);
  return 0;
}

int Generic_ScrollBox::OnMouseDown() {
  if (IsDisabled()) return 0;
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  mouseDown_ = true;
  // A press on the track only marks the drag; OnFrame does the scrolling, and for vertical boxes
  // only.
  if (InPlace(kTrack, x, y)) draggingThumb_ = true;
  if (scrollState_ != kNoScrolling) {
    if (InPlace(kBackArrow, x, y)) {
      scrollState_ = kBackHeld;
      // The first step comes at once, and the hold time restarts so that the faster repeat counts
      // from this press.
      ScrollBack(-1);
      holdTime_ = 0.0f;
    } else if (InPlace(kForwardArrow, x, y)) {
      scrollState_ = kForwardHeld;
      ScrollForward(-1);
      holdTime_ = 0.0f;
    }
    LayoutItems();
  }
  // Only an item under the pointer is selected: a press on the area's empty space keeps the
  // selection.
  if (InPlace(kItemArea, x, y) && hovering_) selectedIndex_ = hoveredIndex_;
  SetState(scrollState_);
  // Runs last so that whatever reacts to it finds the selection and scroll state already updated.
  OnActivate();
  return 0;
}

int Generic_ScrollBox::OnMouseUp() {
  mouseDown_ = false;
  draggingThumb_ = false;
  // Ends a held arrow. kNoScrolling is left alone, as it marks a box that does not scroll at all.
  if (scrollState_ != kNoScrolling) SetScrollState(kIdle);
  return 0;
}

void Generic_ScrollBox::DragThumb(int pointerY) {
  const Point& trackTop = places_[kTrack];
  const Point& trackBottom = places_[kTrack + 1];
  const int64_t thumbHeight = thumbPicture_ != nullptr ? thumbPicture_->bottom - thumbPicture_->top : 0;
  // The distance the thumb's top can travel: the track's height less the thumb's.
  const int64_t span = int64_t(trackBottom.y) - thumbHeight - trackTop.y;
  // A track no longer than the thumb gives the pointer nothing to map onto.
  if (span <= 0) return;
  // With a track from 100 to 300, a thumb of 20 and maxScroll_ 360, the span is 180, so a pointer
  // at 190 gives 360 * 90 / 180 = 180. A pointer beyond the track is brought back into range on
  // the next line.
  int64_t scroll = int64_t(maxScroll_) * (int64_t(pointerY) - trackTop.y) / span;
  scroll = std::max<int64_t>(0, std::min<int64_t>(scroll, maxScroll_));
  if (stepMode_ == kCells) {
    const int64_t step = int64_t(cellHeight_) + rowSpacing_;
    if (step <= 0) return;
    // Rounds down to a whole row so that rows stay aligned with the area's top: 180 with a step of
    // 50 becomes 150.
    scroll -= scroll % step;
  }
  scroll_ = ClampToInt32(scroll);
}

void Generic_ScrollBox::OnFrame() {
  // Counts on in every frame, held arrow or not; only a press on an arrow sets it back to 0.
  holdTime_ += FrameTime();
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
  // Only an item on show can be pointed at.
  hovering_ = false;
  for (int n = 0; n < ItemCount(); ++n) {
    const ScrollBoxItem* item = items_[static_cast<size_t>(n)].item;
    // The first match wins, so of two items sharing an edge the one with the lower index is
    // hovered. With no match hoveredIndex_ keeps its old value, and hovering_ tells whether it
    // counts.
    if (item->IsVisible() && item->Contains(x, y)) {
      hovering_ = true;
      SetTooltip(1, item->GetText().c_str());
      hoveredIndex_ = n;
      break;
    }
  }
  const bool arrowHeld = mouseDown_ && (scrollState_ == kBackHeld || scrollState_ == kForwardHeld);
  if (arrowHeld) {
    // A held arrow scrolls one step in every frame, and two once it has been held longer than
    // repeatDelay_.
    const int steps = holdTime_ > repeatDelay_ ? 2 : 1;
    for (int i = 0; i < steps; ++i) {
      if (scrollState_ == kBackHeld) ScrollBack(-1);
      else ScrollForward(-1);
    }
  } else if (draggingThumb_ && orientation_ == kVertical) {
    DragThumb(y);
  }
  // DragThumb changes only scroll_, so the items reach their new cells here.
  LayoutItems();
}

// --- Drawing ---------------------------------------------------------------------------------------------

void Generic_ScrollBox::PlaceFrame(const AttributeFrame& frame, int x, int y) {
  if (frame.surface == nullptr) return;
  // The frame gives the part to draw, but the drawing needs this gizmo's own placement of that
  // surface, found by name. Without one nothing is drawn.
  SurfacePlacement* placement = FindSurface(frame.surface->Name().c_str());
  if (placement == nullptr) return;
  Place(*placement, frame.left, frame.top, x, y, frame.right - frame.left, frame.bottom - frame.top);
}

void Generic_ScrollBox::Draw(int* top, int* bottom, int* left, int* right) {
  // The highlights are placed before the items are drawn, so they lie beneath them.
  if (highlightsOn1_ && highlightsOn2_ && selectionPicture_ != nullptr) {
    if (const ScrollBoxItem* selected = GetSelectedItem(); selected != nullptr && selected->IsVisible()) {
      PlaceFrame(*selectionPicture_, selected->GetX(), selected->GetY());
    }
    const ScrollBoxItem* hovered = GetItem(hoveredIndex_);
    if (hovering_ && hoverPicture_ != nullptr && hovered != nullptr && hovered->IsVisible()) {
      PlaceFrame(*hoverPicture_, hovered->GetX(), hovered->GetY());
    }
  }
  const Point& areaTopLeft = places_[kItemArea];
  const Point& areaBottomRight = places_[kItemArea + 1];
  for (Node& node : items_) {
    // Text items cut their text at this right edge, so the area is set before each item draws.
    node.item->SetClip(areaTopLeft.x, areaBottomRight.x, areaTopLeft.y, areaBottomRight.y);
    if (node.item->IsVisible()) node.item->Draw();
  }
  if (scrollState_ != kNoScrolling && thumbPicture_ != nullptr && orientation_ == kVertical) {
    const Point& trackTop = places_[kTrack];
    const Point& trackBottom = places_[kTrack + 1];
    const int64_t thumbHeight = thumbPicture_->bottom - thumbPicture_->top;
    int64_t offset = 0;
    // With nothing to scroll the thumb stays at the top of the track, and the division by zero is
    // avoided.
    if (maxScroll_ != 0) {
      // In 128 bits: a span of 2^32 times a scroll of 2^31 passes 64.
      const __int128 span = int64_t(trackBottom.y) - trackTop.y - thumbHeight;
      // The reverse of DragThumb: on a track from 100 to 300 with a thumb of 20, scroll 180 of 360
      // gives 180 * 180 / 360 = 90, so the thumb's top is at 190.
      const __int128 share = span * scroll_ / maxScroll_;
      offset = share < INT32_MIN ? INT32_MIN : share > INT32_MAX ? INT32_MAX : int64_t(share);
    }
    PlaceFrame(*thumbPicture_, trackTop.x, ClampToInt32(trackTop.y + offset));
  }
  // Reports the box's own rectangle, whatever was drawn; a null pointer skips that edge.
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
}
