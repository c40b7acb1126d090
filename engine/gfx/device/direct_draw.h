// What the graphics device's direct drawing takes: line segments for the 3D and 2D line
// batches, a 2D buffer draw (overlay polygons, font batches), the parts of a particle
// system with their material, and a shadow texture's view and caster.
#pragma once

#include <cstdint>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"
#include "engine/gfx/device/stage_cache.h"

struct TextureFrame;

// A colour argument of the line batches meaning "each segment has its own colours".
constexpr uint32_t kSegmentOwnColors = 0x18273645;

// A 3D line segment as the callers lay it out (32 bytes): start, end, their colours.
struct LineSegment3D {
  float x0, y0, z0;
  float x1, y1, z1;
  uint32_t color0, color1;  // 0xAARRGGBB
};
static_assert(sizeof(LineSegment3D) == 32);

// A screen-space line segment in render-target pixels (24 bytes).
struct LineSegment2D {
  float x0, y0;
  float x1, y1;
  uint32_t color0, color1;
};
static_assert(sizeof(LineSegment2D) == 24);

// The blending and testing words of a direct draw, as overlay polygons, fonts and
// particle materials carry them.
namespace draw_options {
constexpr uint32_t kAlpha = 0x20;         // options: blend by alpha
constexpr uint32_t kSpecular = 0x40;      // options: add the specular colour
constexpr uint32_t kAlphaTest = 0x80;     // texture options (top bit of the byte): alpha test
}  // namespace draw_options

// One draw of a 2D buffer: a 2D polygon's or a font batch's vertices.
struct Draw2DCall {
  VertexBufferRecord* buffer = nullptr;  // screen vertices (format 0x144) or 3D ones (0x142)
  TextureFrame* texture = nullptr;       // null: untextured, the vertex colours alone
  uint32_t options = 0;                  // draw_options::kAlpha, kSpecular
  uint32_t textureOptions = 0;           // draw_options::kAlphaTest
  uint32_t alphaRef = 0;                 // 0..255, with the alpha test
  uint32_t firstVertex = 0;
  // Non-zero: a triangle fan of this many vertices from firstVertex (a polygon). Zero: a
  // triangle list of vertexCount vertices (the buffer's whole count when that is 0).
  uint32_t fanVertices = 0;
  uint32_t vertexCount = 0;
};

// What a particle system's drawing needs of its material.
struct ParticleMaterial {
  uint32_t options = 0;         // draw_options::kAlpha (with blendPair), kSpecular
  uint32_t textureOptions = 0;  // draw_options::kAlphaTest
  uint32_t alphaRef = 0;
  uint32_t blendPair = 0x10002; // source | destination << 16, used with kAlpha
  uint32_t stageCount = 0;      // stages in `stages` (at most the device's stage count)
  const StageDescriptor* stages = nullptr;
};

// One part (section) of a particle system: its buffers, what to draw of them and its
// material. Vertices are the 64-byte mesh vertices.
struct ParticlePart {
  static constexpr uint32_t kLines = 0x10;      // a line list instead of triangles
  static constexpr uint32_t kDepthBias = 0x1000;

  VertexBufferRecord* vertices = nullptr;
  IndexBufferRecord* indices = nullptr;
  uint32_t baseVertex = 0;   // added to every index
  uint32_t vertexCount = 0;  // vertices the indices reach
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  uint32_t flags = 0;
  uint32_t depthBias = 0;    // 0..15, with kDepthBias
  const ParticleMaterial* material = nullptr;
};

struct ParticleDrawList {
  const ParticlePart* parts = nullptr;
  uint32_t count = 0;
};

// A shadow texture as its view draws into it: the texture's colour surface, the view's
// rectangle in the texture's pixels and the view's clear colour (0x00RRGGBB).
struct ShadowViewTarget {
  gpu::SurfaceHandle surface;
  gpu::Viewport rect;
  uint32_t color = 0;
};

// One part (section) of a shadow caster's mesh as the device holds it.
struct ShadowCasterPart {
  const MeshPartBuffers* buffers = nullptr;
  const VertexSource* stream = nullptr;  // what the part binds to stream 0
  bool triangleList = false;             // else a triangle strip
};

// A caster drawn into a shadow texture: the shadow view's rectangle, the caster's world
// matrix and its parts.
struct ShadowCasterDraw {
  gpu::Viewport rect;
  gpu::Matrix world;
  const ShadowCasterPart* parts = nullptr;
  uint32_t count = 0;
};
