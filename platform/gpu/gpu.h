// What platform/gpu offers: the graphics layer's values and records (gpu_types.h), the
// System and Device interfaces every back end implements (gpu_device.h), and the back ends.
#pragma once

#include <memory>
#include <vector>

#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/gpu_types.h"
#include "platform/gpu/recording_device.h"

namespace gpu {

// The recording back end with the given adapters (none given: one DefaultRecordingAdapter).
std::unique_ptr<RecordingSystem> CreateRecordingSystem(std::vector<RecordingAdapter> adapters = {});

}  // namespace gpu
