// The pages' text layout for the terminal view.
#include "net/dedicated/page_render.h"

#include <algorithm>

namespace {

// Writes clipped text into a ScreenCells it does not own, so the cells must outlive it. A later
// Put replaces what an earlier one left in the same cells.
class Grid {
 public:
  explicit Grid(ScreenCells* cells) : cells_(cells) {
    cells_->text.assign(ScreenCells::kRows, std::string(ScreenCells::kColumns, ' '));
    cells_->looks.assign(ScreenCells::kRows, std::vector<CellLook>(ScreenCells::kColumns, CellLook::kNormal));
  }
  // Writes text from (row, column), cut at `width` cells and at the screen's edge.
  void Put(int row, int column, const std::string& text, CellLook look, int width = ScreenCells::kColumns) {
    if (row < 0 || row >= ScreenCells::kRows) return;
    for (int i = 0; i < static_cast<int>(text.size()) && i < width; ++i) {
      const int x = column + i;
      // Skipping the cell instead of stopping keeps the visible part of a text that starts left of
      // the screen: "abcd" at column -2 shows "cd" in cells 0 and 1.
      if (x < 0 || x >= ScreenCells::kColumns) continue;
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      // Bytes outside printable ASCII become '?', one cell per byte. A control character passed
      // through could move the terminal's cursor and break the grid.
      cells_->text[row][x] = ch >= 32 && ch < 127 ? static_cast<char>(ch) : '?';
      cells_->looks[row][x] = look;
    }
  }

 private:
  ScreenCells* cells_;
};

// Gives exactly `width` characters: "abc" becomes "abc  " at 5 and "ab" at 2. A negative width
// counts as zero, since as an unsigned length it would be huge.
std::string Padded(const std::string& text, int width) {
  std::string out = text.substr(0, std::max(0, width));
  out.resize(std::max(0, width), ' ');
  return out;
}

}  // namespace

ScreenCells RenderPage(const OperatorPageModel& model, int focusId, const std::string& commandLine) {
  ScreenCells cells;
  Grid grid(&cells);
  const OperatorPage* page = model.FindPage(model.ShownPage());
  if (page != nullptr) {
    if (!page->caption.empty()) grid.Put(0, 0, Padded(" " + page->caption, ScreenCells::kColumns), CellLook::kCaption);
    for (const OperatorControl& c : page->controls) {
      if (!c.visible) continue;
      // Row 0 belongs to the caption, so page row y is screen row y + 1. ControlAt and
      // ListFirstRow rely on the same offset and must change with it.
      const int row = c.y + 1;
      const bool focused = c.id == focusId && c.Usable();
      const CellLook look = !c.enabled ? CellLook::kDisabled : focused ? CellLook::kFocus : CellLook::kNormal;
      const CellLook labelLook = !c.enabled ? CellLook::kDisabled : CellLook::kNormal;
      const int labelWidth = c.label.empty() ? 0 : static_cast<int>(c.label.size()) + 1;
      switch (c.kind) {
        case OperatorControlKind::kGroup:
          // More dashes are made than fit and c.width cuts them, so the line fills the group
          // whatever the length of its label.
          grid.Put(row, c.x, "-- " + c.label + " " + std::string(ScreenCells::kColumns, '-'), CellLook::kNormal, c.width);
          break;
        case OperatorControlKind::kStatic:
          if (!c.label.empty()) grid.Put(row, c.x, c.label, labelLook);
          grid.Put(row, c.x + labelWidth, c.text, labelLook, c.width - labelWidth);
          break;
        case OperatorControlKind::kButton:
          grid.Put(row, c.x, "< " + c.label + " >", look);
          break;
        case OperatorControlKind::kCheck:
          grid.Put(row, c.x, std::string(c.checked ? "[x] " : "[ ] ") + c.label, look);
          break;
        case OperatorControlKind::kEdit:
          if (!c.label.empty()) grid.Put(row, c.x, c.label, labelLook);
          {
            // The two brackets come off the width as well: a width of 30 and a 9-character label
            // give a labelWidth of 10 and a field of 18.
            const int field = std::max(1, c.width - labelWidth - 2);
            // The end of a text longer than the field stays in view, where the typing is.
            const std::string shown = static_cast<int>(c.text.size()) > field ? c.text.substr(c.text.size() - field) : c.text;
            grid.Put(row, c.x + labelWidth, "[" + Padded(shown, field) + "]", look);
          }
          break;
        case OperatorControlKind::kCombo: {
          if (!c.label.empty()) grid.Put(row, c.x, c.label, labelLook);
          const std::string item = c.comboIndex >= 0 ? c.comboItems[c.comboIndex] : std::string();
          grid.Put(row, c.x + labelWidth, "<" + Padded(item, std::max(1, c.width - 2)) + ">", look);
          break;
        }
        case OperatorControlKind::kTrackBar: {
          if (!c.label.empty()) grid.Put(row, c.x, c.label, labelLook);
          const int bar = std::max(3, c.width - 2);
          const int span = std::max(1, c.high - c.low);
          // Scales the position to a cell, multiplying in 64 bits so that a wide range does not
          // overflow. With a range of 0 to 100, position 50 and a bar of 20 cells, 50 * 19 / 100
          // puts the mark in cell 9.
          const int at = static_cast<int>(static_cast<long long>(c.pos - c.low) * (bar - 1) / span);
          std::string text(bar, '-');
          text[std::clamp(at, 0, bar - 1)] = '|';
          grid.Put(row, c.x + 14, "[" + text + "]", look);
          break;
        }
        case OperatorControlKind::kList: {
          if (!c.label.empty()) grid.Put(row, c.x, c.label, labelLook);
          const int first = ListFirstRow(c);
          for (int line = 0; line < c.height; ++line) {
            const int index = c.top + line;
            std::string text = "|";
            CellLook itemLook = !c.enabled ? CellLook::kDisabled : CellLook::kNormal;
            if (index < static_cast<int>(c.items.size())) {
              const OperatorListItem& item = c.items[index];
              text += item.text;
              if (item.selected) itemLook = CellLook::kSelected;
              // Tested after the selection, so the caret stays visible on a selected item.
              if (focused && index == c.caret) itemLook = CellLook::kCaret;
            }
            grid.Put(first + line, c.x, Padded(text, c.width), itemLook);
          }
          // An empty list has no item to carry the caret, so its first edge cell shows the focus
          // instead.
          if (focused && c.items.empty()) grid.Put(first, c.x, "|", CellLook::kFocus);
          break;
        }
      }
    }
  }
  grid.Put(ScreenCells::kRows - 1, 0, commandLine, CellLook::kNormal);
  return cells;
}

// Hit test for the layout RenderPage draws; the first matching control in page order wins.
// Disabled controls are found too, so the caller has to check whether the control can be used.
int ControlAt(const OperatorPageModel& model, int row, int column, int* item) {
  *item = -1;
  const OperatorPage* page = model.FindPage(model.ShownPage());
  if (page == nullptr) return 0;
  for (const OperatorControl& c : page->controls) {
    if (!c.visible || c.id <= 0 || c.kind == OperatorControlKind::kStatic || c.kind == OperatorControlKind::kGroup) continue;
    if (c.kind == OperatorControlKind::kList) {
      const int first = ListFirstRow(c);
      if (column >= c.x && column < c.x + c.width && row >= first && row < first + c.height) {
        const int index = c.top + row - first;
        // Below the last item the list itself is still hit, but *item stays -1.
        if (index < static_cast<int>(c.items.size())) *item = index;
        return c.id;
      }
      continue;
    }
    int width = c.width;
    // A button is drawn as its label between "< " and " >", four cells more than the label, and
    // c.width plays no part in that.
    if (c.kind == OperatorControlKind::kButton) width = static_cast<int>(c.label.size()) + 4;
    if (row == c.y + 1 && column >= c.x && column < c.x + width) return c.id;
  }
  return 0;
}
