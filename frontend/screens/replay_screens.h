// The replay screens: the replay file list, the buttons that play, delete and rename a
// replay, the playback transport, the position slider, the read-outs of the played replay
// and the toggle of the profile's replay recording. They steer the replay manager
// (replay/replay.h); none keeps playback state of its own.
#pragma once

#include <string>
#include <vector>

#include "frontend/screens/text_values.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/slider.h"
#include "shell/auto_launch.h"

class Gizmo;

// The gizmo of a replay screen's type name (its type index in the factory's table), or null
// for a name this family does not build.
Gizmo* CreateReplayScreenGizmo(const char* typeName, int typeIndex);

namespace replay_screens {
// Pages the replay buttons open.
inline constexpr const char kControlsPage[] = "REPLAY CONTROLS";
inline constexpr const char kDeleteConfirmPage[] = "REPLAY DELETE CONFIRM";
inline constexpr const char kOverwriteConfirmPage[] = "REPLAY OVERWRITE CONFIRM";
// The unique entry of the replay file list.
inline constexpr int kUniqueFileList = 14;
// The game mode of replay playback.
inline constexpr int kReplayGameMode = 7;
// The longest replay path handed to the replay manager; a longer one is passed over rather
// than cut, since a cut path can name another file.
inline constexpr size_t kMaxReplayPath = AutoLaunch::kMaxReplayPath;

// "hh:mm:ss.sss" of a non-negative time in seconds; false (and nothing written) for a
// negative, non-finite or absurdly large time (1e15 s and more).
bool FormatReplayTime(double seconds, std::string* out);
// The English ordinal suffix of a place: "st", "nd", "rd" by the last digit outside the
// teens, else "th" (translated).
std::string PlaceSuffix(int place);
// The file list's selected replay (full path), or "" without the list or a selection.
std::string SelectedReplayPath();
}  // namespace replay_screens

// The replay read-outs.
class ReplayText : public AppTextValue {
 public:
  enum Kind : int { kSelectedFile, kMode, kName, kPosition, kLength, kDriver };
  ReplayText(int typeIndex, Kind kind);
  int ComputeText() override;
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

// The playback position, 0 at the recording's start and 1 at its end. The thumb follows
// playback every frame; a move by the player seeks there.
class ReplayPositionSlider : public Slider {
 public:
  ReplayPositionSlider();
  void* GetValuePointer() override;
  // A move by the player seeks; the frame's own follow-up writes nothing.
  void ApplyToValue() override;
  void OnFrame() override;
  void Bind() override { OnFrame(); }
  // The fraction shown (0..1).
  float GetValue() const { return value_; }

 private:
  float value_ = 0.0f;
  bool following_ = false;
};

// The replay folder's files, one row each: the name without folder and extension, sorted by
// name, the full path as the row's data (the attract mode's list of the folder: a path too
// long to hand on is left out). Filled again whenever the list is bound.
class ReplayFileList : public Generic_SelectBox {
 public:
  explicit ReplayFileList(int typeIndex) : typeIndex_(typeIndex) {}
  void Bind() override;
  // The rows made afresh from the replay folder; the selected name stays selected when its
  // file is still there.
  void Refill();
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
};

// The replay buttons: play, delete, rename, the transport and the view.
class ReplayButton : public Generic_Button_Normal {
 public:
  enum Role : int {
    kPlay, kToDelete, kDelete, kCommand, kSaveBookmarks, kChangeVehicle, kChangeCamera, kMinimize,
    kRenameConfirm, kRenameOverwrite
  };
  ReplayButton(int typeIndex, Role role, int command = 0) : typeIndex_(typeIndex), role_(role), command_(command) {}
  int BeforeReleaseActions() override { return Click(); }
  // What a click does: -1 after the button navigated or handed the front end on (the
  // description's release actions then do not run), 0 otherwise.
  int Click();
  Role GetRole() const { return role_; }
  int GetCommand() const { return command_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  int Rename(bool overwrite);
  int typeIndex_;
  Role role_;
  int command_;
};

// The profile's "Record Replays" on a toggle.
class ReplayRecordingToggle : public Generic_Button_Toggle {
 public:
  explicit ReplayRecordingToggle(int typeIndex) : typeIndex_(typeIndex) {}
  uint32_t* GetValuePointer() override;
  int OnMouseDown() override;
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  uint32_t mirror_ = 0;
};
