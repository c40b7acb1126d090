// The lamp pictures drawn beside a list's rows.
#include "frontend/screens/row_lamps.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/surface.h"

int LampColumnStart(const Gizmo& row) {
  const std::string& text = row.GetCaptionText(1);
  // The lamp's column follows the text's columns, which number one more than the tabs in the text.
  // For "A\tB" that is 2, so the layout word with index 2 is taken: a layout of "0 100 250" gives
  // 250.
  const size_t column = static_cast<size_t>(std::count(text.begin(), text.end(), '\t')) + 1;
  std::istringstream words(row.GetCaptionText(2));
  size_t n = 0;
  for (std::string word; words >> word; ++n) {
    if (n == column) return std::atoi(word.c_str());
  }
  return -1;
}

void DrawRowLamps(Generic_SelectBox& list, const std::function<std::string(int)>& lampOf, const char* const* names,
                  AttributeFrame* frames, int count) {
  ScreenManager* manager = list.Manager();
  if (manager == nullptr) return;
  for (int i = 0; i < list.GetRowsPerView(); ++i) {
    const int index = list.GetFirstRow() + i;
    const std::string lamp = lampOf(index);
    const Gizmo* row = list.GetRow(index);
    if (lamp.empty() || row == nullptr) continue;
    for (int k = 0; k < count; ++k) {
      if (lamp != names[k]) continue;
      AttributeFrame& frame = frames[k];
      // Each picture is loaded once and its frame kept by the caller. After a failed load the
      // surface stays null, so the next row or draw that names this lamp tries again.
      if (frame.surface == nullptr) {
        Surface* surface = manager->LoadSurface(names[k], false, true, true);
        if (surface == nullptr) break;
        frame.surface = surface;
        frame.right = surface->Width();
        frame.bottom = surface->Height();
      }
      if (list.FindSurface(frame.surface->Name().c_str()) == nullptr) list.AddSurface(&frame, true);
      const int width = frame.right - frame.left, height = frame.bottom - frame.top;
      // In the lamp's own column when the row's layout gives one, else at the row's end.
      const int start = LampColumnStart(*row);
      const int x = start >= 0 ? row->Left() + start : row->Right() - width;
      // Half the spare height goes above the lamp: a row 20 high with a lamp 12 high starts it 4
      // below the row's top. A lamp taller than the row gives a negative offset and sticks out on
      // both sides.
      const int y = row->Top() + (row->Bottom() - row->Top() - height) / 2;
      list.PlaceNamedSurface(frame.surface->Name().c_str(), x, y, x + width, y + height);
      break;
    }
  }
}
