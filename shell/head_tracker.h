// HeadTracker: the optional head tracker of a head-mounted display, read through its
// driver library "VFXDrive.so" in the installation folder. Without the library there is
// no head tracking and nothing else changes.
// Collaborators: the tracker driver of the input layer (platform/input); HWInput opens it
// in Enter and closes it in Exit when the profile's "VFX-3D Head Tracking" is set; the
// cockpit camera reads it every frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/input/tracker_driver.h"

class HeadTracker {
 public:
  // Status codes; the camera uses the values only while the status is kWorking.
  static constexpr int32_t kClosed = -1;
  static constexpr int32_t kWorking = 0;
  static constexpr int32_t kNotFound = 1;
  static constexpr int32_t kNotOpen = 3;
  static constexpr int32_t kMissingFunction = 4;
  static constexpr int32_t kDriverError = 6;
  static constexpr int32_t kDriverBusy = 7;  // the driver answered 2 or 3

  static constexpr const char* kLibraryName = "VFXDrive.so";

  HeadTracker() = default;
  HeadTracker(const HeadTracker&) = delete;
  HeadTracker& operator=(const HeadTracker&) = delete;
  ~HeadTracker();

  // Loads the driver from the installation folder (the current folder), opens it and sets
  // video mode 0. Returns the status.
  int32_t Open();
  // The same with the library at this full path.
  int32_t OpenLibrary(const std::string& path);
  // Asks the driver for the three readings; while the status is kWorking they are centred
  // on 0 (the readings minus 32768).
  int32_t Read();
  // Makes the current head position the zero position.
  int32_t ZeroSet();
  // Closes the driver and frees the library; kNotOpen when none is loaded.
  int32_t Close();
  // HWInput's Exit marks the tracker closed after Close.
  void MarkClosed() { status_ = kClosed; }

  int32_t GetStatus() const { return status_; }
  // Value i of the record (0..2).
  int32_t GetValue(int i) const { return values_[i]; }
  bool IsLoaded() const { return driver_ != nullptr; }

 private:
  int32_t status_ = kClosed;
  int32_t values_[3] = {};
  input::TrackerDriver* driver_ = nullptr;
  input::TrackerEntryPoints entries_;
  bool driverOpened_ = false;  // VFXOpen ran on the loaded library
};

HeadTracker& GetHeadTracker();
