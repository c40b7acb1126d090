#include "tools/lib/demo_garage_screens.h"

#include <string>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_captions.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_profiles.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

// The garage's rows: two columns of spin boxes below the heading, above the buttons.
constexpr int kGarageRows = 14;
constexpr int kGarageFirstY = 165;
constexpr int kGarageRowHeight = 26;
// The setup files' page: the name and notes rows below the heading, the lists below them and
// the file buttons above the bottom row.
constexpr int kFilesListY = 240, kFilesListHeight = kListHeight;

osc::Gizmo GarageSpinBox(const char* type, const char* name, int x, int y) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kSpinBoxWidth, kSpinArrowSize);
  g.attributeSet = "OPTION SPINBOX";
  // A press left of position 0 steps down, right of position 1 up.
  g.offsets = {{kSpinArrowSize, 0}, {kSpinBoxWidth - kSpinArrowSize, kSpinArrowSize}};
  return g;
}

osc::Gizmo GarageLabel(const std::string& name, const std::string& caption, int x, int y, int w) {
  osc::Gizmo text = PlacedGizmo("Generic_Text_Align_Left", name.c_str(), x, y, w, kSpinArrowSize);
  text.attributeSet = "OPTION LABEL";
  text.captions[0] = caption;
  return text;
}

osc::Gizmo GarageList(const char* type, const char* name, int x, int y, int h) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kListWidth, h);
  g.attributeSet = "LISTBOX";
  return g;
}

}  // namespace

const std::vector<const char*>& GarageSettingBoxes() {
  static const std::vector<const char*> boxes = {
      "APP_SpinBox_Garage_FLCamber",     "APP_SpinBox_Garage_FRCamber",     "APP_SpinBox_Garage_RLCamber",
      "APP_SpinBox_Garage_RRCamber",     "APP_SpinBox_Garage_FLPressure",   "APP_SpinBox_Garage_FRPressure",
      "APP_SpinBox_Garage_RLPressure",   "APP_SpinBox_Garage_RRPressure",   "APP_SpinBox_Garage_FLRideHeight",
      "APP_SpinBox_Garage_FRRideHeight", "APP_SpinBox_Garage_RLRideHeight", "APP_SpinBox_Garage_RRRideHeight",
      "APP_SpinBox_Garage_FLSpring",     "APP_SpinBox_Garage_FRSpring",     "APP_SpinBox_Garage_RLSpring",
      "APP_SpinBox_Garage_RRSpring",     "APP_SpinBox_Garage_Symmetric",    "APP_SpinBox_Garage_FrontWing",
      "APP_SpinBox_Garage_RearWing",     "APP_SpinBox_Garage_BrakeBalance", "APP_SpinBox_Garage_GearFinal",
      "APP_SpinBox_Garage_GearOne",      "APP_SpinBox_Garage_GearTwo",      "APP_SpinBox_Garage_GearThree",
      "APP_SpinBox_Garage_GearFour",     "APP_SpinBox_Garage_FuelLevel",    "APP_SpinBox_Garage_NumPitstops",
      "APP_SpinBox_Garage_PitStopOne"};
  return boxes;
}

// A labelled box: the label at x, the box 150 pixels to its right.
void LabelledBox(std::vector<osc::Gizmo>& page, const char* type, const char* caption, int x, int y) {
  page.push_back(GarageLabel(std::string(type) + " LABEL", caption, x, y, 144));
  page.push_back(GarageSpinBox(type, type, x + 150, y));
}

void GarageScreensLayout(osc::Description& d) {
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");

  // The race-setup choosers.
  std::vector<osc::Gizmo>& team = PageOn(d, normal, kTeamDriverPage, "Team and driver").gizmos;
  LabelledBox(team, "APP_SpinBox_DriverSelect", "Car", 200, 200);
  LabelledBox(team, "APP_SpinBox_VehicleSkinSelect", "Paint Scheme", 200, 240);
  std::vector<osc::Gizmo>& circuit = PageOn(d, normal, kSelectCircuitPage, "Circuit").gizmos;
  LabelledBox(circuit, "APP_SpinBox_TrackSelect", "Track", 10, 70);
  LabelledBox(circuit, "APP_SpinBox_EventSelect", "Event", 405, 70);
  std::vector<osc::Gizmo>& players = PageOn(d, normal, kPlayersPage, "Players").gizmos;
  LabelledBox(players, "APP_SpinBox_ProfileSelect", "Profile", 200, kPlayersChooserY);

  // The garage: the setup chooser and the current setup on top, the settings in two
  // columns, the file page and the way to the track at the bottom.
  std::vector<osc::Gizmo>& garage = PageOn(d, normal, kGaragePage, "Garage").gizmos;
  // Above the heading: the setup chooser at the left, the current setup's box at the right
  // in the short list look (the multiplayer pages' "LISTBOX SHORT", kScrollBoxHeight tall),
  // whose picture ends where the heading begins.
  LabelledBox(garage, "APP_SpinBox_Garage_SetupSelect", "Setup", 10, 70);
  osc::Gizmo current = GarageList("APP_SelectBox_GarageCurrentSetup", "CURRENT SETUP", kListWidth, 0, kScrollBoxHeight);
  current.attributeSet = "LISTBOX SHORT";
  garage.push_back(current);
  const std::vector<const char*>& boxes = GarageSettingBoxes();
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
    const int column = i / kGarageRows;
    const int row = i % kGarageRows;
    LabelledBox(garage, boxes[static_cast<size_t>(i)], SettingWords(boxes[static_cast<size_t>(i)]).c_str(),
                10 + column * 395, kGarageFirstY + row * kGarageRowHeight);
  }
  garage.push_back(GameButton("APP_Button_Garage_NavigateToSaveGarageSetup", "SETUP FILES", "Setup Files", kLeftX,
                                kRowY));
  garage.push_back(GameButton("APP_Button_InTheGame", "IN THE GAME", "In the Game", 336, kRowY));

  // The setup files: name and notes, the folders and the files of the current folder, and
  // the file buttons.
  std::vector<osc::Gizmo>& files = PageOn(d, normal, kGarageSavePageName, "Setup Files").gizmos;
  files.push_back(GameButton("APP_Button_Garage_Enter", "REFRESH", "Refresh", 10, 170));
  files.push_back(GarageLabel("NAME LABEL", "Name", 150, 170, 96));
  osc::Gizmo name =
      PlacedGizmo("F1_TextInput_GarageSettingsName", "SETUP NAME", 250, 170, kInputBoxWidth, kInputBoxHeight);
  name.attributeSet = "INPUTBOX";
  files.push_back(name);
  files.push_back(GarageLabel("NOTES LABEL", "Notes", 150, 204, 96));
  osc::Gizmo notes =
      PlacedGizmo("F1_TextInput_GarageSettingsDescription", "SETUP NOTES", 250, 204, kInputBoxWidth, kInputBoxHeight);
  notes.attributeSet = "INPUTBOX";
  files.push_back(notes);
  files.push_back(
      GarageList("APP_Unique_Selbox_GarageSettingsFolderList", "FOLDERS", 0, kFilesListY, kFilesListHeight));
  files.push_back(GarageList("APP_Unique_Selbox_GarageSettingsFolderContentDisplay", "FILES", kListWidth, kFilesListY,
                             kFilesListHeight));
  const int y = kFilesListY + kFilesListHeight + 10;
  files.push_back(GameButton("APP_Button_Garage_LoadSetup", "LOAD", "Load", 10, y));
  files.push_back(GameButton("APP_Button_Garage_SaveSetup", "SAVE", "Save", 208, y));
  files.push_back(GameButton("APP_Button_Garage_ToDeleteSetup", "DELETE", "Delete", 406, y));
  files.push_back(GameButton("APP_Button_Garage_SetSetupAsDefault", "DEFAULT", "Set as Default", 604, y));
  files.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));

  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  modal.pages.push_back(
      Confirm(kGarageLoadConfirmPopup, "Load without saving the setup?", "APP_Button_Garage_LoadSetupConfirm"));
  modal.pages.push_back(
      Confirm(kGarageSaveConfirmPopup, "Replace the setup file?", "APP_Button_Garage_SaveSetupConfirmation"));
  modal.pages.push_back(Confirm(kGarageDeleteConfirmPopup, "Delete the setup file?", "APP_Button_Garage_DeleteSetup"));
}

}  // namespace demo_front_end
