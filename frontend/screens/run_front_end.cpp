#include "frontend/screens/run_front_end.h"

#include "frontend/screens/app_screen_manager.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "net/netcomm.h"
#include "shell/mouse_state.h"

namespace {

AppScreenManager* g_frontEnd = nullptr;


}  // namespace

AppScreenManager* GetFrontEndManager() { return g_frontEnd; }

int RunFrontEnd(int frameCounter, bool autoExit) {
  SetFrontEndExitCode(kFrontEndExitRunning);
  if (g_frontEnd == nullptr) {
    g_frontEnd = new AppScreenManager();
    SetScreenManager(g_frontEnd);
    g_frontEnd->GetOscReader().Load(g_frontEnd, 0, 0, 1);
    g_frontEnd->BindAllGizmos();
    ShowMouseCursor();
  }
  if (frameCounter == 0) {
    g_frontEnd->SetInSession(true);
    g_frontEnd->SetUpInput();
  }
  g_frontEnd->Update();
  if (GetFrontEndExitCode() == kFrontEndExitRunning) g_frontEnd->Draw(true);
  if (GetFrontEndExitCode() == kFrontEndExitRunning) SetFrontEndExitCode(kFrontEndExitNothing);
  if (autoExit) SetFrontEndExitCode(kFrontEndExitQuit);
  const int code = GetFrontEndExitCode();
  if (code == kFrontEndExitQuit) {
    g_frontEnd->Shutdown();
    if (GetScreenManager() == g_frontEnd) SetScreenManager(nullptr);
    delete g_frontEnd;
    g_frontEnd = nullptr;
    return code;
  }
  // The program's first pass joins or hosts by itself when its command line asked; the join
  // waits through passes of its own.
  if (frameCounter == 0) GetNetComm().RunAutoStart();
  return g_frontEnd != nullptr ? code : kFrontEndExitQuit;
}
