// GizmoAction: one scripted action a gizmo carries in one of its four trigger lists (go to
// a page, drop the popups, go back, quit, press another gizmo).
#pragma once

#include <cstdint>
#include <string>

struct GizmoAction {
  enum Type : int32_t {
    kNone = 0,
    kDoPage = 1,
    kDoLayer = 2,
    kDropPopups = 4,
    kExitGame = 5,
    kSimulateClick = 6,
    kDoLastPage = 7,
  };

  int32_t type = kNone;
  std::string targetName;  // the page of DO_PAGE, the layer of DO_LAYER
  std::string gizmoName;   // the gizmo SIMULATECLICK presses
};
