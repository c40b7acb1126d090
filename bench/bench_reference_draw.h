// The reference the OpenGL render benchmarks measure the engine's scene drawing against:
// the triangles a view filed in its render lists, gathered in world space by the first
// stage's picture into one triangle list per texture, drawn with one state set-up and one
// draw per texture.
#pragma once

#include <cstring>
#include <map>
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

}  // namespace benchref
