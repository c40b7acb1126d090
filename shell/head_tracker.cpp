// HeadTracker: loading the driver, the status codes and the centred readings.
#include "shell/head_tracker.h"

#include <algorithm>
#include <cstdint>

#include "platform/os/os_path.h"

namespace {

// The driver's readings are unsigned 16-bit positions centred here.
constexpr int32_t kReadingCentre = 32768;
// VFXGetTracking's answers.
constexpr int kTrackingValid = 1;
constexpr int kTrackingBusyLow = 2;
constexpr int kTrackingBusyHigh = 3;

}  // namespace

HeadTracker& GetHeadTracker() {
  static HeadTracker tracker;
  return tracker;
}

HeadTracker::~HeadTracker() {
  if (driver_ != nullptr) Close();
}

int32_t HeadTracker::Open() {
  std::string folder = os::CurrentDirectory();
  if (folder.empty()) {
    status_ = kNotFound;
    return status_;
  }
  // The installation's own spelling of the name, whatever its case on disk.
  return OpenLibrary(folder + "/" + os::ResolvePath(kLibraryName));
}

int32_t HeadTracker::OpenLibrary(const std::string& path) {
  if (driver_ != nullptr) Close();
  driver_ = input::LoadTrackerDriver(path.c_str());
  if (driver_ == nullptr) {
    status_ = kNotFound;
    return status_;
  }
  entries_ = input::GetTrackerEntryPoints(driver_);
  // A driver missing any entry point is kept loaded but never opened.
  if (entries_.open == nullptr || entries_.close == nullptr || entries_.zeroSet == nullptr ||
      entries_.setVideoMode == nullptr || entries_.getTracking == nullptr) {
    status_ = kMissingFunction;
    return status_;
  }
  entries_.open();
  driverOpened_ = true;
  status_ = entries_.setVideoMode(0);
  return status_;
}

int32_t HeadTracker::Read() {
  if (entries_.getTracking == nullptr) {
    status_ = kMissingFunction;
    return status_;
  }
  // The driver's first reading is the record's second value and its second the first.
  int result = entries_.getTracking(&values_[1], &values_[0], &values_[2]);
  if (result == kTrackingValid) {
    status_ = kWorking;
    // Computed wide: a driver reading far outside 0..65535 must not overflow.
    for (int32_t& v : values_) {
      v = static_cast<int32_t>(std::max<int64_t>(int64_t{v} - kReadingCentre, INT32_MIN));
    }
  } else if (result == kTrackingBusyLow || result == kTrackingBusyHigh) {
    status_ = kDriverBusy;
  } else {
    status_ = kDriverError;
  }
  return status_;
}

int32_t HeadTracker::ZeroSet() {
  if (entries_.zeroSet == nullptr) {
    status_ = kMissingFunction;
    return status_;
  }
  entries_.zeroSet();
  status_ = kWorking;
  return status_;
}

int32_t HeadTracker::Close() {
  if (driver_ == nullptr) {
    status_ = kNotOpen;
    return status_;
  }
  // Only a driver that was opened is closed; one missing VFXClose is simply unloaded.
  if (driverOpened_ && entries_.close != nullptr) entries_.close();
  input::UnloadTrackerDriver(driver_);
  driver_ = nullptr;
  entries_ = input::TrackerEntryPoints();
  driverOpened_ = false;
  status_ = kWorking;
  return status_;
}
