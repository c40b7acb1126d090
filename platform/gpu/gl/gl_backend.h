// The OpenGL back end of the graphics layer, as the rest of the program sees it: the
// factory, and the read-backs that tests and diagnostics use. No GL or SDL header here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"

namespace gpu {

// Makes the OpenGL system: starts SDL video, makes a hidden window and a 3.3 core context
// on it. Call it before the windows frames are shown in are created (they take the
// context's pixel format). Null, with the reason in `error`, when no context can be made.
// One system and one device at a time, on the main thread.
std::unique_ptr<System> CreateGlSystem(std::string* error = nullptr);

// True when `device` was made by the OpenGL system.
bool IsGlDevice(Device* device);

// The back buffer as drawn, before the gamma pass: top row first, 0xAARRGGBB per pixel.
Result ReadGlBackBuffer(Device* device, std::vector<uint32_t>* pixels, uint32_t* width,
                        uint32_t* height);

// What the window showed, frame by frame, after the gamma pass and scaling (top row
// first, 0xAARRGGBB). Keeping them costs a read-back per frame shown, so it is off until
// switched on.
struct GlShownFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};
void SetGlFrameCapture(Device* device, bool on);
std::vector<GlShownFrame> TakeGlShownFrames(Device* device);
// Frames the window was given so far (presents and gamma changes between frames).
uint32_t GlSwapCount(Device* device);

// The draws made while a sink is set (null stops): each as a list of whole triangles or
// lines, its vertices copied out of the vertex buffer in draw order (indices resolved,
// strips and fans unrolled), with the state it was drawn under. Benchmarks build their
// reference drawing from it; point lists and vertex programs are left out.
struct GlDrawCapture {
  bool lines = false;            // a line list, else a triangle list
  uint32_t vertexFormat = 0;
  uint32_t stride = 0;
  TextureHandle texture;         // stage 0's
  bool toBackBuffer = false;     // drawn into the back buffer (not a texture or a shadow)
  Matrix world, view, projection;
  Viewport viewport;
  std::vector<uint8_t> vertices;
};
void SetGlDrawCapture(Device* device, std::vector<GlDrawCapture>* sink);

// Waits until the device has carried out every command given so far (timings).
void FinishGl(Device* device);
// The refresh period the device paces its presents to, in seconds (0: no OpenGL device).
double GlPresentPeriod(Device* device);

// Drawing programs the device generated and compiled so far (each drawing state that
// shapes the code is compiled once), and what the last failed compile said.
size_t GlProgramBuilds(Device* device);
std::string GlLastProgramError(Device* device);

}  // namespace gpu
