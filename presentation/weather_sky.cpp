// The weather's sky and cloud textures.
#include "presentation/weather_sky.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/ascii.h"
#include "presentation/graphics_utils.h"
#include "shell/config.h"
#include "shell/random.h"
#include "shell/trace_log.h"

namespace {

// RollInAlpha divides by this, so it must stay above zero; a larger value gives a softer front.
constexpr float kRollInEdge = 0.25f;  // the width of the rain clouds' front, of the range
// Just over one step of an 8-bit alpha, since 0.004 x 255 = 1.02.
constexpr float kAlphaStep = 0.004f;  // smaller changes of the displayed conditions wait

// Compares whole names, ignoring case, so "CLOUDS" does not match "CLOUDSNY".
bool NameIs(const Instance* instance, const char* name) {
  char buffer[64];
  instance->GetName(buffer, sizeof buffer);
  return AsciiCompareNoCase(buffer, name) == 0;
}

// Every instance of the scene and its children, in the scene's order.
void ForEachInstance(Scene* scene, const std::function<void(Instance*)>& visit) {
  // A std::function because the walk calls itself; a parent is visited before its children.
  std::function<void(Instance*)> walk = [&](Instance* i) {
    visit(i);
    for (Instance* c = i->FirstChild(); c != nullptr; c = c->NextSibling()) walk(c);
  };
  for (int i = 0; i < scene->GetInstanceCount(); ++i) {
    if (Instance* instance = scene->GetInstance(i)) walk(instance);
  }
}

template <typename Visit>
void ForEachSection(Instance* instance, Visit visit) {
  for (int m = 0; m < instance->GetMeshCount(); ++m) {
    Mesh* mesh = instance->GetMesh(m);
    if (mesh == nullptr) continue;
    for (MeshSection& s : mesh->sections) visit(s);
  }
}

// Sends a sky instance's changed sections to the device. The draw copy is built again from
// the section's vertices (its scrolled texture coordinates), and the vertices keep the alpha
// the weather gave them, which the material's alpha would otherwise replace. The sky changes
// only its vertices (scrolling, fading): the index lists sent with the buffers stand.
void UploadSkyInstance(Instance* instance) {
  for (int m = 0; m < instance->GetMeshCount(); ++m) {
    Mesh* mesh = instance->GetMesh(m);
    if (mesh == nullptr) continue;
    for (MeshSection& s : mesh->sections) {
      if ((s.flags & section_marks::kVerticesChanged) == 0 || s.buffers == nullptr) continue;
      BuildDeviceVerticesKeepingAlpha(s, &s.buffers->vertices);
      // The mark is cleared only when the upload succeeds, so a failed section is tried again at
      // the next Update.
      if (mesh->UploadSection(s, false) == 0) s.flags &= ~section_marks::kVerticesChanged;
    }
  }
}

}  // namespace

// Only forgets the pointers; the instances and materials are not destroyed here. The scroll rates
// stay until Init draws new ones.
void WeatherSky::Clear() {
  skybox_ = nullptr;
  layers_.clear();
  fair_.clear();
  rain_.clear();
  materials_[0] = materials_[1] = nullptr;
  // Negative means no alpha has been written yet, so the next Update skips its small-change test
  // and writes the alpha.
  lastDisplayed_ = -1.0f;
  rainMinX_ = rainMaxX_ = 0.0f;
}

// The instances must stand at their rest positions here: what is read now is the base Update
// offsets from, and a second call after Update would take moved positions as the rest.
void WeatherSky::Init(Scene* scene, Random& random, bool cloudScroll) {
  Clear();
  for (auto& layer : rates_) {
    // A draw of 0.4 gives a rate of 0.7. With scrolling off the draw is still made and multiplied
    // by zero, so `random` advances by four draws either way, even without a scene.
    for (float& rate : layer) rate = (random.NextUniform() * 0.5f + 0.5f) * (cloudScroll ? 1.0f : 0.0f);
  }
  if (scene == nullptr) return;
  ForEachInstance(scene, [&](Instance* i) {
    if (skybox_ == nullptr && NameIs(i, "SKYBOXI")) {
      skybox_ = i;
      skyboxRest_ = i->Position();
    }
    const bool clouds = NameIs(i, "CLOUDS");
    const bool fair = NameIs(i, "CLOUDSNY");
    // A "CLOUDSNY" instance goes into both layers_ and fair_, while "CLOUDRNY" goes only into
    // rain_ and so does not follow the camera's height. The limit applies to layers_ alone.
    if ((clouds || fair) && static_cast<int>(layers_.size()) < kMaxLayers) layers_.push_back({i, i->Position()});
    if (fair) fair_.push_back(i);
    if (NameIs(i, "CLOUDRNY")) rain_.push_back(i);
  });
  if (MaterialLibrary* library = scene->GetMaterialLibrary()) {
    // Index 0 is fair and 1 is rain, the same order as the first index of rates_.
    materials_[0] = library->FindMaterial("CLOUDSNY");
    materials_[1] = library->FindMaterial("CLOUDRNY");
  }
  // The sky's x range: the first rain-cloud instance's vertices.
  if (!rain_.empty()) {
    // The bounds start inverted, so a rain instance without vertices leaves lo above hi and the
    // range stays at zero.
    float lo = 1e30f, hi = -1e30f;
    ForEachSection(rain_.front(), [&](MeshSection& s) {
      for (const MeshVertex& v : s.vertices) {
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
      }
    });
    if (lo <= hi) {
      rainMinX_ = lo;
      rainMaxX_ = hi;
    }
  }
}

// With displayed 0.75 the front is at 0.5: p = 0.5 gives 1, p = 0.625 gives 0.5 and p = 0.75 gives
// 0. Up to displayed 0.375 the front lies at -0.25 or lower, so the whole range is transparent; at
// 1 it is all opaque.
float WeatherSky::RollInAlpha(float p, float displayed) {
  const float front = 2.0f * displayed - 1.0f;
  return std::clamp(1.0f - (p - front) / kRollInEdge, 0.0f, 1.0f);
}

void WeatherSky::SetAlpha(Instance* instance, bool rollIn, float displayed) {
  const float span = rainMaxX_ - rainMinX_;
  ForEachSection(instance, [&](MeshSection& s) {
    for (MeshVertex& v : s.vertices) {
      float a = displayed;
      // A zero span would divide by zero, so every vertex then counts as p = 0 and the layer fades
      // as a whole.
      if (rollIn) a = span > 0.0f ? RollInAlpha((v.position.x - rainMinX_) / span, displayed) : RollInAlpha(0.0f, displayed);
      // Rounded to nearest: 0.5 x 255 = 127.5 becomes 128.
      const uint32_t alpha = static_cast<uint32_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
      // Alpha is the top byte; the mask keeps the three colour bytes.
      v.colour = (v.colour & 0x00FFFFFFu) | (alpha << 24);
    }
    s.flags |= section_marks::kVerticesChanged;
  });
}

// Moves the instances, scrolls the textures, then rewrites the alpha if it changed enough. Upload
// comes last on both paths so that it sends the scrolled coordinates and the new alpha together.
void WeatherSky::Update(const Vec3f& camera, float frameTime, float displayed, bool skyboxPositioning,
                        bool cloudBlend) {
  // The skybox keeps its place around the camera horizontally, so its horizon never comes
  // closer; the cloud layers ride at their height above the camera.
  if (skybox_ != nullptr) {
    const float k = skyboxPositioning ? 1.0f : 0.0f;
    // Set from the rest position rather than added to the current one, so nothing accumulates;
    // with positioning off the skybox returns to its rest place.
    skybox_->SetPosition(skyboxRest_.x + camera.x * k, skyboxRest_.y, skyboxRest_.z + camera.z * k);
  }
  for (const Layer& layer : layers_) {
    layer.instance->SetPosition(layer.rest.x, layer.rest.y + camera.y, layer.rest.z);
  }
  for (int m = 0; m < 2; ++m) {
    if (materials_[m] == nullptr) continue;
    const float du = rates_[m][0] * frameTime, dv = rates_[m][1] * frameTime;
    if (du == 0.0f && dv == 0.0f) continue;
    for (Instance* i : m == 0 ? fair_ : rain_) i->OffsetTextureCoords(materials_[m], 0, du, dv);
    for (const Layer& layer : layers_) {
      // A "CLOUDSNY" layer has already been scrolled through fair_; without the name test it would
      // move twice in a frame.
      if (!NameIs(layer.instance, m == 0 ? "CLOUDSNY" : "CLOUDRNY")) layer.instance->OffsetTextureCoords(materials_[m], 0, du, dv);
    }
  }
  // Compared with the last value written, not the last frame's, so slow changes add up: after
  // 0.500, 0.503 waits but 0.506 is written.
  if (lastDisplayed_ >= 0.0f && std::fabs(displayed - lastDisplayed_) < kAlphaStep) {
    Upload();
    return;
  }
  lastDisplayed_ = displayed;
  for (Instance* i : fair_) SetAlpha(i, false, displayed);
  // With blending off the rain clouds keep whatever alpha their vertices already have.
  if (cloudBlend) {
    for (Instance* i : rain_) SetAlpha(i, true, displayed);
  }
  Upload();
}

// An instance in both layers_ and fair_ is not sent twice, because a successful upload clears its
// sections' marks.
void WeatherSky::Upload() {
  for (const Layer& layer : layers_) UploadSkyInstance(layer.instance);
  for (Instance* i : fair_) UploadSkyInstance(i);
  for (Instance* i : rain_) UploadSkyInstance(i);
}

namespace weather {

// Each matching entry counts once in the draw, so a cloud set stored as four lettered textures is
// four times as likely as one with a single entry.
bool ChooseCloudNames(const MasArchive& archive, Random& random, std::string* fair, std::string* rain) {
  std::vector<std::string> found[2];
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    const std::string& name = archive.Entry(i).name;
    for (int k = 0; k < 2; ++k) {
      if (found[k].size() < static_cast<size_t>(kMaxCloudEntries) &&
          AsciiCompareNoCaseN(name.c_str(), k == 0 ? "CLOUDS" : "CLOUDR", 6) == 0) {
        found[k].push_back(name);
      }
    }
  }
  // Returns before any draw, leaving `random` and both output names untouched.
  if (found[0].empty() || found[1].empty()) return false;
  *fair = found[0][random.Below(static_cast<uint32_t>(found[0].size()))];
  *rain = found[1][random.Below(static_cast<uint32_t>(found[1].size()))];
  return true;
}

std::string CloudTextureName(const std::string& entry, char letter) {
  const size_t dot = entry.rfind('.');
  std::string base = dot == std::string::npos ? entry : entry.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string(".TGA") : entry.substr(dot);
  if (!base.empty()) {
    const char last = AsciiUpper(base.back());
    // Only one letter is dropped, in either case. "CLOUDS.TGA" ends in S and keeps it, so 'B'
    // gives "CLOUDSB.TGA".
    if (last >= 'A' && last <= 'D') base.pop_back();
  }
  return base + letter + extension;
}

int LoadCloudTextures(Scene* scene, const std::string& fair, const std::string& rain) {
  MaterialLibrary* library = scene != nullptr ? scene->GetMaterialLibrary() : nullptr;
  StageTextureLoader* loader = GetStageTextureLoader();
  if (library == nullptr || loader == nullptr) return 0;
  const std::string path = std::string(GetConfig().GetSeasonDir()) + GetConfig().GetTracksDir() + kCloudArchive;
  MasArchive* archive = nullptr;
  // Failing to open the archive does not stop the loads; the null pointer only makes the close
  // below be skipped.
  if (EngineCore::OpenMasFile(&archive, path.c_str()) != 0) archive = nullptr;
  int replaced = 0;
  const std::string* names[2] = {&fair, &rain};
  const char* targets[2] = {"PCCLOUDS", "PCCLOUDR"};
  for (int k = 0; k < 2; ++k) {
    // An empty name leaves that kind's four frames as they are.
    if (names[k]->empty()) continue;
    for (char letter = 'A'; letter <= 'D'; ++letter) {
      StageFrame* frame = library->FindTexture((std::string(targets[k]) + letter + ".TGA").c_str());
      if (frame == nullptr) continue;
      // Loads into the library's existing frame, for example "PCCLOUDSA.TGA"; a load that fails is
      // not counted.
      if (loader->LoadFrame(CloudTextureName(*names[k], letter), *frame) == 0) ++replaced;
    }
  }
  // Closed only after the last load, so the archive stays open while the loader works.
  if (archive != nullptr) EngineCore::CloseMasFile(archive);
  return replaced;
}

}  // namespace weather
