// Generic_SelectBox: the list of rows, its layout, scrolling and drawing.
#include "frontend/toolkit/select_box.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "frontend/toolkit/text_label.h"

namespace {

// Half up: 4.5 gives 5.
int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// The four values keep the order top, bottom, left, right of the Draw operations. Top and left can
// only fall and bottom and right only rise, so parts may be added in any order.
void Grow(int box[4], int top, int bottom, int left, int right) {
  box[0] = std::min(box[0], top);
  box[1] = std::max(box[1], bottom);
  box[2] = std::min(box[2], left);
  box[3] = std::max(box[3], right);
}

// Places a frame entry's picture at its own size; the box it covers grows `box`.
void PlaceEntry(Gizmo& gizmo, const AttributeFrame& entry, int x, int y, int box[4]) {
  // The size comes from the entry's rectangle, not from the surface. An entry without a surface
  // places nothing, yet its rectangle still grows the box.
  const int w = entry.right - entry.left, h = entry.bottom - entry.top;
  if (entry.surface != nullptr) gizmo.PlaceNamedSurface(entry.surface->Name().c_str(), x, y, x + w, y + h);
  Grow(box, y, y + h, x, x + w);
}

// The CAPTION3 text the spacing is read from is held to this many characters.
constexpr size_t kMaxSpacingText = 63;

}  // namespace

// --- The row --------------------------------------------------------------------------------

void SelectBoxRow::Draw(int* top, int* bottom, int* left, int* right) {
  DrawRowColumns(*this);
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
}

// --- Construction and the gizmo operations ------------------------------------------------------

Generic_SelectBox::Generic_SelectBox() = default;

void Generic_SelectBox::Draw(int* top, int* bottom, int* left, int* right) { DrawScrollBar(top, bottom, left, right); }

// No key is taken here, whatever the arguments.
bool Generic_SelectBox::OnKeys(int, const uint16_t*) { return false; }

int Generic_SelectBox::OnScrollUp() {
  ScrollUp();
  return 0;
}

int Generic_SelectBox::OnScrollDown() {
  ScrollDown();
  return 0;
}

int Generic_SelectBox::OnMouseDown() {
  // All three gestures are cleared first and the branches below set at most one, so OnMouseDrag
  // never has to choose between an arrow and the thumb.
  upHeld_ = false;
  downHeld_ = false;
  thumbDragged_ = false;
  int x = 0, y = 0;
  if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);

  // The scroll-bar column lies right of position 0 (and exists only with position 1).
  const bool inColumn = GetX1() > 0 && x > GetX0() && x <= right_;
  // The column splits by y: above position 0 is the up arrow, from position 1 downward the down
  // arrow, and the track lies between. A press scrolls one row at once; the held flag lets
  // OnMouseDrag repeat it.
  if (inColumn) {
    if (y < GetY0()) {
      upHeld_ = true;
      ScrollUp();
    } else if (y >= GetY1()) {
      downHeld_ = true;
      ScrollDown();
    } else if (thumbHeight_ != 0) {
      // The thumb's place on the screen is its offset from the top of the track. A press beside it
      // turns a page towards the pointer, and only a press on it starts a drag.
      const int thumbTop = GetY0() + thumbOffset_;
      if (y < thumbTop) {
        PageUp();
      } else if (y > thumbTop + thumbHeight_) {
        PageDown();
      } else {
        thumbDragged_ = true;
      }
    }
  } else if (!rowsSelectable_) {
    // With selection off, a press outside the column leaves the selection alone and returns before
    // OnActivate.
    SetState(kNormal);
    return -1;
  } else if (rowHeight_ > 0) {
    // Only a row under the pointer is taken: RowAtY holds a point below the last row to
    // that row, but a press on the empty space there selects nothing.
    const int row = RowAtY(y);
    // The unclamped row is worked out again and compared. With a row step of 20, a top of 100 and
    // three rows from row 0, y = 170 gives 70 / 20 = 3, but RowAtY answers 2, so nothing is under
    // the pointer.
    const bool underPointer = row >= 0 && row == firstRow_ + (y - top_) / RowStep();
    // A press on empty space also drops an earlier selection, and the hook is then not called.
    selectedRow_ = underPointer ? row : -1;
    if (SelectBoxRow* selected = GetSelectedRow()) NotifySelected(*selected);
  }
  // The gizmo state tells the arrows apart: kDown stands for the held up arrow, kOver for the held
  // down arrow.
  SetState(upHeld_ ? kDown : downHeld_ ? kOver : kNormal);
  OnActivate();
  return 0;
}

int Generic_SelectBox::OnMouseUp() {
  upHeld_ = false;
  downHeld_ = false;
  thumbDragged_ = false;
  SetState(kNormal);
  holdTime_ = 0.0f;
  OnDeactivate();
  return 0;
}

int Generic_SelectBox::OnMouseDrag() {
  ScreenManager* manager = Manager();
  holdTime_ = manager != nullptr ? manager->GetDragTime() : 0.0f;
  // A drag has no effect while every row fits, since there is then no row range to map the thumb
  // onto.
  if (thumbDragged_ && maxFirstRow_ >= 1 && manager != nullptr) {
    int x = 0, y = 0;
    manager->GetMousePosition(&x, &y);
    const int travel = std::max(0, GetY1() - thumbHeight_ - GetY0());
    // The thumb is centred on the pointer and held within its travel. For a track from 100 to 300
    // and a thumb of 40, travel is 160; a pointer at 200 gives offset 80, and with maxFirstRow_ 10
    // RowFromThumb makes that row 5.
    thumbOffset_ = std::clamp(y - thumbHeight_ / 2 - GetY0(), 0, travel);
    firstRow_ = RowFromThumb();
  }
  // Once the hold has lasted longer than the delay, each further call scrolls one more row, so the
  // repeat rate is the rate at which this operation is called.
  if (holdTime_ > kRepeatDelay) {
    if (upHeld_) {
      ScrollUp();
    } else if (downHeld_) {
      ScrollDown();
    }
  }
  return 0;
}

// --- Layout and scrolling -----------------------------------------------------------------------

int Generic_SelectBox::RowStep() const {
  // Summed in 64 bits so that a huge spacing from the caption can't overflow, and held to at least
  // 1 because callers divide by the result. A spacing of -30 with a row height of 20 gives 1.
  const int64_t step = int64_t(rowSpacing_) + int64_t(rowHeight_);
  return static_cast<int>(std::clamp<int64_t>(step, 1, INT32_MAX));
}

int Generic_SelectBox::ThumbFromRow() const {
  if (maxFirstRow_ == 0) return 0;
  // The thumb's share of the track equals the row's share of the scroll range: row 3 of 8 on a
  // track of 100 is 37.5, rounded to 38. RowFromThumb turns 38 back into 3.04, which rounds to 3.
  return RoundHalfUp(double(firstRow_) / double(maxFirstRow_) * double(trackLength_));
}

int Generic_SelectBox::RowFromThumb() const {
  if (maxFirstRow_ == 0) return 0;
  // Without travel the thumb says nothing about the row, so the current row stays; this also
  // avoids dividing by zero.
  if (trackLength_ <= 0) return firstRow_;
  return RoundHalfUp(double(thumbOffset_) / double(trackLength_) * double(maxFirstRow_));
}

void Generic_SelectBox::Layout() {
  // The measures start from zero, so without a manager or a font height the clamps below bring
  // both the first row and the thumb to 0. thumbHeight_ is not reset and keeps its last value.
  rowsPerView_ = 0;
  maxFirstRow_ = 0;
  trackLength_ = 0;
  viewHeight_ = 0;
  rowHeight_ = 0;
  if (ScreenManager* manager = Manager()) {
    if (AttributeSet* set = GetAttributeSet()) manager->SetCurrentFont(set->GetFont(1).c_str());
    int h = 0;
    manager->MeasureText(manager->GetCurrentFontName(), kRowHeightText, nullptr, &h);
    rowHeight_ = h;
  }
  if (rowHeight_ > 0) {
    viewHeight_ = bottom_ - top_;
    // Only whole steps count, the last row's spacing included. A view of 110 with rows of 18 and a
    // spacing of 2 holds 5 rows; with 12 rows in the list the first row can then be at most 7.
    rowsPerView_ = std::max(0, viewHeight_ / RowStep());
    maxFirstRow_ = std::max(0, RowCount() - rowsPerView_);
    if (const AttributeFrame* thumb = GetAttributeEntry(3)) thumbHeight_ = thumb->bottom - thumb->top;
    trackLength_ = std::max(0, GetY1() - thumbHeight_ - GetY0());
  }
  // The row is corrected first and takes the thumb with it. ThumbFromRow always lands within the
  // track for a row in range, so the second correction acts only when the row was valid and the
  // thumb offset was not, for instance after the track shrank.
  const int row = std::clamp(firstRow_, 0, maxFirstRow_);
  if (row != firstRow_) {
    firstRow_ = row;
    thumbOffset_ = ThumbFromRow();
  }
  const int thumb = std::clamp(thumbOffset_, 0, trackLength_);
  if (thumb != thumbOffset_) {
    thumbOffset_ = thumb;
    firstRow_ = RowFromThumb();
  }
}

int Generic_SelectBox::ScrollUp() {
  // The row may briefly be -1; Layout brings it back to 0.
  --firstRow_;
  Layout();
  // Layout moves the thumb only when it corrects something, so an ordinary step has to set it
  // here, after the range and the track length are up to date.
  thumbOffset_ = ThumbFromRow();
  return 0;
}

int Generic_SelectBox::ScrollDown() {
  ++firstRow_;
  Layout();
  thumbOffset_ = ThumbFromRow();
  return 0;
}

int Generic_SelectBox::PageUp() {
  firstRow_ = std::max(0, firstRow_ - rowsPerView_);
  Layout();
  thumbOffset_ = ThumbFromRow();
  return 0;
}

int Generic_SelectBox::PageDown() {
  // The limit and the page size are those of the last Layout. Rows added since then count from the
  // Layout that follows.
  firstRow_ = std::min(maxFirstRow_, firstRow_ + rowsPerView_);
  Layout();
  thumbOffset_ = ThumbFromRow();
  return 0;
}

int Generic_SelectBox::RowAtY(int y) const {
  // Both edges are outside the list, and nothing can be hit before a Layout has found a row
  // height.
  if (rowHeight_ < 1 || y <= top_ || y >= bottom_) return -1;
  int row = firstRow_ + (y - top_) / RowStep();
  row = std::min(row, firstRow_ + rowsPerView_ - 1);
  row = std::min(row, RowCount() - 1);
  // The clamps above push the row below firstRow_ when no whole row fits, or to -1 when the list
  // is empty; both answer -1.
  return row >= firstRow_ && row >= 0 ? row : -1;
}

// --- Drawing ----------------------------------------------------------------------------------------

int Generic_SelectBox::DrawRows(int box[4]) {
  // Everything below relies on fresh measures, as rows may have been added or removed since the
  // last frame.
  Layout();
  ScreenManager* manager = Manager();
  if (rowHeight_ < 1 || viewHeight_ < 1 || manager == nullptr) return -1;
  AttributeSet* set = GetAttributeSet();
  const std::string font1 = set != nullptr ? set->GetFont(1) : manager->GetCurrentFontName();
  const std::string font2 = set != nullptr ? set->GetFont(2) : font1;
  // Position 2, when its y is at least 1, moves the first row's top away from the gizmo's own top
  // edge.
  const int firstTop = GetPositionY(2) >= 1 ? GetPositionY(2) : top_;
  const int rowLeft = left_ + margin_;
  const int rowRight = (GetX0() >= 1 ? GetX0() : right_) - margin_;
  const AttributeFrame* highlight = GetAttributeEntry(4);

  // The first visible row is looked up by index and the others are reached through the sibling
  // links. The loop ends at the view's size or at the last child.
  Gizmo* child = GetChild(firstRow_);
  for (int i = 0; i < rowsPerView_ && child != nullptr; ++i, child = child->GetNextSibling()) {
    const int index = firstRow_ + i;
    const int rowTop = firstTop + i * RowStep();
    auto* row = dynamic_cast<SelectBoxRow*>(child);
    // The current font belongs to the manager and is shared, so it is set anew for each row before
    // the row draws. The selected row takes font 2 even when it has a font of its own.
    if (index == selectedRow_) {
      manager->SetCurrentFont(font2.c_str());
      if (highlight != nullptr) {
        const int h = highlight->bottom - highlight->top;
        // A highlight taller than the row is centred on it: 24 over a row of 18 starts 3 above the
        // row's top.
        PlaceEntry(*this, *highlight, GetPositionX(2), rowTop - std::abs(h - rowHeight_) / 2, box);
      }
    } else if (row != nullptr && !row->GetRowFont().empty() && manager->AddFont(row->GetRowFont().c_str())) {
      manager->SetCurrentFont(row->GetRowFont().c_str());
    } else {
      manager->SetCurrentFont(font1.c_str());
    }
    // The rectangle must be set before Draw, because a row draws into it and reports it as the
    // area covered.
    child->SetRect(rowTop, rowTop + rowHeight_, rowLeft, rowRight);
    int drawn[4] = {kEmptyBox[0], kEmptyBox[1], kEmptyBox[2], kEmptyBox[3]};
    child->Draw(&drawn[0], &drawn[1], &drawn[2], &drawn[3]);
    Grow(box, drawn[0], drawn[1], drawn[2], drawn[3]);
  }
  // Leaves font 1 as the current font rather than that of the last row drawn.
  manager->SetCurrentFont(font1.c_str());
  return 0;
}

void Generic_SelectBox::DrawScrollBar(int* top, int* bottom, int* left, int* right) {
  int box[4] = {kEmptyBox[0], kEmptyBox[1], kEmptyBox[2], kEmptyBox[3]};
  Layout();
  const AttributeFrame* thumb = GetAttributeEntry(3);
  // The thumb shows only when there are more rows than the view holds.
  if (maxFirstRow_ > 0 && thumb != nullptr) {
    // Held inside the gizmo however the thumb offset was set.
    const int lowest = std::max(top_, bottom_ - thumbHeight_);
    // The upper bound was raised to at least top_ because std::clamp needs its bounds in order; a
    // thumb taller than the gizmo starts at the top edge.
    const int y = std::clamp(GetY0() + thumbOffset_, top_, lowest);
    PlaceEntry(*this, *thumb, GetX0(), y, box);
  }
  DrawRows(box);
  if (top != nullptr) *top = box[0];
  if (bottom != nullptr) *bottom = box[1];
  if (left != nullptr) *left = box[2];
  if (right != nullptr) *right = box[3];
}

// The hooks do nothing here. The four arguments are the row's text, layout, font and data, as
// NotifySelected passes them.
void Generic_SelectBox::OnRowSelected(const char*, const char*, const char*, const char*) {}
void Generic_SelectBox::OnRowAdded(const char*) {}

// --- Rows -------------------------------------------------------------------------------------------

int Generic_SelectBox::AddRow(const char* text, const char* layout, const char* font, const char* data,
                              bool atFront) {
  // The spacing between rows is the first word of CAPTION3, when it has one.
  const std::string spacing = GetCaptionText(3).substr(0, kMaxSpacingText);
  // A blank caption keeps the spacing as it was, "4 2" gives 4, and a word that isn't a number
  // gives 0.
  const size_t begin = spacing.find_first_not_of(' ');
  if (begin != std::string::npos) {
    const long value = std::strtol(spacing.c_str() + begin, nullptr, 10);
    rowSpacing_ = static_cast<int32_t>(std::clamp(value, long(INT32_MIN), long(INT32_MAX)));
  }
  // The spacing has already been refreshed at this point, even when no row is added.
  if (text == nullptr) return -1;

  auto* row = new SelectBoxRow;
  row->SetCaptionText(1, text);
  // Caption 2 of a row holds its column layout; a row without one takes the box's own.
  row->SetCaptionText(2, layout != nullptr ? layout : GetCaptionText(2).c_str());
  row->SetRowFont(font);
  row->SetRowData(data);
  // From here on the row is a child of the box, which deletes it in TrimToMaxRows or ClearRows.
  AddChild(row, atFront);
  TrimToMaxRows();
  // The hook gets the caller's text and not the row's, since trimming may already have deleted the
  // new row, as with a limit of 0.
  OnRowAdded(text);
  return 0;
}

void Generic_SelectBox::TrimToMaxRows() {
  // A negative limit means no limit. Otherwise rows go from the head: with a limit of 3, appending
  // a fourth row drops the first.
  if (maxRows_ < 0) return;
  while (RowCount() > maxRows_) {
    Gizmo* head = GetChild(0);
    delete RemoveChild(head);
  }
}

int Generic_SelectBox::AddWrappedText(const char* text, const char* font) {
  if (text == nullptr) return -1;
  ScreenManager* manager = Manager();
  if (manager != nullptr) {
    if (AttributeSet* set = GetAttributeSet()) manager->SetCurrentFont(set->GetFont(1).c_str());
  }
  const std::string fontName = manager != nullptr ? manager->GetCurrentFontName() : "";
  // Without a manager every width is 0, so a text is not broken as long as the list's width isn't
  // negative.
  auto widthOf = [&](const std::string& s) {
    int w = 0;
    if (manager != nullptr) manager->MeasureText(fontName.c_str(), s.c_str(), &w, nullptr);
    return w;
  };
  const int leftLimit = GetPositionX(2) >= 1 ? GetPositionX(2) : left_ + margin_;
  // The right edge the rows are drawn to (DrawRows): position 0 when the description gives
  // one, else the list's own right edge. Without it a list laid out by its rectangle alone
  // had no width, and every character took a row of its own.
  const int rowRight = (GetX0() >= 1 ? GetX0() : right_) - margin_;
  const int rightLimit = GetPositionX(3) >= 1 ? GetPositionX(3) : rowRight;
  const int width = rightLimit - leftLimit;

  auto addLine = [&](const std::string& line) {
    AddRow(line.c_str(), nullptr, nullptr, nullptr, false);
    if (font != nullptr) SetRowFont(RowCount() - 1, font);
  };

  // Each round cuts one line off the front until the rest fits. At one unit a character and a
  // width of 8, "one two three" is cut back to "one two", and "three" becomes the second row.
  std::string rest = std::string(text).substr(0, kMaxWrapText);
  bool wordMode = true;
  while (!rest.empty() && widthOf(rest) > width) {
    std::string line = rest.substr(0, kMaxWrapLine);
    while (!line.empty() && widthOf(line) > width) {
      if (wordMode) {
        const size_t blank = line.rfind(' ');
        line.erase(blank == std::string::npos ? 0 : blank);
      } else if (line.size() > 1) {
        line.pop_back();
      } else {
        // A character wider than the list still makes a row of its own, so the text
        // always advances.
        break;
      }
    }
    if (line.empty()) {
      // No blank to break at: the rest of the text is cut character by character.
      wordMode = false;
      // The same rest is tried again, now by characters, and word mode does not come back for this
      // text. With a width of 4, "abcdefghij" gives "abcd", "efgh" and "ij".
      continue;
    }
    addLine(line);
    rest.erase(0, line.size());
    // Blanks at a break don't start the next row. If only blanks are left, the search finds
    // nothing and the min erases them all, so no empty row follows.
    rest.erase(0, std::min(rest.size(), rest.find_first_not_of(' ')));
  }
  if (!rest.empty()) addLine(rest);
  Layout();
  return 0;
}

void Generic_SelectBox::ClearRows() {
  while (Gizmo* row = GetChild(0)) delete RemoveChild(row);
  // firstRow_ is left as it is; the next Layout brings it to 0.
  selectedRow_ = -1;
}

// Null also for a child that is not a SelectBoxRow.
SelectBoxRow* Generic_SelectBox::GetRow(int n) const { return dynamic_cast<SelectBoxRow*>(GetChild(n)); }

void Generic_SelectBox::NotifySelected(const SelectBoxRow& row) {
  // The pointers lead into the row's own strings, so an override that keeps them longer than the
  // call must copy them.
  OnRowSelected(row.GetCaptionText(1).c_str(), row.GetCaptionText(2).c_str(), row.GetRowFont().c_str(),
                row.GetRowData().c_str());
}

int Generic_SelectBox::SelectRow(int number, bool scroll) {
  // Numbers start at 1 here, while selectedRow_ and GetRow count from 0. A number out of range
  // clears the selection.
  SelectBoxRow* row = number >= 1 && number <= RowCount() ? GetRow(number - 1) : nullptr;
  if (row == nullptr) {
    selectedRow_ = -1;
    return -1;
  }
  selectedRow_ = number - 1;
  // A row already in view doesn't move the list. Otherwise it becomes the top row as far as Layout
  // allows: with 20 rows and 5 in view, number 19 is index 18, and the first row is held to 15.
  if (scroll && (selectedRow_ < firstRow_ || selectedRow_ > firstRow_ + rowsPerView_ - 1)) {
    firstRow_ = selectedRow_;
    Layout();
    thumbOffset_ = ThumbFromRow();
  }
  NotifySelected(*row);
  return 0;
}

bool Generic_SelectBox::FindRowByText(const char* text, int* index) const {
  if (text == nullptr) return false;
  int n = 0;
  for (Gizmo* row = GetChild(0); row != nullptr; row = row->GetNextSibling(), ++n) {
    // The comparison ignores case, and the first match wins. Without a match *index is not
    // written.
    if (strcasecmp(row->GetCaptionText(1).c_str(), text) == 0) {
      if (index != nullptr) *index = n;
      return true;
    }
  }
  return false;
}

int Generic_SelectBox::SelectRowByText(const char* text, bool scroll) {
  int index = -1;
  // An unknown text leaves the current selection in place, unlike an invalid number in SelectRow.
  if (!FindRowByText(text, &index)) return -1;
  return SelectRow(index + 1, scroll);
}

SelectBoxRow* Generic_SelectBox::GetSelectedRow() const { return selectedRow_ >= 0 ? GetRow(selectedRow_) : nullptr; }

const char* Generic_SelectBox::GetSelectedText() const {
  const SelectBoxRow* row = GetSelectedRow();
  // Null means that no row is selected; a selected row with an empty text gives an empty string.
  return row != nullptr ? row->GetCaptionText(1).c_str() : nullptr;
}

const char* Generic_SelectBox::GetSelectedData() const {
  const SelectBoxRow* row = GetSelectedRow();
  return row != nullptr ? row->GetRowData().c_str() : nullptr;
}

bool Generic_SelectBox::ColumnOf(const std::string& text, int n, std::string* column) {
  if (n < 0) return false;
  size_t begin = 0;
  // Skips n tabs to reach the column's start. In a text of three columns n = 2 is the last and n =
  // 3 fails; two tabs in a row enclose an empty column, which still counts as found.
  for (int i = 0; i < n; ++i) {
    const size_t tab = text.find('\t', begin);
    if (tab == std::string::npos) return false;
    begin = tab + 1;
  }
  const size_t end = text.find('\t', begin);
  const size_t length = (end == std::string::npos ? text.size() : end) - begin;
  *column = text.substr(begin, std::min(length, size_t(kColumnTextSize - 1)));
  return true;
}

const char* Generic_SelectBox::GetSelectedColumn(int n) {
  const SelectBoxRow* row = GetSelectedRow();
  std::string column;
  if (row == nullptr || !ColumnOf(row->GetCaptionText(1), n, &column)) return nullptr;
  // ColumnOf cuts the column to kColumnTextSize - 1 characters, which leaves one for the
  // terminator. The buffer is the box's own, so the next successful call overwrites the text
  // returned before.
  std::memcpy(columnText_, column.c_str(), column.size() + 1);
  return columnText_;
}

bool Generic_SelectBox::SetRowFont(int n, const char* font) {
  SelectBoxRow* row = GetRow(n);
  if (row == nullptr) return false;
  row->SetRowFont(font);
  return true;
}

const char* Generic_SelectBox::GetRowFont(int n) const {
  const SelectBoxRow* row = GetRow(n);
  return row != nullptr ? row->GetRowFont().c_str() : "";
}

void Generic_SelectBox::SortRows(int mode, int column) {
  struct Keyed {
    Gizmo* row;
    std::string key;
  };
  std::vector<Keyed> rest;
  // The selected row is remembered by its pointer, because its index changes with the order.
  Gizmo* selected = selectedRow_ >= 0 ? GetChild(selectedRow_) : nullptr;
  while (Gizmo* row = GetChild(0)) {
    // The rows are detached, not deleted; until AddChild takes them back only this vector holds
    // them.
    RemoveChild(row);
    std::string key;
    if (column < 0) {
      key = row->GetCaptionText(1);
    } else if (!ColumnOf(row->GetCaptionText(1), column, &key)) {
      // A row without the column sorts by an empty key, which counts as 0 in the numeric modes and
      // comes first in mode 2.
      key.clear();
    }
    rest.push_back({row, std::move(key)});
  }
  // Is a strictly better than b in this mode?
  auto better = [mode](const std::string& a, const std::string& b) {
    // Modes 0 and 1 compare as numbers, rising and falling; 2 and 3 as text without case, rising
    // and falling. Mode 0 puts "9" before "10", mode 2 the reverse. Any other mode keeps the
    // order.
    switch (mode) {
      case 0: return std::strtod(a.c_str(), nullptr) < std::strtod(b.c_str(), nullptr);
      case 1: return std::strtod(a.c_str(), nullptr) > std::strtod(b.c_str(), nullptr);
      case 2: return strcasecmp(a.c_str(), b.c_str()) < 0;
      case 3: return strcasecmp(a.c_str(), b.c_str()) > 0;
      default: return false;
    }
  };
  // Each pass takes the first of the best remaining rows, so equal keys keep their order.
  int index = 0;
  while (!rest.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < rest.size(); ++i) {
      if (better(rest[i].key, rest[best].key)) best = i;
    }
    // The selection follows its row to the new index, without a call to the selection hook.
    if (rest[best].row == selected) selectedRow_ = index;
    AddChild(rest[best].row, false);
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(best));
    ++index;
  }
}

int Generic_SelectBox::AppendTab(std::string* text) {
  if (text == nullptr) return -1;
  // The tab is the separator ColumnOf splits a row's text at, so this starts a new column.
  text->push_back('\t');
  return 0;
}
