// The running game's CockpitContext: the track scene's material library and instances,
// the viewed car's graphics archive, "CMAPS.MAS", DynMan's viewed car with the full model's
// engine values, the race records, the replay and the profile; drawing into a texture
// through a view bound to it, as the composite textures do.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "player/plrfile.h"
#include "presentation/cockpit.h"
#include "presentation/cockpit_context.h"
#include "presentation/graphics_utils.h"
#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kFormat = 8;                     // 32-bit ARGB
constexpr uint32_t kPictureLoadFlags = 0x40008;  // a render texture in device memory
constexpr uint32_t kPictureFlags = OverlayImage::kKeepFullSize;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// A texture the instruments use: a texture of the scene (the target) with its picture as
// the model loaded it, or a loaded picture (the needle), each with a quad to draw it.
struct Picture {
  Texture* texture = nullptr;  // the scene's texture (null for a loaded picture)
  OverlayImage* image = nullptr;
  OverlayPoly* quad = nullptr;
};

class GameContext : public CockpitContext {
 public:
  bool SceneLoaded() override { return GetVidMan().GetTrackScene() != nullptr; }

  int FindSceneTexture(const char* name) override {
    Texture* texture = FindSceneTextureFrame(name);
    if (texture == nullptr) return -1;
    // The picture as loaded is kept: the texture itself is drawn into every frame.
    Picture picture;
    picture.texture = texture;
    const std::string key = std::string("COCKPIT_") + name;
    if (EngineCore::LoadOverlayImage(&picture.image, key.c_str(), texture->Width(), texture->Height(), kFormat, 0,
                                     kPictureLoadFlags, kPictureFlags) != 0) {
      picture.image = nullptr;
    } else {
      picture.image->bitmap.CopyRect(0, 0, texture, 0, 0, texture->Width(), texture->Height(), kNoKey);
    }
    return Add(picture);
  }
  int FindLight(const char* name) override {
    Scene* scene = GetVidMan().GetTrackScene();
    Instance* instance = scene != nullptr ? scene->FindInstance(name) : nullptr;
    if (instance == nullptr) return -1;
    lights_.push_back(instance);
    return static_cast<int>(lights_.size()) - 1;
  }
  int LoadNeedle(const char* name) override {
    // One needle picture serves the five gauges.
    if (needle_ >= 0) return needle_;
    Picture picture;
    MasArchive* archive = nullptr;
    const std::string carArchive = CarArchive();
    if (carArchive.empty() || EngineCore::OpenMasFile(&archive, carArchive.c_str()) != 0) archive = nullptr;
    if (archive == nullptr && EngineCore::OpenMasFile(&archive, OnScreen::kIconArchive) != 0) archive = nullptr;
    if (EngineCore::LoadOverlayImage(&picture.image, name, 0, 0, 0, 0, Texture::kSystemTexture, 0) != 0) {
      picture.image = nullptr;
    }
    if (archive != nullptr) EngineCore::CloseMasFile(archive);
    if (picture.image == nullptr) {
      TRACE(1, "The cockpit has no needle %s", name);
      return -1;
    }
    needle_ = Add(picture);
    return needle_;
  }
  bool LoadFont(const char* name) override {
    if (EngineCore::FindFont(name) == nullptr) {
      // The data folder's archive, else the one the installation keeps with the cars.
      MasArchive* archive = nullptr;
      if (EngineCore::OpenMasFile(&archive, CockpitInstruments::kFontArchive) != 0) archive = nullptr;
      if (archive == nullptr) {
        const std::string beside = std::string(GetConfig().GetVehiclesDir()) + CockpitInstruments::kFontArchive;
        if (EngineCore::OpenMasFile(&archive, beside.c_str()) != 0) archive = nullptr;
      }
      char file[64];
      std::snprintf(file, sizeof(file), "%s.BMP", name);
      Font* font = nullptr;
      const int result = EngineCore::LoadFontEx(file, 0, 0, 0xFFFFFFFFu, 0, 0, &font);
      if (archive != nullptr) EngineCore::CloseMasFile(archive);
      if (result != 0 || font == nullptr) {
        TRACE(1, "Could not load the cockpit font %s: %s", file, EngineCore::LastErrorText());
        return false;
      }
      fonts_.push_back(name);
    }
    return true;
  }
  // The LCD face's own texture is its render target; the face's picture as loaded is
  // drawn into it first each frame.
  int CreateRenderTarget(int face) override {
    const Picture* picture = Get(face);
    if (picture == nullptr || picture->texture == nullptr || picture->image == nullptr) return -1;
    return face;
  }
  void TextureSize(int texture, int* width, int* height) override {
    *width = *height = 0;
    const Picture* picture = Get(texture);
    if (picture == nullptr) return;
    const Texture& t = picture->texture != nullptr ? *picture->texture : picture->image->bitmap;
    const int design = DesignScale();
    *width = t.Width() * design;
    *height = t.Height() * design;
  }
  void ReleaseResources() override {
    for (Picture& picture : pictures_) {
      if (picture.quad != nullptr) EngineCore::DestroyOverlayPoly(picture.quad);
      if (picture.image != nullptr) EngineCore::ReleaseOverlayImage(picture.image);
    }
    pictures_.clear();
    needle_ = -1;
    lights_.clear();
    for (const std::string& name : fonts_) EngineCore::ReleaseFont(name.c_str());
    fonts_.clear();
  }

  void CarState(CockpitCarState* out) override {
    *out = CockpitCarState();
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    if (slot == nullptr) return;
    Vehicle& v = slot->GetVehicle();
    out->present = true;
    out->networked = v.GetUpdateMode() == 2;
    out->replayPlayback = GetReplay().IsPlayingBack();
    int gear = 0;
    CarEngineAndGear(v, &out->gauges.engineSpeed, &gear);
    if (v.GetControlMode() == 0) {
      FullModelGaugeReadings(&out->gauges);
      out->limiterOn = GetHDVehicle().GetSwitch();
    }
    out->rpm = EngineRpm(out->gauges.engineSpeed);
    out->revLimit = EngineRpm(v.GetRevLimit());
    const Vec3f& velocity = v.GetVelocity();
    out->speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    out->kph = GetPlayerFile().game.speedUnits.Get();
    out->pitState = v.GetPitStop().GetState();
    out->fuel = v.GetFuel();
    const VehicleStatus& status = slot->GetStatus();
    out->penaltyPending = status.pendingStops > 0;
    out->cautionOut = GetSteward().GetCautionPhase() > 0;
    out->blueFlag = status.GetStatusWord() == VehicleStatus::kOutOfSession;
    out->clock = GetDynMan().GetGameClock();
  }
  void ViewedCarValues(DisplayCarValues* out) override {
    OnScreenCarValues(out);
    if (VehicleSlot* slot = GetDynMan().GetViewedSlot()) {
      float engine = 0.0f;
      CarEngineAndGear(slot->GetVehicle(), &engine, &out->gear);
    }
  }
  std::string Translate(const char* key) override {
    char out[128];
    GetDictionary().Translate(key, out, sizeof(out));
    return out;
  }
  void SetLight(int light, bool on) override {
    if (light < 0 || light >= static_cast<int>(lights_.size())) return;
    if (on) {
      lights_[light]->Show();
    } else {
      lights_[light]->Hide();
    }
  }
  void SetInstanceFrame(int light, int frame) override {
    if (light >= 0 && light < static_cast<int>(lights_.size())) lights_[light]->SetTextureFrame(frame, nullptr, 0);
  }

  bool BeginTarget(int texture) override {
    const Picture* picture = Get(texture);
    if (picture == nullptr || picture->texture == nullptr) return false;
    target_ = picture->texture;
    view_ = std::make_unique<View>("COCKPIT");
    view_->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
    view_->SetRenderTarget(target_, target_->Width(), target_->Height());
    view_->SetViewport(0.0f, 0.0f, static_cast<float>(target_->Width()), static_cast<float>(target_->Height()), true);
    drawScale_ = 1.0f / static_cast<float>(DesignScale());
    return true;
  }
  void EndTarget() override {
    view_.reset();
    target_ = nullptr;
  }
  void ClearTarget() override {
    if (target_ != nullptr) target_->FillRectRelative(0.0f, 0.0f, 1.0f, 1.0f, 0xFF000000u);
  }
  void DrawPicture(int source, float x, float y, float width, float height) override {
    const float corners[4][2] = {{x, y}, {x, y + height}, {x + width, y + height}, {x + width, y}};
    DrawQuad(source, corners);
  }
  void DrawNeedle(int source, const float corners[4][2]) override { DrawQuad(source, corners); }
  void DrawText(const char* fontName, const char* text, float x, float y, uint32_t colour, int align) override {
    Font* font = EngineCore::FindFont(fontName);
    if (font == nullptr || view_ == nullptr) return;
    const uint32_t oldColour = font->Colour(), blendA = font->BlendA(), blendB = font->BlendB();
    const float scaleX = font->ScaleX(), scaleY = font->ScaleY();
    font->SetColor(colour);
    // The font's scale places the pen and sizes the glyphs, so the text keeps its place and
    // size in the picture's pixels on a reduced target (the extent is measured unscaled).
    font->SetScale(drawScale_, drawScale_);
    int width = 0, height = 0;
    if (align == 1) font->GetTextExtent(text, &width, &height, 0);
    font->DrawText(text, static_cast<int>(x) - width, static_cast<int>(y), view_.get(), 0);
    font->SetColor(oldColour);
    font->SetBlend(blendA, blendB);
    font->SetScale(scaleX, scaleY);
  }

 private:
  int Add(const Picture& picture) {
    pictures_.push_back(picture);
    return static_cast<int>(pictures_.size()) - 1;
  }
  // The texture detail halves every picture the instruments use on load (the textures of
  // the cockpit model and the needle alike), while the instruments lay out their dials,
  // needles and texts in the pictures' own pixels: a picture's own size is its loaded size
  // times this, and drawing into a target scales by its inverse.
  static int DesignScale() { return 1 << std::clamp(EngineCore::TextureReduction(), 0, 8); }

  Picture* Get(int id) {
    return id >= 0 && id < static_cast<int>(pictures_.size()) ? &pictures_[static_cast<size_t>(id)] : nullptr;
  }
  void DrawQuad(int source, const float corners[4][2]) {
    Picture* picture = Get(source);
    if (picture == nullptr || picture->image == nullptr || view_ == nullptr) return;
    if (picture->quad == nullptr &&
        EngineCore::CreateOverlayPoly(&picture->quad, 2, picture->image, screen_draw::kAlpha, 3136) != 0) {
      picture->quad = nullptr;
    }
    if (picture->quad == nullptr) return;
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      picture->quad->SetVertex(i, corners[i][0] * drawScale_, corners[i][1] * drawScale_, 1.0f, uv[i][0], uv[i][1],
                               0xFFFFFFFFu);
    }
    picture->quad->Draw(view_.get());
  }
  static std::string CarArchive() {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    const VehicleDefinition* d = slot != nullptr ? GetVehicleList().GetDefinition(slot->GetDefinitionIndex()) : nullptr;
    if (d == nullptr || d->graphicsFile.empty()) return "";
    std::string name = d->graphicsFile;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name + ".mas";
  }

  std::vector<Picture> pictures_;
  std::vector<Instance*> lights_;
  int needle_ = -1;
  std::vector<std::string> fonts_;
  Texture* target_ = nullptr;
  std::unique_ptr<View> view_;
  float drawScale_ = 1.0f;  // target pixels per picture pixel in the current pass
};

}  // namespace

void FullModelGaugeReadings(GaugeReadings* out) {
  const HDVehicle& model = GetHDVehicle();
  out->waterKelvin = static_cast<float>(model.GetEngineTemperature(0));
  out->oilKelvin = static_cast<float>(model.GetEngineTemperature(1));
  out->oilKpa = static_cast<float>(model.GetPowertrain().oilPressure);
  out->fuelKpa = static_cast<float>(model.GetFuelPressure());
}

void CarEngineAndGear(const Vehicle& car, float* engineSpeed, int* gear) {
  if (car.GetControlMode() == 0 && GetHDVehicle().IsBuilt()) {
    *engineSpeed = static_cast<float>(GetHDVehicle().GetEngineSpeed());
    *gear = GetHDVehicle().GetGear();
  } else {
    *engineSpeed = car.GetEngineSpeed();
    *gear = car.GetGear();
  }
}

CockpitContext& GameCockpitContext() {
  static GameContext context;
  return context;
}
