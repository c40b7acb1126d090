// Lays a page of the model out as a grid of character cells with a look for each, the way the
// terminal view draws it: the caption on the first row, the controls below it, one command
// line at the bottom. Kept apart from the terminal so that the layout can be read back as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/dedicated/page_model.h"

enum class CellLook : uint8_t { kNormal, kCaption, kFocus, kDisabled, kSelected, kCaret };

struct ScreenCells {
  static constexpr int kRows = kPageHeight + 2;  // caption, the page, the command line
  static constexpr int kColumns = kPageWidth;
  std::vector<std::string> text;               // kRows rows of kColumns characters
  std::vector<std::vector<CellLook>> looks;    // the same shape
};

// The shown page of `model` with the control `focusId` focused; `commandLine` on the last row.
ScreenCells RenderPage(const OperatorPageModel& model, int focusId, const std::string& commandLine);

// The cell a control occupies at (row, column) of the screen, or 0 when none; for a list,
// *item is the item index there (-1 on its label or below its items).
int ControlAt(const OperatorPageModel& model, int row, int column, int* item);

// Rows of a list's items on the screen: the row below its label.
constexpr int ListFirstRow(const OperatorControl& c) { return c.y + 2; }
