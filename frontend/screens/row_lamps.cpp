#include "frontend/screens/row_lamps.h"

#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/surface.h"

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
      if (frame.surface == nullptr) {
        Surface* surface = manager->LoadSurface(names[k], false, true, true);
        if (surface == nullptr) break;
        frame.surface = surface;
        frame.right = surface->Width();
        frame.bottom = surface->Height();
      }
      if (list.FindSurface(frame.surface->Name().c_str()) == nullptr) list.AddSurface(&frame, true);
      const int width = frame.right - frame.left, height = frame.bottom - frame.top;
      const int x = row->Right() - width;
      const int y = row->Top() + (row->Bottom() - row->Top() - height) / 2;
      list.PlaceNamedSurface(frame.surface->Name().c_str(), x, y, x + width, y + height);
      break;
    }
  }
}
