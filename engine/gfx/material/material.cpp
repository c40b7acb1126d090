// Materials: names, colours, blending, references, stage kinds and stage textures.
#include "engine/gfx/material/material.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/overlay_stage_loader.h"
#include "engine/gfx/material/reflection_mapper.h"
#include "engine/gfx/material/texture_frames.h"
#include "engine/util/safe_snprintf.h"

namespace {

// Holds the look of a surface and fetches the pictures its stages need. LoadTextures works only
// while the material is active and pending; a named stage gets a counted reference to a frame
// array in the library, either a shared one found by its key or a new one filled through the stage
// loader. Success clears the pending flag, which lets Release count down, and the last release
// gives the arrays back and sets the flag again. SetStageTexture swaps one stage's picture outside
// that cycle.
constexpr float kByteToUnit = 0.003921569f;  // 1 / 255 as the colour setters store it
constexpr char kDefaultExtension[] = ".BMP";
constexpr char kPreferredExtension[] = ".DDS";

StageTextureLoader* g_loader = nullptr;

// float to int by truncation, 0 for NaN and the nearest limit outside the int range
// (colours come from files and may hold anything).
int TruncateToInt(float value) {
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31. Casting a value outside the int range is undefined
  // behaviour, so both ends are caught before the cast. The lower limit is written as a
  // subtraction because 2147483648 does not fit an int.
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

std::string CutName(std::string name, size_t capacity) {
  if (name.size() > capacity) name.resize(capacity);
  return name;
}

// The texture lookups' "not there" errors, as against a file that is there and fails.
bool IsNotFoundError(const char* text) {
  return text == nullptr || text[0] == '\0' || std::strncmp(text, "Could not locate bitmap file", 28) == 0;
}

// Splits a texture name at its last '.': base and extension (".BMP" without one).
void SplitTextureName(const std::string& name, std::string* base, std::string* extension) {
  // Only the last dot splits: A.B.DDS gives A.B and .DDS, while ROCK gives ROCK and .BMP. The
  // extension keeps its dot, so base + extension is a whole file name again.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    *base = name;
    *extension = kDefaultExtension;
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot);
  }
}

// The tag right-aligned in four characters, as the private frame names carry it.
std::string PaddedTag(const std::string& tag) {
  char buffer[16];
  SafeSnprintf(buffer, sizeof(buffer) - 1, "%4s", tag.c_str());
  return buffer;
}

}  // namespace

void SetStageTextureLoader(StageTextureLoader* loader) { g_loader = loader; }

StageTextureLoader* GetStageTextureLoader() {
  if (g_loader != nullptr) return g_loader;
  // A loader that was set wins even with graphics off. Without one, null is returned when graphics
  // are off, which makes LoadFrames skip the files and a movie stage fail.
  static OverlayStageLoader overlays;
  return EngineCore::IsGraphicsEnabled() ? &overlays : nullptr;
}

Material::Material() {
  // Colours 1 and 2 start white, 3 and 4 black, all with alpha 0. SetColor keeps the alpha, so
  // setting a colour alone leaves it at 0.
  colours_[0] = Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  colours_[1] = Vec4f(1.0f, 1.0f, 1.0f, 0.0f);
  colours_[2] = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
  colours_[3] = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// ------------------------------------------------------------------ names

void Material::SetName(const char* name, MaterialLibrary* library) {
  name_ = CutName(EngineUpper(name), kNameCapacity);
  library_ = library;
}

void Material::GetName(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  SafeSnprintf(buffer, size - 1, "%s", name_.c_str());
}

void Material::AppendInstanceTag(const std::string& tag) {
  // The tag is kept whole here because LoadFrames builds private keys and frame names from it. The
  // name has room for all four characters up to a length of 59.
  tag_ = tag;
  name_ = CutName(name_ + tag, kNameCapacity);
}

// ------------------------------------------------------------------ colours and blending

void Material::SetColor(int number, uint32_t rgb) {
  if (number < 1 || number > 4) return;
  Vec4f& c = colours_[number - 1];
  c.x = static_cast<float>((rgb >> 16) & 0xFF) * kByteToUnit;
  c.y = static_cast<float>((rgb >> 8) & 0xFF) * kByteToUnit;
  c.z = static_cast<float>(rgb & 0xFF) * kByteToUnit;
}

void Material::SetColorAlpha(int number, int alpha) {
  if (number < 1 || number > 4) return;
  colours_[number - 1].w = static_cast<float>(alpha) * kByteToUnit;
}

int Material::GetColorAlpha(int number) const {
  if (number < 1 || number > 4) return 0;
  // Truncation drops the fraction: a stored 0.5 gives 127.5 and so 127. SetColorFloats stores any
  // value, hence the guarded conversion.
  return TruncateToInt(colours_[number - 1].w * 255.0f);
}

Vec4f Material::GetColor(int number) const {
  if (number < 1 || number > 4) return Vec4f();
  return colours_[number - 1];
}

void Material::SetColorFloats(int number, const Vec4f& rgba) {
  if (number < 1 || number > 4) return;
  colours_[number - 1] = rgba;
}

void Material::SetBlend(int source, int destination) {
  using namespace material_format;
  // Each factor is checked by itself, so a source of 0 with a valid destination changes the
  // destination alone. The last test looks at the resulting pair; it can raise the flag but does
  // not clear it.
  if (source >= kBlendMin && source <= kBlendMax) blendSource_ = static_cast<uint16_t>(source);
  if (destination >= kBlendMin && destination <= kBlendMax) blendDestination_ = static_cast<uint16_t>(destination);
  if (blendSource_ != kBlendOne || blendDestination_ != kBlendZero) flags_ |= material_flags::kBlended;
}

// ------------------------------------------------------------------ references

void Material::AddRef() {
  ++refCount_;
  ++useCount_;
}

int Material::Release() {
  // Nothing is counted down while pending. Since the last release sets the pending flag again, a
  // further call stops here instead of releasing twice.
  if (IsPending()) return -2;
  --useCount_;
  --refCount_;
  if (refCount_ > 0) return -2;
  for (TextureStage& stage : stages_) {
    if (stage.frames != nullptr && library_ != nullptr) library_->ReleaseTextureArray(stage.frames);
    stage.frames = nullptr;
  }
  flags_ |= material_flags::kActive | material_flags::kTexturesPending;
  return 0;
}

// ------------------------------------------------------------------ stages

TextureStage* Material::Stage(int index) {
  if (index < 0 || index >= StageCount()) return nullptr;
  return &stages_[index];
}

int Material::SetStageKind(int index, uint32_t kind) {
  using namespace material_format;
  TextureStage* stage = Stage(index);
  if (stage == nullptr || stages_.size() > kMaxStages) return -1;
  stage->kind = kind;
  auto resetCoords = [stage]() {
    stage->coordOffset = Vec2f(0.0f, 0.0f);
    stage->coordScale = Vec2f(1.0f, 1.0f);
  };
  // The kind is a set of bits tested in order, so the last match decides the operation:
  // environment together with replace ends as replace, but the material keeps its environment
  // flag.
  if ((kind & kKindCoordReset) != 0) {
    resetCoords();
    stage->operation = kOperationModulate;
  }
  if ((kind & kKindEnvironment) != 0) {
    resetCoords();
    stage->operation = kOperationAdd;
    flags_ |= material_flags::kEnvironmentMapped;
  }
  if ((kind & kKindReplace) != 0) {
    resetCoords();
    stage->operation = kOperationReplace;
  }
  if ((kind & kKindMovie) != 0) {
    resetCoords();
    stage->operation = kOperationModulate;
  }
  if ((kind & kKindUntextured) != 0) stage->operation = kOperationModulate;
  return 0;
}

void Material::SetStageObject(void* value, uint32_t selector) {
  // The low 12 bits pick the stage and the rest the object: 4098 is the frame array of stage 2,
  // 8193 the movie of stage 1. Storing a pointer here changes no reference count.
  TextureStage* stage = Stage(static_cast<int>(selector & 0xFFF));
  if (stage == nullptr) return;
  if ((selector & ~0xFFFu) == kStageFrames) stage->frames = static_cast<TextureFrameArray*>(value);
  if ((selector & ~0xFFFu) == kStageMovie) stage->movie = static_cast<Movie*>(value);
}

void* Material::GetStageObject(uint32_t selector) const {
  const int index = static_cast<int>(selector & 0xFFF);
  if (index >= StageCount()) return nullptr;
  const TextureStage& stage = stages_[index];
  if ((selector & ~0xFFFu) == kStageFrames) return stage.frames;
  if ((selector & ~0xFFFu) == kStageMovie) return stage.movie;
  return nullptr;
}

// ------------------------------------------------------------------ textures

int Material::LoadTextures(int stageIndex) {
  using namespace material_flags;
  if ((flags_ & kActive) == 0 || (flags_ & kTexturesPending) == 0) return 0;
  if (library_ == nullptr) return -1;
  for (int i = 0; i < StageCount(); ++i) {
    if (stageIndex >= 0 && i != stageIndex) continue;
    // Leaving before the flag is cleared keeps the material pending, so a later call can try
    // again.
    if (LoadStage(stages_[i]) != 0) return -1;
  }
  if ((flags_ & kReflectionLevel) != 0) {
    ReflectionLevel* level = library_->FindLevel(reflectionLevel_);
    levelRecord_ = level != nullptr ? level : library_->AddLevel(reflectionLevel_);
  }
  flags_ &= ~kTexturesPending;
  if ((flags_ & kAnimated) != 0) library_->AddAnimated(this);
  return 0;
}

int Material::LoadStage(TextureStage& stage) {
  if ((stage.kind & material_format::kKindMovie) != 0) {
    StageTextureLoader* loader = GetStageTextureLoader();
    Movie* movie = nullptr;
    int width = 0;
    int height = 0;
    if (loader == nullptr || loader->OpenMovie(stage.name, &movie, &width, &height) != 0) return -1;
    stage.movie = movie;
    TextureFrameArray* array = library_->FindTextureArray(stage.name);
    if (array == nullptr) {
      // Until the library takes it over, the array belongs to the unique_ptr, so a blank frame
      // that fails frees it and the library never holds a half-made array.
      auto fresh = std::make_unique<TextureFrameArray>();
      fresh->key = stage.name;
      fresh->frames.resize(static_cast<size_t>(stage.frameCount > 1 ? stage.frameCount : 1));
      for (StageFrame& frame : fresh->frames) {
        frame.name = stage.name;
        frame.loadFlags = frame_load_flags::kSystemCopy;
        if (loader->CreateBlankFrame(frame, width, height) != 0) return -1;
      }
      array = library_->AddTextureArray(std::move(fresh));
    }
    ++array->refCount;
    stage.frames = array;
    return 0;
  }
  if (stage.name.empty()) return 0;
  return LoadFrames(stage, false);
}

int Material::LoadFrames(TextureStage& stage, bool plain) {
  using namespace material_format;
  std::string base;
  std::string extension;
  SplitTextureName(stage.name, &base, &extension);
  const bool privateCopy = (stage.flags & stage_flags::kPrivateCopy) != 0;
  // Stages share arrays by this key: ROCK and ROCK.BMP both give ROCK.BMP. A private copy with tag
  // A1B2 uses ROCKA1B2.BMP and skips the lookup, so it gets an array of its own.
  const std::string key = privateCopy ? base + PaddedTag(tag_) + extension : base + extension;
  if (!privateCopy) {
    TextureFrameArray* shared = library_->FindTextureArray(key);
    if (shared != nullptr) {
      ++shared->refCount;
      stage.frames = shared;
      return 0;
    }
  }

  const int32_t frameCount = stage.frameCount > 1 ? stage.frameCount : 1;
  if (frameCount > 1) flags_ |= material_flags::kAnimated;
  auto fresh = std::make_unique<TextureFrameArray>();
  fresh->key = key;
  // The library takes the array over before its frames are loaded, with this stage as the first
  // holder. Only the returned pointer may be used from then on, as the move empties fresh.
  fresh->refCount = 1;
  fresh->frames.resize(static_cast<size_t>(frameCount));
  TextureFrameArray* array = library_->AddTextureArray(std::move(fresh));
  stage.frames = array;

  const bool renderedMap = !plain && (stage.kind & kKindEnvironment) != 0 && (stage.kind & kKindRenderTarget) != 0;
  const bool mipmapping = EngineCore::StageSwitch() != 0;
  StageTextureLoader* loader = GetStageTextureLoader();
  for (int32_t i = 0; i < frameCount; ++i) {
    StageFrame& frame = array->frames[static_cast<size_t>(i)];
    uint32_t loadFlags = 0;
    if (renderedMap) stage.flags |= stage_flags::kTargetRequested;
    if (!plain && (stage.flags & stage_flags::kTargetRequested) != 0) {
      if (loader != nullptr) loader->ReleaseSpareRenderTarget();
      loadFlags = frame_load_flags::kRenderTarget;
      stage.flags |= stage_flags::kRenderTarget;
    } else {
      loadFlags = frame_load_flags::kSystemCopy;
      if ((stage.flags & stage_flags::kKeyed) != 0) loadFlags |= frame_load_flags::kKeyed;
    }
    // A stage with mipLevels 3 asks for 4 in its frames. With mipmapping off, both mode bits are
    // cleared on the stage itself, not just for this frame.
    if (mipmapping && (stage.flags & (stage_flags::kMipMode4 | stage_flags::kMipMode8)) != 0) {
      frame.mipLevels = stage.mipLevels + 1;
      if ((stage.flags & stage_flags::kMipMode8) != 0) loadFlags |= frame_load_flags::kMipFromFile;
      if ((stage.flags & stage_flags::kMipMode4) != 0) loadFlags |= frame_load_flags::kMipGenerated;
    } else {
      stage.flags &= ~(stage_flags::kMipMode4 | stage_flags::kMipMode8);
      frame.mipLevels = 1;
    }
    // Taken only now, because the steps above may still change the stage's flags.
    frame.flags = stage.flags & (stage_flags::kRenderTarget | stage_flags::kPassedToFrames);
    if (!plain && (stage.kind & kKindCoordReset) != 0) loadFlags |= frame_load_flags::kAlphaFormat;
    frame.loadFlags = loadFlags;
    frame.colour = stage.colour;

    char number[16] = "";
    // Numbers start at 0 and have at least two digits: WATER.BMP with three frames looks for
    // WATER00, WATER01 and WATER02, each as .DDS first and then as .BMP. A single frame gets no
    // number.
    if (frameCount > 1) SafeSnprintf(number, sizeof(number) - 1, "%.2d", static_cast<int>(i));
    const std::string fileBase = base + number;
    // The file is found by its plain name; a private copy's frame is named with the tag
    // afterwards (a tag may hold '\', which a lookup would take for a folder).
    frame.name = fileBase + extension;
    // Without a loader the frames get their names and settings but no picture, and the call still
    // returns 0.
    if (loader != nullptr) {
      int result = loader->LoadFrame(fileBase + kPreferredExtension, frame);
      // A .DDS that is there but does not load names the failure, not the missing fallback.
      const std::string preferredError =
          result != 0 && !IsNotFoundError(EngineCore::LastErrorText()) ? EngineCore::LastErrorText() : "";
      // The first error text is copied before this second attempt, which may replace it. A name
      // that already ends in .DDS is not tried twice.
      if (result != 0 && extension != kPreferredExtension) result = loader->LoadFrame(fileBase + extension, frame);
      if (result != 0 && !preferredError.empty() && IsNotFoundError(EngineCore::LastErrorText())) {
        EngineCore::ReportError(EngineCore::kError, "%s", preferredError.c_str());
      }
      if (result != 0) {
        // A texture that did not load leaves no entry behind: a later load of the same
        // name tries the files again instead of finding an array without pictures.
        library_->ReleaseTextureArray(array);
        stage.frames = nullptr;
        return -1;
      }
    }
    if (privateCopy) frame.name = fileBase + PaddedTag(tag_) + extension;
    // The count was set to 1 where neither mode bit was set, so a larger one here arose during the
    // load. With mipmapping on, the bit set now makes the following frames ask for levels from the
    // file too.
    if (frame.mipLevels > 1 && (stage.flags & (stage_flags::kMipMode4 | stage_flags::kMipMode8)) == 0) {
      stage.flags |= stage_flags::kMipMode8;
    }
  }
  if (renderedMap && library_->ReflectionMappers() != nullptr) library_->ReflectionMappers()->Add(2, this);
  return 0;
}

int Material::SetStageTexture(uint32_t stageMask, const char* baseName) {
  int index = 0;
  if (stageMask != 0) {
    while ((stageMask & (1u << index)) == 0) ++index;
  }
  if (index > 7 || index >= StageCount() || library_ == nullptr) return -1;
  TextureStage& stage = stages_[static_cast<size_t>(index)];
  // The old array is given back before the new load, so after a failure or with an empty name the
  // stage is left without frames.
  if (stage.frames != nullptr) library_->ReleaseTextureArray(stage.frames);
  stage.frames = nullptr;
  stage.name = CutName(EngineUpper(baseName), TextureStage::kNameCapacity);
  if (stage.name.empty()) return 0;
  // Passing true leaves out the render target and alpha format that the stage's kind or flags
  // would otherwise ask for.
  return LoadFrames(stage, true);
}
