// The replay screens in the demo front end: MAIN MENU's "Replays" button, the replay page
// (the replay folder's files, Play, Delete with its confirmation, Rename with the new-name
// popup and the overwrite confirmation, the recording toggle and the selected file's name)
// and the playback controls page shown over a replay (the transport, the position slider,
// the read-outs of the played replay, the car and camera steps, minimise and Back to Main).
#pragma once

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kReplayPage[] = "REPLAY";
inline constexpr const char kReplayControlsPage[] = "REPLAY CONTROLS";
inline constexpr const char kReplayDeletePopup[] = "REPLAY DELETE CONFIRM";
inline constexpr const char kReplayRenamePopup[] = "REPLAY RENAME";
inline constexpr const char kReplayOverwritePopup[] = "REPLAY OVERWRITE CONFIRM";

// MAIN MENU's button to the replay page (virtual screen corner).
inline constexpr int kReplaysButtonX = 496, kReplaysButtonY = 350;
// The replay page: the list's corner and the buttons' row under it.
inline constexpr int kReplayListX = 200, kReplayListY = 160;
inline constexpr int kReplayRowY = 470;
inline constexpr int kReplayPlayX = 56, kReplayDeleteX = 216, kReplayRenameX = 376, kReplayBackX = 536;
inline constexpr int kReplayRecordX = 616, kReplayRecordY = 160;
// The controls page: the transport row along the bottom.
inline constexpr int kTransportY = 540, kTransportX = 8, kTransportStep = 132;

// Adds the pages and popups to the description; MAIN MENU keeps its gizmos and gains the
// button.
void ReplayScreensLayout(osc::Description& layout);

}  // namespace demo_front_end
