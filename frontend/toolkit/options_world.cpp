// The running game's world for Options: the managers themselves.
#include "frontend/toolkit/options_world.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "audio/audio_device.h"
#include "audio/commentary.h"
#include "engine/math/math_routines.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/select_box.h"
#include "net/netcomm.h"
#include "player/career_history.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "presentation/animated_instance.h"
#include "presentation/hud_pages.h"
#include "race/session_simulator.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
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

// Looked up afresh on every call, so no slot pointer is kept here from one call to the next. It is
// null while there is no player's car, and the player methods below test for that before they use
// it.
VehicleSlot* PlayerSlot() { return GetDynMan().GetPlayerSlot(); }

// The feed sits in a function-local static, built on first use, so it can be set before or after
// the world itself exists. An empty function means that no feed is installed.
std::function<void()>& InputFeed() {
  static std::function<void()> feed;
  return feed;
}

// Adapts the game's managers to the calls Options makes. Nearly every method fetches its manager
// at the moment of the call, so answers follow the running game and can change between two calls
// in one frame. Where the player's car or the screen manager can be absent, the methods do nothing
// or return a neutral value (null, false, 0 or -1), and callers have to know which. The jet model
// is the one thing held here; the input feed lives outside the class.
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
  // The leave countdown and the winner's finish timer add up this time, so both stand still while
  // the game is paused.
  double FrameTime() override { return GetVidMan().GetFrameTime(); }
  double RealFrameTime() override { return GetVidMan().GetFrameDelta(); }
  // CheckSessionOver compares this with SessionEndTime to end a session that is not a race, so the
  // two must stay on the same time base.
  double GameClock() override { return race::Now(); }
  double SessionEndTime() override { return GetSteward().GetEndTime(); }
  // Race control keeps no running-order request of its own: none ever stands.
  int RunningOrderField() override { return -1; }
  bool QuitRequested() override { return IsQuitRequested(); }
  void SetFieldFixed(bool fixed) override { GetDynMan().SetFieldFixed(fixed); }

  // The leading colons are needed: this method has the same name and parameters as the free
  // function, so an unqualified call would call itself without end. The other forwards to a free
  // function of the same name follow the same pattern.
  int RunFrontEnd(int frameCounter, bool quit) override { return ::RunFrontEnd(frameCounter, quit); }
  void DrawFrontEndOverScene() override { ::DrawFrontEndOverScene(); }
  int FrontEndExitCode() override { return GetFrontEndExitCode(); }
  // The feed runs before the devices are polled, so whatever it prepares is in place for this same
  // poll.
  void PollInput(double dt) override {
    // The first pair of parentheses fetches the stored function and the second runs it. The test
    // comes first because calling an empty std::function throws.
    if (InputFeed()) InputFeed()();
    GetHWInput().Poll(dt);
  }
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
  // OnSessionEnd calls this after GoToPage, once the page to be entered has been chosen.
  void OnPageEnter() override {
    if (ScreenManager* m = GetScreenManager()) m->OnPageEnter();
  }
  // Finds the standings list by its gizmo number. The cast gives null when the gizmo is missing or
  // of another type, and the call then does nothing. OnSessionEnd passes true for championship and
  // career races and false for the weekend's other sessions.
  void MarkStandings(bool rebuildNow) override {
    ScreenManager* m = GetScreenManager();
    if (m == nullptr) return;
    auto* list = dynamic_cast<StandingsList*>(m->GetUniqueGizmo(kStandingsGizmo));
    if (list == nullptr) return;
    if (rebuildNow) list->RebuildNow(StandingsList::kThisRace);
    // Marked in both cases: an immediate rebuild does not replace the later one.
    list->MarkForRebuild();
  }
  // Null stands for no screen manager as well as for no layer; GetFrontEndInputContext answers
  // with the driving context for either.
  const char* TopLayerName() override {
    ScreenManager* m = GetScreenManager();
    Layer* top = m != nullptr ? m->GetTopLayer() : nullptr;
    return top != nullptr ? top->Name().c_str() : nullptr;
  }
  // A null page name is not an error to the caller: with a layer on top, GetFrontEndInputContext
  // falls back to the monitor context.
  const char* CurrentPageName() override {
    ScreenManager* m = GetScreenManager();
    return m != nullptr ? m->GetCurrentPageName() : nullptr;
  }
  bool HasScreenManager() override { return GetScreenManager() != nullptr; }

  bool AutoLaunchActive() override { return GetAutoLaunch().IsActive(); }
  int AutoLaunchMode() override { return GetAutoLaunch().GetMode(); }
  void AutoLaunchReset() override { GetAutoLaunch().Reset(); }
  // GetNextState runs this before it asks AutoLaunchActive and the exit code, so its decision
  // rests on the updated state.
  void AutoLaunchUpdate() override { GetAutoLaunch().Update(); }
  void AutoLaunchEnd() override { GetAutoLaunch().End(); }

  int KeyPressCount() override { return GetHWInput().GetKeyboard().GetEventCount(); }
  // The index runs from 0 to KeyPressCount() - 1. Options keeps only the low eight bits of the
  // event and compares them as a scan code.
  int KeyPress(int index) override { return GetHWInput().GetKeyboard().GetEvent(index); }
  // Reads the control's state at this moment, not an entry of the key events; the confirmations
  // test it next to each event they walk.
  bool CancelHeld() override { return GetHWInput().IsControlPressed(kControlExtCancel); }

  void PauseAllSounds() override { GetSound().PauseAllSounds(); }
  void ResumeAllSounds() override { GetSound().ResumeAllSounds(); }
  void StopAllSounds() override { GetSound().StopAllSounds(); }
  void StopAllSpeech() override { GetSpeechPlayer().StopAll(); }
  // There may be no sound device, in which case there is no environment to switch off.
  void AudioEnvironmentOff() override {
    if (AudioDevice* device = GetSoundDevice()) device->SetEnvironment(0, 0.0f, 0.0f);
  }

  bool HasPlayer() override { return PlayerSlot() != nullptr; }
  // The -1 for a missing car equals neither the local mode (0) nor the computer mode (1), so a
  // comparison with either fails.
  int PlayerControlMode() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetVehicle().GetControlMode() : -1;
  }
  void SetPlayerControlMode(int mode) override {
    // The second argument depends on the game phase at the time of the call, so changing the phase
    // before or after this call can change what the vehicle is told.
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().SetControlMode(mode, GetGame().GetPhase() == kPhaseFrame ? 1 : 0);
  }
  // Without a car the answer is 0, the same as for a car still running. Code that treats 0 as
  // unfinished must therefore test HasPlayer as well, as OnSessionEnd does.
  int PlayerFinishState() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetStatus().finishState : 0;
  }
  // The HD vehicle is reached through its own global and not through the slot, so the slot is
  // tested only to make sure there is a player's car.
  void SetPlayerInputEnabled(bool on) override {
    if (PlayerSlot() != nullptr) GetHDVehicle().SetInputEnabled(on);
  }
  // Gives back control for the reason named; SetPlayerAutoControl takes it by the same kind of
  // reason, so the two calls need the same value to pair up.
  void ReleasePlayerAutoControl(uint32_t reason) override {
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().SetAutoControl(false, reason);
  }
  // The engine is stopped before the slot restarts. OnSessionEnd calls this ahead of
  // StopAllSounds, so a sound started by either step is still caught.
  void StopPlayerEngineAndRestart() override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return;
    GetHDVehicle().StopEngine();
    p->Restart(0);
  }
  // OnSessionEnd calls this only for a car whose finish state is still 0, with true in multiplayer
  // and false in the other modes.
  void PostPlayerRetirement(bool applyNow) override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return;
    VehicleStatus& status = p->GetStatus();
    // Passes along the reason already in the status, so the retirement is posted without choosing
    // a new one.
    status.PostRetirement(true, status.outReason, applyNow);
  }
  // Used when a race restart is confirmed: a car that started fifth and is running second is given
  // place 5 again. The walk is by slot index, and an index without a slot is skipped.
  void RestoreStartPlaces() override {
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      if (VehicleSlot* slot = dyn.GetSlot(i)) slot->GetStatus().SetPlace(slot->GetStatus().GetStartPlace());
    }
  }
  void ApplyRacePaintSchemes() override { FieldSelector().ApplyRacePaintSchemes(); }
  // The career is told of the session's end even without a player's car; it then receives a null
  // vehicle.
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

  void SetSession(int type) override { GetGame().SetSession(type); }
  void SetFrontEndExitCode(int code) override { ::SetFrontEndExitCode(code); }
  void SetTimeRate(int mode) override { GetVidMan().SetTimeRate(mode); }
  bool PlayMovies() override { return GetPlayerFile().game.playMovies.Get(); }
  bool RecordReplays() override { return GetPlayerFile().game.recordReplays.Get(); }
  void SetGameMode(int mode) override { GetPlayerFile().game.settingsType.Set(mode); }
  void SelectGameMode(int mode) override { GetPlayerFile().SelectGameMode(mode); }
  // Only switches between recording and off; playback is not entered through this call.
  void SetReplayRecording(bool on) override { GetReplay().SetState(on ? Replay::kStateRecording : Replay::kStateOff); }
  bool IsReplayPlayback() override { return GetReplay().IsPlayingBack(); }
  void SaveProfile() override { GetPlayerFile().Save(); }
  void RestoreVehicleChoice() override { GetPlayerFile().RestoreVehicleChoice(); }
  int NetworkMode() override { return GetNetComm().GetMode(); }
  bool IsNetworkHost() override { return GetNetComm().IsHost(); }
  bool IsNetworkAutoMode() override { return GetNetComm().IsAutoMode(); }
  void LeaveNetworkSession() override { GetNetComm().LeaveSession(); }
  void SimulateQualifying() override {
    SessionSimulator simulator;
    simulator.SimulateQualifying();
  }
  void CareerAdvanceSession() override { GetCareerSeason().AdvanceSession(); }
  CareerHistory& History() override { return GetPlayerFile().GetCareerHistory(); }
  // A null file name and a file the vehicle list does not know both give an empty label. The text
  // is returned as a copy, so it does not depend on the list afterwards.
  std::string VehicleLabel(const char* vehicleFile) override {
    const VehicleDefinition* d = vehicleFile != nullptr ? GetVehicleList().FindByFile(vehicleFile) : nullptr;
    return d != nullptr ? d->manufacturer : std::string();
  }
  bool ResultsEligible() override { return GetSteward().IsResultsEligible(); }
  bool GreenGiven() override { return GetSteward().IsGreenGiven(); }
  int PlayMovie(const char* name) override {
    char path[512];
    // Directory and name are joined as they stand, so the directory must bring its own trailing
    // separator. A path of 512 characters or more is cut to 511 and still terminated.
    std::snprintf(path, sizeof path, "%s%s", GetConfig().GetMovieDir(), name);
    return GetVidMan().PlayMovie(path);
  }
  // Answers an empty string, not null, when no scene is current.
  const char* CurrentScenePath() override {
    const SceneEntry* scene = GetSceneList().GetCurrent();
    return scene != nullptr ? scene->path : "";
  }
  void SelectProfileTrack() override { GetSceneList().SelectByName(GetPlayerFile().scene.sceneDescription.Get()); }
  // The position is looked up in the filtered list, so it holds only for the filter in force at
  // the time; changing the filter calls for pointing the cursor again.
  void PointVehicleListAtProfileVehicle() override {
    VehicleList& list = GetVehicleList();
    list.SetFilterCursor(list.FindFilteredPosition(GetPlayerFile().driver.vehicleFile.Get()));
  }
  void LoadPaintShop() override { GetCreateACar().Load(); }
  void UnloadPaintShop() override { GetCreateACar().Unload(); }
  void OpenTelemetry() override { GetDataLogger().Open(); }
  void SetRaceCounts(bool on) override { GetPlayerFile().GetCareerHistory().SetRaceCounts(on); }
  void ResetSlots() override { GetDynMan().ResetSlots(); }
  void ResetInputStates() override {
    GetHWInput().ResetStates();
    GetHWInput().InitKeyTable();
  }
  void ResetBlitBatch() override { Blit::ResetBatch(); }
  void ClearMessageLog() override { GetMessageLog().Clear(); }
  void SelectOnboardCamera() override { GetCameraManager().SelectPreferredOnboardCamera(); }
  // Works on the same setup object that ReloadPlayerSetup loads into.
  void ResetSetupTemperatures() override { GetVehicleSetup().ResetTemperatures(); }

  void SetPlayerDriving() override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return;
    p->SetInputControl(true);
    p->SetPhysicsActive(true);
  }
  void ViewPlayerCar() override {
    DynMan& dyn = GetDynMan();
    // The index is asked for only once a player's slot is known to exist.
    if (dyn.GetPlayerSlot() != nullptr) dyn.SetViewedVehicleByIndex(dyn.GetPlayerIndex());
  }
  void SetPlayerAutoControl(uint32_t reason) override {
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().SetAutoControl(true, reason);
  }
  void ReloadPlayerSetup() override {
    VehicleSlot* p = PlayerSlot();
    // A slot with an empty setup file name leaves the current setup untouched.
    if (p != nullptr && p->GetSetupFile()[0] != '\0') {
      GetVehicleDescription().Load(p->GetSetupFile(), GetVehicleSetup(), VehicleDescription::kSetupFile);
    }
  }
  // The same slot restart as in StopPlayerEngineAndRestart, but with the engine left alone.
  void RestartPlayerSlot() override {
    if (VehicleSlot* p = PlayerSlot()) p->Restart(0);
  }
  void ResetPlayerEngineSpeed() override {
    if (VehicleSlot* p = PlayerSlot()) p->GetVehicle().ResetEngineSpeed();
  }
  void PlacePlayerOnTrack() override {
    if (VehicleSlot* p = PlayerSlot()) p->MoveToStart(false);
  }
  int PlayerLaps() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetStatus().laps : 0;
  }
  int PlayerPlace() override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr ? p->GetStatus().GetPlace() : 0;
  }
  // The outputs are filled only when the answer is true. StepPreRaceShow relies on this: it reads
  // them only after success, and then raises the position by the jet's height.
  bool PlayerPitStart(Vec3f* position, Mat3f* orientation) override {
    VehicleSlot* p = PlayerSlot();
    if (p == nullptr) return false;
    GetSteward().GetPitStartPosition(*p, position, orientation);
    return true;
  }

  // Cars are named here by slot id, as in CarPlace and CarLaps, not by the index that
  // RestoreStartPlaces walks.
  bool IsPlayerCar(int car) override {
    VehicleSlot* p = PlayerSlot();
    return p != nullptr && p->GetSlotId() == car;
  }
  // An unknown id gives 0, which is never the leader's place 1, so OnLeaderLapCompleted returns
  // early for it.
  int CarPlace(int car) override {
    VehicleSlot* s = GetDynMan().GetSlotById(car);
    return s != nullptr ? s->GetStatus().GetPlace() : 0;
  }
  int CarLaps(int car) override {
    VehicleSlot* s = GetDynMan().GetSlotById(car);
    return s != nullptr ? s->GetStatus().laps : 0;
  }
  // OnLeaderLapCompleted asks for the standings page on even laps below this total less one: in a
  // race of 10 laps, after laps 2, 4, 6 and 8.
  int SessionLapTotal() override { return GetSteward().GetRaceLength(); }
  // OnCarFinished passes on every finishing car before it looks at whether it is the player's.
  void CommentaryCarFinished(int car) override { GetCommentary().CheckPlayerSpeech(car); }
  int RequestHudPage(int page) override { return GetHudPages().RequestPage(page, false); }
  int HudPage() override { return GetHudPages().GetCurrentPage(); }

  void RefreshScreens() override {
    if (ScreenManager* m = GetScreenManager()) m->RefreshRegisteredGizmos();
  }
  void SetInSession(bool on) override {
    if (ScreenManager* m = GetScreenManager()) m->SetInSession(on);
  }
  void OnPageLeave() override {
    if (ScreenManager* m = GetScreenManager()) m->OnPageLeave();
  }
  // False covers a missing screen manager, a gizmo that is absent or not a select box, and a row
  // the list refused; AddRow reports success as 0.
  bool AddListRow(int gizmo, const char* text) override {
    ScreenManager* m = GetScreenManager();
    auto* list = m != nullptr ? dynamic_cast<Generic_SelectBox*>(m->GetUniqueGizmo(gizmo)) : nullptr;
    if (list == nullptr || list->AddRow(text, nullptr, nullptr, nullptr, false) != 0) return false;
    // The count is read after the row was added, so it includes the new row.
    list->SelectRow(list->RowCount(), true);
    return true;
  }
  // Rebuilds at once for the scope given and, unlike MarkStandings, leaves no mark for a later
  // rebuild.
  void RebuildStandingsList(int gizmo, int scope) override {
    ScreenManager* m = GetScreenManager();
    auto* list = m != nullptr ? dynamic_cast<StandingsList*>(m->GetUniqueGizmo(gizmo)) : nullptr;
    if (list != nullptr) list->RebuildNow(scope);
  }
  void ShowMessagePopup(const char* text) override {
    if (ScreenManager* m = GetScreenManager()) m->ShowMessage(text, false);
  }
  void SetTimedMessage(const char* text, float seconds) override {
    if (ScreenManager* m = GetScreenManager()) m->SetTimedMessage(text, seconds);
  }
  void SetSoundServiceMode(int mode) override { GetSound().SetServiceMode(mode); }
  void PlayMenuMusic() override { GetSound().PlayMusicFile(nullptr); }
  // Keeps a profile value outside the range from reaching the sound calls: 1.4 becomes 1.0 and
  // -0.2 becomes 0.0.
  float EffectsVolume() override { return std::clamp(GetPlayerFile().sound.soundFXVolume.Get(), 0.0f, 1.0f); }
  void PlayEventSound(int number, float volume) override { GetSound().PlayEventSound(number, volume); }
  void PlaySoundFile(const char* name, float volume) override {
    // The name is relative to the sound directory and is appended without a separator. The local
    // string keeps the path alive for the length of the call.
    const std::string path = std::string(GetConfig().GetSoundDir()) + name;
    GetSound().PlaySoundFile(path.c_str(), volume);
  }

  void SeasonRaceValue(const char* key, char* out, size_t size) override {
    // The database takes the buffer and its size first and the key last, the reverse of this
    // method's order.
    GameDatabase::GetSeasonRaceValue(out, size, key);
  }
  // LoadJetFlyover keeps the result in jetLoaded_, which then decides whether Options hides,
  // places or shows the jet at all.
  bool LoadJet() override {
    // A dedicated server draws nothing and has no track scene to put the jet in.
    if (GetNetComm().IsDedicatedServer()) return false;
    const Config& config = GetConfig();
    const std::string archive = std::string(config.GetSeasonDir()) + config.GetTracksDir() + "Common\\Jets.mas";
    // Load answers true on failure, hence the negation: this method returns true when the jet is
    // ready.
    return !jet_.Load("JET.MTS", "JetFlyOver", "JET.ANM", archive.c_str());
  }
  void ShowJet() override { jet_.Show(); }
  void HideJet() override { jet_.Hide(); }
  void PlaceJet(const Vec3f& position, const Mat3f& orientation) override {
    EulerAngles angles;
    // The instance takes angles, while the steward's pit start comes as a matrix, so the
    // orientation is converted first.
    MatrixToEuler(orientation, angles);
    jet_.SetTransform(position, angles);
  }

 private:
  // Lives as long as the world, which is a static object, so one instance serves race after race
  // and is loaded again by LoadJet.
  AnimatedInstance jet_;
};

}  // namespace

// Replaces the feed set before; an empty function removes it. Whatever the function refers to must
// outlive its use, since PollInput runs it on every poll.
void SetOptionsInputFeed(std::function<void()> feed) { InputFeed() = std::move(feed); }

// Built on the first call and shared by all callers until the program exits; callers get a
// reference and do not own it.
OptionsWorld& GetDefaultOptionsWorld() {
  static GameOptionsWorld world;
  return world;
}
