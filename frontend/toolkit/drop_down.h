// The drop-down list: a gizmo that opens and closes on a click and shows its items (list
// items, usually gizmo items whose gizmos the page draws) only while open.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/scroll_box.h"

class Generic_DropDown : public Gizmo {
 public:
  enum DropState : int32_t {
    kClosed = 0,
    kClosedOver = 1,
    kClosedPressed = 2,
    kOpen = 3,
    kOpenOver = 4,
    kOpenPressed = 5,
  };

  Generic_DropDown() = default;
  // The items go first (through their own destructors), then the gizmo.
  ~Generic_DropDown() override;

  // Draws nothing itself: its items are gizmos the page draws.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  int OnMouseEnter() override;
  int OnMouseLeave() override;
  // Closes the list.
  void OnRefresh() override;
  // A press holds the list (open or closed); the release opens a closed list and closes an
  // open one.
  int OnMouseDown() override;
  int OnMouseUp() override;

  // Appends the item (the list's own) hidden; -1 for null, else 0.
  int AddItem(ScrollBoxItem* item);
  // Every item shown while the list is open, hidden otherwise.
  void ShowItems();

  bool IsOpen() const { return GetState() >= kOpen && GetState() <= kOpenPressed; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  ScrollBoxItem* GetItem(int n) const {
    return n >= 0 && n < ItemCount() ? items_[static_cast<size_t>(n)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<ScrollBoxItem>> items_;
};
