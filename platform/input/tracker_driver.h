// The head-tracker driver: an optional shared library, loaded at run time, that offers
// five C entry points. Absent means no head tracker.
#pragma once

namespace input {

struct TrackerDriver;

// The driver's entry points; null where the library lacks one.
struct TrackerEntryPoints {
  int (*open)() = nullptr;                        // "VFXOpen"
  int (*close)() = nullptr;                       // "VFXClose"
  int (*zeroSet)() = nullptr;                     // "VFXZeroSet"
  int (*setVideoMode)(int mode) = nullptr;        // "VFXSetVideoMode"
  int (*getTracking)(int* a, int* b, int* c) = nullptr;  // "VFXGetTracking"
};

// Loads the library at this full path (never searched for elsewhere); nullptr when it
// cannot be loaded.
TrackerDriver* LoadTrackerDriver(const char* path);
void UnloadTrackerDriver(TrackerDriver* driver);
TrackerEntryPoints GetTrackerEntryPoints(const TrackerDriver* driver);

}  // namespace input
