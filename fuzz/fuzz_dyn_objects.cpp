// Fuzzes the trackside objects' received and replayed motion: the bytes are cut into 144-byte
// records, each applied as a peer's object event (the kind and sending slot from the header)
// and as a replay record to a scene of a cone, a sign and a loose wheel; then the objects are
// stepped and drawn. Every body must stay finite or parked.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "shell/trace_log.h"
#include "tools/lib/point_meshes.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

Scene& Objects() {
  static Scene scene;
  static bool built = [] {
    const char* names[] = {"DSCONE01", "SIGN01", "WHEEL01"};
    for (int i = 0; i < 3; ++i) {
      auto* instance = new Instance;
      instance->SetScene(&scene.InstanceLists());
      instance->SetName(names[i]);
      instance->ChangeOwnFlags(instance_flags::kMoving, 0);
      instance->AdoptMesh(point_meshes::Make(point_meshes::Box(0.2f, 0.4f, 0.2f)));
      instance->SetPosition(10.0f * static_cast<float>(i), 0.0f, 0.0f);
      scene.AddInstance(instance);
    }
    return true;
  }();
  (void)built;
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    GetTraceLog().SetErrorStream(std::fopen("/dev/null", "w"));
    GetPlayerFile().game.crashRecovery.Set(0);
    return true;
  }();
  (void)once;
  DynObjectManager& m = GetDynObjectManager();
  m.BuildFrom(&Objects());
  for (size_t at = 0; at + EventRecord::kSize <= size; at += EventRecord::kSize) {
    EventRecord r;
    std::memcpy(r.Bytes(), data + at, EventRecord::kSize);
    m.ApplyEvent(r.GetType() - 1, r.GetSubIndex(), r.Payload(), r.GetArgumentFloat());
    m.ApplyReplayRecord(r);
  }
  m.Update(1.0);
  m.UpdateFrame(1.01f);
  for (int kind = 0; kind < DynObjectManager::kObjectKinds; ++kind) {
    for (int i = 0; i < m.GetKindCount(kind); ++i) {
      const DynBody* body = m.GetBody(kind, i);
      const Vec3f p = body->GetPosition();
      Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
  }
  m.Release();
  return 0;
}
