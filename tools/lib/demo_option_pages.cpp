/*
 * Builds the front end's option pages from one table of control type names. OptionPagesLayout
 * walks OptionPages(), asks OptionRowAt for the place of each row and appends the finished page to
 * the description's first layer. The type name decides what a row becomes: a slider that carries
 * its own label, or a text gizmo with a spin box beside it. The spin boxes and their labels refer
 * by name to two attribute sets pushed at the start. Sets and pages are appended without a look
 * for existing ones, so a second run on the same description adds them twice.
 */
#include "tools/lib/demo_option_pages.h"

#include <map>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_captions.h"

namespace demo_front_end {

// The table is built on the first call and shared by reference afterwards. Each entry holds a page
// name, then `boxes`, then `others`; a page that omits the last list has it empty. The order
// within the lists is the order of rows on the screen. The split is not spin box against slider:
// DISPLAY OPTIONS has two spin boxes in its second list, and the layout goes by the name's prefix
// alone.
const std::vector<OptionPage>& OptionPages() {
  // A string here goes out unchanged as the gizmo's type and name, and its caption is derived from
  // it by SettingWords. Correcting an odd spelling or capital would therefore change all three.
  static const std::vector<OptionPage> pages = {
      {"GAME OPTIONS",
       {"APP_SpinBox_GameOpt_Difficulty", "APP_SpinBox_GameOpt_BasicRules", "APP_SpinBox_GameOpt_Units",
        "APP_SpinBox_GameOpt_KPH_or_MPH", "APP_SpinBox_GameOpt_HUD", "App_SpinBox_GameOpt_MessageCenterDetail",
        "APP_SpinBox_GameOpt_PlayMovies", "APP_SpinBox_Options_ToolTipDelay", "APP_SpinBox_Options_PageTransitions",
        "APP_SpinBox_GraphOpt_StartingView"}},
      {"DISPLAY OPTIONS",
       {"APP_SpinBox_GameOpt_BasicDisplay", "APP_SpinBox_Video_TextureDetail", "APP_SpinBox_Video_TrackDetail",
        "APP_SpinBox_GraphOpt_PlayerDetail", "APP_SpinBox_GraphOpt_OpponentDetail", "APP_SpinBox_GraphOpt_Shadows",
        "APP_SpinBox_GraphOpt_Lighting", "APP_SpinBox_GraphOpt_SpecialFX", "APP_SpinBox_GraphOpt_DustDetail",
        "APP_SpinBox_GraphOpt_SmokeDetail", "APP_SpinBox_GraphOpt_SkidDetail", "APP_SpinBox_GraphOpt_ParticleDetail",
        "APP_SpinBox_GraphOpt_PitCrewAnimDetail", "APP_SpinBox_GraphOpt_EnvironmentalMapping",
        "APP_SpinBox_GraphOpt_Specular", "APP_SpinBox_GraphOpt_Rearveiw", "APP_SpinBox_GraphOpt_CockPit",
        "APP_SpinBox_GraphOpt_VisibleVehicles"},
       {"APP_SpinBox_Video_Driver", "APP_SpinBox_Video_Mode"}},
      {"SOUND OPTIONS",
       {"APP_SpinBox_GameOpt_BasicAudio", "APP_SpinBox_Sound_SoundDetail", "APP_SpinBox_Sound_Channels",
        "APP_SpinBox_Sound_MusicVol", "APP_SpinBox_Sound_SoundFXVol", "APP_SpinBox_Sound_EngineVol",
        "APP_SpinBox_GameOpt_SpeechContent"},
       {"APP_Slider_Sound_MusicVolume", "APP_Slider_Sound_SoundFXVolume", "APP_Slider_Sound_EngineVolume",
        "APP_Slider_Sound_AnnouncerVolume"}},
      {"CONTROL OPTIONS",
       {"APP_SpinBox_GameOpt_BasicControls", "APP_SpinBox_GameOpt_ForceFeedback", "APP_SpinBox_ForceFB_ControlType",
        "APP_SpinBox_ForceFB_DetailLevel", "APP_SpinBox_ForceFB_SteeringVibeType",
        "APP_SpinBox_ForceFB_ThrottleVibeType", "APP_SpinBox_ForceFB_BrakeVibrationType",
        "APP_SpinBox_ForceFB_RumbleStripVibeType"},
       {"APP_Slider_GameOpt_KeyboardSteering", "APP_Slider_GameOpt_KeyboardThrottle",
        "APP_Slider_GameOpt_KeyboardBrake", "APP_Slider_GameOpt_KeyboardClutch"}},
      {"FORCE FEEDBACK OPTIONS",
       {},
       {"APP_Slider_ForceFeedBackStrength", "APP_Slider_GameOpt_ForceFeedbackStrength",
        "APP_Slider_ForceFeedBackSteeringForce", "APP_Slider_ForceFeedBackSteeringForceInputMax",
        "APP_Slider_ForceFeedBackSteeringDamper", "APP_Slider_ForceFeedBackSteeringDamperSat",
        "APP_Slider_ForceFeedBackSpringCoefficientNeg", "APP_Slider_ForceFeedBackSpringCoefficientPos",
        "APP_Slider_ForceFeedBackSpringCoeffNegJoy2", "APP_Slider_ForceFeedBackSpringCoeffPosJoy2",
        "APP_Slider_ForceFeedBackJoltMagnitude"}},
      {"FORCE FEEDBACK EFFECTS",
       {},
       {"APP_Slider_ForceFeedBackSteeringVibeMag", "APP_Slider_ForceFeedBackSteeringVibeSlope",
        "APP_Slider_ForceFeedBackSteeringVibration", "APP_Slider_ForceFeedBackThrottleVibeMag",
        "APP_Slider_ForceFeedBackThrottleVibeSlope", "APP_Slider_ForceFeedBackThrottleVibration",
        "APP_Slider_ForceFeedBackBrakeVibeMag", "APP_Slider_ForceFeedBackBrakeVibeSlope",
        "APP_Slider_ForceFeedBackBrakeVibration", "APP_Slider_ForceFeedBackRumbleStripMag",
        "APP_Slider_ForceFeedBackRumbleStripVibe", "APP_Slider_ForceFeedBackRumbleStripPullFactor"}},
      {"JOYSTICK 1 OPTIONS",
       {"APP_SpinBox_JoyOneSensitivityLock", "APP_SpinBox_JoyOneDeadzoneLock"},
       {"APP_Slider_GameOpt_JoystickSensAllAxis", "APP_Slider_GameOpt_JoystickSensXAxis",
        "APP_Slider_GameOpt_JoystickSensYAxis", "APP_Slider_GameOpt_JoystickSensZAxis",
        "APP_Slider_GameOpt_JoystickSensRXAxis", "APP_Slider_GameOpt_JoystickSensRYAxis",
        "APP_Slider_GameOpt_JoystickSensRZAxis", "APP_Slider_GameOpt_JoystickSensS0Axis",
        "APP_Slider_GameOpt_JoystickSensS1Axis", "APP_Slider_GameOpt_JoystickDeadAllAxis",
        "APP_Slider_GameOpt_JoystickDeadXAxis", "APP_Slider_GameOpt_JoystickDeadYAxis",
        "APP_Slider_GameOpt_JoystickDeadZAxis", "APP_Slider_GameOpt_JoystickDeadRXAxis",
        "APP_Slider_GameOpt_JoystickDeadRYAxis", "APP_Slider_GameOpt_JoystickDeadRZAxis",
        "APP_Slider_GameOpt_JoystickDeadS0Axis", "APP_Slider_GameOpt_JoystickDeadS1Axis"}},
      {"JOYSTICK 2 OPTIONS",
       {"APP_SpinBox_JoyTwoSensitivityLock", "APP_SpinBox_JoyTwoDeadzoneLock"},
       {"APP_Slider_GameOpt_Joystick2SensAllAxis", "APP_Slider_GameOpt_Joystick2SensXAxis",
        "APP_Slider_GameOpt_Joystick2SensYAxis", "APP_Slider_GameOpt_Joystick2SensZAxis",
        "APP_Slider_GameOpt_Joystick2SensRXAxis", "APP_Slider_GameOpt_Joystick2SensRYAxis",
        "APP_Slider_GameOpt_Joystick2SensRZAxis", "APP_Slider_GameOpt_Joystick2SensS0Axis",
        "APP_Slider_GameOpt_Joystick2SensS1Axis", "APP_Slider_GameOpt_Joystick2DeadAllAxis",
        "APP_Slider_GameOpt_Joystick2DeadXAxis", "APP_Slider_GameOpt_Joystick2DeadYAxis",
        "APP_Slider_GameOpt_Joystick2DeadZAxis", "APP_Slider_GameOpt_Joystick2DeadRXAxis",
        "APP_Slider_GameOpt_Joystick2DeadRYAxis", "APP_Slider_GameOpt_Joystick2DeadRZAxis",
        "APP_Slider_GameOpt_Joystick2DeadS0Axis", "APP_Slider_GameOpt_Joystick2DeadS1Axis"}},
      {"DRIVING AIDS",
       {"APP_SpinBox_DrivingAid_SteeringHelp", "APP_SpinBox_DrivingAid_ThrottleControl",
        "APP_SpinBox_DrivingAid_BrakingPoint", "APP_SpinBox_DrivingAid_AntilockBrakes",
        "APP_SpinBox_DrivingAid_DrivingAssist", "APP_SpinBox_DrivingAid_SpinRecovery",
        "APP_SpinBox_DrivingAid_OppositeLock", "APP_SpinBox_DrivingAid_Invulnerability",
        "APP_SpinBox_DrivingAid_ShiftMode", "APP_SpinBox_DrivingAid_AutoClutch", "APP_SpinBox_DrivingAid_AutoPit",
        "APP_SpinBox_DrivingAid_AutoPaceLap", "APP_SpinBox_DrivingAid_AutoReverse"}},
      {"SELECTCIRCUITPAGE",
       {"APP_SpinBox_GameOpt_Opponents", "APP_SpinBox_RaceCond_FlagRules", "APP_SpinBox_RaceCond_FormationLap",
        "APP_SpinBox_RaceCond_Weather", "APP_SpinBox_RaceCond_Temperature", "APP_SpinBox_MechFail_MechFailure",
        "APP_SpinBox_GameOpt_FuelUsage", "APP_SpinBox_GameOpt_TireWear", "APP_SpinBox_GameOpt_QRStartPos",
        "APP_SpinBox_RaceCond_RunSessions"},
       {"APP_Slider_GameOpt_RaceLength", "APP_Slider_GameOpt_AIDriverStrength",
        "APP_Slider_GameOpt_AIDriverAggression"}},
      {"MPRULESSETTINGS",
       {"APP_SpinBox_RaceCond_MP_FlagRules", "APP_SpinBox_GameOpt_MP_FuelUsage", "APP_SpinBox_GameOpt_MP_TireWear",
        "APP_Spinbox_MP_MechFail_MechFailure", "APP_SpinBox_MultiAllowedAid_Throttle",
        "APP_SpinBox_MultiAllowedAid_Antilock", "APP_SpinBox_MultiAllowedAid_Stability",
        "APP_SpinBox_MultiAllowedAid_AutoShift", "APP_SpinBox_MultiAllowedAid_AutoClutch",
        "APP_SpinBox_MultiAllowedAid_Invulnerable", "APP_SpinBox_MultiAllowedAid_Opposite",
        "APP_SpinBox_MultiAllowedAid_Steering", "APP_SpinBox_MultiAllowedAid_Braking",
        "APP_SpinBox_MultiAllowedAid_SpinRecovery", "APP_SpinBox_MultiAllowedAid_AutoPit",
        "APP_SpinBox_MultiAllowedAid_AutoPaceLap"}},
  };
  return pages;
}

// Gives the label's x, the box's x and the row's y. `row` counts from 0, while `rows` is the
// page's total and picks the arrangement, so every call for one page must pass the same total or
// its rows would mix both layouts.
OptionRowPlace OptionRowAt(int row, int rows) {
  // One column centred on the screen, or two side by side; a slider (its label inside it)
  // starts at the label's place.
  if (rows <= kOptionRowsPerColumn) return {160, 400, kOptionFirstRowY + row * kOptionRowHeight};
  // Rows fill the left column downwards first. Row kOptionRowsPerColumn + 2 gives column 1 and
  // inColumn 2, the third place on the right. The column is not capped: more than twice
  // kOptionRowsPerColumn rows would open a third one, another kOptionColumnStep to the right.
  const int column = row / kOptionRowsPerColumn;
  const int inColumn = row % kOptionRowsPerColumn;
  const int labelX = kOptionColumnLeft + column * kOptionColumnStep;
  // In the two-column form the box starts where the label's width ends, so a wider label pushes
  // its box right and kOptionColumnStep has to leave room for both.
  return {labelX, labelX + kOptionLabelWidth, kOptionFirstRowY + inColumn * kOptionRowHeight};
}

namespace {

// Each page's heading.
const std::map<std::string, std::string>& Headings() {
  // Keys must equal the names in OptionPages() letter for letter. A page without an entry is still
  // built, only without a heading.
  static const std::map<std::string, std::string> headings = {
      {"GAME OPTIONS", "Game Options"},
      {"DISPLAY OPTIONS", "Display Options"},
      {"SOUND OPTIONS", "Sound Options"},
      {"CONTROL OPTIONS", "Control Options"},
      {"FORCE FEEDBACK OPTIONS", "Force Feedback"},
      {"FORCE FEEDBACK EFFECTS", "Force Feedback Effects"},
      {"JOYSTICK 1 OPTIONS", "Controller 1"},
      {"JOYSTICK 2 OPTIONS", "Controller 2"},
      {"DRIVING AIDS", "Driving Aids"},
      {"SELECTCIRCUITPAGE", "Circuit and Race"},
      {"MPRULESSETTINGS", "Server Rules"},
  };
  return headings;
}

// Cuts one cell from the strip picture, where cells are stacked downwards, each kSpinArrowSize
// high and as wide as the box. Cell 0 spans 0 to kSpinArrowSize, and cell 1 starts where it ends.
osc::Frame StripCell(int cell) {
  osc::Frame frame;
  frame.useLocation = true;
  frame.top = float(cell * kSpinArrowSize);
  frame.bottom = float(cell * kSpinArrowSize + kSpinArrowSize);
  frame.left = 0;
  frame.right = float(kSpinBoxWidth);
  frame.surface = kSpinBoxStrip;
  return frame;
}

}  // namespace

void OptionPagesLayout(osc::Description& d) {
  // The spin box's states: 0 normal, 1 released, 2 pointed at, 3 and 4 an arrow held,
  // 5 disabled; the lit cell while the pointer or a press is on the box.
  osc::AttributeSet box;
  // The spin box gizmos below find this set by its name, so the two strings must stay equal; the
  // same holds for "OPTION LABEL".
  box.name = "OPTION SPINBOX";
  box.sounds[0] = "Click";
  box.fonts[0] = "2003Tri14";
  box.fonts[1] = "ButtonLit";
  box.fonts[2] = "ButtonLit";
  // The position in `frames` is the state number, so all six are pushed in order: states 0 and 5
  // take cell 0, states 1 to 4 take cell 1.
  for (int state = 0; state < 6; ++state) box.frames.push_back(StripCell(state == 0 || state == 5 ? 0 : 1));
  osc::AttributeSet label;
  // Labels get a font only, with no frames and no sound, unlike the box beside them.
  label.name = "OPTION LABEL";
  label.fonts[0] = "2003Tri14";
  d.sets.push_back(box);
  d.sets.push_back(label);

  // Guarantees that layers.front() exists for the pages below. When the description already has
  // layers, the first one is used whatever its name.
  if (d.layers.empty()) d.layers.emplace_back().name = "MAIN";
  for (const OptionPage& page : OptionPages()) {
    osc::Page p;
    p.name = page.name;
    p.surface = kMenuBackground;
    // Looked up with find because the map is const and a missing heading is allowed.
    const auto heading = Headings().find(page.name);
    if (heading != Headings().end()) {
      // 400 wide from x = 200, which centres it on the 800-wide virtual screen.
      p.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", heading->second.c_str(), 200, 120, 400, 40));
    }
    // Both lists are joined so that one row number runs through them: a page with two boxes puts
    // its first slider at row 2, and a page with no boxes starts its sliders at row 0.
    std::vector<std::string> types(page.boxes.begin(), page.boxes.end());
    types.insert(types.end(), page.others.begin(), page.others.end());
    // Counted before any row is placed, since the total decides between one column and two for the
    // whole page.
    const int rows = static_cast<int>(types.size());
    for (int row = 0; row < rows; ++row) {
      const std::string& type = types[static_cast<size_t>(row)];
      const OptionRowPlace at = OptionRowAt(row, rows);
      // With 0 as its second argument rfind can match only at the start, so this tests for a
      // prefix. It is case-sensitive, and a name that doesn't match is built as a spin box.
      if (type.rfind("APP_Slider_", 0) == 0) {
        // The slider draws its own label left of its groove.
        p.gizmos.push_back(SliderGizmo(type.c_str(), type.c_str(), at.labelX, at.y, SettingWords(type).c_str()));
        // Skips the separate label and the box; the slider took labelX as its x, and boxX goes
        // unused.
        continue;
      }
      osc::Gizmo text;
      text.type = "Generic_Text_Align_Left";
      // The suffix keeps the label's name apart from that of its control, which is the bare type.
      text.name = type + " LABEL";
      text.hasPosWH = true;
      text.x = float(at.labelX);
      text.y = float(at.y);
      // Stops 6 units short of the box so the text can't touch it: in the single column, 400 - 160
      // - 6 = 234.
      text.w = float(at.boxX - at.labelX - 6);
      text.h = float(kSpinArrowSize);
      text.attributeSet = "OPTION LABEL";
      // The slider branch words its label with the same function, so both kinds of row are
      // captioned alike.
      text.captions[0] = SettingWords(type);
      p.gizmos.push_back(text);

      osc::Gizmo g;
      g.type = type;
      g.name = type;
      g.hasPosWH = true;
      g.x = float(at.boxX);
      g.y = float(at.y);
      // Width and height equal those of the cells StripCell cuts, so the picture fits the box
      // without stretching. A change to either constant reaches both places.
      g.w = float(kSpinBoxWidth);
      g.h = float(kSpinArrowSize);
      g.attributeSet = "OPTION SPINBOX";
      // The value between the arrow cells: a press left of position 0 steps down, right
      // of position 1 up.
      g.offsets = {{kSpinArrowSize, 0}, {kSpinBoxWidth - kSpinArrowSize, kSpinArrowSize}};
      p.gizmos.push_back(g);
    }
    // Stored after its last gizmo, because push_back copies the page and later changes to `p`
    // would be lost. MPRULESSETTINGS is also among kMultiplayerPages, and a page already present
    // keeps its gizmos there; as this code appends without searching, it has to run before
    // MultiplayerScreensLayout for the two to share that page.
    d.layers.front().pages.push_back(p);
  }
}

}  // namespace demo_front_end
