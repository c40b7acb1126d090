// The head-tracker driver library, opened with dlopen.
#include "platform/input/tracker_driver.h"

#include <dlfcn.h>

struct input::TrackerDriver {
  void* handle = nullptr;
  TrackerEntryPoints entries;
};

namespace input {
namespace {

template <typename Fn>
void Find(void* handle, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

TrackerDriver* LoadTrackerDriver(const char* path) {
  // A bare name would make dlopen search the library path; only a full path is taken.
  if (path == nullptr || path[0] != '/') return nullptr;
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  TrackerDriver* driver = new TrackerDriver;
  driver->handle = handle;
  Find(handle, "VFXOpen", &driver->entries.open);
  Find(handle, "VFXClose", &driver->entries.close);
  Find(handle, "VFXZeroSet", &driver->entries.zeroSet);
  Find(handle, "VFXSetVideoMode", &driver->entries.setVideoMode);
  Find(handle, "VFXGetTracking", &driver->entries.getTracking);
  return driver;
}

void UnloadTrackerDriver(TrackerDriver* driver) {
  if (driver == nullptr) return;
  dlclose(driver->handle);
  delete driver;
}

TrackerEntryPoints GetTrackerEntryPoints(const TrackerDriver* driver) {
  return driver != nullptr ? driver->entries : TrackerEntryPoints();
}

}  // namespace input
