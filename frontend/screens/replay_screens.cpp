// The replay screens: read-outs, the position slider, the file list and the buttons.
#include "frontend/screens/replay_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/file_names.h"
#include "shell/trace_log.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/screen_manager.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "replay/replay.h"
#include "replay/replay_controls.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace replay_screens {

// Both tests are written as negated comparisons so that NaN fails them too. The upper bound keeps
// the count of milliseconds below 1e18, which a long long holds. On false, out is left as it was.
bool FormatReplayTime(double seconds, std::string* out) {
  if (!(seconds >= 0.0) || !(seconds < 1e15)) return false;
  // Whole milliseconds first, so that a time a hair below a minute reads as the minute and
  // never as "00:00:60.000".
  const long long ms = std::llround(seconds * 1000.0);
  // Hours are not wrapped, so a long time just grows wider. 3725.5 seconds is 3725500 ms: 1 hour,
  // 62 % 60 = 2 minutes and 5500 ms over, which reads "01:02:05.500".
  const long long hours = ms / 3600000;
  const long long minutes = ms / 60000 % 60;
  const double rest = static_cast<double>(ms % 60000) / 1000.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%06.3f", hours, minutes, rest);
  *out = text;
  return true;
}

// English ordinal ending for a place. The last two digits are tested first because 11, 12 and 13
// take "th" in every hundred: 111 gives "th", while 121 gives "st". Only "th" goes through the
// translation; the other three are returned as they stand.
std::string PlaceSuffix(int place) {
  const int lastTwo = place % 100;
  const int last = place % 10;
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) return "st";
    if (last == 2) return "nd";
    if (last == 3) return "rd";
  }
  return readout::Translate("th");
}

namespace {
// Null when there is no screen manager, no gizmo under that name, or one of another type, so every
// caller has to test the result.
ReplayFileList* FileList() {
  ScreenManager* m = GetScreenManager();
  return m != nullptr ? dynamic_cast<ReplayFileList*>(m->GetUniqueGizmo(kUniqueFileList)) : nullptr;
}
}  // namespace

// The path is the data Refill stores with each row, not the shortened name the row shows. Without
// a list or a selected row it is "", which the buttons take as nothing to act on. It is returned
// as a copy and so outlives a refill of the list.
std::string SelectedReplayPath() {
  ReplayFileList* list = FileList();
  if (list == nullptr) return "";
  const char* data = list->GetSelectedData();
  return data != nullptr ? data : "";
}

}  // namespace replay_screens

using namespace replay_screens;

namespace {

// The playback commands the captions of the mode read-out cover.
constexpr int kModeCaptions = 15;
// A car played back from a replay.
constexpr int kReplayedControlMode = 3;
constexpr size_t kDriverNameLimit = 31;

void GoTo(const char* page) {
  if (ScreenManager* m = GetScreenManager()) m->GoToPage(page, true);
}

void RefillFileList() {
  if (ReplayFileList* list = FileList()) list->Refill();
}

// Moves a replay and its control-event file to another path; the control file is optional.
bool MoveReplay(const std::string& from, const std::string& to) {
  // The replay itself moves first: if that fails, neither control file has been touched and the
  // caller sees false.
  if (!os::RenameFile(from.c_str(), to.c_str())) {
    TRACE(1, "Could not rename the replay %s to %s", from.c_str(), to.c_str());
    return false;
  }
  const std::string controlFrom = ControlEventFileName(from);
  const std::string controlTo = ControlEventFileName(to);
  if (os::FileExists(controlFrom.c_str())) {
    // A failure here is only traced. The replay already has its new name by now, so the move still
    // counts as done.
    if (!os::RenameFile(controlFrom.c_str(), controlTo.c_str())) {
      TRACE(1, "Could not rename the replay's control file %s", controlFrom.c_str());
    }
  } else if (os::FileExists(controlTo.c_str())) {
    // The replaced replay's control events do not belong to the one renamed over it.
    DeleteFileForced(controlTo.c_str());
  }
  return true;
}

// A typed replay name the folder can hold as one file: not empty, no folder parts.
bool IsPlainReplayName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // These two name folders, so they are refused although they hold none of the characters tested
  // below.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  }
  return true;
}

// Ties a type name to what the button does. Click chooses its branch by the role and reads the
// command only for kCommand; for the other roles the number has no effect there.
struct ButtonRow {
  const char* name;
  ReplayButton::Role role;
  int command;
};

constexpr ButtonRow kButtons[] = {
    {"APP_Button_PlayReplay", ReplayButton::kPlay, 0},
    {"APP_Button_ToDeleteReplay", ReplayButton::kToDelete, 0},
    {"APP_Button_DeleteReplay", ReplayButton::kDelete, 0},
    {"APP_Button_ReplayToBeginning", ReplayButton::kCommand, 0},
    {"APP_Button_ReplayToEnd", ReplayButton::kCommand, 1},
    {"APP_Button_ReplayRewind", ReplayButton::kCommand, 3},
    {"APP_Button_ReplayStop", ReplayButton::kCommand, 5},
    {"APP_Button_ReplayPlay", ReplayButton::kCommand, 6},
    {"APP_Button_ReplayFastForward", ReplayButton::kCommand, 7},
    {"APP_Button_ReplayDropBookmark", ReplayButton::kCommand, 9},
    {"APP_Button_ReplayRemoveBookmark", ReplayButton::kCommand, 10},
    {"APP_Button_ReplayRemoveAllBookmarks", ReplayButton::kCommand, 11},
    {"APP_Button_ReplayGotoNextBookmark", ReplayButton::kCommand, 12},
    {"APP_Button_ReplayGotoPrevBookmark", ReplayButton::kCommand, 13},
    {"APP_Button_ReplaySaveBookmarks", ReplayButton::kSaveBookmarks, 0},
    {"APP_Button_ReplayChangeVehicle", ReplayButton::kChangeVehicle, 0},
    {"APP_Button_ReplayChangeCamera", ReplayButton::kChangeCamera, 0},
    {"APP_Button_ReplayMinimize", ReplayButton::kMinimize, 0},
    {"APP_Button_ReplayRenameConfirm", ReplayButton::kRenameConfirm, 0},
    {"APP_Button_ReplayRenameSelect", ReplayButton::kRenameOverwrite, 1},
};

// The kind picks the branch of ComputeText that fills the read-out.
struct TextRow {
  const char* name;
  ReplayText::Kind kind;
};

constexpr TextRow kTexts[] = {
    {"APP_TextValue_SelectedReplayFileName", ReplayText::kSelectedFile},
    {"APP_TextValue_ReplayMode", ReplayText::kMode},
    {"APP_TextValue_ReplayName", ReplayText::kName},
    {"APP_TextValue_ReplayCurrentPosition", ReplayText::kPosition},
    {"APP_TextValue_ReplayLength", ReplayText::kLength},
    {"APP_TextValue_ReplayCurrentDriver", ReplayText::kDriver},
};

}  // namespace

// Looks the name up in the two tables, then among the single types, ignoring letter case. The
// gizmo is newly allocated and no pointer to it is kept here; an unknown or null name gives null.
Gizmo* CreateReplayScreenGizmo(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  for (const TextRow& row : kTexts) {
    if (AsciiEqualNoCase(row.name, typeName)) return new ReplayText(typeIndex, row.kind);
  }
  for (const ButtonRow& row : kButtons) {
    if (AsciiEqualNoCase(row.name, typeName)) return new ReplayButton(typeIndex, row.role, row.command);
  }
  if (AsciiEqualNoCase(typeName, "APP_Slider_Replay_Position")) return new ReplayPositionSlider();
  if (AsciiEqualNoCase(typeName, "APP_Unique_Selbox_ReplayFileList")) return new ReplayFileList(typeIndex);
  if (AsciiEqualNoCase(typeName, "APP_ToggleButton_Replay")) return new ReplayRecordingToggle(typeIndex);
  return nullptr;
}

// --- Read-outs ------------------------------------------------------------------------------

ReplayText::ReplayText(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {
  if (kind_ != kMode) return;
  // Captions are added in command order, since ComputeText uses the playback command itself as the
  // caption index.
  for (int code = 0; code < kModeCaptions; ++code) SetCaption(Replay::GetCommandDescription(code), -1);
}

int ReplayText::ComputeText() {
  const Replay& replay = GetReplay();
  const ReplayTape& tape = replay.GetTape();
  switch (kind_) {
    case kSelectedFile: {
      ReplayFileList* list = FileList();
      const char* text = list != nullptr ? list->GetSelectedText() : nullptr;
      Show(text != nullptr ? text : "");
      return 0;
    }
    case kMode: {
      const int command = replay.GetPlaybackCommand();
      // A command outside the captions must not be used as an index; its text is then asked from
      // Replay directly.
      if (command >= 0 && command < CaptionCount()) {
        Show(GetCaption(command));
      } else {
        Show(Replay::GetCommandDescription(command));
      }
      return 0;
    }
    case kName: {
      const std::string& name = replay.GetReplayName();
      // Either kind of slash ends the folder part. The extension, if there is one, stays in the
      // text.
      const size_t slash = name.find_last_of("/\\");
      Show(slash == std::string::npos ? name : name.substr(slash + 1), 511);
      return 0;
    }
    case kPosition:
    case kLength: {
      // Both read-outs count from the tape's start, not from zero. On a tape running from 100 to
      // 160 seconds, time 130 gives a position of 30 seconds and a length of 60. The values are
      // widened before subtracting, so the difference is taken in double.
      const double time = kind_ == kPosition ? double(tape.GetTime()) - double(tape.GetStartTime())
                                             : double(tape.GetEndTime()) - double(tape.GetStartTime());
      std::string text;
      if (FormatReplayTime(time, &text)) Show(text);
      return 0;
    }
    case kDriver: {
      const VehicleSlot* slot = GetDynMan().GetViewedSlot();
      // Only a car driven by the replay is named; for any other, or with no car in view, Show is
      // not called.
      if (slot == nullptr || slot->GetVehicle().GetControlMode() != kReplayedControlMode) return 0;
      std::string name = slot->GetDriverName();
      if (name.size() > kDriverNameLimit) name.resize(kDriverNameLimit);
      char car[96];
      std::snprintf(car, sizeof car, "#%d - %s", slot->GetCarNumber(), name.c_str());
      const int place = slot->GetStatus().GetPlace();
      // A place below 1 means the car has none yet, so the bracketed ordinal is left off. With
      // place 3 the text ends in " (3rd)".
      if (place < 1) {
        Show(car);
        return 0;
      }
      char position[32];
      std::snprintf(position, sizeof position, "%d%s", place, PlaceSuffix(place).c_str());
      char text[160];
      std::snprintf(text, sizeof text, "%s (%s)", car, position);
      Show(text);
      return 0;
    }
  }
  return 0;
}

// --- The position slider ----------------------------------------------------------------------

ReplayPositionSlider::ReplayPositionSlider() : Slider(0.0f, 1.0f) {}

// Takes the tape's position only while OnFrame is following it. At other times the stored value is
// handed out unchanged, so a position set by the user is not overwritten before ApplyToValue seeks
// to it.
void* ReplayPositionSlider::GetValuePointer() {
  if (following_) {
    const float f = GetReplay().GetTape().GetFractionPlayed();
    // The finite test comes first because clamp would let NaN through.
    value_ = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
  }
  return &value_;
}

void ReplayPositionSlider::ApplyToValue() {
  // While OnFrame copies the tape's position into the slider, nothing may be sent back, or
  // following the tape would itself cause seeks.
  if (following_) return;
  Slider::ApplyToValue();
  value_ = std::clamp(value_, 0.0f, 1.0f);
  GetReplay().SeekToFraction(value_);
}

void ReplayPositionSlider::OnFrame() {
  // The flag must be raised only around the sync: left set, it would make ApplyToValue ignore the
  // user's moves.
  following_ = true;
  SyncFromValue();
  following_ = false;
}

// --- The file list ------------------------------------------------------------------------------

void ReplayFileList::Bind() {
  // The rows are filled before the base class binds, so it finds the current files.
  Refill();
  Generic_SelectBox::Bind();
}

void ReplayFileList::Refill() {
  const char* selected = GetSelectedText();
  // Copied before ClearRows, because the pointer may refer to text of a row about to be removed.
  const std::string keep = selected != nullptr ? selected : "";
  ClearRows();
  for (const std::string& path : AutoLaunch::ReplayFiles()) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last dot is cut at, so "a.b.Vcr" is listed as "a.b". The full path still goes in as
    // the row's data.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    AddRow(name.c_str(), nullptr, nullptr, path.c_str(), false);
    TRACE(2, "Replay list row \"%s\"", name.c_str());
  }
  Layout();
  if (!keep.empty()) SelectRowByText(keep.c_str(), true);
}

// --- Buttons --------------------------------------------------------------------------------------

int ReplayButton::Click() {
  Replay& replay = GetReplay();
  // Branches that change the page or set an exit code return -1; those that stay on the page, or
  // find nothing to do, return 0.
  switch (role_) {
    case kPlay: {
      const std::string path = SelectedReplayPath();
      if (path.empty() || path.size() > kMaxReplayPath) return 0;
      TRACE(2, "Playing the replay %s", path.c_str());
      // The replay's name, its state and the settings type are all in place before the exit code
      // asks for the session.
      replay.SetReplayName(path.c_str());
      replay.SetState(Replay::kStatePlayingBack);
      GetPlayerFile().game.settingsType.Set(kReplayGameMode);
      GoTo(kControlsPage);
      SetFrontEndExitCode(kFrontEndExitStartSession);
      return -1;
    }
    case kToDelete:
      if (SelectedReplayPath().empty()) return 0;
      GoTo(kDeleteConfirmPage);
      return -1;
    case kDelete: {
      const std::string path = SelectedReplayPath();
      if (path.empty()) return 0;
      if (!DeleteFileForced(path.c_str())) TRACE(1, "Could not delete the replay %s", path.c_str());
      const std::string control = ControlEventFileName(path);
      if (os::FileExists(control.c_str())) DeleteFileForced(control.c_str());
      RefillFileList();
      return 0;
    }
    case kCommand:
      replay.SetPlaybackCommand(command_);
      return 0;
    case kSaveBookmarks:
      replay.SaveBookmarks();
      return 0;
    case kChangeVehicle:
      GetCameraManager().CycleTargetVehicle(1);
      return 0;
    case kChangeCamera: {
      // The camera after the current one in list order, wrapping; one the cockpit rule
      // refuses is passed over.
      CameraManager& cameras = GetCameraManager();
      const int count = cameras.GetCameraCount();
      if (count <= 0) return 0;
      // Stays -1 when the current camera is not in the list; the search below then starts at index
      // 0 and can try every camera.
      int current = -1;
      for (int i = 0; i < count; ++i) {
        if (cameras.GetCamera(i) == cameras.GetCurrentCamera()) current = i;
      }
      for (int step = 1; step <= count; ++step) {
        // With 4 cameras and the third current (index 2), the tries are 3, 0 and 1; the fourth
        // step comes back to 2 and ends the loop with the camera unchanged.
        const int next = (current + step) % count;
        if (next == current) break;
        if (cameras.SelectCameraByIndex(next)) break;
      }
      return 0;
    }
    case kMinimize:
      SetFrontEndExitCode(kFrontEndExitResume);
      return -1;
    case kRenameConfirm:
      return Rename(false);
    case kRenameOverwrite:
      return Rename(true);
  }
  return 0;
}

// Gives the selected replay the typed name in the replay folder. Both passes work out the paths
// anew, so the selection and the typed text must still be there when the overwrite is confirmed.
// Unusable input returns 0 with nothing moved.
int ReplayButton::Rename(bool overwrite) {
  const std::string from = SelectedReplayPath();
  const char* typed = GetFrontEndTextBuffers().replayNewName;
  if (from.empty() || !IsPlainReplayName(typed)) return 0;
  // No separator is added between folder and name, so the configured folder has to end with one.
  std::string to = GetConfig().GetReplayDir();
  to += typed;
  to += ".Vcr";
  if (to.size() > kMaxReplayPath) return 0;
  // A new name that differs only in letter case counts as the same file and changes nothing. This
  // also keeps the replay from being taken for a file in its own way.
  if (AsciiEqualNoCase(to.c_str(), from.c_str())) return 0;
  // The first pass stops here and asks; the confirming button comes back with overwrite set and
  // skips this test.
  if (!overwrite && os::FileExists(to.c_str())) {
    GoTo(kOverwriteConfirmPage);
    return -1;
  }
  if (MoveReplay(from, to)) RefillFileList();
  return 0;
}

// The toggle needs a uint32_t to point at, so the setting is copied into mirror_ at each call. A
// write through the pointer does not reach the player file; OnMouseDown makes that change.
uint32_t* ReplayRecordingToggle::GetValuePointer() {
  mirror_ = GetPlayerFile().game.recordReplays.Get() ? 1 : 0;
  return &mirror_;
}

int ReplayRecordingToggle::OnMouseDown() {
  if (IsDisabled()) return -1;
  // Read once before the change, so that the stored setting and the button's drawn state both take
  // the same new value.
  const bool on = GetPlayerFile().game.recordReplays.Get();
  GetPlayerFile().game.recordReplays.Set(!on);
  SetDown(!on);
  return RunPress();
}
