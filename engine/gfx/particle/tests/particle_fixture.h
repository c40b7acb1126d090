// A recording device with a scene stand-in for the particle-system tests, and readers of
// what the systems wrote into their buffers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/particle/particle_list.h"
#include "engine/gfx/particle/particle_system.h"

// Scene hooks that hand out a prepared template and count materials and rebuilds.
struct FakeParticleScene : ParticleSceneHooks {
  ParticleTemplate shape;        // what LoadTemplate hands over
  int loadResult = 0;
  int materialResult = 0;
  int rebuildResult = 0;
  std::vector<std::string> loaded;  // template files asked for
  int materialsMade = 0, materialsReleased = 0, rebuilds = 0;
  ParticleDescriptor lastMaterial;  // the descriptor the last material was made from
  ParticleMaterial materials[16];   // handed out in turn

  int LoadTemplate(const char* file, ParticleTemplate* out) override {
    loaded.emplace_back(file);
    if (loadResult != 0) return loadResult;
    *out = shape;
    for (auto& s : out->sections) {
      if (s.material != nullptr) ++materialsMade;
    }
    return 0;
  }
  int CreateMaterial(const ParticleDescriptor& d, const ParticleMaterial** out) override {
    lastMaterial = d;
    if (materialResult != 0) return materialResult;
    *out = Token(materialsMade++ % 16);
    return 0;
  }
  void ReleaseMaterial(const ParticleMaterial*) override { ++materialsReleased; }
  int RebuildRenderLists() override {
    ++rebuilds;
    return rebuildResult;
  }
  const ParticleMaterial* Token(int n) { return &materials[n]; }
};

struct ParticleFixture {
  DeviceFixture gfx;
  FakeParticleScene scene;

  ParticleFixture() {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(640, 480, 7);
  }
  ~ParticleFixture() { EngineCore::Shutdown(); }

  static ParticleDescriptor Descriptor(uint32_t flags, int count, uint32_t colour = 0xFF808080) {
    ParticleDescriptor d;
    std::strcpy(d.name, "smoke");
    d.flags = flags;
    d.particleCount = count;
    d.colour = colour;
    std::strcpy(d.texture, "SMOKE.TGA");
    return d;
  }

  // A system made from the descriptor; null when Init failed.
  std::unique_ptr<ParticleSystem> Make(const ParticleDescriptor& d) {
    auto s = std::make_unique<ParticleSystem>(gfx.device, scene);
    if (s->Init(d) != 0) return nullptr;
    return s;
  }

  // The vertices and indices of a section's buffers as they are on the device.
  std::vector<ParticleDeviceVertex> Vertices(ParticleSystem& s, int section = 0) {
    const std::vector<uint8_t> bytes = gfx.Rec()->VertexBytes(s.Section(section).vertexBuffer.buffer);
    std::vector<ParticleDeviceVertex> out(bytes.size() / sizeof(ParticleDeviceVertex));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(ParticleDeviceVertex));
    return out;
  }
  std::vector<uint16_t> Indices(ParticleSystem& s, int section = 0) {
    const std::vector<uint8_t> bytes = gfx.Rec()->IndexBytes(s.Section(section).indexBuffer.buffer);
    std::vector<uint16_t> out(bytes.size() / sizeof(uint16_t));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(uint16_t));
    return out;
  }
};
