// AnimatedInstance: loading an animated prop into the track scene and playing it once.
#include "presentation/animated_instance.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

namespace {

// The file's base name: after the last "\" or "/", up to the last ".".
std::string BaseNameWithoutExtension(const char* path) {
  // Directories go first, so a dot in a folder name cannot cut the result: "a.b\wave" gives
  // "wave", and "crew\jack.v2.anm" gives "jack.v2".
  std::string s(path);
  const size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  return s;
}

}  // namespace

// Drops the pointers without destroying what they point to, so Load's failure path destroys the
// instance before calling this. clock_ is kept, since a clock set before Load must survive the
// Clear that Load begins with.
void AnimatedInstance::Clear() {
  instance_ = nullptr;
  animation_ = nullptr;
  playing_ = 0;
  animationName_.clear();
}

// Looks the controller up by name on each mesh, skipping meshes that have none. The next link is
// read after fn returns, so fn must not unlink or delete the mesh.
template <class Fn>
void AnimatedInstance::ForEachController(Fn&& fn) {
  if (instance_ == nullptr) return;
  for (Mesh* mesh = instance_->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    AnimController* c = mesh->FindAnimation(animationName_.c_str());
    if (c != nullptr) fn(*mesh, *c);
  }
}

bool AnimatedInstance::Load(const char* source, const char* instanceName, const char* animationFile,
                            const char* archive) {
  Clear();
  // Nothing to load is a failure too; the record stays clear.
  if (source == nullptr || instanceName == nullptr || animationFile == nullptr) return true;
  Scene* scene = GetVidMan().GetTrackScene();
  MasArchive* opened = nullptr;
  // Without an archive name opened stays null, which the close at the end tests.
  if (archive != nullptr && archive[0] != '\0') EngineCore::OpenMasFile(&opened, archive);

  Instance* instance = nullptr;
  bool failed = true;
  // Runs once; the loop exists so that each failing step can break to the shared cleanup below.
  do {
    if (scene == nullptr || scene->CreateInstance(&instance, instanceName, source, 0) != 0) {
      instance = nullptr;
      TRACE(1, "Error loading animated instance %s: %s", instanceName,
            scene != nullptr ? EngineCore::LastErrorText() : "no track scene");
      break;
    }
    scene->AddInstance(instance);
    // The new meshes' textures and buffers, as the scene's build makes them.
    MaterialLibrary* library = scene->GetMaterialLibrary();
    // Mesh preparation runs for each scene, while textures and then buffers are made only when the
    // scene uses device resources.
    if (scene->PrepareMeshes(instance, false) != 0 ||
        ((scene->flags & scene_flags::kNoDeviceResources) == 0 &&
         ((library != nullptr && library->LoadAllTextures() != 0) || scene->BuildMeshBuffers(instance, false) != 0))) {
      TRACE(1, "Error loading animated instance, could not find associated texture map(s).");
      break;
    }
    Animation* animation = nullptr;
    if (scene->LoadAnimation(&animation, animationFile, 0) != 0 || animation == nullptr) {
      TRACE(1, "Error loading animation file %s: %s", animationFile, EngineCore::LastErrorText());
      break;
    }
    // The inner break leaves only the mesh loop, so this flag carries the failure out to the
    // enclosing block.
    bool registered = true;
    for (Mesh* mesh = instance->FirstMesh(); mesh != nullptr; mesh = mesh->next) {
      AnimController* c = clock_ != nullptr ? mesh->RegisterAnimation(animation, *clock_)
                                            : mesh->RegisterAnimation(animation);
      if (c == nullptr) {
        TRACE(1, "Error registering animation %s: %s", animationFile, EngineCore::LastErrorText());
        registered = false;
        break;
      }
    }
    if (!registered) break;
    // Controllers are looked up by the file's base name, not its path. An instance without meshes
    // passes the registration loop untouched and fails here.
    const std::string name = BaseNameWithoutExtension(animationFile);
    Mesh* first = instance->FirstMesh();
    AnimController* found = first != nullptr ? first->FindAnimation(name.c_str()) : nullptr;
    if (found == nullptr) {
      TRACE(1, "Error obtaining mesh animation for animated instance: %s", name.c_str());
      break;
    }
    // Set only once each step has succeeded, so IsLoaded never reports a partial load. The first
    // mesh's controller stands for all of them when Show tests for the end.
    instance_ = instance;
    animation_ = found;
    animationName_ = name;
    failed = false;
  } while (false);

  if (opened != nullptr) EngineCore::CloseMasFile(opened);
  if (failed) {
    // A half-loaded prop does not stay in the scene, drawn but never animated.
    if (instance != nullptr) scene->DestroyInstance(instance);
    Clear();
  }
  return failed;
}

// Meant to be called each frame. The starting call also falls through to the step below, so the
// prop is posed in the frame it appears. After the end playing_ stays 1, so further calls keep it
// hidden until Hide resets it.
void AnimatedInstance::Show() {
  if (instance_ == nullptr) return;
  instance_->SetVisible(1, 1, 1, 0);
  if (animation_ == nullptr) return;
  if (playing_ == 0) {
    ForEachController([](Mesh&, AnimController& c) {
      c.SetHold(true);  // played once: it stops at its end
      c.RequestStart();
    });
    playing_ = 1;
  } else if (animation_->GetAnimation() != nullptr &&
             animation_->CurrentTime() >= animation_->GetAnimation()->Duration()) {
    instance_->SetVisible(0, 0, 1, 0);
    return;
  }
  ForEachController([](Mesh& mesh, AnimController& c) {
    c.Step();
    mesh.UpdateAnimatedVertices(0);
  });
}

// Clearing playing_ lets the next Show start the animation again, and the vertex update after the
// rewind takes the meshes out of their last pose.
void AnimatedInstance::Hide() {
  if (instance_ == nullptr) return;
  instance_->SetVisible(0, 0, 1, 0);
  ForEachController([](Mesh& mesh, AnimController& c) {
    c.Stop();
    c.Rewind();
    mesh.UpdateAnimatedVertices(0);
  });
  playing_ = 0;
}

// Ignored before a successful Load and not remembered, so place the prop after loading it.
void AnimatedInstance::SetTransform(const Vec3f& position, const Vec3f& orientation) {
  if (instance_ == nullptr) return;
  instance_->SetPlacement(position.x, position.y, position.z, orientation.x, orientation.y, orientation.z);
}
