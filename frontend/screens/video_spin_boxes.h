// The display page's driver and mode spin boxes. They are bound to no profile key: their
// items are the display adapters and modes the engine listed, and their choice is Config's
// VIDEODRIVER and VIDEOMODE, with VIDEOGUID the chosen driver's identifier. A change writes
// Config.ini at once and says so; VidMan takes the choice at the next start (docs/vidman.md).
#pragma once

#include <cstddef>

#include "frontend/screens/option_spin_box.h"

// The colour depth a mode's format code is shown with: 5 and 6 are 16-bit formats, 7 and 8
// 32-bit ones; any other code is shown as it is.
int VideoModeDepth(int format);
// "%-4d x %-4d %d bit" of a mode.
void FormatVideoMode(int width, int height, int format, char* out, size_t size);

// The words (a dictionary key) that tell the player a display choice waits for the next
// start, and how long they stand as the front end's timed message.
inline constexpr char kDisplayRestartWord[] = "Display change at next start";
inline constexpr float kDisplayRestartMessageSeconds = 4.0f;

// Stores the display choice in Config (the driver's identifier with it) and, with `save`,
// writes Config.ini when anything changed and tells the player, through the front end's
// timed message, that the choice takes effect at the next start. A negative driver or mode
// leaves that value as it is. Binding a page only takes the choice in; the player's changes
// write it.
void StoreDisplayChoice(int driver, int mode, bool save);

class VideoDriverSpinBox : public OptionSpinBox {
 public:
  VideoDriverSpinBox();

  // VidMan's current driver becomes the remembered one, which the box shows.
  void BindValue() override;
  // Up for a non-zero direction, down otherwise, wrapping both ways.
  void ChangeValue(int direction) override;
  // Wraps the index into the adapters, shows the adapter's name and makes it the choice
  // (and VidMan's current driver, which the mode box follows). Without adapters: an empty
  // text and the index -1. `save` writes a changed choice into Config.ini.
  void Display(bool save);

  int GetAdapterIndex() const { return adapter_; }

 private:
  int adapter_ = -1;
};

class VideoModeSpinBox : public OptionSpinBox {
 public:
  VideoModeSpinBox();

  void BindValue() override;
  void ChangeValue(int direction) override;
  // Every front-end frame: follows VidMan's current driver.
  int FollowOptions() override;
  // Wraps the mode index into the adapter's modes, shows the mode and makes it the choice.
  // Without the adapter or modes: an empty text and the mode index -1. `save` as above.
  void Display(bool save);

  int GetAdapterIndex() const { return adapter_; }
  int GetModeIndex() const { return mode_; }

 private:
  int adapter_ = -1;
  int mode_ = -1;
};

// The box of that type name, or null for a name that is not one of the two.
OptionSpinBox* CreateVideoSpinBox(const char* typeName);
