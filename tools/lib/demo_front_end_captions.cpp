/*
 * Turns the shown captions of a screen description into dictionary keys and collects the lines
 * that give those keys their text. KeyCaptions fills a table of known keys with the multiplayer
 * pages' words, then sends the gizmos of the layout, its layers and their pages through KeyGizmo,
 * which rewrites captions in place and adds to that same table, so the order of the walk decides
 * which spelling gets the upper-cased key. SettingWords works apart from this: it makes a readable
 * label from a setting's type name, trying fixed words, controller axes and corner prefixes before
 * it splits the name at capitals.
 */
#include "tools/lib/demo_front_end_captions.h"

#include <cctype>
#include <map>

#include "tools/lib/demo_multiplayer_screens.h"

namespace demo_front_end {

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Type-name parts whose split words would not read well.
const std::map<std::string, std::string>& OwnWords() {
  // Keys match by exact case and spelling, so "ForceFeedBackStrength" and "ForceFeedbackStrength"
  // are separate entries and "Rearveiw" has to stay spelt as the type name has it. "height" starts
  // small because it reads on after a corner: "FLRideHeight" gives "Front left height".
  static const std::map<std::string, std::string> words = {
      {"KPH", "Speed units"},
      {"HUD", "Heads-up display"},
      {"QRStartPos", "Starting position"},
      {"Rearveiw", "Rear-view mirror"},
      {"CockPit", "Cockpit detail"},
      {"SpecialFX", "Special effects"},
      {"PitCrewAnimDetail", "Pit crew detail"},
      {"EnvironmentalMapping", "Reflections"},
      {"MusicVol", "Music level"},
      {"AnnouncerVolume", "Commentary"},
      {"KeyboardSteering", "Steering (keys)"},
      {"KeyboardThrottle", "Throttle (keys)"},
      {"KeyboardBrake", "Brake (keys)"},
      {"KeyboardClutch", "Clutch (keys)"},
      {"SoundFXVol", "Effects level"},
      {"EngineVol", "Engine level"},
      {"SpeechContent", "Commentary"},
      {"ToolTipDelay", "Tooltip delay"},
      {"MechFailure", "Failures"},
      {"RunSessions", "Sessions"},
      {"AIDriverStrength", "AI strength"},
      {"AIDriverAggression", "AI aggression"},
      {"ForceFeedBackStrength", "Strength"},
      {"ForceFeedbackStrength", "Overall strength"},
      {"ForceFeedBackSteeringForce", "Steering force"},
      {"ForceFeedBackSteeringForceInputMax", "Steering range"},
      {"ForceFeedBackSteeringDamper", "Steering damper"},
      {"ForceFeedBackSteeringDamperSat", "Damper limit"},
      {"ForceFeedBackSpringCoefficientNeg", "Spring left"},
      {"ForceFeedBackSpringCoefficientPos", "Spring right"},
      {"ForceFeedBackSpringCoeffNegJoy2", "Spring left (2)"},
      {"ForceFeedBackSpringCoeffPosJoy2", "Spring right (2)"},
      {"ForceFeedBackJoltMagnitude", "Jolt strength"},
      {"ForceFeedBackSteeringVibeMag", "Steering shake"},
      {"ForceFeedBackSteeringVibeSlope", "Steering slope"},
      {"ForceFeedBackSteeringVibration", "Steering rumble"},
      {"ForceFeedBackThrottleVibeMag", "Throttle shake"},
      {"ForceFeedBackThrottleVibeSlope", "Throttle slope"},
      {"ForceFeedBackThrottleVibration", "Throttle vibration"},
      {"ForceFeedBackBrakeVibeMag", "Brake shake"},
      {"ForceFeedBackBrakeVibeSlope", "Brake slope"},
      {"ForceFeedBackBrakeVibration", "Brake vibration"},
      {"ForceFeedBackRumbleStripMag", "Kerb shake"},
      {"ForceFeedBackRumbleStripVibe", "Kerb vibration"},
      {"ForceFeedBackRumbleStripPullFactor", "Kerb pull"},
      {"SteeringVibeType", "Steering effect"},
      {"ThrottleVibeType", "Throttle effect"},
      {"BrakeVibrationType", "Brake effect"},
      {"RumbleStripVibeType", "Kerb effect"},
      {"JoyOneSensitivityLock", "Same sensitivity"},
      {"JoyOneDeadzoneLock", "Same dead zone"},
      {"JoyTwoSensitivityLock", "Same sensitivity"},
      {"JoyTwoDeadzoneLock", "Same dead zone"},
      {"Throttle", "Throttle aid"},
      {"Antilock", "Anti-lock brakes"},
      {"Stability", "Stability aid"},
      {"AutoShift", "Automatic gears"},
      {"Opposite", "Opposite lock"},
      {"Steering", "Steering aid"},
      {"Braking", "Braking aid"},
      {"Invulnerable", "Invulnerability"},
      {"NumPitstops", "Pit stops"},
      {"PitStopOne", "First stop lap"},
      {"GearFinal", "Final drive"},
      {"RideHeight", "height"},
      {"Symmetric", "Same left and right"},
  };
  return words;
}

// "FL" and the like: the corner a garage setting is for.
const std::map<std::string, std::string>& Corners() {
  static const std::map<std::string, std::string> corners = {
      {"FL", "Front left"}, {"FR", "Front right"}, {"RL", "Rear left"}, {"RR", "Rear right"}};
  return corners;
}

// A controller axis's setting: "JoystickSensXAxis", "Joystick2DeadS0Axis".
bool AxisWords(const std::string& name, std::string* words) {
  // All axes at once: the plain words ("Sensitivity").
  static const std::map<std::string, std::string> axes = {{"All", ""},      {"X", "X axis"},  {"Y", "Y axis"},
                                                          {"Z", "Z axis"},  {"RX", "X turn"}, {"RY", "Y turn"},
                                                          {"RZ", "Z turn"}, {"S0", "Dial 1"}, {"S1", "Dial 2"}};
  for (const char* joystick : {"Joystick2", "Joystick"}) {
    for (const auto& [kind, what] :
         std::map<std::string, std::string>{{"Sens", "sensitivity"}, {"Dead", "dead zone"}}) {
      const std::string head = joystick + kind;
      // What stands between the head and "Axis" picks the axis: "Joystick2DeadS0Axis" leaves "S0"
      // and gives "Dial 1 dead zone", the same words as "JoystickDeadS0Axis". The length test runs
      // before the compare so that size() - 4 cannot fall inside the head or wrap below zero.
      if (name.rfind(head, 0) != 0 || name.size() < head.size() + 4 || name.compare(name.size() - 4, 4, "Axis") != 0) {
        continue;
      }
      const auto axis = axes.find(name.substr(head.size(), name.size() - head.size() - 4));
      // Head and ending fit but the axis is unknown; SettingWords then goes on to split the name
      // like any other.
      if (axis == axes.end()) return false;
      *words = axis->second.empty() ? std::string(1, char(std::toupper(what[0]))) + what.substr(1)
                                    : axis->second + " " + what;
      return true;
    }
  }
  return false;
}

// Works byte by byte, so a key is exactly as long as its text. The cast matters because toupper is
// undefined for negative char values.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Children are keyed before the gizmo's own type is looked at, so a gizmo that shows no caption
// still has its children handled, and their lines come before its own. Only captions[0] is
// rewritten.
void KeyGizmo(osc::Gizmo& g, std::map<std::string, std::string>& texts, std::vector<CaptionLine>& lines) {
  for (osc::Gizmo& child : g.children) KeyGizmo(child, texts, lines);
  std::string& caption = g.captions[0];
  if (!ShowsCaption(g.type) || caption.empty()) return;
  // Key and text are equally long, so the longest caption accepted below takes 120 + 120 bytes
  // plus four quotes, 244 in all.
  bool letter = false;
  for (char c : caption) letter = letter || std::isalpha(static_cast<unsigned char>(c)) != 0;
  // A dictionary line holds at most 255 bytes: key, text and their quotes.
  if (!letter || Has(caption, "\"") || Has(caption, "//") || caption.size() > 120) return;
  // The caption is already a key, from the multiplayer words or an earlier gizmo, so it needs
  // neither a change nor a new line.
  if (texts.count(caption) != 0) return;
  std::string key = Upper(caption);
  const auto known = texts.find(key);
  // For example, once "Sound effects" has taken the key "SOUND EFFECTS", a later "Sound Effects"
  // comes here and is listed with itself as both key and text.
  if (known != texts.end() && known->second != caption) {
    // Two texts of the same letters in other cases: the second keeps its own spelling as
    // its key.
    key = caption;
    if (texts.count(key) != 0) {
      caption = key;
      return;
    }
  }
  // When the same text turns up again its key is present and no second line is added, but this
  // gizmo's caption must still become the key.
  if (texts.emplace(key, caption).second) lines.push_back({key, caption});
  caption = key;
}

}  // namespace

// KeyGizmo leaves captions of other types alone. The text alignment part must begin the type name;
// the other parts may stand anywhere in it, so "Generic_CheckBox" counts.
bool ShowsCaption(const std::string& type) {
  return type.rfind("Generic_Text_Align_", 0) == 0 || Has(type, "Button") || Has(type, "_Slider") ||
         Has(type, "CheckBox");
}

std::string SettingWords(const std::string& type) {
  // Without a "_" the whole type is the name; a type that ends in "_" leaves an empty name and
  // gives empty words.
  const size_t last = type.rfind('_');
  std::string name = last == std::string::npos ? type : type.substr(last + 1);
  const auto own = OwnWords().find(name);
  if (own != OwnWords().end()) return own->second;
  std::string axis;
  if (AxisWords(name, &axis)) return axis;
  std::string prefix;
  // The third letter must be a capital, so that the first two count as a corner only in front of a
  // new word. The rest of the name is then looked up again, since the first lookup saw it with its
  // corner.
  if (name.size() > 2 && Corners().count(name.substr(0, 2)) != 0 && std::isupper(static_cast<unsigned char>(name[2]))) {
    prefix = Corners().at(name.substr(0, 2)) + " ";
    name = name.substr(2);
    const auto cornerOwn = OwnWords().find(name);
    if (cornerOwn != OwnWords().end()) return prefix + cornerOwn->second;
  }
  // A word starts at a capital after a small letter, or at the last capital of a run of
  // capitals followed by a small letter ("AIDriver" -> "AI Driver").
  std::string words;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
    const bool afterSmall = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) != 0;
    // A digit is neither capital nor small, so a capital right after one starts no word:
    // "Stop2Lap" stays in one piece.
    const bool endsRun = i > 0 && std::isupper(static_cast<unsigned char>(name[i - 1])) != 0 && i + 1 < name.size() &&
                         std::islower(static_cast<unsigned char>(name[i + 1])) != 0;
    if (upper && (afterSmall || endsRun)) words += ' ';
    words += c;
  }
  // Later words in small letters, unless all capitals ("AI", "FX").
  std::string text;
  size_t begin = 0;
  while (begin < words.size()) {
    size_t end = words.find(' ', begin);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(begin, end - begin);
    // A single capital is not a run, so "CameraX" becomes "Camera x". After a corner the first
    // word is lowered too: "FLTirePressure" gives "Front left tire pressure".
    bool capitals = word.size() > 1;
    for (char c : word) capitals = capitals && std::isupper(static_cast<unsigned char>(c)) != 0;
    if ((!text.empty() || !prefix.empty()) && !capitals) {
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    text += (text.empty() ? "" : " ") + word;
    begin = end + 1;
  }
  return prefix + text;
}

// Run this once, after the last gizmo is in the layout. A second run starts with a fresh table,
// takes the keys for texts and returns lines such as "VOLUME" for "VOLUME", losing the display
// spelling.
std::vector<CaptionLine> KeyCaptions(osc::Description& layout) {
  std::map<std::string, std::string> texts;
  // These words only mark their keys as known; they are not among the returned lines.
  for (const DictionaryWord& word : MultiplayerDictionaryLines()) texts.emplace(word.key, word.text);
  std::vector<CaptionLine> lines;
  for (osc::Gizmo& g : layout.gizmos) KeyGizmo(g, texts, lines);
  for (osc::Layer& layer : layout.layers) {
    for (osc::Gizmo& g : layer.gizmos) KeyGizmo(g, texts, lines);
    for (osc::Page& page : layer.pages) {
      for (osc::Gizmo& g : page.gizmos) KeyGizmo(g, texts, lines);
    }
  }
  return lines;
}

}  // namespace demo_front_end
