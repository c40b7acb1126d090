// The running game's world for Options: the managers themselves.
#include "frontend/toolkit/options_world.h"

#include "audio/audio_device.h"
#include "audio/sound.h"
#include "audio/speech_player.h"
#include "dynamics/hdvehicle.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/screens/standings_list.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/letterbox_fader.h"
#include "race/field_selector.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/data_logger.h"
#include "shell/auto_launch.h"
#include "shell/call_log.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/mouse_state.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The monitor's standings list among the application's single-instance gizmos.
constexpr int kStandingsGizmo = 9;

VehicleSlot* PlayerSlot() { return GetDynMan().GetPlayerSlot(); }

class GameOptionsWorld final : public OptionsWorld {
 public:
  int GamePhase() override { return GetGame().GetPhase(); }
  void SetGamePhase(int phase) override { GetGame().SetPhase(phase); }
  int SessionType() override { return GetGame().GetSession(); }
  int SessionPhase() override { return GetGame().GetSessionPhase(); }
  void SetGamePaused(bool paused) override { GetGame().SetPaused(paused ? 1 : 0); }
  int GameMode() override { return GetPlayerFile().game.settingsType.Get(); }
  bool IsNetworkGame() override { return race::IsNetworkGame(); }
  bool IsAuthoritative() override { return race::IsAuthoritative(); }
  bool NoAiControl() override { return GetPlayerFile().drivingAids.noAIControl.Get() != 0; }
  double FrameTime() override { return GetVidMan().GetFrameTime(); }
  double RealFrameTime() override { return GetVidMan().GetFrameDelta(); }
  double GameClock() override { return race::Now(); }
  double SessionEndTime() override { return GetSteward().GetEndTime(); }
  // Race control keeps no running-order request of its own: none ever stands.
  int RunningOrderField() override { return -1; }
  bool QuitRequested() override { return IsQuitRequested(); }
  void SetFieldFixed(bool fixed) override { GetDynMan().SetFieldFixed(fixed); }

  int RunFrontEnd(int frameCounter, bool quit) override { return ::RunFrontEnd(frameCounter, quit); }
  int FrontEndExitCode() override { return GetFrontEndExitCode(); }
  void PollInput(double dt) override { GetHWInput().Poll(dt); }
  void ServiceSpeech() override { GetSpeechPlayer().Service(); }
  void AdvanceClock() override { GetVidMan().AdvanceClock(); }
  void PumpMessages() override { GetOSMan().PumpMessages(); }
  void ShowMouseCursor(bool shown) override {
    if (shown) {
      ::ShowMouseCursor();
    } else {
      ::HideMouseCursor();
    }
  }
  void ResetPages() override {
    if (ScreenManager* m = GetScreenManager()) m->ResetPages();
  }
  void GoToPage(const char* name) override {
    if (ScreenManager* m = GetScreenManager()) m->GoToPage(name, true);
  }
  void OnPageEnter() override {
    if (ScreenManager* m = GetScreenManager()) m->OnPageEnter();
  }
  void MarkStandings(bool rebuildNow) override {
    ScreenManager* m = GetScreenManager();
    if (m == nullptr) return;
    auto* list = dynamic_cast<StandingsList*>(m->GetUniqueGizmo(kStandingsGizmo));
    if (list == nullptr) return;
    if (rebuildNow) list->RebuildNow(StandingsList::kThisRace);
    list->MarkForRebuild();
  }
  const char* TopLayerName() override {
    ScreenManager* m = GetScreenManager();
    Layer* top = m != nullptr ? m->GetTopLayer() : nullptr;
    return top != nullptr ? top->Name().c_str() : nullptr;
  }
  const char* CurrentPageName() override {
    ScreenManager* m = GetScreenManager();
    return m != nullptr ? m->GetCurrentPageName() : nullptr;
  }
  bool HasScreenManager() override { return GetScreenManager() != nullptr; }

  bool AutoLaunchActive() override { return GetAutoLaunch().IsActive(); }
  int AutoLaunchMode() override { return GetAutoLaunch().GetMode(); }
  void AutoLaunchReset() override { GetAutoLaunch().Reset(); }
  void AutoLaunchUpdate() override { GetAutoLaunch().Update(); }
  void AutoLaunchEnd() override { GetAutoLaunch().End(); }

  int KeyPressCount() override { return GetHWInput().GetKeyboard().GetEventCount(); }
  int KeyPress(int index) override { return GetHWInput().GetKeyboard().GetEvent(index); }
  bool CancelHeld() override { return GetHWInput().IsControlPressed(kControlExtCancel); }

  void PauseAllSounds() override { GetSound().PauseAllSounds(); }
  void ResumeAllSounds() override { GetSound().ResumeAllSounds(); }
  void StopAllSounds() override { GetSound().StopAllSounds(); }
  void StopAllSpeech() override { GetSpeechPlayer().StopAll(); }
  void AudioEnvironmentOff() override {
    if (AudioDevice* device = GetSoundDevice()) device->SetEnvironment(0, 0.0f, 0.0f);
  }

  bool HasPlayer() override { return PlayerSlot() != nullptr; }
  int PlayerControlMode() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetVehicle().GetControlMode() : -1;
  }
  void SetPlayerControlMode(int mode) override {
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().SetControlMode(mode, GetGame().GetPhase() == kPhaseFrame ? 1 : 0);
  }
  int PlayerFinishState() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetStatus().finishState : 0;
  }
  void SetPlayerInputEnabled(bool on) override {
    if (PlayerSlot() != nullptr) GetHDVehicle().SetInputEnabled(on);
  }
  void ReleasePlayerAutoControl(uint32_t reason) override {
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().SetAutoControl(false, reason);
  }
  void StopPlayerEngineAndRestart() override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return;
    GetHDVehicle().StopEngine();
    p->Restart(0);
  }
  void PostPlayerRetirement(bool applyNow) override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return;
    VehicleStatus& status = p->GetStatus();
    status.PostRetirement(true, status.outReason, applyNow);
  }
  void RestoreStartPlaces() override {
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      if (VehicleSlot* slot = dyn.GetSlot(i)) slot->GetStatus().SetPlace(slot->GetStatus().GetStartPlace());
    }
  }
  void ApplyRacePaintSchemes() override { FieldSelector().ApplyRacePaintSchemes(); }
  void GiveCareerEntrantVehicle() override {
    VehicleSlot* p = PlayerSlot();
    GetCareer().OnSessionEnd(p != nullptr ? &p->GetVehicle() : nullptr);
  }

  float FaderValue() override { return GetLetterboxFader().GetValue(); }
  void ResetFader() override { GetLetterboxFader().Reset(); }
  void OpenFader(float seconds) override { GetLetterboxFader().Open(seconds); }
  void SelectTrackside() override { GetCameraManager().SelectCameraGroup("Trackside", 0); }
  void LeaveScriptedCamera() override { GetCameraManager().SetMode(false); }
  void NetworkSessionEnd() override {
    LogCall("NetComm::OnSessionEnd");
    GetNetComm().OnSessionEnd();
  }
  void NetworkEnterRealtime() override { GetNetComm().OnEnterRealtime(); }
  void CloseTelemetry() override { GetDataLogger().Close(); }
};

}  // namespace

OptionsWorld& GetDefaultOptionsWorld() {
  static GameOptionsWorld world;
  return world;
}
