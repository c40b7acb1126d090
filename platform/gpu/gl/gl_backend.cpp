// The OpenGL back end's entry points.
#include "platform/gpu/gl/gl_backend.h"

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_system.h"

namespace gpu {

// Forwards calls from the rest of the program to the OpenGL system and device, which callers know
// only through the general System and Device types. CreateGlSystem hands out a system only once
// its Init has succeeded; after a failure the half-made system is destroyed on return and the
// caller gets null. The other functions ask dynamic_cast whether the device is a GlDevice, so a
// null pointer or another kind of device gets a neutral answer: false, kInvalidCall, zero, an
// empty string or list, or no action. Captured frames have their pixels moved into the public
// type.
std::unique_ptr<System> CreateGlSystem(std::string* error) {
  auto system = std::make_unique<gl::GlSystem>();
  if (!system->Init(error)) return nullptr;
  return system;
}

bool IsGlDevice(Device* device) { return dynamic_cast<gl::GlDevice*>(device) != nullptr; }

Result ReadGlBackBuffer(Device* device, std::vector<uint32_t>* pixels, uint32_t* width,
                        uint32_t* height) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->ReadBackBuffer(pixels, width, height) : kInvalidCall;
}

void SetGlFrameCapture(Device* device, bool on) {
  if (auto* gl = dynamic_cast<gl::GlDevice*>(device)) gl->SetFrameCapture(on);
}

void SetGlDrawCapture(Device* device, std::vector<GlDrawCapture>* sink) {
  if (auto* gl = dynamic_cast<gl::GlDevice*>(device)) gl->SetDrawCapture(sink);
}

std::vector<GlShownFrame> TakeGlShownFrames(Device* device) {
  std::vector<GlShownFrame> out;
  if (auto* gl = dynamic_cast<gl::GlDevice*>(device)) {
    for (auto& f : gl->TakeShownFrames()) out.push_back({f.width, f.height, std::move(f.pixels)});
  }
  return out;
}

uint32_t GlSwapCount(Device* device) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->SwapCount() : 0;
}

void FinishGl(Device* device) {
  if (auto* gl = dynamic_cast<gl::GlDevice*>(device)) gl->Finish();
}

double GlPresentPeriod(Device* device) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->PresentPeriod() : 0.0;
}

size_t GlProgramBuilds(Device* device) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->ProgramBuilds() : 0;
}

std::string GlLastProgramError(Device* device) {
  auto* gl = dynamic_cast<gl::GlDevice*>(device);
  return gl ? gl->LastProgramError() : std::string();
}

}  // namespace gpu
