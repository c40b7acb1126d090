/*
 * Builds the replay pages and popups of the demo front end as plain description data and adds them
 * to a description the caller already holds. ReplayScreensLayout is the entry point: it hangs a
 * button on MAIN MENU, puts the two full pages in the NORMAL layer and the three popups in the
 * MODAL one. Pages, buttons and Escape targets find each other by name string alone, so a name
 * changed in one place must change wherever it is used. The popups share one helper, which gives
 * their Yes button its closing action.
 */
#include "tools/lib/demo_replay_screens.h"

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

// The race weekend's confirmation whose Yes also closes the popup once the game's click has
// done its work (the replay buttons answer 0 then, so the release actions run).
osc::Page ClosingConfirm(const char* name, const char* question, const char* yesType) {
  osc::Page page = Confirm(name, question, yesType);
  for (osc::Gizmo& g : page.gizmos) {
    // The assignment replaces whatever actions Confirm gave YES, leaving one RELEASE block. The
    // gizmo is found by name, so a page without a YES comes back as Confirm made it.
    if (g.name == "YES") g.actions = {osc::ActionBlock{"RELEASE", {{"DROP_POPUPS", ""}}}};
  }
  return page;
}

// Rename opens its popup through a DO_PAGE action, so the name given there must be the one
// RenamePopup puts on its page. Back uses the page history instead of naming a page.
osc::Page ReplayPage() {
  osc::Page page;
  page.name = kReplayPage;
  page.surface = kMenuBackground;
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", "Replays", 200, 110, 400, 40));
  osc::Gizmo list = PlacedGizmo("APP_Unique_Selbox_ReplayFileList", "REPLAY FILES", kReplayListX, kReplayListY,
                                kListWidth, kListHeight);
  list.attributeSet = "LISTBOX";
  page.gizmos.push_back(list);
  // Starts 8 below the list and is 24 high, so it ends at 160 + kListHeight + 32; it clears the
  // button row at 470 while kListHeight is at most 278.
  page.gizmos.push_back(Label("APP_TextValue_SelectedReplayFileName", "SELECTED REPLAY", "", kReplayListX,
                              kReplayListY + kListHeight + 8, kListWidth, 24));
  osc::Gizmo record = GameButton("APP_ToggleButton_Replay", "RECORD REPLAYS", "Record", kReplayRecordX, kReplayRecordY);
  page.gizmos.push_back(record);
  page.gizmos.push_back(GameButton("APP_Button_PlayReplay", "PLAY REPLAY", "Play", kReplayPlayX, kReplayRowY));
  page.gizmos.push_back(GameButton("APP_Button_ToDeleteReplay", "DELETE", "Delete", kReplayDeleteX, kReplayRowY));
  page.gizmos.push_back(Button("RENAME", "Rename", kReplayRenameX, kReplayRowY, {{"DO_PAGE", kReplayRenamePopup}}));
  page.gizmos.push_back(Button("BACK", "Back", kReplayBackX, kReplayRowY, {{"DO_LAST_PAGE", ""}}));
  return page;
}

// Shown over the replay: no background, so the played session shows round it.
osc::Page ControlsPage() {
  osc::Page page;
  page.name = kReplayControlsPage;
  // The heading between the read-outs and the side buttons, clear of the view's middle.
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", "Replay", 400, 20, 240, 40));
  // Escape leaves the replay as Back to Main does.
  page.escTarget = "REPLAY BACK TO MAIN";
  const struct {
    const char* type;
    const char* name;
  } readouts[] = {{"APP_TextValue_ReplayName", "REPLAY NAME"},
                  {"APP_TextValue_ReplayMode", "REPLAY MODE"},
                  {"APP_TextValue_ReplayCurrentPosition", "REPLAY POSITION"},
                  {"APP_TextValue_ReplayLength", "REPLAY LENGTH"},
                  {"APP_TextValue_ReplayCurrentDriver", "REPLAY DRIVER"}};
  int y = 20;
  for (const auto& r : readouts) {
    // Rows are 24 high and 26 apart, at y 20, 46, 72, 98 and 124; they end at x 380, short of the
    // heading at 400.
    page.gizmos.push_back(Label(r.type, r.name, "", 20, y, 360, 24));
    y += 26;
  }
  page.gizmos.push_back(SliderGizmo("APP_Slider_Replay_Position", "REPLAY POSITION SLIDER", 200, 440, "Position"));
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } transport[] = {{"APP_Button_ReplayToBeginning", "TO BEGINNING", "|<"},
                   {"APP_Button_ReplayRewind", "REWIND", "<<"},
                   {"APP_Button_ReplayStop", "STOP", "Stop"},
                   {"APP_Button_ReplayPlay", "PLAYBACK", "Play"},
                   {"APP_Button_ReplayFastForward", "FAST FORWARD", ">>"},
                   {"APP_Button_ReplayToEnd", "TO END", ">|"}};
  // Six buttons 132 apart start at x 8, 140, 272, 404, 536 and 668, so a button wider than 132
  // would overlap its neighbour.
  int x = kTransportX;
  for (const auto& t : transport) {
    page.gizmos.push_back(GameButton(t.type, t.name, t.caption, x, kTransportY));
    x += kTransportStep;
  }
  // The last entry's name is the page's escTarget; renaming one without the other breaks the
  // Escape key's link to the button.
  const struct {
    const char* type;
    const char* name;
    const char* caption;
  } side[] = {{"APP_Button_ReplayDropBookmark", "DROP BOOKMARK", "Bookmark"},
              {"APP_Button_ReplayGotoPrevBookmark", "PREVIOUS BOOKMARK", "Prev Mark"},
              {"APP_Button_ReplayGotoNextBookmark", "NEXT BOOKMARK", "Next Mark"},
              {"APP_Button_ReplayRemoveBookmark", "REMOVE BOOKMARK", "Remove Mark"},
              {"APP_Button_ReplayRemoveAllBookmarks", "REMOVE ALL BOOKMARKS", "Remove All"},
              {"APP_Button_ReplaySaveBookmarks", "SAVE BOOKMARKS", "Save Marks"},
              {"APP_Button_ReplayChangeVehicle", "CHANGE CAR", "Next Car"},
              {"APP_Button_ReplayChangeCamera", "CHANGE CAMERA", "Camera"},
              {"APP_Button_ReplayMinimize", "MINIMIZE", "Hide"},
              {"APP_Button_BackToMain", "REPLAY BACK TO MAIN", "Back to Main"}};
  // The read-outs left y at 150, so it goes back to the top for the second column.
  y = 20;
  for (const auto& s : side) {
    // Right-aligned with a margin of 8 on a width of 800; ten rows 40 apart put the last button at
    // y 380, above the slider at 440.
    page.gizmos.push_back(GameButton(s.type, s.name, s.caption, 800 - 8 - kButtonWidth, y));
    y += 40;
  }
  return page;
}

osc::Page RenamePopup() {
  osc::Page page = ClosingConfirm(kReplayRenamePopup, "New name of the replay", "APP_Button_ReplayRenameConfirm");
  for (osc::Gizmo& g : page.gizmos) {
    // Only the caption changes; the gizmo's name stays YES. Confirm must have given it at least
    // one caption, as the index is not checked.
    if (g.name == "YES") g.captions[0] = "Rename";
  }
  osc::Gizmo input = PlacedGizmo("F1_TextInput_RenameReplay", "NEW NAME", 200, 270, kInputBoxWidth, kInputBoxHeight);
  input.attributeSet = "INPUTBOX";
  // Two opposite corners of an area inset by 8 at the sides and 4 at top and bottom.
  input.offsets = {{8, 4}, {kInputBoxWidth - 8, kInputBoxHeight - 4}};
  page.gizmos.push_back(input);
  return page;
}

}  // namespace

// Meant to run once per description: nothing checks for pages already there, so a second call
// would append them all again.
void ReplayScreensLayout(osc::Description& d) {
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  // The button goes in before the new pages are appended, because growing a page list can move its
  // pages and leave this pointer dangling. Without a MAIN MENU the pages are still added.
  if (osc::Page* menu = FindPage(d, "MAIN MENU")) {
    menu->gizmos.push_back(Button("REPLAYS", "Replays", kReplaysButtonX, kReplaysButtonY, {{"DO_PAGE", kReplayPage}}));
  }
  normal.pages.push_back(ReplayPage());
  normal.pages.push_back(ControlsPage());

  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  modal.pages.push_back(ClosingConfirm(kReplayDeletePopup, "Delete this replay?", "APP_Button_DeleteReplay"));
  modal.pages.push_back(RenamePopup());
  modal.pages.push_back(ClosingConfirm(kReplayOverwritePopup, "A replay of that name exists. Replace it?",
                                "APP_Button_ReplayRenameSelect"));
}

}  // namespace demo_front_end
