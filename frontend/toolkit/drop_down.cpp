// The drop-down list's states and its items' visibility.
#include "frontend/toolkit/drop_down.h"

#include "frontend/toolkit/screen_manager.h"

// Keeps items whose visibility follows the open or closed state. Each mouse handler sets the new
// state first and then calls ShowItems, which reads it back through IsOpen. A press changes only
// the look; the release switches between open and closed.
Generic_DropDown::~Generic_DropDown() { items_.clear(); }

void Generic_DropDown::Draw(int*, int*, int*, int*) {}

int Generic_DropDown::AddItem(ScrollBoxItem* item) {
  if (item == nullptr) return -1;
  items_.emplace_back(item);
  // Hidden even if the list is open now; the next ShowItems brings it in line.
  item->SetVisible(false);
  return 0;
}

void Generic_DropDown::ShowItems() {
  const bool open = IsOpen();
  for (auto& item : items_) item->SetVisible(open);
}

int Generic_DropDown::OnMouseEnter() {
  SetState(IsOpen() ? kOpenOver : kClosedOver);
  ShowItems();
  return 0;
}

int Generic_DropDown::OnMouseDown() {
  SetState(IsOpen() ? kOpenPressed : kClosedPressed);
  ShowItems();
  OnActivate();
  return 0;
}

int Generic_DropDown::OnMouseUp() {
  SetState(IsOpen() ? kClosedOver : kOpenOver);
  ShowItems();
  OnDeactivate();
  return 0;
}

int Generic_DropDown::OnMouseLeave() {
  switch (GetState()) {
    case kClosedOver:
    // Leaving a closed list while it is pressed drops the press without opening it.
    case kClosedPressed: SetState(kClosed); break;
    case kOpenOver: SetState(kOpen); break;
    case kOpenPressed: {
      // Dragged from the pressed list onto one of its items: the list stays pointed at.
      int x = 0, y = 0;
      if (Manager() != nullptr) Manager()->GetMousePosition(&x, &y);
      bool onItem = false;
      for (auto& item : items_) onItem = onItem || item->Contains(x, y);
      SetState(onItem ? kOpenOver : kOpen);
      break;
    }
    default: break;
  }
  ShowItems();
  return 0;
}

void Generic_DropDown::OnRefresh() {
  SetState(kClosed);
  ShowItems();
}
