// RunFrontEnd: one pass of the front end, building and tearing down the application object.
#include "frontend/screens/run_front_end.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "audio/sound.h"
#include "engine/util/ascii.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/profile_buttons.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/osc_reader.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/mouse_state.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

AppGizmoFactory* g_frontEnd = nullptr;
// The last pass ran over a playing replay and left its drawing to DrawFrontEndOverScene.
bool g_drawOverScene = false;
// This round of the front end has drawn over a replay (the trace says so once a round).
bool g_drawnOverScene = false;

const FrontEndBridge kOptionsBridge = {
    [] { return GetOptions().ReturnToRealtime(); },
    [] { return GetOptions().EnterMonitorFrame(); },
    [](bool reset) { return GetOptions().ShowSessionMonitor(reset); },
    [] { return GetOptions().PlayEventMovies(); },
};
const FrontEndBridge* g_bridge = &kOptionsBridge;

// The pages a first start opens: the players' page with the new-profile popup over it.
constexpr const char kPlayersPage[] = "2003_PLAYERS_GENERAL";
constexpr const char kProfileAddPopup[] = "PROFILE ADD";
// The new-profile flag of the front end's first screen.
constexpr int kFirstScreenFlag = 0;
// The manager's input mode while a round runs again.
constexpr int kReentryInputMode = 2;
// The music service's frame time that keeps the playlist going without a clock step.
constexpr double kMusicServiceTime = -1.0;
// A command line's join or host held back until a first start's new profile exists.
bool g_autoStartWaitsForProfile = false;

// Makes the application object live, reads the screens and prepares the first frame;
// false when the pass must end with the exit code as it stands (no object, or quit).
bool BuildFrontEnd() {
  if (GetNetComm().DedicatedStartQuery()) {
    // A dedicated server's own loop ran instead of the menus.
    SetFrontEndExitCode(kFrontEndExitQuit);
    return false;
  }
  g_frontEnd = new (std::nothrow) AppGizmoFactory();
  SetScreenManager(g_frontEnd);
  if (g_frontEnd == nullptr) {
    TRACE(1, "RunFrontEnd: no memory for the front end");
    SetFrontEndExitCode(kFrontEndExitQuit);
    return false;
  }
  g_frontEnd->GetOscReader().Load(g_frontEnd, 0, 0, 1);
  PlayerFile& profile = GetPlayerFile();
  profile.LoadFirstProfile();
  const bool firstStart = profile.TakeNewProfileFlag(kFirstScreenFlag);
  if (firstStart) {
    g_frontEnd->GoToPage(kPlayersPage, false);
    g_frontEnd->GoToPage(kProfileAddPopup, false);
  }
  g_frontEnd->BindAllGizmos();
  SetFrontEndSoundVolume(profile.sound.soundFXVolume.Get());
  GetSound().PlayMusicFile(nullptr);
  ShowMouseCursor();
  // The program's first opening joins or hosts by itself when its command line asked (once a
  // program); the join waits through front-end frames of its own. On a first start the
  // player names the new profile first: the join or host waits until its popup has gone.
  g_autoStartWaitsForProfile = firstStart && GetNetComm().IsAutoMode();
  if (!g_autoStartWaitsForProfile) GetNetComm().RunAutoStart();
  return GetFrontEndExitCode() != kFrontEndExitQuit;
}

// True while a new-profile popup is the page shown.
bool ProfilePopupShown() {
  const char* page = g_frontEnd != nullptr ? g_frontEnd->GetCurrentPageName() : nullptr;
  return page != nullptr && (strcasecmp(page, kProfileAddPopup) == 0 || strcasecmp(page, kForcedAddProfilePage) == 0);
}

void DestroyFrontEnd() {
  g_frontEnd->Shutdown();
  if (GetScreenManager() == g_frontEnd) SetScreenManager(nullptr);
  delete g_frontEnd;
  g_frontEnd = nullptr;
}

}  // namespace

AppGizmoFactory* GetFrontEndManager() { return g_frontEnd; }

void DrawFrontEndOverScene() {
  if (!g_drawOverScene || g_frontEnd == nullptr) return;
  g_drawOverScene = false;
  g_frontEnd->SetDrawnOverScene(true);
  g_frontEnd->Draw(false);
  g_frontEnd->SetDrawnOverScene(false);
  if (!g_drawnOverScene) TRACE(2, "The replay is drawn under the front end's page");
  g_drawnOverScene = true;
}

void SetFrontEndBridge(const FrontEndBridge* bridge) { g_bridge = bridge != nullptr ? bridge : &kOptionsBridge; }

void MakeVehicleSlotsValid() {
  VehicleList& list = GetVehicleList();
  if (list.GetCount() == 0) return;
  // FindByFile moves the list's current definition; the check leaves it where it was.
  const int current = list.GetCurrentIndex();
  DynMan& dynman = GetDynMan();
  for (int i = 0; i < dynman.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dynman.GetSlot(i);
    if (slot == nullptr) continue;
    if (list.FindByFile(slot->GetVehicleFile()) == nullptr) slot->SetDefinition(0);
  }
  list.SetCurrentIndex(current);
}

void MakeTrackChoiceValid() {
  SceneList& scenes = GetSceneList();
  const char* chosen = GetPlayerFile().scene.sceneDescription.Get();
  if (chosen == nullptr) chosen = "";
  for (int i = 0; i < scenes.GetCount(); ++i) {
    const SceneEntry* entry = scenes.GetEntry(i);
    if (entry == nullptr || entry->name[0] == '\0') continue;
    if (AsciiCompareNoCaseN(chosen, entry->name, strnlen(entry->name, sizeof entry->name)) == 0) return;
  }
  scenes.ApplyCurrent();
}

int RunFrontEnd(int passIndex, bool quit) {
  SetFrontEndExitCode(kFrontEndExitRunning);
  const bool inFrameLoop = GetGame().GetPhase() == kPhaseFrame;
  if (g_frontEnd == nullptr) {
    if (!BuildFrontEnd()) return GetFrontEndExitCode();
  } else if (passIndex == 0) {
    // The menus come back after a session, or the monitor over a running one.
    SetFrontEndInputMode(kReentryInputMode);
    ShowMouseCursor();
    if (inFrameLoop) {
      TRACE(2, "Front end opened over the running session");
      g_bridge->enterMonitorFrame();
    } else {
      g_bridge->returnToRealtime();
    }
  }
  if (passIndex == 0) {
    // A replay playing under the monitor keeps the driving keys.
    if (inFrameLoop && GetReplay().IsPlayingBack()) {
      GetHWInput().InitKeyTable();
    } else {
      g_frontEnd->SetUpInput();
    }
    g_frontEnd->SetInSession(true);
    g_drawnOverScene = false;
  }
  if (g_autoStartWaitsForProfile && !inFrameLoop && !ProfilePopupShown()) {
    g_autoStartWaitsForProfile = false;
    GetNetComm().RunAutoStart();
  }
  // A join started from the game list goes on between the menus' frames.
  if (!inFrameLoop) {
    const double dt = GetOptions().World().RealFrameTime();
    GetNetComm().FrontEndStep(dt);
    GetNetComm().ServiceFrontEndJoin(dt);
  }
  g_frontEnd->Update();
  // A replay played under the monitor is seen: its scene is drawn and shown by the frame,
  // and the screens go over it there.
  g_drawOverScene = inFrameLoop && GetReplay().IsPlayingBack();
  if (GetFrontEndExitCode() == kFrontEndExitRunning && !g_drawOverScene) g_frontEnd->Draw(true);
  if (GetFrontEndExitCode() == kFrontEndExitRunning) SetFrontEndExitCode(kFrontEndExitNothing);
  GetSound().ServiceMusic(kMusicServiceTime);
  if (quit) SetFrontEndExitCode(kFrontEndExitQuit);

  const int code = GetFrontEndExitCode();
  switch (code) {
    case kFrontEndExitQuit:
      DestroyFrontEnd();
      GetPlayerFile().Save();
      break;
    case kFrontEndExitStartSession:
      // A profile driven with is the player's own, even the stand-in of a first start.
      GetPlayerFile().TakeNewProfileFlag(PlayerFile::kStandInProfileFlag);
      HideMouseCursor();
      MakeVehicleSlotsValid();
      MakeTrackChoiceValid();
      g_bridge->showSessionMonitor(true);
      break;
    case kFrontEndExitResume:
      TRACE(2, "Front end closed: the player drives");
      g_bridge->playEventMovies();
      break;
    default:
      break;
  }
  return code;
}
