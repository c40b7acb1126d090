// The scene's particle list.
#include "engine/gfx/particle/particle_list.h"

#include <memory>

ParticleSystemList::~ParticleSystemList() { DestroyAll(); }

// The system is linked before the render lists are rebuilt, so a rebuild that walks this list
// finds it. `out` may be null, and is set only once everything has succeeded.
int ParticleSystemList::Create(ParticleSystem** out, const ParticleDescriptor& descriptor,
                               GraphicsDevice& device, ParticleSceneHooks& hooks) {
  if (out != nullptr) *out = nullptr;
  auto system = std::make_unique<ParticleSystem>(device, hooks);
  // The system is not linked yet, so on failure the unique_ptr deletes it and the list is
  // unchanged.
  if (system->Init(descriptor) != 0) return -1;
  ParticleSystem* s = system.release();
  s->previous = last_;
  s->next = nullptr;
  if (last_ != nullptr)
    last_->next = s;
  else
    first_ = s;
  last_ = s;
  ++count_;
  if (hooks.RebuildRenderLists() != 0) {
    Destroy(s);
    return -1;
  }
  if (out != nullptr) *out = s;
  return 0;
}

void ParticleSystemList::Unlink(ParticleSystem* system) {
  if (system->previous != nullptr)
    system->previous->next = system->next;
  else
    first_ = system->next;
  if (system->next != nullptr)
    system->next->previous = system->previous;
  else
    last_ = system->previous;
  system->previous = system->next = nullptr;
  --count_;
}

// The argument is only compared until it is found in the list, so null or a foreign pointer is
// never followed.
void ParticleSystemList::Destroy(ParticleSystem* system) {
  for (ParticleSystem* s = first_; s != nullptr; s = s->next) {
    if (s != system) continue;
    Unlink(s);
    delete s;
    if (count_ == 0) first_ = last_ = nullptr;
    // Leaving at once matters: the loop's step would read next from the deleted system.
    return;
  }
}

void ParticleSystemList::DestroyAll() {
  while (first_ != nullptr) Destroy(first_);
}

int ParticleSystemList::CreateDeviceBuffers() {
  int result = 0;
  for (ParticleSystem* s = first_; s != nullptr; s = s->next) {
    // A failure is remembered but does not stop the loop, so the remaining systems still get their
    // buffers.
    if (s->CreateDeviceBuffers() != 0) result = -1;
  }
  return result;
}

void ParticleSystemList::ReleaseDeviceBuffers() {
  for (ParticleSystem* s = first_; s != nullptr; s = s->next) s->ReleaseDeviceBuffers();
}

int ParticleSystemList::Draw(const View* view) {
  int result = 0;
  for (ParticleSystem* s = first_; s != nullptr; s = s->next) {
    if (s->Draw(view) != 0) result = -1;
  }
  return result;
}
