// The demo's dictionary, Options/GAME.DIC: the display texts of the keys the shell and the
// car's messages look up, then of the front end's captions (written after the screen
// description). The demo is in English, so a translation gives a key its display form (a
// translation equal to its key is not stored, yet its line says the key is the dictionary's).
// It names no locale: the process keeps its own character classes.
#include <set>
#include <string>

#include "tools/gen/front_end_content.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_multiplayer_screens.h"

namespace {

struct DictionaryLine {
  const char* key;
  const char* translation;
};

const DictionaryLine kLines[] = {
    {"PAUSED", "Paused"},
    {"Screen Saved", "Screenshot saved"},
    {"Beginning Pace Lap", "Pace lap begins"},
    {"BRAKE BIAS", "Brake bias"},
    {"Vehicle in use.", "That car is taken by another driver."},
    {"Simulating Qualification", "Simulating qualifying..."},
    {"Profile already exists", "A profile of that name already exists"},
    {"Invalid profile name", "That name cannot name a profile"},
    {"DEMO MODE - Press 'ESC' to exit", "Demo - press Esc to return to the menu"},
    {"Reserved Key", "That key is kept by the game"},
    {"Searching...", "Searching for games..."},
    {"No races available...", "No games found"},
    {"Starting Session...", "Starting the session..."},
    {"Display change at next start", "Restart to use the new display mode"},
    // The session names the monitors show, worded alike (a caption of the same letters would
    // otherwise word one of them alone).
    {"TESTING", "Testing"},
    {"PRACTICE", "Practice"},
    {"QUALIFYING", "Qualifying"},
    {"HAPPY HOUR", "Happy hour"},
    {"RACE", "Race"},
    {"DRIVING SCHOOL", "Driving school"},
};

// The dictionary's own lines: the shell's and the cars' messages, the multiplayer pages'
// words.
std::vector<demo_front_end::CaptionLine> FixedDictionaryLines() {
  std::vector<demo_front_end::CaptionLine> lines;
  for (const DictionaryLine& line : kLines) lines.push_back({line.key, line.translation});
  // The multiplayer pages' captions.
  for (const demo_front_end::DictionaryWord& word : demo_front_end::MultiplayerDictionaryLines()) {
    lines.push_back({word.key, word.text});
  }
  return lines;
}

bool WriteDictionary(GenContext& ctx) {
  std::string text =
      "// GAME.DIC: display texts by key, one \"key\"=\"text\" line each.\n"
      "// Vortrek demo installation, English.\n"
      "\n";
  std::set<std::string> keys;
  const auto add = [&text, &keys](const demo_front_end::CaptionLine& line) {
    if (!keys.insert(line.key).second) return;
    text += "\"" + line.key + "\"=\"" + line.text + "\"\n";
  };
  for (const demo_front_end::CaptionLine& line : FixedDictionaryLines()) add(line);
  text += "\n// The front end's captions.\n";
  for (const demo_front_end::CaptionLine& line : FrontEndCaptionLines()) add(line);
  return GenWriteFile(ctx.Path("Options/GAME.DIC"), text);
}

}  // namespace

VORTREK_GEN_STEP("dictionary", 97, WriteDictionary);
