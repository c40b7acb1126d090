// Vehicle sounds: the sound-set reader, the default sets, the engine layers' cross-fade and
// every car's per-frame requests.
#include "audio/vehicle_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_sample.h"
#include "audio/sound.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

// A slot's number is its place in this table, so the order must agree with the kSound constants.
// The engine layers come first, in the order of their RPM ranges, and the variants of a shift or
// backfire sound stand next to each other because ThirdOf adds 0 to 2 to the first. The name is
// the part of a file's key after "VS_INSIDE_" or "VS_OUTSIDE_". Mode 1 is a loop that sounds as
// long as it is requested, mode 0 a sound played once; the group selects the attenuation.
const VehicleSoundSlotInfo kVehicleSoundSlotInfo[kVehicleSoundSlots] = {
    {"ENGINE_1", 1, kGroupEngine},
    {"ENGINE_2", 1, kGroupEngine},
    {"ENGINE_3", 1, kGroupEngine},
    {"ENGINE_4", 1, kGroupEngine},
    {"ENGINE_5", 1, kGroupEngine},
    {"WIND_NOISE", 1, kGroupOther},
    {"ROADNOISE_DRY", 1, kGroupOther},
    {"ROADNOISE_WET", 1, kGroupOther},
    {"ROADNOISE_GRASS", 1, kGroupOther},
    {"ROADNOISE_DIRT", 1, kGroupOther},
    {"ROADNOISE_GRAVEL", 1, kGroupOther},
    {"ROADNOISE_RUMBLESTRIP", 1, kGroupOther},
    {"SHIFT_UP_1", 0, kGroupShift},
    {"SHIFT_UP_2", 0, kGroupShift},
    {"SHIFT_UP_3", 0, kGroupShift},
    {"SHIFT_DOWN_1", 0, kGroupShift},
    {"SHIFT_DOWN_2", 0, kGroupShift},
    {"SHIFT_DOWN_3", 0, kGroupShift},
    {"BACKFIRE_1", 0, kGroupShift},
    {"BACKFIRE_2", 0, kGroupShift},
    {"BACKFIRE_3", 0, kGroupShift},
    {"TIRE_SCRUB", 1, kGroupOther},
    {"SKID_DRY", 1, kGroupOther},
    {"SKID_WET", 1, kGroupOther},
    {"SKID_GRASS", 1, kGroupOther},
    {"SKID_DIRT", 1, kGroupOther},
    {"SKID_GRAVEL", 1, kGroupOther},
    {"SCRAPING", 1, kGroupOther},
    {"HIT_WALL_1", 0, kGroupOther},
    {"HIT_WALL_2", 0, kGroupOther},
    {"HIT_WALL_3", 0, kGroupOther},
    {"HIT_WALL_4", 0, kGroupOther},
    {"HIT_WALL_5", 0, kGroupOther},
    {"HIT_OTHERCAR_1", 0, kGroupOther},
    {"HIT_OTHERCAR_2", 0, kGroupOther},
    {"HIT_OTHERCAR_3", 0, kGroupOther},
    {"HIT_OTHERCAR_4", 0, kGroupOther},
    {"HIT_OTHERCAR_5", 0, kGroupOther},
    {"HIT_CONE", 0, kGroupOther},
    {"ENGINE_STARTING", 1, kGroupShift},
    {"ENGINE_STARTER", 0, kGroupShift},
    {"SPEED_LIMITER_TOGGLE", 0, kGroupShift},
    {"LAUNCH_CONTROL_TOGGLE", 0, kGroupShift},
    {"ON_FIRE", 1, kGroupOther},
    {"HORN", 1, kGroupEngine},
};

namespace {

// Decimal fractions such as 0.1, 0.6 and 0.3 need not add up to exactly 1 as floats, so a small
// difference is allowed.
constexpr float kTermSumTolerance = 0.00001f;
constexpr int kEnginePriority = 2;
// The shift slots' thirds of the 15-bit draw: below the first the third slot of the group,
// below the second the second, else the first.
constexpr int kFirstThird = 10922;
// 32768 does not divide by three: two ranges hold 10922 draws each and the last one 10924.
constexpr int kSecondThird = 21844;
constexpr int kRandomRange = 32768;
// Trigger turns a variant into the playing priority and adds 1 for the local car, so a shift plays
// at 2 for the player and at 1 for others.
constexpr int kShiftVariant = 1;
constexpr int kBackfireVariant = 2;
constexpr int kScrapingVariant = 1;
constexpr int kMaxPriority = 3;
// A car without the full model knows neither ratio.
constexpr float kUnknownRatio = 0.5f;

// Draws from the shared random tables (never the simulation's stream).
int DrawR() {
  // A uniform draw of 0.5 gives 16384. Should a draw reach 1, the product would be 32768, one past
  // the range, hence the clamp.
  const int r = static_cast<int>(GetRandom().NextUniform() * kRandomRange);
  return std::clamp(r, 0, kRandomRange - 1);
}
float DrawU() { return GetRandom().NextUniform(); }

// With first = 12, draws of 0 to 10921 give slot 14, 10922 to 21843 slot 13 and the rest slot 12.
int ThirdOf(int first, int r) {
  if (r < kFirstThird) return first + 2;
  if (r < kSecondThird) return first + 1;
  return first;
}

// The key of a prepared line: the text before its first "=" (empty without one).
std::string KeyOf(const char* line) {
  const char* eq = std::strchr(line, '=');
  return eq == nullptr ? std::string() : std::string(line, static_cast<size_t>(eq - line));
}

// A layer's keys on one line.
void ReadLayerLine(LineParser& parser, EngineLayer* layer) {
  // A key that is not on the line leaves its field as it was, so a car's own file can change one
  // limit of a layer and keep the others from the defaults.
  float rpm = 0.0f;
  if (parser.GetFloats("MinimumRPM", &rpm)) layer->min = rpm * kRpmToRadians;
  if (parser.GetFloats("MaximumRPM", &rpm)) layer->max = rpm * kRpmToRadians;
  if (parser.GetFloats("NaturalRPM", &rpm)) {
    const float natural = rpm * kRpmToRadians;
    // The reciprocal lets Play get the pitch with one multiplication: 1 at the natural speed, 2 at
    // twice that speed. A natural speed of 0 or less gives a scale of 0 instead of a division by
    // zero.
    layer->scale = natural > 0.0f ? 1.0f / natural : 0.0f;
  }
}

// Three terms from one line set: taken only together and only when they sum to 1.
struct TermReading {
  float values[3] = {0.0f, 0.0f, 0.0f};
  // Tells a file without these keys, which must leave the terms alone, from one that sets them.
  bool any = false;
};

void ApplyTerms(const TermReading& reading, EngineVolumeTerms* terms) {
  if (!reading.any) return;
  const float sum = reading.values[0] + reading.values[1] + reading.values[2];
  if (!(std::fabs(sum - 1.0f) <= kTermSumTolerance)) return;  // NaN never passes
  terms->minimum = reading.values[0];
  terms->throttleFraction = reading.values[1];
  terms->revFraction = reading.values[2];
}

// Called for each line, so the three keys may stand on separate lines and in any order; the values
// gather in the reading until ApplyTerms judges them at the end of the file.
void ReadTerms(LineParser& parser, const char* prefix, TermReading* reading) {
  static const char* const kSuffixes[3] = {"EngineVolumeMinimum", "EngineVolumeThrottleFraction",
                                           "EngineVolumeRevFraction"};
  for (int i = 0; i < 3; ++i) {
    const std::string key = std::string(prefix) + kSuffixes[i];
    float v = 0.0f;
    if (parser.GetFloats(key.c_str(), &v)) {
      reading->values[i] = v;
      reading->any = true;
    }
  }
}

// The comparison is exact, so the key must come from a prepared line. The slot is written only on
// a match; an unknown name returns false and the line goes on to the other readers.
bool SlotKey(const std::string& key, const char* prefix, int* slot) {
  const size_t n = std::strlen(prefix);
  if (key.size() <= n || key.compare(0, n, prefix) != 0) return false;
  const std::string name = key.substr(n);
  for (int i = 0; i < kVehicleSoundSlots; ++i) {
    if (name == kVehicleSoundSlotInfo[i].name) {
      *slot = i;
      return true;
    }
  }
  return false;
}

// A line without a value the parser can read gives an empty string. Stored in a slot, that makes
// Load create no sample for it, even where the defaults had named a file.
std::string QuotedValue(LineParser& parser, const std::string& key) {
  char value[LineParser::kLineSize] = {};
  if (!parser.GetQuoted(key.c_str(), value, sizeof value)) return {};
  return value;
}

DefaultSoundSets& Defaults() {
  static DefaultSoundSets sets;
  return sets;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// One set of volume terms and group attenuations for all cars. ReadSoundSetFile writes it, Load
// copies the attenuation into samples, and EngineVolume reads the terms on each update.
SoundSetGlobals& GetSoundSetGlobals() {
  static SoundSetGlobals globals;
  return globals;
}

// Changes the two sets in place: slots and layer keys the file does not name keep their values,
// which is how a car's own file is laid over the defaults. Volume terms and attenuation go to the
// shared globals instead.
bool ReadSoundSetFile(const char* path, SoundSetSources* inside, SoundSetSources* outside) {
  DataFile file;
  // On a failed open nothing has been changed yet, neither the sets nor the globals.
  if (path == nullptr || path[0] == '\0' || !file.OpenRead(path, true)) return false;
  SoundSetGlobals& globals = GetSoundSetGlobals();
  TermReading player, other;
  LineParser parser;
  static const char* const kGroupNames[kSoundGroups] = {"Engine", "Shift", "Other"};
  // The lines of an engine-layer block are kept and read once for every set it names.
  std::vector<std::string> block;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    const std::string key = KeyOf(parser.RawLine());
    int slot = -1;
    if (SlotKey(key, "VS_INSIDE_", &slot)) {
      inside->files[slot] = QuotedValue(parser, key);
      continue;
    }
    if (SlotKey(key, "VS_OUTSIDE_", &slot)) {
      outside->files[slot] = QuotedValue(parser, key);
      continue;
    }
    bool toInside = false, toOutside = false;
    int layer = -1;
    // The plain key fills the layer in both sets, the two longer ones in a single set; the number
    // after "=" is the layer.
    if (parser.GetInts("EngineRPMSound", &layer)) {
      toInside = toOutside = true;
    } else if (parser.GetInts("EngineRPMSoundInside", &layer)) {
      toInside = true;
    } else if (parser.GetInts("EngineRPMSoundOutside", &layer)) {
      toOutside = true;
    }
    if (toInside || toOutside) {
      // The block runs to a line that begins with "}", or to the end of the file.
      block.clear();
      LineParser inner;
      while (file.ReadLine(inner.RawLine(), LineParser::kLineSize) != nullptr) {
        inner.Prepare();
        if (inner.RawLine()[0] == '}') break;
        block.emplace_back(inner.RawLine());
      }
      // The number is checked only after the block has been read to its end. Otherwise the lines
      // of a skipped block would be taken for lines of the file itself.
      if (layer < 0 || layer >= kEngineLayers) continue;  // no such layer: the block is skipped
      for (SoundSetSources* set : {toInside ? inside : nullptr, toOutside ? outside : nullptr}) {
        if (set == nullptr) continue;
        for (const std::string& line : block) {
          inner.SetLine(line.c_str());
          ReadLayerLine(inner, &set->layers[layer]);
        }
      }
      continue;
    }
    ReadTerms(parser, "player", &player);
    ReadTerms(parser, "non-player", &other);
    for (int g = 0; g < kSoundGroups; ++g) {
      const std::string name = kGroupNames[g];
      // The keys are built from the group and the property, for instance "ShiftRange" or
      // "OtherAmbient". The values go straight into the globals, so the file read last decides
      // them for the cars loaded after it.
      parser.GetFloats((name + "Range").c_str(), &globals.groups[g].range);
      parser.GetFloats((name + "Shape").c_str(), &globals.groups[g].shape);
      parser.GetFloats((name + "Ambient").c_str(), &globals.groups[g].ambient);
    }
  }
  file.Close();
  // The terms can be judged only now, since any later line could still have completed or changed
  // the three values.
  ApplyTerms(player, &globals.player);
  ApplyTerms(other, &globals.other);
  return true;
}

// The file is read on first use and the result kept until ResetDefaultSoundSets. A failed read
// leaves the flag unset, so the next call tries again.
const DefaultSoundSets& GetDefaultSoundSets() {
  DefaultSoundSets& sets = Defaults();
  if (!sets.read) {
    char path[512];
    // The parts are joined as they are, so the configured folders must bring their own separators.
    std::snprintf(path, sizeof path, "%s%s%s", GetConfig().GetSeasonDir(), GetConfig().GetVehiclesDir(),
                  kDefaultSoundSetFile);
    sets.inside = SoundSetSources();
    sets.outside = SoundSetSources();
    sets.read = ReadSoundSetFile(path, &sets.inside, &sets.outside);
    if (!sets.read) TRACE(1, "Could not read the default vehicle sounds %s", path);
  }
  return sets;
}

// The next GetDefaultSoundSets reads the file again. The globals are reset with it, because set
// files write into them too.
void ResetDefaultSoundSets() {
  Defaults() = DefaultSoundSets();
  GetSoundSetGlobals() = SoundSetGlobals();
}

// ---------------------------------------------------------------------------------------
// EngineLayerSet

EngineLayerSet::EngineLayerSet() = default;
// Defined here, where AudioSample is a complete type, because deleting the owned samples needs its
// definition.
EngineLayerSet::~EngineLayerSet() = default;

// Counts only the unbroken run from the first slot: with ENGINE_1 and ENGINE_3 but no ENGINE_2 the
// count is 1 and the third layer is not played. Play relies on this and uses the samples below
// layerCount without a null check.
void EngineLayerSet::CountLayers() {
  layerCount = 0;
  while (layerCount < kEngineLayers && samples[layerCount] != nullptr) ++layerCount;
}

// Sounds the lowest layer whose range holds the speed, together with the next one where the two
// overlap, and releases the rest. At most two layers play at a time. The layers must stand in
// rising order of speed, since only the direct neighbour is considered for the fade.
void EngineLayerSet::Play(float w, const Vec3f& position, const Vec3f& velocity, float volume) {
  int i = 0;
  for (; i < layerCount; ++i) {
    // Both limits belong to the range. The layers passed on the way do not cover the speed, so
    // they are released.
    if (w >= layers[i].min && w <= layers[i].max) break;
    samples[i]->Release();
  }
  // No range holds the speed, and the loop has already released all layers.
  if (i >= layerCount) return;
  // Alone means that there is no higher layer or that its range has not begun yet.
  const bool alone = i + 1 >= layerCount || w < layers[i + 1].min;
  int last = i;
  if (alone) {
    samples[i]->Play(kEnginePriority, position, velocity, volume, w * layers[i].scale, 0);
  } else {
    // Equal power across the overlap; an overlap without width gives t = 0.
    const float width = layers[i].max - layers[i + 1].min;
    // For an overlap from 2500 to 3000 RPM, a speed of 2750 gives t = 0.5 and both layers about
    // 0.707 of the volume. The squares of the two factors always add up to 1, so the loudness does
    // not dip in the middle.
    const float t = width > 0.0f ? Clamp01((w - layers[i + 1].min) / width) : 0.0f;
    samples[i]->Play(kEnginePriority, position, velocity, std::sqrt(1.0f - t) * volume, w * layers[i].scale, 0);
    samples[i + 1]->Play(kEnginePriority, position, velocity, std::sqrt(t) * volume, w * layers[i + 1].scale, 0);
    last = i + 1;
  }
  // Layers above the ones just played may still sound from a higher speed in the last update.
  for (int k = last + 1; k < layerCount; ++k) samples[k]->Release();
}

void EngineLayerSet::ReleaseAll() {
  for (auto& sample : samples) {
    if (sample != nullptr) sample->Release();
  }
}

// ---------------------------------------------------------------------------------------
// VehicleSounds

VehicleSounds::VehicleSounds() = default;
VehicleSounds::~VehicleSounds() { Release(); }

// A device that has not been started counts as none, so Load makes no samples on it.
AudioDevice* VehicleSounds::Device() const {
  AudioDevice* device = GetSoundDevice();
  return device != nullptr && device->IsStarted() ? device : nullptr;
}

// The owning vehicle decides when there is one; the flag set through SetLocalCar counts only for a
// car without an owner.
bool VehicleSounds::IsLocalCar() const { return owner_ != nullptr ? owner_->IsPlayer() : localCar_; }

// Release has to come first, because Load does nothing while a set exists. The car counts as
// loaded even when there was no device and it has no sets.
void VehicleSounds::Init() {
  Release();
  Load();
  changed_.fill(1);
  if (insideSet_ != nullptr) insideSet_->CountLayers();
  if (outsideSet_ != nullptr) outsideSet_->CountLayers();
  loaded_ = true;
}

void VehicleSounds::Load() {
  if (insideSet_ != nullptr || outsideSet_ != nullptr) return;
  AudioDevice* device = Device();
  if (device == nullptr) return;  // without a device the car is silent
  const DefaultSoundSets& defaults = GetDefaultSoundSets();
  // These are copies, so the car's own file changes its slots and layers without touching the
  // defaults other cars start from.
  SoundSetSources inside = defaults.inside;
  SoundSetSources outside = defaults.outside;
  // A file set on the car itself goes before the one in its vehicle definition.
  std::string own = soundFile_;
  if (own.empty() && owner_ != nullptr) {
    const VehicleDefinition* definition = GetVehicleList().GetDefinition(owner_->GetDefinitionIndex());
    if (definition != nullptr) own = definition->soundFile;
  }
  // A file that cannot be read is only traced; the car then keeps the default sounds.
  if (!own.empty() && !ReadSoundSetFile(own.c_str(), &inside, &outside)) {
    TRACE(1, "Could not read the vehicle sounds %s", own.c_str());
  }
  device->AddSearchPath(GetConfig().GetVehicleSoundDir());

  // The globals are used only after the car's own file was read, so that its range, shape and
  // ambient count for these samples.
  const SoundSetGlobals& globals = GetSoundSetGlobals();
  insideSet_ = std::make_unique<EngineLayerSet>();
  outsideSet_ = std::make_unique<EngineLayerSet>();
  for (int s = 0; s < 2; ++s) {
    const SoundSetSources& sources = s == 0 ? inside : outside;
    EngineLayerSet& set = s == 0 ? *insideSet_ : *outsideSet_;
    set.layers = sources.layers;
    for (int slot = 0; slot < kVehicleSoundSlots; ++slot) {
      if (sources.files[slot].empty()) continue;
      SampleSource source;
      source.name = sources.files[slot];
      std::unique_ptr<AudioSample> sample(device->CreateSample(&source, kVehicleSoundSlotInfo[slot].mode, 0));
      if (sample == nullptr) continue;
      // A file that does not load leaves a sample without data, never heard.
      sample->Load();
      const SoundGroupAttenuation& a = globals.groups[kVehicleSoundSlotInfo[slot].group];
      // A range of 50 with an ambient distance of 5 gives a scale of 0.02 and an offset of 1 - 0.1
      // = 0.9. A range of 0 or less falls back to a scale of 1 and avoids the division.
      const float scale = a.range > 0.0f ? 1.0f / a.range : 1.0f;
      sample->attenuationScale = scale;
      sample->attenuationOffset = 1.0f - scale * a.ambient;
      sample->attenuationShape = a.shape;
      set.samples[slot] = std::move(sample);
    }
    set.CountLayers();
  }
}

// May be called repeatedly, as Init, the tests and the destructor do: without sets it only clears
// the loaded flag.
void VehicleSounds::Release() {
  for (auto* set : {insideSet_.get(), outsideSet_.get()}) {
    if (set == nullptr) continue;
    for (auto& sample : set->samples) {
      if (sample == nullptr) continue;
      // The sample gives up its voice before its data is freed, so nothing is still playing from
      // that memory.
      sample->Release();
      sample->FreeData();
      sample.reset();
    }
  }
  insideSet_.reset();
  outsideSet_.reset();
  loaded_ = false;
}

// StopAll works on the set inside_ selects, so it must run before the flag changes; afterwards it
// would stop the wrong set and leave the old loops sounding. Pending requests are dropped as well.
void VehicleSounds::SetInside(bool inside) {
  StopAll();
  inside_ = inside;
}

// Only loops are cut off, the engine layers among them; sounds played once run to their end. The
// requests are cleared even when the car has no sets.
void VehicleSounds::StopAll() {
  changed_.fill(1);
  requests_.fill(Request());
  EngineLayerSet* set = GetSet(inside_);
  if (set == nullptr) return;
  for (int slot = 0; slot < kVehicleSoundSlots; ++slot) {
    if (set->samples[slot] != nullptr && kVehicleSoundSlotInfo[slot].mode == 1) set->samples[slot]->Release();
  }
}

// Stores a request that the next Update plays; a second trigger for the same slot before then
// replaces the first. For the local car variant 1 becomes priority 2 and the volume stays, while
// for another car the priority stays 1 and the volume is scaled by the profile's ratio.
void VehicleSounds::Trigger(int slot, int variant, float volume, float pitch, const Vec3f* position) {
  if (slot < 0 || slot >= kVehicleSoundSlots) return;
  changed_[slot] = 1;
  if (IsLocalCar()) {
    ++variant;
  } else {
    volume *= GetPlayerFile().sound.otherVolumeRatio.Get();
  }
  Request& r = requests_[slot];
  r.requested = 1;
  r.priority = std::clamp(variant, 0, kMaxPriority);
  r.volume = volume;
  r.pitch = pitch;
  r.hasPosition = position != nullptr ? 1 : 0;
  r.position = position != nullptr ? *position : Vec3f{};
}

void VehicleSounds::TriggerEvent(int slot, int variant, float volume, float pitch) {
  Trigger(slot, variant, volume, pitch, nullptr);
}

// The position is in the car's own axes; Update turns and moves it into the world with the pose of
// that moment.
void VehicleSounds::TriggerEventAt(int slot, int variant, float volume, float pitch, const Vec3f& position) {
  Trigger(slot, variant, volume, pitch, &position);
}

void VehicleSounds::TriggerShiftUpWith(int r, float u1, float u2, float loadRatio, float wheelRatio) {
  // With u1 from 0 to 1 the volume runs from 0.15 without load to 1.05 at full load; the clamp
  // keeps larger ratios from making it louder.
  const float volume = 0.05f * u1 + 0.85f * Clamp01(loadRatio) + 0.15f;
  // A wheel ratio of 0.25 leaves the pitch at 1 plus the small random part, and 0.75 raises it by
  // 0.25.
  const float pitch = 0.05f * u2 + (wheelRatio - 0.25f) * 0.5f + 1.0f;
  TriggerEvent(ThirdOf(kSoundShiftUp1, r), kShiftVariant, volume, pitch);
}

void VehicleSounds::TriggerShiftDownWith(int r, float u1, float u2, float wheelRatio) {
  // The wheel ratio takes the place the load has in an up-shift: 0.4 with u1 = 0.1 gives 0.005 +
  // 0.34 + 0.15 = 0.495.
  const float volume = 0.05f * u1 + 0.85f * wheelRatio + 0.15f;
  const float pitch = 0.05f * u2 + (wheelRatio - 0.25f) * 0.5f + 1.0f;
  TriggerEvent(ThirdOf(kSoundShiftDown1, r), kShiftVariant, volume, pitch);
}

void VehicleSounds::TriggerBackfireWith(int r) {
  TriggerEvent(ThirdOf(kSoundBackfire1, r), kBackfireVariant, 1.0f, 1.0f);
}

void VehicleSounds::TriggerShiftUp(float loadRatio, float wheelRatio) {
  // The draws are made one by one in separate statements because C++ does not fix the order in
  // which function arguments are evaluated, and the order decides which draw serves which purpose.
  const int r = DrawR();
  const float u1 = DrawU();
  const float u2 = DrawU();
  TriggerShiftUpWith(r, u1, u2, loadRatio, wheelRatio);
}

void VehicleSounds::TriggerShiftDown(float wheelRatio) {
  const int r = DrawR();
  const float u1 = DrawU();
  const float u2 = DrawU();
  TriggerShiftDownWith(r, u1, u2, wheelRatio);
}

void VehicleSounds::TriggerBackfire() { TriggerBackfireWith(DrawR()); }

float VehicleSounds::GetRequestVolume(int slot) const {
  if (slot < 0 || slot >= kVehicleSoundSlots) return 0.0f;
  return requests_[slot].requested ? requests_[slot].volume : 0.0f;
}

// With equal limits the inverse is 0, so the rev fraction is 0 at any speed and nothing is divided
// by zero.
void VehicleSounds::UpdateEngineRange(float maximum, float minimum) {
  engineMax_ = maximum;
  engineMin_ = minimum;
  const float width = maximum - minimum;
  engineRangeInverse_ = width != 0.0f ? 1.0f / width : 0.0f;
}

// A standing engine is silent whatever the throttle. Otherwise the speed is mapped to 0 to 1
// between the limits: with 800 to 9000 RPM, 4900 gives 0.5.
float VehicleSounds::EngineVolume() const {
  if (engineSpeed_ == 0.0f) return 0.0f;
  const float f = Clamp01((engineSpeed_ - engineMin_) * engineRangeInverse_);
  const SoundSetGlobals& g = GetSoundSetGlobals();
  const auto& sound = GetPlayerFile().sound;
  float v;
  if (IsLocalCar()) {
    // Squaring the throttle makes the player's engine rise slowly at first: half throttle adds
    // only a quarter of the throttle share. Other cars use it unsquared.
    v = g.player.revFraction * f + g.player.throttleFraction * throttle_ * throttle_ + g.player.minimum;
  } else {
    v = (g.other.revFraction * f + g.other.throttleFraction * throttle_ + g.other.minimum) *
        sound.otherVolumeRatio.Get();
  }
  return Clamp01(v * sound.engineVolume.Get());
}

void VehicleSounds::Update() {
  // Done before the early returns, so the sound position follows the car even when it is silent.
  soundPosition_ = orientation_ * engineOffset_ + position_;
  // Scraping is a state and not an event, so its request is renewed on each update; once the
  // volume is 0 the renewals end and the loop stops like the others.
  if (scrapingVolume_ != 0.0f) TriggerEvent(kSoundScraping, kScrapingVariant, scrapingVolume_, scrapingPitch_);
  // Requests and marks stay as they are while sound is disabled or no set exists; they are handled
  // by the first update that gets past these checks, unless StopAll clears them.
  if (!soundEnabled_) return;
  EngineLayerSet* set = GetSet(inside_);
  if (set == nullptr) return;
  engineVolume_ = EngineVolume();
  set->Play(engineSpeed_, soundPosition_, velocity_, engineVolume_);

  const float effects = GetPlayerFile().sound.soundFXVolume.Get();
  // The engine layers have just been handled by Play, so the loop begins at the first slot driven
  // by requests.
  for (int slot = kFirstRequestSlot; slot < kVehicleSoundSlots; ++slot) {
    if (!changed_[slot]) continue;
    AudioSample* sample = set->samples[slot].get();
    Request& r = requests_[slot];
    // A marked slot without a request was played earlier or reset by StopAll. Its loop ends here,
    // and clearing the mark lets later updates skip the slot.
    if (!r.requested) {
      if (sample != nullptr && kVehicleSoundSlotInfo[slot].mode == 1) sample->Release();
      changed_[slot] = 0;
      continue;
    }
    if (sample != nullptr) {
      const Vec3f where = r.hasPosition ? orientation_ * r.position + position_ : soundPosition_;
      sample->Play(r.priority, where, velocity_, effects * r.volume, r.pitch, 0);
    }
    // The request is used up, but the mark in changed_ stays set on purpose: the next update looks
    // at the slot again and stops the loop if no new request has come. Clearing the mark here
    // would leave the loop playing.
    r = Request();
  }
}

void VehicleSounds::Stop() {
  ++stops_;
  StopAll();
}

// With both ratios at 0.5 an up-shift gets a volume of 0.575 to 0.625 and a pitch of 1.125 to
// 1.175, depending on the draws and before any scaling for other cars.
void VehicleSounds::PlayShiftSound(bool up) {
  if (up) {
    TriggerShiftUp(kUnknownRatio, kUnknownRatio);
  } else {
    TriggerShiftDown(kUnknownRatio);
  }
}

void VehicleSounds::Reset() {
  ++resets_;
  StopAll();
}
