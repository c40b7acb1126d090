// The scene-file reader: finds a scene file, reads it whole and builds the scene's views,
// lights, groups and instances from its top-level keys and blocks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "engine/gfx/scene/scene_progress.h"
#include "engine/gfx/scene/scene_reader.h"
#include "engine/gfx/scene/scene_tokenizer.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "platform/os/os_path.h"

namespace {

using T = SceneTokenizer;

// Where a scene file was found and what it holds.
struct SceneFileBytes {
  // Empty when the file was found but could not be read whole.
  std::vector<uint8_t> bytes;
  std::string identity;  // the same file found twice has the same identity
};

// Scene files are text of a few hundred kilobytes; anything past this (a device named as a
// file, say) is not read to its end.
constexpr size_t kMaxSceneFileBytes = size_t{64} << 20;
// Blocks nest a few levels in practice (a car body with its wheels and driver).
constexpr int kMaxBlockDepth = 64;

// Reads a whole file from disk; false when it cannot be opened or read, or is too big.
bool ReadDiskFile(const std::string& path, std::vector<uint8_t>* out) {
  // Appends to `out`, so the caller passes an empty vector. On failure the chunks read so far stay
  // in it, and the caller has to clear them.
  FILE* f = os::OpenFile(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    // Tested before the chunk is appended, so `out` never grows past 64 MiB.
    if (out->size() + n > kMaxSceneFileBytes) {
      ok = false;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  ok = ok && std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

std::string Upper(const char* text) {
  // A null text reads as an empty one, since a std::string must not be built from null.
  std::string s = text != nullptr ? text : "";
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// Finds a scene file as named, under the search paths and, when `archives`, in the open
// archives. A file whose bytes cannot all be read reads as empty. False when not found.
bool FindSceneFile(const char* name, bool archives, SceneFileBytes* out) {
  ResourceLocation where;
  if (archives) {
    if (!EngineCore::FindResource(name, &where)) return false;
  } else {
    // Disk only: as named, then under each search path.
    if (os::FileExists(name)) {
      where.diskPath = name;
    } else {
      // Stops at the first hit, so an earlier search path wins over a later one.
      for (int i = 0; i < EngineCore::SearchPathCount() && where.diskPath.empty(); ++i) {
        const std::string candidate = EngineCore::SearchPathOnDisk(i) + "\\" + name;
        if (os::FileExists(candidate.c_str())) where.diskPath = candidate;
      }
      if (where.diskPath.empty()) return false;
    }
  }
  if (where.archive == nullptr) {
    // The resolved path makes two spellings of one file compare equal in the include check.
    out->identity = os::ResolvePath(where.diskPath.c_str());
    if (!ReadDiskFile(where.diskPath, &out->bytes)) out->bytes.clear();
    return true;
  }
  const MasEntry* entry = where.archive->CurrentEntry();
  // An archive's entries share one file on disk, so the entry name is needed to tell them apart.
  // Without an entry the requested name, in capitals, stands in for it.
  out->identity = std::string(where.archive->FileName()) + "|" + (entry != nullptr ? entry->name : Upper(name));
  // Entries stored compressed are inflated as every other loader does.
  if (where.archive->ReadCurrentEntry(&out->bytes) != 0) out->bytes.clear();
  return true;
}

// Any word other than exactly TRUE counts as false, so callers that must tell FALSE from an
// unknown word compare the value themselves, as ParseLight does.
bool IsTrue(const std::string& value) { return value == "TRUE"; }

std::string Cut(std::string s, size_t capacity) {
  if (s.size() > capacity) s.resize(capacity);
  return s;
}

// A value of at most 1.0 is a fraction of the screen's width or height.
float ScreenValue(float value, int screen) {
  // On a screen 800 wide, 0.5 gives 400 and 1.0 the full 800, while 640 is taken as pixels. A size
  // of exactly one pixel therefore cannot be written.
  return value <= 1.0f ? value * static_cast<float>(screen) : value;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The reader of one scene file and the files it includes.

class SceneFileReader {
 public:
  explicit SceneFileReader(Scene& scene) : scene_(scene) {}

  int ReadFile(const char* fileName);
  // Reads scene text already in memory; `identity` names it for the include check.
  int ReadText(const uint8_t* data, size_t size, const std::string& identity);

 private:
  int ParseTop(T& t);
  int ParseView(T& t, const std::string& name, View* parent, int depth);
  int ParseLight(T& t, const std::string& name);
  int ParseGroup(T& t, const std::string& name);
  // Reads an INSTANCE block's lines into `block`; `kept` is false when VISGROUPS
  // discarded it. 0, or -1 when a nested block fails.
  int ParseInstance(T& t, SceneInstanceBlock* block, bool* kept, int depth);
  // Nested blocks (VIEW in VIEW, INSTANCE in INSTANCE) are read recursively; a file that
  // nests deeper than any scene needs is refused rather than let run out of stack.
  static int CheckDepth(int depth);
  // Skips the rest of a discarded block, nested blocks included.
  static void SkipBlock(T& t, int depth);

  // Keys are applied to the scene as they are read. After an error, what earlier lines built or
  // set stays in place; nothing here rolls it back.
  Scene& scene_;
  std::vector<std::string> including_;  // identities of the files being read, outermost first
};

int SceneFileReader::ReadFile(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    EngineCore::ReportError(EngineCore::kError, "Illegal scene file name %s", fileName != nullptr ? fileName : "");
    return EngineCore::kError;
  }
  SceneFileBytes file;
  // The file is located and read before the include check, because its identity is known only once
  // it has been found.
  if (!FindSceneFile(fileName, true, &file)) {
    EngineCore::ReportError(EngineCore::kError, "Could not locate scene file %s", fileName);
    return EngineCore::kError;
  }
  // A file that includes itself, directly or through others, would never end.
  for (const std::string& open : including_) {
    if (open == file.identity) {
      EngineCore::ReportError(EngineCore::kError, "Scene file %s includes itself", fileName);
      return EngineCore::kError;
    }
  }
  // The list holds the files open at this moment, so its size is the depth at which the new file
  // would be read: 0 for the outermost one.
  if (static_cast<int>(including_.size()) >= Scene::kMaxIncludeDepth) {
    EngineCore::ReportError(EngineCore::kError, "Scene file %s is included more than %d levels deep",
                            fileName, Scene::kMaxIncludeDepth);
    return EngineCore::kError;
  }
  return ReadText(file.bytes.data(), file.bytes.size(), file.identity);
}

int SceneFileReader::ReadText(const uint8_t* data, size_t size, const std::string& identity) {
  // The identity is listed only while its text is being parsed, and comes off on failure too. The
  // list is thus a chain, not a history: a file may be included twice in a row, but not from
  // within itself.
  including_.push_back(identity);
  T t(data, size);
  const int result = ParseTop(t);
  including_.pop_back();
  return result;
}

int SceneFileReader::ParseTop(T& t) {
  std::string value;
  int ri = 0, gi = 0, bi = 0;
  float f = 0.0f;
  // Tests each line against the known keys in turn. A key that opens a block hands the same
  // tokenizer to that block's parser, which reads on to the block's end before this loop takes its
  // next line.
  while (t.NextLine() != T::kEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    // The included file is read at this very point with its own tokenizer, so its keys take effect
    // before the lines that follow here, and this file resumes where it stood.
    if (t.GetString("INCLUDEFILE", &value, nullptr) && ReadFile(value.c_str()) != 0) return EngineCore::kError;
    if (t.GetString("SEARCHPATH", &value, nullptr)) {
      // The list is checked before and after the call, so that only a path this scene really
      // brought in is recorded. One that was there already, or that was not taken up, is left out.
      bool present = false;
      for (int i = 0; i < EngineCore::SearchPathCount(); ++i) present = present || value == EngineCore::SearchPath(i);
      EngineCore::AddTemporarySearchPath(value.c_str());
      bool added = false;
      for (int i = 0; i < EngineCore::SearchPathCount(); ++i) added = added || value == EngineCore::SearchPath(i);
      if (!present && added) scene_.searchPaths_.push_back(value);
    }
    if (t.GetString("GROUPMETHOD", &value, nullptr)) {
      // Compares only the first 7 characters, so text after the word does not matter; LINKSINGLE
      // is matched the same way on 10. Other words leave the method as it was.
      if (value.compare(0, 7, "DYNAMIC") == 0) scene_.SetGroupMethod(kGroupMethodDynamic);
      if (value.compare(0, 10, "LINKSINGLE") == 0) scene_.SetGroupMethod(kGroupMethodLinkSingle);
    }
    if (t.GetString("FONTFILE", &value, nullptr) && scene_.LoadFont(value.c_str()) != 0) return EngineCore::kError;
    if (t.GetString("MASFILE", &value, nullptr)) {
      MasArchive* archive = nullptr;
      if (EngineCore::OpenTemporaryMasFile(&archive, value.c_str()) != 0) return EngineCore::kError;
      // Opening can succeed without handing back an archive; only a real one is recorded.
      if (archive != nullptr) scene_.archives_.push_back(archive);
    }
    if (t.GetInts("AMBIENTCOLOR", &ri, &gi, &bi)) {
      scene_.ambient_ = {static_cast<float>(ri) * Scene::kByteToUnit, static_cast<float>(gi) * Scene::kByteToUnit,
                         static_cast<float>(bi) * Scene::kByteToUnit};
    }
    if (t.GetString("FOGMODE", &value, nullptr)) {
      // An unknown word leaves the fog mode unchanged.
      if (value == "LINEAR") scene_.fogMode_ = fog_modes::kLinear;
      if (value == "EXP") scene_.fogMode_ = fog_modes::kExp;
      if (value == "EXP2") scene_.fogMode_ = fog_modes::kExp2;
    }
    if (t.GetInts("FOGCOLOR", &ri, &gi, &bi)) {
      // Stored in the order blue, green, red, the reverse of the file's order.
      scene_.fogColour_[0] = static_cast<uint16_t>(bi);
      scene_.fogColour_[1] = static_cast<uint16_t>(gi);
      scene_.fogColour_[2] = static_cast<uint16_t>(ri);
    }
    if (t.GetFloats("FOGIN", &f)) scene_.fogStart_ = f;
    if (t.GetFloats("FOGOUT", &f)) scene_.fogEnd_ = f;
    if (t.GetFloats("FOGDENSITY", &f)) scene_.fogDensity_ = f;
    if (t.GetString("VIEW", &value, nullptr) && ParseView(t, value, nullptr, 1) != 0) return EngineCore::kError;
    if (t.GetString("GROUP", &value, nullptr) && ParseGroup(t, value) != 0) return EngineCore::kError;
    if (t.GetString("INSTANCE", &value, nullptr)) {
      // The block is read completely, nested blocks included, before the builder sees it, so a
      // syntax or depth error inside it builds no part of it.
      auto block = std::make_unique<SceneInstanceBlock>();
      block->name = Cut(value, SceneInstanceBlock::kNameCapacity);
      // Counted when the block starts, so a block that VISGROUPS later discards still moves the
      // progress on.
      SceneProgress::ParseStep();
      bool kept = true;
      if (ParseInstance(t, block.get(), &kept, 1) != 0) return EngineCore::kError;
      SceneInstanceBuilder* builder = scene_.InstanceBuilder();
      // Without a builder, instance blocks are read and dropped, and the rest of the scene still
      // loads.
      if (kept && builder != nullptr && builder->Build(scene_, *block) != 0) return EngineCore::kError;
    }
    if (t.GetString("LIGHT", &value, nullptr) && ParseLight(t, value) != 0) return EngineCore::kError;
  }
  return 0;
}

int SceneFileReader::CheckDepth(int depth) {
  // Top-level blocks have depth 1, so 64 levels pass and the 65th is refused.
  if (depth <= kMaxBlockDepth) return 0;
  EngineCore::ReportError(EngineCore::kError, "Scene file blocks nested more than %d levels deep", kMaxBlockDepth);
  return EngineCore::kError;
}

int SceneFileReader::ParseView(T& t, const std::string& name, View* parent, int depth) {
  if (CheckDepth(depth) != 0) return EngineCore::kError;
  View* view = nullptr;
  // Created before the block is read, because its own field of view and clip planes serve as the
  // defaults below.
  if (scene_.CreateView(&view, name.c_str()) != 0) return EngineCore::kError;
  Vec3f position, angles, direction;
  bool byDirection = false;
  float size[2] = {0.0f, 0.0f};
  float centre[2] = {0.0f, 0.0f};
  int colour[3] = {72, 72, 72};
  bool clear = false;
  // A block without FOV or CLIPPLANES keeps the view's own defaults.
  float fov[2];
  view->GetFieldOfView(&fov[0], &fov[1]);
  float clip[2] = {view->NearClip(), view->FarClip()};
  std::string background;
  std::string value;

  // The values live outside the loop and are applied after it, so keys may come in any order and a
  // repeated key replaces the earlier value. The end of the file closes the block as well.
  while (t.NextLine() != T::kEnd && t.GetState() != T::kBlockEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    if (t.GetString("VIEW", &value, nullptr) && ParseView(t, value, view, depth + 1) != 0) {
      // The caller gets no pointer to this view, so it has to be destroyed here before the error
      // is passed up. The background failure below is handled the same way.
      scene_.DestroyView(view);
      return EngineCore::kError;
    }
    t.GetFloats("POS", &position.x, &position.y, &position.z);
    float degrees[2];
    // Read into a separate pair, because `fov` already holds values in the view's own unit and
    // only the file's degrees may be scaled.
    if (t.GetFloats("FOV", &degrees[0], &degrees[1])) {
      fov[0] = degrees[0] * kSceneDegree;
      fov[1] = degrees[1] * kSceneDegree;
    }
    t.GetInts("COLOR", &colour[0], &colour[1], &colour[2]);
    t.GetFloats("CLIPPLANES", &clip[0], &clip[1]);
    // ORIENT and DIR exclude each other; the one that comes later in the block wins.
    if (t.GetFloats("ORIENT", &angles.x, &angles.y, &angles.z)) byDirection = false;
    if (t.GetFloats("DIR", &direction.x, &direction.y, &direction.z)) byDirection = true;
    t.GetFloats("SIZE", &size[0], &size[1]);
    t.GetFloats("CENTER", &centre[0], &centre[1]);
    if (t.GetString("CLEAR", &value, nullptr)) clear = IsTrue(value);
    t.GetString("BGMAP", &background, nullptr);
  }

  view->SetProjectionFlags(0);
  const float w = ScreenValue(size[0], View::ScreenWidth());
  const float h = ScreenValue(size[1], View::ScreenHeight());
  const float cx = ScreenValue(centre[0], View::ScreenWidth());
  const float cy = ScreenValue(centre[1], View::ScreenHeight());
  // CENTER names the middle, the viewport wants its corner. On an 800 by 600 screen, SIZE 0.5 0.5
  // and CENTER 0.5 0.5 give 400 by 300 around (400, 300), so the corner is (200, 150).
  view->SetViewport(cx - w * 0.5f, cy - h * 0.5f, w, h, false);
  view->SetFieldOfView(fov[0], fov[1], 0);
  view->SetClipPlanes(clip[0], clip[1]);
  view->SetColor(colour[0], colour[1], colour[2]);
  view->SetFlag32(true);
  view->SetClear(clear);
  if (byDirection) {
    // The stored position is the eye negated; the view looks from the eye along DIR.
    view->SetPosition(-position.x, -position.y, -position.z);
    // The target is a point, not a direction: POS 0 5 0 with DIR 0 0 1 passes (0, -5, 0) as the
    // position and (0, -5, -1) as the point to aim at.
    view->AimAt(-(position.x + direction.x), -(position.y + direction.y), -(position.z + direction.z));
  } else {
    // With ORIENT the position goes in as written, not negated as in the DIR case, so switching a
    // block from one key to the other also changes what its POS means.
    view->SetPlacement(position.x, position.y, position.z, angles.x, angles.y, angles.z);
  }
  if (!background.empty() && scene_.LoadViewBackground(view, background.c_str()) != 0) {
    scene_.DestroyView(view);
    return EngineCore::kError;
  }
  // Joined to its parent or to the scene only as the last step, so a view that failed on the way
  // is never linked in.
  if (parent != nullptr) {
    parent->LinkChild(view, nullptr);
  } else {
    scene_.AddView(view);
  }
  return 0;
}

int SceneFileReader::ParseLight(T& t, const std::string& name) {
  uint32_t kind = 0;
  // These defaults hold for keys the block leaves out: an active light of intensity 1 and range
  // 100, black, casting no shadow.
  bool active = true;
  bool castShadow = false;
  Vec3f position, direction;
  int colour[3] = {0, 0, 0};
  float range = 100.0f;
  float intensity = 1.0f;
  Vec4f planes[Light::kPlanes];
  std::string value;

  while (t.NextLine() != T::kEnd && t.GetState() != T::kBlockEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    if (t.GetString("TYPE", &value, nullptr)) {
      // An unknown word gives kind 0. Such a light is still created, but gets only its name,
      // colour, intensities and active state.
      kind = value == "DIRECTIONAL" ? light_flags::kDirectional
             : value == "STATICOMNI" ? light_flags::kStaticOmni
             : value == "MOVINGOMNI" ? light_flags::kMovingOmni
             : value == "VOLUME"     ? light_flags::kVolume
                                     : 0;
    }
    t.GetFloats("POS", &position.x, &position.y, &position.z);
    t.GetFloats("DIR", &direction.x, &direction.y, &direction.z);
    t.GetInts("COLOR", &colour[0], &colour[1], &colour[2]);
    float unused;
    // RANGE carries two numbers; the first is read only to get at the second.
    t.GetFloats("RANGE", &unused, &range);
    t.GetFloats("INTENSITY", &intensity);
    if (t.GetString("ACTIVE", &value, nullptr)) {
      // Words other than TRUE and FALSE leave the value as it was. CASTSHADOW below follows the
      // same rule.
      if (value == "TRUE") active = true;
      if (value == "FALSE") active = false;
    }
    if (t.GetString("CASTSHADOW", &value, nullptr)) {
      if (value == "TRUE") castShadow = true;
      if (value == "FALSE") castShadow = false;
    }
    for (int i = 0; i < Light::kPlanes; ++i) {
      // Builds the keys PLANE0, PLANE1 and so on. The index is a single digit, so this holds for
      // at most 10 planes.
      const char key[] = {'P', 'L', 'A', 'N', 'E', static_cast<char>('0' + i), '\0'};
      t.GetFloats(key, &planes[i].x, &planes[i].y, &planes[i].z, &planes[i].w);
    }
  }

  Light* light = nullptr;
  // Created only after the block has been read, because the kind is needed here and TYPE may stand
  // on any of its lines.
  if (scene_.CreateLight(&light, name.c_str(), kind) != 0) return EngineCore::kError;
  if (kind == light_flags::kDirectional) {
    light->SetDirection(direction.x, direction.y, direction.z);
    // A directional light casts shadows whatever CASTSHADOW says; for the omni kinds the key is
    // read but not applied. Only a volume light takes its value.
    light->SetCastShadow(true);
  } else if (kind == light_flags::kMovingOmni || kind == light_flags::kStaticOmni) {
    light->SetPosition(position.x, position.y, position.z);
    light->SetRange(range);
  } else if (kind == light_flags::kVolume) {
    light->SetPosition(position.x, position.y, position.z);
    light->SetCastShadow(castShadow);
    for (int i = 0; i < Light::kPlanes; ++i) light->SetPlane(i, planes[i].x, planes[i].y, planes[i].z, planes[i].w);
  }
  // The colour goes in first, so the intensities that follow do not scale it.
  const uint32_t packed = (static_cast<uint32_t>(colour[0] & 0xFF) << 16) |
                          (static_cast<uint32_t>(colour[1] & 0xFF) << 8) | static_cast<uint32_t>(colour[2] & 0xFF);
  // Packed as 0xRRGGBB: 255 128 0 gives 0xFF8000. Each part keeps its low 8 bits only, so 256
  // wraps to 0.
  light->SetColourPacked(2, packed);
  // Slots are numbered from 1, and all of them get the same intensity.
  for (int slot = 1; slot <= Light::kSlots; ++slot) light->SetIntensity(slot, intensity);
  light->SetActive(active);
  return 0;
}

int SceneFileReader::ParseGroup(T& t, const std::string& name) {
  Group* group = scene_.CreateGroup();
  uint32_t kind = 0;
  std::string value;
  while (t.NextLine() != T::kEnd && t.GetState() != T::kBlockEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    if (t.GetString("TYPE", &value, nullptr)) {
      // A later TYPE replaces an earlier one, and an unknown word gives kind 0.
      kind = value == "STORAGE" ? Group::kStorage : value == "INSTANCE" ? Group::kInstanceKind : 0;
    }
    // Here INSTANCE and LIGHT are plain names, not the start of a block. They are only noted,
    // without looking anything up, so this code does not need them to exist yet.
    if (t.GetString("INSTANCE", &value, nullptr)) group->AddInstanceName(value.c_str());
    if (t.GetString("LIGHT", &value, nullptr)) group->AddLightName(value.c_str());
    if (t.GetString("LINK", &value, nullptr)) group->AddLink(value.c_str());
    if (t.GetString("ADJACENT", &value, nullptr)) group->AddAdjacent(value.c_str());
  }
  // Name and kind are set before AddGroup, so the group is complete when the scene takes it in.
  group->SetName(name.c_str());
  group->SetKind(kind);
  scene_.AddGroup(group);
  return 0;
}

// `depth` is the number of nested blocks already open inside the discarded one. Starting at 0, a
// nested INSTANCE raises it to 1, its end brings it back to 0, and the next end closes the
// discarded block. The tokenizer then stands on that end, just as after a normal read.
void SceneFileReader::SkipBlock(T& t, int depth) {
  while (t.NextLine() != T::kEnd) {
    if (t.GetState() == T::kBlockEnd) {
      if (depth-- == 0) return;
    } else if (t.GetState() == T::kKeyLine && t.GetString("INSTANCE", nullptr, nullptr)) {
      ++depth;
    }
  }
}

// Nothing is built here. Most keys become steps, appended in the order of the file, so the builder
// can follow that order; placement, planes and visibility groups are single values of the block,
// where the last one given wins.
int SceneFileReader::ParseInstance(T& t, SceneInstanceBlock* block, bool* kept, int depth) {
  if (CheckDepth(depth) != 0) return EngineCore::kError;
  using Step = SceneInstanceStep;
  namespace ib = scene_instance_bits;
  namespace mb = scene_mesh_bits;
  *kept = true;
  // -1 stands for a limit not given yet. Both limits live on through the block, so a later LODIN
  // or LODOUT is recorded together with the last value of the other.
  float lodIn = -1.0f, lodOut = -1.0f;
  std::string value, second;
  int n = 0;

  // The returned reference points into the vector and is valid only until the next step is added,
  // so fill one step before adding another.
  auto add = [block](Step::Kind kind) -> Step& {
    block->steps.emplace_back();
    block->steps.back().kind = kind;
    return block->steps.back();
  };
  // A key whose TRUE sets `onSet` and clears `onClear`, and whose other words set
  // `offSet` and clear `offClear`.
  auto flagKey = [&](const char* key, Step::Kind kind, uint32_t onSet, uint32_t onClear, uint32_t offSet,
                     uint32_t offClear) {
    // A missing key adds no step at all, which differs from FALSE: FALSE records an explicit
    // change of the flags.
    if (!t.GetString(key, &value, nullptr)) return;
    Step& s = add(kind);
    s.flag = IsTrue(value);
    s.set = s.flag ? onSet : offSet;
    s.clear = s.flag ? onClear : offClear;
  };

  while (t.NextLine() != T::kEnd && t.GetState() != T::kBlockEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    if (t.GetInts("VISGROUPS", &n)) {
      block->visibilityGroups = static_cast<uint32_t>(n);
      // Every group bit of the block must be in the load mask. Groups 5 with mask 4 leave 4, which
      // is not 5, so the block is dropped; with mask 7 it stays. A value of 0 is kept under any
      // mask.
      if ((block->visibilityGroups & EngineCore::LoadVisGroupMask()) != block->visibilityGroups) {
        // Not loaded at all: skip to this block's own end, past any nested block.
        SkipBlock(t, t.GetString("INSTANCE", nullptr, nullptr) ? 1 : 0);
        *kept = false;
        // Being discarded is not an error. The caller looks at `kept` and throws away the block
        // with the steps gathered so far.
        return 0;
      }
    }
    if (t.GetString("INSTANCE", &value, nullptr)) {
      auto child = std::make_unique<SceneInstanceBlock>();
      child->name = Cut(value, SceneInstanceBlock::kNameCapacity);
      child->nested = true;
      // Nested blocks count as progress steps just like top-level ones.
      SceneProgress::ParseStep();
      bool childKept = true;
      if (ParseInstance(t, child.get(), &childKept, depth + 1) != 0) return EngineCore::kError;
      // The step is added only once the child has been read and kept, so a discarded child leaves
      // no empty step behind. Ownership moves into the parent's step.
      if (childKept) add(Step::kChild).child = std::move(child);
    }
    if (t.GetString("MESHFILE", &value, nullptr)) add(Step::kMeshFile).text = value;
    if (t.GetString("ANIMFILE", &value, nullptr)) {
      std::string start;
      // AUTOSTART is looked up on the line of ANIMFILE itself; without it the animation does not
      // start by itself.
      const bool autostart = t.GetString("AUTOSTART", &start, nullptr) && IsTrue(start);
      Step& s = add(Step::kAnimFile);
      s.text = value;
      s.flag = autostart;
    }
    // Each of the two keys records a step with both limits. LODIN 0 followed by LODOUT 150 gives
    // the steps (0, -1) and (0, 150), so the second completes the first.
    if (t.GetFloats("LODIN", &lodIn)) {
      Step& s = add(Step::kLodRange);
      s.values[0] = lodIn;
      s.values[1] = lodOut;
    }
    if (t.GetFloats("LODOUT", &lodOut)) {
      Step& s = add(Step::kLodRange);
      s.values[0] = lodIn;
      s.values[1] = lodOut;
    }
    if (t.GetInts("ZBIAS", &n)) add(Step::kZBias).number = n;
    // The four masks are set and clear for TRUE, then set and clear for any other word. Here TRUE
    // sets the flag and anything else clears it.
    flagKey("HATTARGET", Step::kMeshFlags, mb::kHatTarget, 0, 0, mb::kHatTarget);
    flagKey("COLLTARGET", Step::kMeshFlags, mb::kCollisionTarget, 0, 0, mb::kCollisionTarget);
    flagKey("SPHERETARGET", Step::kMeshFlags, mb::kSphereTarget, 0, 0, mb::kSphereTarget);
    // The flag means the opposite of the key, so TRUE clears it and other words set it. RENDER and
    // CHANGE below are turned round in the same way.
    flagKey("ZBUFFER", Step::kMeshFlags, 0, mb::kNoDepthBuffer, mb::kNoDepthBuffer, 0);
    if (t.GetString("SHADOWCASTER", &value, nullptr) && IsTrue(value)) add(Step::kShadowCaster);
    // A shadow object is also recorded as a caster, as two steps in this order. Words other than
    // TRUE add nothing, so this key cannot undo an earlier one; the same goes for SHADOWCASTER and
    // MORPHTARGET.
    if (t.GetString("SHADOWOBJECT", &value, nullptr) && IsTrue(value)) {
      add(Step::kShadowCaster);
      add(Step::kMeshFlags).set = mb::kShadowObject;
    }
    flagKey("SHADOWRECEIVER", Step::kShadowReceiver, mb::kShadowReceiver, 0, 0, mb::kShadowReceiver);
    flagKey("REFLECTOR", Step::kReflector, mb::kReflector, 0, 0, mb::kReflector);
    if (t.GetString("MORPHTARGET", &value, nullptr) && IsTrue(value)) add(Step::kMeshFlags).set = mb::kMorphTarget;
    // Either POS or ORIENT alone marks the placement as given; the other then keeps the block's
    // default.
    if (t.GetFloats("POS", &block->position.x, &block->position.y, &block->position.z)) block->placementGiven = true;
    if (t.GetFloats("ORIENT", &block->orientation.x, &block->orientation.y, &block->orientation.z)) {
      block->placementGiven = true;
    }
    flagKey("MOVEABLE", Step::kInstanceFlags, ib::kMoving, 0, 0, ib::kMoving);
    // TRUE also marks the instance as moving, but another word clears the stamp flag alone,
    // because the moving flag may have come from MOVEABLE. BILLBOARD works the same way.
    flagKey("STAMP", Step::kInstanceFlags, ib::kStamp | ib::kMoving, 0, 0, ib::kStamp);
    flagKey("BILLBOARD", Step::kInstanceFlags, ib::kBillboardUpright | ib::kMoving, 0, 0, ib::kBillboardUpright);
    flagKey("RENDER", Step::kInstanceFlags, 0, ib::kNotUpdated, ib::kNotUpdated, 0);
    flagKey("CHANGE", Step::kInstanceFlags, 0, ib::kUnchanging, ib::kUnchanging, 0);
    if (t.GetInts("SPECIAL1", &n)) add(Step::kSpecial1).number = n;
    if (t.GetInts("SPECIAL2", &n)) add(Step::kSpecial2).number = n;
    if (t.GetInts("PLANES", &block->planes)) block->planesGiven = true;
    if (t.GetString("ACTOR", &value, nullptr)) add(Step::kActor).text = value;
    if (t.GetString("HATACTOR", &value, nullptr)) add(Step::kHatActor).text = value;
    // The only key here that takes two words; both go into one step.
    if (t.GetString("RESPONSE", &value, &second)) {
      Step& s = add(Step::kResponse);
      s.text = value;
      s.text2 = second;
    }
  }
  // Reached at the block's end and also at the end of the file, so an unclosed last block is
  // accepted with what it held.
  return 0;
}

// ---------------------------------------------------------------------------------------

int Scene::ReadSceneFile(const char* fileName) {
  // A new reader for each call starts with an empty include chain.
  SceneFileReader reader(*this);
  return reader.ReadFile(fileName);
}

int Scene::ReadSceneText(const uint8_t* data, size_t size) {
  SceneFileReader reader(*this);
  return reader.ReadText(data, size, "");
}

// Adds to `*counter` rather than setting it, so the caller chooses the starting value; with a null
// counter only the lookup result matters. Included files are not followed and VISGROUPS is not
// looked at, so the count can differ from what a load builds.
int CountSceneMeshes(const char* fileName, int* counter) {
  SceneFileBytes file;
  // Looks on disk only, unlike ReadFile, so a scene that exists just inside an archive is reported
  // as an error here.
  if (fileName == nullptr || fileName[0] == '\0' || !FindSceneFile(fileName, false, &file)) {
    EngineCore::ReportError(EngineCore::kError, "Illegal scene file name %s", fileName != nullptr ? fileName : "");
    return EngineCore::kError;
  }
  T t(file.bytes.data(), file.bytes.size());
  bool instanceOpen = false;
  while (t.NextLine() != T::kEnd) {
    if (t.GetState() != T::kKeyLine) continue;
    if (instanceOpen && t.GetString("MESHFILE", nullptr, nullptr)) {
      if (counter != nullptr) ++*counter;
      // Cleared at the first mesh, so an INSTANCE with three MESHFILE lines for its detail levels
      // counts once.
      instanceOpen = false;
    }
    if (t.GetString("INSTANCE", nullptr, nullptr)) instanceOpen = true;
  }
  return 0;
}
