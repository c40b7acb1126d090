// The references the OpenGL render benchmarks measure the engine's drawing against.
// ReferenceDraw: the triangles a view filed in its render lists, gathered in world space
// by the first stage's picture into one triangle list per texture, drawn with one state
// set-up and one draw per texture. CapturedReferenceDraw: every triangle and line a frame
// drew into the back buffer (the meshes, the particles' vertices, the 2D quads), taken
// from the OpenGL device's draw capture and gathered the same way: world-space ones by
// texture and camera, the 2D layer's (pre-transformed, or drawn without a view transform)
// by texture, one state set-up for each of the two kinds and one draw per batch, on a
// target and depth buffer cleared first as a frame's are.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gpu.h"

namespace benchref {

// The visible triangles of one texture, in world space, as one triangle list.
struct ReferenceBatch {
  TextureFrame* frame = nullptr;
  StageDescriptor stage;
  VertexBufferRecord vertices;
  IndexBufferRecord indices;
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
};

class ReferenceDraw {
 public:
  explicit ReferenceDraw(GraphicsDevice& device) : device(device) {}
  ~ReferenceDraw() {
    for (ReferenceBatch& b : batches) {
      device.ReleaseVertexBuffer(&b.vertices);
      device.ReleaseIndexBuffer(&b.indices);
    }
  }
  ReferenceDraw(const ReferenceDraw&) = delete;
  ReferenceDraw& operator=(const ReferenceDraw&) = delete;

  GraphicsDevice& device;
  std::vector<ReferenceBatch> batches;

  // Gathers what `view` files in `scene`, by the first stage's picture.
  bool Build(Scene& scene, View& view) {
    CollectView(scene, view, device);
    std::map<TextureFrame*, std::pair<std::vector<DeviceVertex>, std::vector<uint16_t>>> byFrame;
    std::map<TextureFrame*, StageDescriptor> stages;
    for (const std::vector<RenderList>& array : RenderListsOf(scene).lists) {
      for (const RenderList& list : array) {
        for (int e = 0; e < list.count; ++e) {
          const RenderEntry& entry = list.entries[e];
          const MeshSection& s = *entry.section;
          if (s.buffers == nullptr) continue;
          TextureFrame* frame = list.stageCount > 0 ? StageDeviceFrame(entry.material->Stages()[0], 0) : nullptr;
          auto& [vertices, batchIndices] = byFrame[frame];
          std::vector<uint16_t>& indices = batchIndices;  // a name the lambda below may capture
          if (list.stageCount > 0) stages[frame] = list.stages[0];
          const uint32_t base = static_cast<uint32_t>(vertices.size());
          const Mat4f& world = entry.instance->DrawMatrix();
          for (DeviceVertex v : s.buffers->vertices) {
            v.position = TransformPoint(v.position, world);
            vertices.push_back(v);
          }
          const std::vector<uint16_t>& in = s.indices;
          auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            for (uint32_t i : {a, b, c}) indices.push_back(static_cast<uint16_t>(base + i));
          };
          if (s.IsTriangleList()) {
            for (size_t t = 0; t + 2 < in.size(); t += 3) add(in[t], in[t + 1], in[t + 2]);
          } else {
            for (size_t t = 0; t + 2 < in.size(); ++t) {
              if (in[t] == in[t + 1] || in[t + 1] == in[t + 2] || in[t] == in[t + 2]) continue;
              if (t % 2 == 0)
                add(in[t], in[t + 1], in[t + 2]);
              else
                add(in[t + 1], in[t], in[t + 2]);
            }
          }
        }
      }
    }
    for (auto& [frame, data] : byFrame) {
      auto& [vertices, indices] = data;
      if (indices.empty() || vertices.size() > 65536) continue;
      ReferenceBatch& b = batches.emplace_back();
      b.frame = frame;
      b.stage = stages[frame];
      b.vertices.flags = buffer_flags::kWriteOnly;
      b.vertices.format = kMeshVertexFormat;
      b.vertices.stride = kMeshVertexStride;
      b.vertices.count = static_cast<uint32_t>(vertices.size());
      b.indices.flags = buffer_flags::kWriteOnly;
      b.indices.count = static_cast<uint32_t>(indices.size());
      if (device.CreateVertexBuffer(&b.vertices) != 0 || device.CreateIndexBuffer(&b.indices) != 0) return false;
      void* v = device.LockVertexBuffer(&b.vertices, 0, 0, 0);
      uint16_t* i = device.LockIndexBuffer(&b.indices, 0, 0, 0);
      if (v == nullptr || i == nullptr) return false;
      std::memcpy(v, vertices.data(), vertices.size() * sizeof(DeviceVertex));
      std::memcpy(i, indices.data(), indices.size() * sizeof(uint16_t));
      device.UnlockVertexBuffer(&b.vertices);
      device.UnlockIndexBuffer(&b.indices);
      b.vertexCount = static_cast<uint32_t>(vertices.size());
      b.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    }
    return !batches.empty();
  }

  // Draws the batches through `view` (with the scene's fog when it has one), in a scene of
  // its own.
  void Draw(Scene& scene, View& view) {
    gpu::Device* d = device.Device();
    device.BeginScene(1);
    view.Apply(view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport, d);
    device.ClearView(ViewClearInfo{view.Color(), true, {}}, false);
    device.SetWorldTransform(gpu::Matrix{});
    device.ApplyRenderFlags(render_flags::kGouraud, blend_pair::kOneZero, 191);
    device.SetDepthWrite(true);
    // The same fog as the scene's draw, so that both run the same program.
    const bool fog = RenderListsOf(scene).fogOn;
    if (fog) device.SetRenderState(gpu::RenderState::kFog, 1);
    for (ReferenceBatch& b : batches) {
      if (b.frame != nullptr && device.MakeResident(nullptr, b.frame) == 1)
        device.Stage(0).Apply(b.stage, b.frame);
      else
        device.Stage(0).Disable();
      device.Stage(1).Disable();
      VertexSource source;
      source.buffer = b.vertices.buffer;
      source.stride = kMeshVertexStride;
      source.input = kMeshVertexFormat;
      device.SetVertexSource(&source);
      d->SetIndices(b.indices.buffer, 0);
      d->DrawIndexedPrimitive(gpu::Primitive::kTriangleList, 0, b.vertexCount, 0, b.triangleCount);
    }
    if (fog) device.SetRenderState(gpu::RenderState::kFog, 0);
    device.EndScene(1);
  }
};

// The draws of a captured frame, batched by texture (and, in world space, by camera).
class CapturedReferenceDraw {
 public:
  struct Batch {
    gpu::TextureHandle texture;
    bool screen = false;  // the 2D layer: pre-transformed, or drawn with no view transform
    bool lines = false;
    uint32_t format = 0;
    uint32_t stride = 0;
    gpu::Matrix view, projection;
    gpu::Viewport viewport;
    VertexBufferRecord vertices;
    uint32_t vertexCount = 0;
  };

  explicit CapturedReferenceDraw(GraphicsDevice& device) : device(device) {}
  ~CapturedReferenceDraw() {
    for (Batch& b : batches) device.ReleaseVertexBuffer(&b.vertices);
  }
  CapturedReferenceDraw(const CapturedReferenceDraw&) = delete;
  CapturedReferenceDraw& operator=(const CapturedReferenceDraw&) = delete;

  GraphicsDevice& device;
  std::vector<Batch> batches;
  uint32_t triangles = 0;
  uint32_t screenTriangles = 0;

  static constexpr uint32_t kClearColour = 0xFF000000;

  bool Build(const std::vector<gpu::GlDrawCapture>& draws) {
    std::map<std::string, std::pair<Batch, std::vector<uint8_t>>> byKey;
    for (const gpu::GlDrawCapture& c : draws) {
      if (!c.toBackBuffer || c.stride < 12 || c.vertices.empty()) continue;
      const bool transformed = (c.vertexFormat & gpu::kVertexTransformed) != 0;
      const bool screen = transformed || std::memcmp(c.view.m, gpu::Matrix{}.m, sizeof c.view.m) == 0;
      std::string key;
      auto put = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
      put(&c.texture.id, sizeof c.texture.id);
      put(&screen, sizeof screen);
      put(&c.lines, sizeof c.lines);
      put(&c.vertexFormat, sizeof c.vertexFormat);
      put(&c.stride, sizeof c.stride);
      if (!transformed) {
        put(c.view.m, sizeof c.view.m);
        put(c.projection.m, sizeof c.projection.m);
        put(&c.viewport, sizeof c.viewport);
      }
      auto& [batch, bytes] = byKey[key];
      batch.texture = c.texture;
      batch.screen = screen;
      batch.lines = c.lines;
      batch.format = c.vertexFormat;
      batch.stride = c.stride;
      batch.view = c.view;
      batch.projection = c.projection;
      batch.viewport = c.viewport;
      const size_t start = bytes.size();
      bytes.insert(bytes.end(), c.vertices.begin(), c.vertices.end());
      if (transformed) continue;
      // Into world space: row vectors, p x world.
      const float* m = c.world.m;
      for (size_t at = start; at + c.stride <= bytes.size(); at += c.stride) {
        float p[3];
        std::memcpy(p, bytes.data() + at, sizeof p);
        const float w[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                            p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
        std::memcpy(bytes.data() + at, w, sizeof w);
      }
    }
    for (auto& [key, entry] : byKey) {
      auto& [batch, bytes] = entry;
      Batch& b = batches.emplace_back(batch);
      b.vertexCount = static_cast<uint32_t>(bytes.size() / b.stride);
      b.vertices.flags = buffer_flags::kWriteOnly;
      b.vertices.format = b.format;
      b.vertices.stride = b.stride;
      b.vertices.count = b.vertexCount;
      if (device.CreateVertexBuffer(&b.vertices) != 0) return false;
      void* v = device.LockVertexBuffer(&b.vertices, 0, 0, 0);
      if (v == nullptr) return false;
      std::memcpy(v, bytes.data(), size_t(b.vertexCount) * b.stride);
      device.UnlockVertexBuffer(&b.vertices);
      if (!b.lines) (b.screen ? screenTriangles : triangles) += b.vertexCount / 3;
    }
    return !batches.empty();
  }

  // Draws the world-space batches (opaque, depth-tested, with the scene's fog when `fog`),
  // then the screen-space ones (blended, no depth test), in a scene of its own.
  void Draw(bool fog) {
    gpu::Device* d = device.Device();
    device.BeginScene(1);
    // Like the frame it copies, the reference starts on a cleared target and depth buffer in
    // each of its views: drawn over the depth the last frame left, every hidden fragment
    // would fail the depth test before shading and the reference would skip the overdraw
    // any frame pays.
    std::vector<gpu::Viewport> cleared;
    for (const Batch& b : batches) {
      if (b.screen || (b.format & gpu::kVertexTransformed) != 0) continue;
      const bool seen = std::any_of(cleared.begin(), cleared.end(), [&b](const gpu::Viewport& v) {
        return std::memcmp(&v, &b.viewport, sizeof v) == 0;
      });
      if (seen) continue;
      cleared.push_back(b.viewport);
      d->SetViewport(b.viewport);
      d->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearDepth, kClearColour, 1.0f, 0);
    }
    device.SetWorldTransform(gpu::Matrix{});
    // The stage caches are told of no texture; the batches bind theirs directly and the
    // last binding is put back to none.
    device.Stage(0).SetTexture(nullptr);
    device.Stage(1).Disable();
    for (int pass = 0; pass < 2; ++pass) {
      const bool screen = pass == 1;
      if (screen) {
        device.ApplyRenderFlags(render_flags::kGouraud | render_flags::kTwoSided | render_flags::kAlphaBlend,
                                gpu::kBlendSrcAlpha | gpu::kBlendInvSrcAlpha << 16, 0);
        device.SetRenderState(gpu::RenderState::kDepthTest, 0);
      } else {
        device.ApplyRenderFlags(render_flags::kGouraud, blend_pair::kOneZero, 191);
        device.SetDepthWrite(true);
        if (fog) device.SetRenderState(gpu::RenderState::kFog, 1);
      }
      device.Stage(0).SetColorMode(4);
      device.Stage(0).SetAlphaMode(2);
      device.Stage(0).SetTexCoordIndex(0);
      for (Batch& b : batches) {
        if (b.screen != screen) continue;
        if ((b.format & gpu::kVertexTransformed) == 0) {
          d->SetTransform(gpu::Transform::kView, b.view);
          d->SetTransform(gpu::Transform::kProjection, b.projection);
          d->SetViewport(b.viewport);
        }
        d->SetTexture(0, b.texture);
        VertexSource source;
        source.buffer = b.vertices.buffer;
        source.stride = b.stride;
        source.input = b.format;
        device.SetVertexSource(&source);
        d->DrawPrimitive(b.lines ? gpu::Primitive::kLineList : gpu::Primitive::kTriangleList, 0,
                         b.lines ? b.vertexCount / 2 : b.vertexCount / 3);
      }
      if (screen) {
        device.SetRenderState(gpu::RenderState::kDepthTest, 1);
      } else if (fog) {
        device.SetRenderState(gpu::RenderState::kFog, 0);
      }
    }
    d->SetTexture(0, gpu::TextureHandle{});
    device.EndScene(1);
  }
};

}  // namespace benchref
