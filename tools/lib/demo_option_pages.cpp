#include "tools/lib/demo_option_pages.h"

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

const std::vector<OptionPage>& OptionPages() {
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
        "APP_SpinBox_GraphOpt_VisibleVehicles"}},
      {"SOUND OPTIONS",
       {"APP_SpinBox_GameOpt_BasicAudio", "APP_SpinBox_Sound_SoundDetail", "APP_SpinBox_Sound_Channels",
        "APP_SpinBox_Sound_MusicVol", "APP_SpinBox_Sound_SoundFXVol", "APP_SpinBox_Sound_EngineVol",
        "APP_SpinBox_GameOpt_SpeechContent"}},
      {"CONTROL OPTIONS",
       {"APP_SpinBox_GameOpt_BasicControls", "APP_SpinBox_GameOpt_ForceFeedback", "APP_SpinBox_ForceFB_ControlType",
        "APP_SpinBox_ForceFB_DetailLevel", "APP_SpinBox_ForceFB_SteeringVibeType",
        "APP_SpinBox_ForceFB_ThrottleVibeType", "APP_SpinBox_ForceFB_BrakeVibrationType",
        "APP_SpinBox_ForceFB_RumbleStripVibeType"}},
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
        "APP_SpinBox_RaceCond_RunSessions"}},
  };
  return pages;
}

OptionRowPlace OptionRowAt(int row, int rows) {
  // One column centred on the screen, or two side by side.
  if (rows <= kOptionRowsPerColumn) return {160, 400, kOptionFirstRowY + row * kOptionRowHeight};
  const int column = row / kOptionRowsPerColumn;
  const int inColumn = row % kOptionRowsPerColumn;
  return {10 + column * 395, 155 + column * 395, kOptionFirstRowY + inColumn * kOptionRowHeight};
}

namespace {

// The option's words: the type name after its last "_".
std::string Caption(const std::string& type) {
  const size_t last = type.rfind('_');
  return last == std::string::npos ? type : type.substr(last + 1);
}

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
  box.name = "OPTION SPINBOX";
  box.sounds[0] = "Click";
  box.fonts[0] = "2003Tri14";
  box.fonts[1] = "ButtonLit";
  box.fonts[2] = "ButtonLit";
  for (int state = 0; state < 6; ++state) box.frames.push_back(StripCell(state == 0 || state == 5 ? 0 : 1));
  osc::AttributeSet label;
  label.name = "OPTION LABEL";
  label.fonts[0] = "2003Tri14";
  d.sets.push_back(box);
  d.sets.push_back(label);

  if (d.layers.empty()) d.layers.emplace_back().name = "MAIN";
  for (const OptionPage& page : OptionPages()) {
    osc::Page p;
    p.name = page.name;
    p.surface = kMenuBackground;
    const int rows = static_cast<int>(page.boxes.size());
    for (int row = 0; row < rows; ++row) {
      const std::string type = page.boxes[static_cast<size_t>(row)];
      const OptionRowPlace at = OptionRowAt(row, rows);
      osc::Gizmo text;
      text.type = "Generic_Text_Align_Left";
      text.name = type + " LABEL";
      text.hasPosWH = true;
      text.x = float(at.labelX);
      text.y = float(at.y);
      text.w = float(at.boxX - at.labelX - 6);
      text.h = float(kSpinArrowSize);
      text.attributeSet = "OPTION LABEL";
      text.captions[0] = Caption(type);
      p.gizmos.push_back(text);

      osc::Gizmo g;
      g.type = type;
      g.name = type;
      g.hasPosWH = true;
      g.x = float(at.boxX);
      g.y = float(at.y);
      g.w = float(kSpinBoxWidth);
      g.h = float(kSpinArrowSize);
      g.attributeSet = "OPTION SPINBOX";
      // The value between the arrow cells: a press left of position 0 steps down, right
      // of position 1 up.
      g.offsets = {{kSpinArrowSize, 0}, {kSpinBoxWidth - kSpinArrowSize, kSpinArrowSize}};
      p.gizmos.push_back(g);
    }
    d.layers.front().pages.push_back(p);
  }
}

}  // namespace demo_front_end
