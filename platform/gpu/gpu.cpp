// Back-end factories.
#include "platform/gpu/gpu.h"

namespace gpu {

std::unique_ptr<RecordingSystem> CreateRecordingSystem(std::vector<RecordingAdapter> adapters) {
  // The list is the function's own by-value copy, so adding the default leaves a caller's empty
  // vector empty.
  if (adapters.empty()) adapters.push_back(DefaultRecordingAdapter());
  return std::make_unique<RecordingSystem>(std::move(adapters));
}

}  // namespace gpu
