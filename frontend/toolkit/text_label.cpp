// TextLabel: lines of text in the label's box, and the columns of a list's rows.
#include "frontend/toolkit/text_label.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "shell/dictionary.h"

namespace {

// Anchors of a line drawn in its box: the box's left, centre or right point at mid-height.
constexpr int kAnchorLeftMiddle = 6;
constexpr int kAnchorRightMiddle = 7;
constexpr int kAnchorCentre = 8;

// Half of a pixel count, rounded by adding 0.5.
int RoundHalf(int value) { return static_cast<int>(static_cast<double>(value) / 2.0 + 0.5); }

// The pieces between separators; empty pieces are skipped.
std::vector<std::string> SplitLines(const std::string& text, size_t maxLines) {
  // Empty pieces take no slot, so "A||B" gives two lines, and whatever follows the last of
  // `maxLines` lines is dropped.
  std::vector<std::string> lines;
  size_t begin = 0;
  // A trailing "|" leaves `begin` equal to the size; `<=` allows that last empty pass, after which
  // `begin` is size + 1 and the loop ends.
  while (begin <= text.size() && lines.size() < maxLines) {
    size_t end = text.find('|', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace

int TextLabel::SetText(const char* text) {
  if (text == nullptr) return -1;
  if (GetCaptionText(1) == text) return 0;
  SetCaptionText(1, text);
  return 0;
}

// Works in a fixed order: font, translation, splitting, alignment, then either growing the
// rectangle or cutting the lines, and last the drawing. The early returns leave the four results
// untouched.
void TextLabel::Draw(int* top, int* bottom, int* left, int* right) {
  ScreenManager* manager = Manager();
  if (manager == nullptr) return;
  if (AttributeSet* set = GetAttributeSet()) manager->SetCurrentFont(set->GetFont(1).c_str());
  char translated[kMaxText + 1];
  GetDictionary().Translate(GetCaptionText(1).c_str(), translated, sizeof translated);
  std::vector<std::string> lines = SplitLines(translated, kMaxLines);
  if (lines.empty()) return;

  const std::string& style = GetCaptionText(2);
  // The first letter of caption 2 overrides the alignment and is stored, so it outlasts this call;
  // any other letter keeps the current one.
  if (!style.empty()) {
    switch (style[0]) {
      case 'C': case 'c': alignment_ = kCentre; break;
      case 'L': case 'l': alignment_ = kLeft; break;
      case 'R': case 'r': alignment_ = kRight; break;
      default: break;
    }
  }

  const std::string font = manager->GetCurrentFontName();
  if (maximumWidth_ < 1) {
    int widest = 0, total = 0;
    for (const std::string& line : lines) {
      int w = 0, h = 0;
      manager->MeasureText(font.c_str(), line.c_str(), &w, &h);
      if (w > widest) widest = w;
      total += h;
    }
    // One side being too small is enough to replace both sides: a label 200 wide and 10 high with
    // text of 80 by 32 becomes 80 by 32.
    if (Width() < widest || Height() < total) {
      // The rectangle takes the text's size, kept where the alignment anchors it.
      int newLeft = left_;
      if (alignment_ == kCentre) {
        // Keeps the centre in place: with `right_` 201, a width of 101 and text 60 wide, the
        // centre is 201 - 51 = 150 and the new left edge 120.
        newLeft = (right_ - RoundHalf(Width())) - RoundHalf(widest);
      } else if (alignment_ == kRight) {
        newLeft = right_ - widest;
      }
      // Text lower than the old box is centred in it: height 40 and total 16 lift the top by 20 -
      // 8 = 12. Taller text gives a negative lift, so the top stays and the box grows downwards.
      const int lift = Height() / 2 - total / 2;
      const int newTop = lift > 0 ? top_ + lift : top_;
      SetRect(newTop, newTop + total, newLeft, newLeft + widest);
    }
  } else {
    for (std::string& line : lines) {
      int w = 0;
      manager->MeasureText(font.c_str(), line.c_str(), &w, nullptr);
      // Characters go one at a time, measuring again after each. The empty test stops `pop_back`
      // on an empty string when even no text measures too wide.
      while (!line.empty() && w > maximumWidth_) {
        line.pop_back();
        manager->MeasureText(font.c_str(), line.c_str(), &w, nullptr);
      }
    }
  }

  // `lines` cannot be empty here, so the division is defined. It rounds down: three lines in a
  // height of 50 get 16 pixels each.
  const int lineHeight = Height() / static_cast<int>(lines.size());
  int dx = 0, dy = 0;
  int px = 0, py = 0;
  // Position 0, when there is one, moves only the drawing; the rectangle itself and the results
  // returned below keep their place.
  if (GetPosition(0, &px, &py)) {
    dx = px - left_;
    dy = py - top_;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line cut down to nothing still counts in `lineHeight` and in `i`, so the lines below it do
    // not move up.
    if (lines[i].empty()) continue;
    const float boxTop = float(top_ + dy + static_cast<int>(i) * lineHeight);
    const float middle = boxTop + float(lineHeight) * 0.5f;
    const float boxLeft = float(left_ + dx), boxRight = float(right_ + dx);
    if (alignment_ == kCentre) {
      manager->DrawText(font.c_str(), lines[i].c_str(), (boxLeft + boxRight) * 0.5f, middle, kAnchorCentre);
    } else if (alignment_ == kRight) {
      manager->DrawText(font.c_str(), lines[i].c_str(), boxRight, middle, kAnchorRightMiddle);
    } else {
      manager->DrawText(font.c_str(), lines[i].c_str(), boxLeft, middle, kAnchorLeftMiddle);
    }
  }
  // Each result is optional; DrawRowColumns passes null for all four.
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
}

// --- Row columns -------------------------------------------------------------------------

namespace {

// Bounds both the layout's specifications and the row's columns, which is what keeps `specs[i]` in
// range in DrawRowColumns.
constexpr int kMaxColumns = 15;
constexpr size_t kMaxLayout = 63;
constexpr size_t kMaxRowText = 127;
constexpr size_t kMaxColumnText = 99;

struct ColumnSpec {
  int start = 0;
  int32_t alignment = TextLabel::kLeft;
  int gap = 0;
};

// A layout's places are held within this many pixels of the row's left edge, so that a
// layout with huge numbers (a chat line's text lands in these rows) cannot overflow the
// column arithmetic.
constexpr long kLayoutLimit = 1 << 20;

// Clamps while the value is still a long, before narrowing to int. Text without digits gives 0 and
// leaves `rest` at its start.
int LayoutPixels(const char* text, char** rest) {
  return static_cast<int>(std::clamp(std::strtol(text, rest, 10), -kLayoutLimit, kLayoutLimit));
}

// "start[letter gap]" per blank-separated word of the layout.
std::vector<ColumnSpec> ParseLayout(const std::string& layout) {
  // The result has the full count whatever the layout holds; columns without a word keep start 0,
  // left alignment and no gap.
  std::vector<ColumnSpec> specs(kMaxColumns);
  const std::string text = layout.substr(0, kMaxLayout);
  size_t pos = 0;
  for (int n = 0; n < kMaxColumns; ++n) {
    pos = text.find_first_not_of(' ', pos);
    if (pos == std::string::npos) break;
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    pos = end;
    char* rest = nullptr;
    // "120R8" gives start 120, right alignment and gap 8. A letter other than R or C leaves the
    // column left-aligned, but the number after it still counts as the gap.
    specs[n].start = LayoutPixels(word.c_str(), &rest);
    if (rest != nullptr && *rest != '\0') {
      if (*rest == 'R' || *rest == 'r') specs[n].alignment = TextLabel::kRight;
      if (*rest == 'C' || *rest == 'c') specs[n].alignment = TextLabel::kCentre;
      specs[n].gap = LayoutPixels(rest + 1, nullptr);
    }
  }
  return specs;
}

// Unlike SplitLines this keeps empty pieces, since a column's index selects its specification:
// "A\t\tB" gives three columns, with B third. An empty caption gives one empty column.
std::vector<std::string> SplitColumns(const std::string& caption) {
  std::vector<std::string> columns;
  const std::string text = caption.substr(0, kMaxRowText);
  size_t begin = 0;
  while (columns.size() < static_cast<size_t>(kMaxColumns)) {
    size_t end = text.find('\t', begin);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    columns.push_back(text.substr(begin, std::min(end - begin, kMaxColumnText)));
    if (last) break;
    begin = end + 1;
  }
  return columns;
}

}  // namespace

int DrawRowColumns(Gizmo& row) {
  ScreenManager* manager = row.Manager();
  AttributeSet* set = row.GetAttributeSet();
  if (manager != nullptr && set != nullptr) {
    // Must come before the columns: each label's Draw measures and draws with the manager's
    // current font.
    manager->SetCurrentFont(set->GetFont(1).c_str());
    const AttributeFrame* background = row.GetAttributeEntry(0);
    if (background != nullptr && background->surface != nullptr) {
      // The picture keeps its own size from the row's top left corner and is not stretched to the
      // row.
      const int w = background->right - background->left, h = background->bottom - background->top;
      row.PlaceNamedSurface(background->surface->Name().c_str(), row.Left(), row.Top(), row.Left() + w,
                            row.Top() + h);
    }
  }
  const std::vector<ColumnSpec> specs = ParseLayout(row.GetCaptionText(2));
  const std::vector<std::string> columns = SplitColumns(row.GetCaptionText(1));
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].empty()) continue;
    // In 64 bits: a row far out on its page plus a layout's place may pass int's range.
    const int64_t left = int64_t{row.Left()} + specs[i].start;
    // A start of 0 stands for "no next column", so the last specified column runs to the row's
    // right edge. With the row at 10 and layout "0 100R8 200", the columns span 10 to 110, 110 to
    // 202, and 210 to the row's right edge.
    const int nextStart = i + 1 < specs.size() ? specs[i + 1].start : 0;
    const int64_t right = nextStart > 0 ? int64_t{row.Left()} + nextStart - specs[i].gap : int64_t{row.Right()};
    // Checked before the casts below, so both edges and the width fit an int. Columns already
    // drawn stay drawn.
    if (left > right || left < std::numeric_limits<int>::min() || right > std::numeric_limits<int>::max() ||
        right - left > std::numeric_limits<int>::max()) {
      return -1;
    }
    // The column's width is also the label's maximum width, so long text is cut at its end instead
    // of widening the label over the next column.
    TextLabel label(specs[i].alignment, static_cast<int>(right - left));
    label.SetManager(manager);
    label.SetLayer(row.GetLayer());
    label.SetPage(row.GetPage());
    label.SetRect(row.Top(), row.Bottom(), static_cast<int>(left), static_cast<int>(right));
    label.SetText(columns[i].c_str());
    // The column's text gets the label's full treatment, including translation and splitting at
    // "|".
    label.Draw(nullptr, nullptr, nullptr, nullptr);
  }
  return 0;
}
