// PitMenu: item stepping, labels, fuel amounts, value texts and PitMod.dat.
#include "race/pit_menu.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/safe_snprintf.h"
#include "shell/dictionary.h"
#include "vehicles/vehicle.h"

namespace {

// The order must follow PitMenu::Item, which indexes this table. The same strings are the keys
// SaveChoices writes and LoadChoicesFromText matches, so after rewording one, lines saved under
// the old wording no longer set their item.
constexpr const char* kLabels[PitMenu::kItems] = {
    "Serve Penalty:", "Fuel:", "Tires:", "Damage:", "Tire Compound:", "Left Front Tire:", "Right Front Tire:",
    "Left Rear Tire:", "Right Rear Tire:", "Wedge:", "Track Bar:", "Grille Tape:"};

// 2.5, 5.5, 11, 16.5 and 22 US gallons (a can is 11 gallons).
constexpr double kFuelLitres[PitMenu::kFuelChoices] = {0.0, 9.46353, 20.819765, 41.63953, 62.459297, 83.27906};

// Runs parallel to kFuelLitres: choice 3 is "1 Can" here and 41.63953 litres there, so both tables
// must change together.
constexpr const char* kFuelNames[PitMenu::kFuelChoices] = {"None", "Splash", "0.5 Cans", "1 Can", "1.5 Cans", "2 Cans"};
constexpr const char* kTireNames[PitMenu::kTireChoices] = {"No Change", "Change Left", "Change Right", "Change Both"};
constexpr const char* kDamageNames[2] = {"Do Not Repair", "Repair"};

// The longest PitMod.dat line read; longer lines are cut (no label is near this long).
constexpr int kLineSize = 256;

void Translated(const char* key, char* out, size_t size) { GetDictionary().Translate(key, out, size); }

// A value with its change from the setup's value: "v", "v (+d)" or "v (-d)", d the size of
// the change, in one of three number styles.
enum class NumberStyle { kWhole, kTenths, kHundredths, kPercent };

// The sign is taken from the change and written by the format, so the size is printed from its
// absolute value: 24.5 with a change of -0.5 in tenths gives "24.5 (-0.5)". The size must be at
// least 1, since size - 1 would wrap around for 0.
void FormatChange(NumberStyle style, double value, double change, char* out, size_t size) {
  const size_t count = size - 1;
  const bool up = change > 0.0;
  const double d = std::fabs(change);
  // Each limit is half of the last digit shown, so a change that would print as zero is left out:
  // 0.04 in tenths shows the value alone.
  const bool same = style == NumberStyle::kWhole || style == NumberStyle::kPercent ? std::lround(d) == 0
                    : style == NumberStyle::kTenths                                ? d < 0.05
                                                                                   : d < 0.005;
  switch (style) {
    case NumberStyle::kWhole:
      if (same) SafeSnprintf(out, count, "%d", static_cast<int>(std::lround(value)));
      else SafeSnprintf(out, count, up ? "%d (+%d)" : "%d (-%d)", static_cast<int>(std::lround(value)), static_cast<int>(std::lround(d)));
      break;
    case NumberStyle::kTenths:
      if (same) SafeSnprintf(out, count, "%.1f", value);
      else SafeSnprintf(out, count, up ? "%.1f (+%.1f)" : "%.1f (-%.1f)", value, d);
      break;
    case NumberStyle::kHundredths:
      if (same) SafeSnprintf(out, count, "%.2f", value);
      else SafeSnprintf(out, count, up ? "%.2f (+%.2f)" : "%.2f (-%.2f)", value, d);
      break;
    case NumberStyle::kPercent:
      if (same) SafeSnprintf(out, count, "%d%%", static_cast<int>(std::lround(value)));
      else SafeSnprintf(out, count, up ? "%d%% (+%d%%)" : "%d%% (-%d%%)", static_cast<int>(std::lround(value)), static_cast<int>(std::lround(d)));
      break;
  }
}

// The key is a slice of the text with no terminator, so the lengths are compared first; the loop
// can then index both strings without running past either.
bool SameLabel(const char* key, size_t length, const char* label) {
  if (std::strlen(label) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    // The casts matter because tolower is undefined for negative values other than EOF, and a
    // plain char may be negative for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(label[i]))) return false;
  }
  return true;
}

// Counting the carriage return as blank lets files with Windows line ends load: a line holding
// only that character is skipped as empty.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// ===== Items =====
void PitMenuItem::SetChoice(int choice) {
  if (choices <= 0) {
    current = 0;
    return;
  }
  current = choice < 0 ? 0 : (choice >= choices ? choices - 1 : choice);
}

void PitMenuItem::Step(int direction) {
  if (choices <= 0) return;
  // Only the sign of the direction counts: 5 still moves one choice, and 0 moves up. With six
  // choices, a step up from 5 gives 6, which becomes 0 when wrapping and stays at 5 otherwise.
  int next = current + (direction < 0 ? -1 : 1);
  if (next < 0) next = wrap != 0 ? choices - 1 : 0;
  if (next >= choices) next = wrap != 0 ? 0 : choices - 1;
  current = next;
}

// ===== Vocabulary =====
const char* PitMenu::GetLabel(int item) { return item >= 0 && item < kItems ? kLabels[item] : "ERROR"; }

double PitMenu::GetFuelLitres(int choice) { return choice > 0 && choice < kFuelChoices ? kFuelLitres[choice] : 0.0; }

int PitMenu::FuelChoiceFor(double litres) {
  // Written as a negated test so that NaN also ends up as choice 0.
  if (!(litres > 0.0)) return 0;
  // The litres rise with the index, so the first entry that covers the request is the smallest: 30
  // litres passes 9.46353 and 20.819765 and stops at choice 3. A request of 100 is covered by none
  // and gets the last choice.
  for (int c = 1; c < kFuelChoices; ++c) {
    if (kFuelLitres[c] >= litres) return c;
  }
  return kFuelChoices - 1;
}

int PitMenu::GetCompoundCode(const char* name) { return TireCompoundFromName(name); }

const char* PitMenu::GetChoiceName(int item, int choice) {
  if (choice < 0) return nullptr;
  if (item == kFuel && choice < kFuelChoices) return kFuelNames[choice];
  if (item == kTires && choice < kTireChoices) return kTireNames[choice];
  if (item == kDamage && choice < 2) return kDamageNames[choice];
  return nullptr;
}

void PitMenu::FormatValue(int item, char* out, size_t size, const char* compoundName, const char* penaltyText,
                          int penaltyLaps) const {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (item < 0 || item >= kItems) return;
  const PitMenuItem& it = items_[item];
  const size_t count = size - 1;
  switch (item) {
    case kServePenalty: {
      // PitStop::SetPenalty gives this item two choices while a penalty is set and one otherwise,
      // so fewer than two means there is nothing to serve.
      if (it.choices < 2 || penaltyText == nullptr) {
        Translated("None", out, size);
        return;
      }
      // The format stays the program's own: a translated format would be outside input.
      char name[128];
      Translated(penaltyText, name, sizeof name);
      SafeSnprintf(out, count, "%s (%d Lap%s Left)", name, penaltyLaps, penaltyLaps == 1 ? "" : "s");
      return;
    }
    case kFuel:
    case kTires:
    case kDamage: {
      int choice = it.current;
      // The damage item's one choice (nothing to repair) reads "Do Not Repair".
      if (item == kDamage && it.choices < 2) choice = 0;
      const char* name = GetChoiceName(item, choice);
      Translated(name != nullptr ? name : "None", out, size);
      return;
    }
    case kCompound:
      if (compoundName == nullptr || compoundName[0] == '\0') Translated("None", out, size);
      else Translated(compoundName, out, size);
      return;
    case kWedge: {
      char turns[32], value[48];
      Translated("turns", turns, sizeof turns);
      if (it.current == it.setupChoice) {
        SafeSnprintf(out, count, "%.2f %s", it.Value(), turns);
        return;
      }
      // The change goes into a buffer of its own because the unit has to follow the brackets. With
      // base 0, step 0.25, setup choice 4 and current choice 6, the text is "1.50 (+0.50) turns".
      FormatChange(NumberStyle::kHundredths, it.Value(), (it.current - it.setupChoice) * it.step, value, sizeof value);
      SafeSnprintf(out, count, "%s %s", value, turns);
      return;
    }
    case kTrackBar:
      FormatChange(NumberStyle::kHundredths, it.Value(), (it.current - it.setupChoice) * it.step, out, size);
      return;
    case kGrilleTape:
      FormatChange(NumberStyle::kPercent, it.Value(), (it.current - it.setupChoice) * it.step, out, size);
      return;
    default:  // the four tyre pressures
      FormatChange(NumberStyle::kTenths, it.Value(), (it.current - it.setupChoice) * it.step, out, size);
      return;
  }
}

// ===== PitMod.dat =====
bool PitMenu::GetChoicesPath(const char* profilePath, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (profilePath == nullptr || profilePath[0] == '\0') return false;
  size_t length = std::strlen(profilePath);
  // Only a "." after the last folder separator ends the file's base name.
  for (size_t i = length; i > 0; --i) {
    const char c = profilePath[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      // The dot itself is dropped too, so "my.dir/ace.plr" becomes "my.dir/acePitMod.dat". Without
      // a dot in the file name the whole path is kept as the prefix.
      length = i - 1;
      break;
    }
  }
  static constexpr char kName[] = "PitMod.dat";
  // sizeof kName counts the terminator, so this check also leaves room for it, and the second copy
  // below ends the string.
  if (length + sizeof kName > size || length + sizeof kName > kPathSize) return false;
  std::memcpy(out, profilePath, length);
  std::memcpy(out + length, kName, sizeof kName);
  return true;
}

bool PitMenu::SaveChoices(const char* path) const {
  if (path == nullptr || path[0] == '\0') return false;
  return WriteLastingFile(path, [this](DataFile& f) {
    for (int i = 0; i < kItems; ++i) {
      // The choice's index is saved, not its value, so a pressure or wedge line can mean a
      // different amount once another setup changes the item's base or step.
      if (!f.Printf("%s=%d\n", kLabels[i], items_[i].current)) return false;
    }
    return true;
  });
}

// Choices are clamped against the counts the items hold now, so the menu must be built first, as
// PitStop::ApplySetup does; a default item has one choice and would take only 0. Items without a
// usable line keep their choice, and of two lines for one item the later wins.
bool PitMenu::LoadChoicesFromText(const char* text, size_t size) {
  if (text == nullptr) return false;
  bool any = false;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    // One line: [pos, end). Blank lines and "//" or ";" or "#" comment lines are skipped.
    size_t a = pos;
    while (a < end && IsBlank(text[a])) ++a;
    // For a last line without a newline this is size + 1, which still ends the loop.
    const size_t next = end + 1;
    if (a >= end || text[a] == ';' || text[a] == '#' || (text[a] == '/' && a + 1 < end && text[a + 1] == '/')) {
      pos = next;
      continue;
    }
    size_t eq = a;
    while (eq < end && text[eq] != '=') ++eq;
    if (eq >= end) {
      pos = next;
      continue;
    }
    size_t keyEnd = eq;
    while (keyEnd > a && IsBlank(text[keyEnd - 1])) --keyEnd;
    int item = -1;
    for (int i = 0; i < kItems && item < 0; ++i) {
      if (SameLabel(text + a, keyEnd - a, kLabels[i])) item = i;
    }
    if (item >= 0) {
      char value[32];
      size_t v = eq + 1;
      while (v < end && IsBlank(text[v])) ++v;
      // strtol needs a terminated string, which the text need not be, so at most 31 characters of
      // the value are copied out.
      const size_t n = end - v < sizeof value - 1 ? end - v : sizeof value - 1;
      std::memcpy(value, text + v, n);
      value[n] = '\0';
      char* stop = nullptr;
      // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
      // mistaken for one from this value.
      errno = 0;
      const long choice = std::strtol(value, &stop, 10);
      // When no digits were read, stop stays at the start and the item is left alone. Text after a
      // number is ignored, so "3 cans" selects choice 3.
      if (stop != value) {
        const int clamped = errno == ERANGE || choice > INT_MAX ? INT_MAX : (choice < INT_MIN ? INT_MIN : static_cast<int>(choice));
        items_[item].SetChoice(clamped);
        any = true;
      }
    }
    pos = next;
  }
  return any;
}

bool PitMenu::LoadChoices(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  DataFile f;
  if (!f.OpenRead(path, true)) return false;
  // The file is a dozen short lines; at most kMaxText of it is read.
  static constexpr size_t kMaxText = 64 * 1024;
  char line[kLineSize];
  std::string text;
  // The limit is tested before each read, so the text can pass it by one line at most.
  while (text.size() < kMaxText && f.ReadLine(line, sizeof line) != nullptr) {
    text += line;
    if (text.empty() || text.back() != '\n') text += '\n';
  }
  f.Close();
  const bool any = LoadChoicesFromText(text.data(), text.size());
  return any;
}
