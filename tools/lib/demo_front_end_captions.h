// The front end's captions as dictionary keys. Every caption a player reads (labels,
// buttons, sliders, check boxes) is written in the screen description as a key, the words
// upper-cased, and the dictionary gives its display text; the toolkit translates captions
// when it loads the description, so a caption shows as before and a translated dictionary
// changes the words. Settings named after their type name get words of their own.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

// True for a gizmo type that shows its caption 1 as text.
bool ShowsCaption(const std::string& type);

// The words of a setting's type name (the part after its last "_"): its own words where
// the name is short or misspelt, else the name split where a capital starts a word
// ("TireWear" -> "Tire wear", "AIDriverStrength" -> "AI driver strength").
std::string SettingWords(const std::string& type);

struct CaptionLine {
  std::string key, text;
};
// Every shown caption of the description (children too) becomes its key; the lines are the
// new keys with their texts, each key once. A caption that is already a key of the pages'
// own dictionary words (the multiplayer pages') stays; one whose upper-cased key is known
// for another text keeps its own spelling as its key. A caption with no letter, a quote, a
// "//" or too long for a dictionary line stays as it is.
std::vector<CaptionLine> KeyCaptions(osc::Description& layout);

}  // namespace demo_front_end
