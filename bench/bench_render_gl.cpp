// Drawing the demo oval's view at 640x480 on the OpenGL back end (Mesa llvmpipe under the
// offscreen driver), against a reference that draws the same visible triangles with the
// same textures in one state set-up and one draw per texture. Both are timed between two
// waits for the device to finish. The figure to watch is the ratio of the two medians
// (the engine's draw should cost at most 1.5 times the reference).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "bench/bench_render_world.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/render/render_walk.h"
#include "platform/gpu/gl/gl_backend.h"
#include "platform/gpu/gpu.h"

namespace {

// The visible triangles of one texture, in world space, as one triangle list.
struct ReferenceBatch {
  TextureFrame* frame = nullptr;
  StageDescriptor stage;
  VertexBufferRecord vertices;
  IndexBufferRecord indices;
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
};

struct GlWorld : benchengine::Setup {
  benchtrack::RenderBenchWorld& world;
  GraphicsDevice& device = GraphicsDevice::Global();
  std::vector<ReferenceBatch> batches;
  bool ok = false;

  explicit GlWorld(benchtrack::RenderBenchWorld& w) : world(w) {
    if (!world.ok || !world.gl) return;
    DrawScene(device, *world.track->scene);  // every texture resident, every program built
    ok = BuildReference();
  }
  ~GlWorld() override {
    for (ReferenceBatch& b : batches) {
      device.ReleaseVertexBuffer(&b.vertices);
      device.ReleaseIndexBuffer(&b.indices);
    }
  }
  static GlWorld& Get() { return benchtrack::RenderBenchWorld::Get().Part<GlWorld>(); }

  // Gathers what the view files, by the first stage's picture.
  bool BuildReference() {
    Scene& scene = *world.track->scene;
    CollectView(scene, *world.track->view, device);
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

  void DrawReference() {
    gpu::Device* d = device.Device();
    View& view = *world.track->view;
    device.BeginScene(1);
    view.Apply(view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport, d);
    device.ClearView(ViewClearInfo{view.Color(), true, {}}, false);
    device.SetWorldTransform(gpu::Matrix{});
    device.ApplyRenderFlags(render_flags::kGouraud, blend_pair::kOneZero, 191);
    device.SetDepthWrite(true);
    // The same fog as the scene's draw, so that both run the same program.
    const bool fog = RenderListsOf(*world.track->scene).fogOn;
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

template <typename Draw>
void TimeDraws(benchmark::State& state, GlWorld& w, Draw draw) {
  for (auto _ : state) {
    gpu::FinishGl(w.device.Device());
    const auto start = std::chrono::steady_clock::now();
    draw();
    gpu::FinishGl(w.device.Device());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_SceneDrawGlDemoTrack(benchmark::State& state) {
  GlWorld& w = GlWorld::Get();
  if (!w.ok) {
    state.SkipWithError("no OpenGL device or the demo track did not load");
    return;
  }
  TimeDraws(state, w, [&] { DrawScene(w.device, *w.world.track->scene); });
  state.counters["sections"] = RenderListsOf(*w.world.track->scene).FiledCount();
}
BENCHMARK(BM_SceneDrawGlDemoTrack)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SceneDrawGlReference(benchmark::State& state) {
  GlWorld& w = GlWorld::Get();
  if (!w.ok) {
    state.SkipWithError("no OpenGL device or the demo track did not load");
    return;
  }
  TimeDraws(state, w, [&] { w.DrawReference(); });
  state.counters["draws"] = static_cast<double>(w.batches.size());
}
BENCHMARK(BM_SceneDrawGlReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
