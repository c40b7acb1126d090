// Fuzzes multibody model files: the bytes (after a first byte that chooses plain or gzip)
// become a model file read by MultiBody::Load; whatever loads is evaluated a few times.
// A refused model must be empty, and a loaded one must keep its documented limits.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "dynamics/multi_body.h"
#include "fuzz/scratch_file.h"
#include "shell/config.h"

namespace {

std::string Gzip(const uint8_t* data, size_t size) {
  std::string out(compressBound(size) + 64, '\0');
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The error file goes to the scratch folder, not the user's data folder.
  static const bool folderSet = [] {
    const char* tmp = std::getenv("TMPDIR");
    GetConfig().SetUserDataDir((std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/").c_str());
    return true;
  }();
  (void)folderSet;
  std::string path;
  if (data[0] & 1) {
    const std::string gz = Gzip(data + 1, size - 1);
    path = fuzzing::WriteScratchFile("multibody", ".pm", reinterpret_cast<const uint8_t*>(gz.data()), gz.size());
  } else {
    path = fuzzing::WriteScratchFile("multibody", ".pm", data + 1, size - 1);
  }
  if (path.empty()) return 0;
  MultiBody model;
  const int result = model.Load(path.c_str());
  os::RemoveFile(path.c_str());
  if (result != 0) {
    if (model.GetBodyCount() != 0 || model.GetSize() != 0) __builtin_trap();
    return 0;
  }
  if (model.GetSize() > MultiBody::kMaxRows || model.GetBodyCount() > MultiBody::kMaxBodies) __builtin_trap();
  if (model.GetJointCount() + model.GetHingeCount() + model.GetBarCount() > MultiBody::kMaxConstraints)
    __builtin_trap();
  for (int step = 0; step < 4; ++step) {
    model.ClearForces();
    for (int i = 0; i < model.GetBodyCount(); ++i) {
      PhysicsBody& b = *model.GetBody(i);
      b.AddForceAtArm({0.1, 0.0, 0.0}, {0.0, -9.81 * b.mass, 0.0});
    }
    model.Solve();
    model.ApplyConstraintForces();
    if (step % 2 == 0) {
      model.Integrate(1.0 / 640.0);
    } else if (model.Correct(1.0 / 320.0) < 1.0) {
      model.Restore();
    }
  }
  if (model.GetBodyCount() > 0) model.MoveBodies(model.GetBody(0), {1, 2, 3}, {0.1, 0.2, 0.3}, true);
  return 0;
}
