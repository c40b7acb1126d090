// PitMenu: the twelve items of a car's pit menu (what the crew does at the next stop), their
// labels, choices and value texts, the tyre compound codes, and the player's saved choices
// in PitMod.dat beside the profile.
#pragma once

#include <cstddef>
#include <cstdint>

// One menu item: value = base + current x step.
struct PitMenuItem {
  double base = 0.0;
  double step = 0.0;
  int32_t choices = 1;
  int32_t current = 0;
  int32_t setupChoice = 0;  // the choice the car's setup holds (the menu shows the change)
  uint8_t enabled = 1;
  uint8_t wrap = 0;  // stepping past either end wraps around

  double Value() const { return base + current * step; }
  // One step up (+1) or down (-1), wrapping or stopping at the ends.
  void Step(int direction);
  // The current choice clamped to 0 .. choices - 1 (0 without choices).
  void SetChoice(int choice);
};

class PitMenu {
 public:
  static constexpr int kItems = 12;
  enum Item : int {
    kServePenalty = 0, kFuel, kTires, kDamage, kCompound, kLeftFrontPressure, kRightFrontPressure,
    kLeftRearPressure, kRightRearPressure, kWedge, kTrackBar, kGrilleTape
  };
  static constexpr int kFuelChoices = 6;
  static constexpr int kFullFuelChoice = 5;  // "2 Cans", where a new session starts
  static constexpr int kTireChoices = 4;
  enum TireChoice : int { kNoTires = 0, kLeftTires, kRightTires, kBothTires };
  // The longest PitMod.dat path (its buffer, with the terminator).
  static constexpr size_t kPathSize = 512;

  PitMenuItem& operator[](int item) { return items_[item]; }
  const PitMenuItem& operator[](int item) const { return items_[item]; }

  // The item's label (also its PitMod.dat key); "ERROR" outside 0-11.
  static const char* GetLabel(int item);
  // Litres a fuel choice adds (0 for choice 0 and outside 0-5).
  static double GetFuelLitres(int choice);
  // The fuel choice for a request in litres: the smallest choice whose litres cover it, the
  // largest when none does; 0 for nothing.
  static int FuelChoiceFor(double litres);
  // The code of a tyre compound name, compared exactly: 2 hard, 3 soft, 4 intermediate,
  // 5 wet, 6 monsoon, 7 dry, 1 any other name.
  static int GetCompoundCode(const char* name);
  // The choice names of the fuel, tyre and damage items (null outside their range).
  static const char* GetChoiceName(int item, int choice);

  // The item's value text for the in-race pit page, translated through the dictionary:
  // the fuel, tyre and damage choice names, the compound's name (`compoundName`, null when
  // the car has none), the penalty to serve ("None", or `penaltyText` with the laps left to
  // serve it), and the numeric items' value alone or with its change from the setup's.
  void FormatValue(int item, char* out, size_t size, const char* compoundName = nullptr,
                   const char* penaltyText = nullptr, int penaltyLaps = 0) const;

  // PitMod.dat beside a profile: the profile's path cut at the last "." of its file name
  // (not of a folder), + "PitMod.dat". False (and out empty) when it would not fit `size`
  // or the profile path is empty.
  static bool GetChoicesPath(const char* profilePath, char* out, size_t size);
  // Writes one "label=choice" line per item (through a temporary file renamed over the
  // old one). False when the file cannot be written.
  bool SaveChoices(const char* path) const;
  // Reads "label=choice" lines: the key is the text before the first "=", trimmed and
  // compared with the labels without regard to case; the choice is clamped to the item's
  // range. Blank lines, comments, unknown keys and values that do not scan are skipped.
  // True when at least one line set an item.
  bool LoadChoices(const char* path);
  // The same over text in memory (the file's contents).
  bool LoadChoicesFromText(const char* text, size_t size);

 private:
  PitMenuItem items_[kItems];
};
