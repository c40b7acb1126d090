// The display page's driver and mode spin boxes and the stored display choice.
#include "frontend/screens/video_spin_boxes.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "frontend/screens/text_values.h"
#include "frontend/toolkit/options.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

// Runs the two display spin boxes, which step through the engine's adapters and an adapter's
// modes, and stores what they land on in Config. Both boxes work alike: binding loads the
// remembered index, a change moves it by one, and Display wraps it, shows the item and passes it
// to StoreDisplayChoice. The boxes never call each other. The driver box selects its adapter in
// VidMan, and the mode box polls VidMan in FollowOptions and redisplays when the driver differs
// from its own.
int VideoModeDepth(int format) {
  switch (format) {
    case 5:
    case 6: return 16;
    case 7:
    case 8: return 32;
    default: return format;
  }
}

void FormatVideoMode(int width, int height, int format, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  // Both sizes are left-justified to four places, so 800, 600 and format 7 give "800  x 600  32
  // bit"; snprintf cuts a line that does not fit.
  std::snprintf(out, size, "%-4d x %-4d %d bit", width, height, VideoModeDepth(format));
}

void StoreDisplayChoice(int driver, int mode, bool save) {
  Config& config = GetConfig();
  bool changed = false;
  if (driver >= 0) {
    char identifier[64];
    DisplayDriverIdentifier(driver, identifier, sizeof identifier);
    // The identifier is compared as well as the index, so a different adapter under the same
    // number still counts as a change.
    if (config.GetVideoDriver() != driver || std::strcmp(config.GetVideoGuid(), identifier) != 0) {
      config.SetVideoDriver(driver);
      config.SetVideoGuid(identifier);
      changed = true;
    }
  }
  if (mode >= 0 && config.GetVideoMode() != mode) {
    config.SetVideoMode(mode);
    changed = true;
  }
  if (!changed || !save) return;
  if (!config.Save()) {
    TRACE(1, "Could not write the display choice to %s", config.GetConfigPath());
    return;
  }
  // The running display stays as it is: the player is told when the choice will show.
  GetOptions().PostMessage(readout::Translate(kDisplayRestartWord).c_str(), kDisplayRestartMessageSeconds, false);
}

namespace {

// An index one step on, wrapped into 0 .. count - 1.
int Wrapped(int index, int count) {
  // Assumes a single step past either end: with 3 items, 3 becomes 0 and -1 becomes 2, but a
  // stored index of 7 also lands on 0.
  if (index < 0) return count - 1;
  if (index >= count) return 0;
  return index;
}

int StepOf(int direction) { return direction != 0 ? 1 : -1; }

}  // namespace

// --- The driver ------------------------------------------------------------------------------

VideoDriverSpinBox::VideoDriverSpinBox() : OptionSpinBox(0, 0, 0) {}

void VideoDriverSpinBox::BindValue() {
  const int remembered = GetConfig().GetVideoDriver();
  GetVidMan().SelectDriver(remembered);
  adapter_ = remembered;
  Display(false);
}

void VideoDriverSpinBox::ChangeValue(int direction) {
  adapter_ += StepOf(direction);
  Display(true);
}

void VideoDriverSpinBox::Display(bool save) {
  const int count = EngineCore::AdapterCount();
  // The wrapped index is written back to adapter_ only when there are adapters, since a count of 0
  // would leave nothing to wrap into.
  const DisplayAdapter* adapter = count > 0 ? EngineCore::GetAdapter(adapter_ = Wrapped(adapter_, count)) : nullptr;
  if (adapter == nullptr) {
    adapter_ = -1;
    ShowText("");
    return;
  }
  ShowText(adapter->Name());
  GetVidMan().SelectDriver(adapter_);
  StoreDisplayChoice(adapter_, -1, save);
}

// --- The mode --------------------------------------------------------------------------------

VideoModeSpinBox::VideoModeSpinBox() : OptionSpinBox(0, 0, 0) {}

void VideoModeSpinBox::BindValue() {
  const Config& config = GetConfig();
  GetVidMan().SelectDriver(config.GetVideoDriver());
  adapter_ = config.GetVideoDriver();
  mode_ = config.GetVideoMode();
  Display(false);
}

int VideoModeSpinBox::FollowOptions() {
  const int driver = GetVidMan().GetDriver();
  // Acting only on a difference keeps this per-frame call from storing the choice each frame. The
  // mode index is kept and wrapped into the new adapter's list.
  if (driver != adapter_) {
    adapter_ = driver;
    Display(true);
  }
  return 0;
}

void VideoModeSpinBox::ChangeValue(int direction) {
  mode_ += StepOf(direction);
  Display(true);
}

void VideoModeSpinBox::Display(bool save) {
  const DisplayAdapter* adapter = EngineCore::GetAdapter(adapter_);
  const int count = adapter != nullptr ? adapter->GetModeCount() : 0;
  int width = 0, height = 0, format = 0, modeIndex = 0;
  // A null adapter gives a count of 0, so the short-circuit keeps GetModeInfo from being called
  // through it.
  if (count <= 0 || adapter->GetModeInfo(mode_ = Wrapped(mode_, count), &width, &height, &format, &modeIndex) != 0) {
    mode_ = -1;
    ShowText("");
    return;
  }
  char text[kItemTextLength + 1];
  FormatVideoMode(width, height, format, text, sizeof text);
  ShowText(text);
  // The driver goes in as -1, so only the mode is stored.
  StoreDisplayChoice(-1, mode_, save);
}

OptionSpinBox* CreateVideoSpinBox(const char* typeName) {
  if (typeName == nullptr) return nullptr;
  if (strcasecmp(typeName, "APP_SpinBox_Video_Driver") == 0) return new VideoDriverSpinBox;
  if (strcasecmp(typeName, "APP_SpinBox_Video_Mode") == 0) return new VideoModeSpinBox;
  return nullptr;
}
