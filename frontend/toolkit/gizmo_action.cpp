// Gizmo actions: running one action and a gizmo's trigger lists; the front end's exit code
// and input mode.
#include "frontend/toolkit/gizmo_action.h"

#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/screen_manager.h"

namespace {
int g_frontEndExitCode = kFrontEndExitUnset;
int g_frontEndInputMode = 0;
}  // namespace

int GetFrontEndExitCode() { return g_frontEndExitCode; }
void SetFrontEndExitCode(int code) { g_frontEndExitCode = code; }
int GetFrontEndInputMode() { return g_frontEndInputMode; }
void SetFrontEndInputMode(int mode) { g_frontEndInputMode = mode; }

void GizmoAction::Execute(Gizmo& gizmo) const {
  ScreenManager* manager = gizmo.Manager();
  switch (type) {
    case kDoPage:
      if (manager != nullptr) manager->GoToPage(targetName.c_str(), true);
      break;
    case kDropPopups:
      if (manager != nullptr) manager->DropPopups();
      break;
    case kExitGame:
      SetFrontEndExitCode(kFrontEndExitQuit);
      break;
    case kSimulateClick:
      if (manager != nullptr) {
        if (Gizmo* target = manager->FindGizmo(gizmoName.c_str())) {
          target->OnMouseDown();
          manager->SetTextInputGizmo(target);
          target->OnMouseUp();
        }
      }
      break;
    case kDoLastPage:
      if (manager != nullptr) manager->GoBack();
      break;
    default:  // DO_LAYER and unknown types do nothing
      break;
  }
}
