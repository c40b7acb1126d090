// The demo's dictionary, Options/GAME.DIC: the display texts of the keys the shell and the
// car's messages look up. The demo is in English, so a translation gives a key its display
// form (a translation equal to its key would not be stored). It names no locale: the
// process keeps its own character classes.
#include <string>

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
};

bool WriteDictionary(GenContext& ctx) {
  std::string text =
      "// GAME.DIC: display texts by key, one \"key\"=\"text\" line each.\n"
      "// Vortrek demo installation, English.\n"
      "\n";
  const auto add = [&text](const char* key, const char* translation) {
    text += "\"";
    text += key;
    text += "\"=\"";
    text += translation;
    text += "\"\n";
  };
  for (const DictionaryLine& line : kLines) add(line.key, line.translation);
  // The multiplayer pages' captions.
  for (const demo_front_end::DictionaryWord& word : demo_front_end::MultiplayerDictionaryLines()) add(word.key, word.text);
  return GenWriteFile(ctx.Path("Options/GAME.DIC"), text);
}

}  // namespace

VORTREK_GEN_STEP("dictionary", 20, WriteDictionary);
