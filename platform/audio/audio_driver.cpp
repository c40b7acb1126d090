// The library's life, its preferences, the driver and its voices and filters. Every game
// call takes the library's lock briefly: it updates the game's copy of the voice at once
// and queues the same command for the mixer, which takes it in before its next block.
#include <algorithm>
#include <cstring>

#include "platform/audio/audio_internal.h"
#include "platform/audio/stream_internal.h"

namespace snd {

// Turns the game's calls into VoiceCommands and moves them between threads. Queue applies a
// command to the voice's own control and appends it to the driver's pending list; SyncMixer later
// hands that list to the mixer and copies the mixer's progress back, so the getters answer without
// touching the mixer. A recording driver is synced by RenderFrames and AdvanceFrames here. A
// driver counts as open while it is in the Library's list, from the end of OpenDigitalDriver until
// CloseDriver erases it. The lock is a plain mutex, so code holding it must not call a function
// that takes it again.
Library& Lib() {
  static Library* library = new Library;  // never destroyed, see the header
  return *library;
}

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int kMinDriverRate = 8000;
constexpr int kMaxDriverRate = 96000;
constexpr int kDriverBits = 16;
constexpr int kDriverChannels = 2;

struct FilterName {
  Provider provider;
  const char* name;
  const char* preference;
};
// EnumerateFilters uses its cursor as an index here, so table order is enumeration order. Provider
// ids start at 1 and are not the index: kReverbFilter is 4 at index 3. Preference names must stay
// distinct, because the first match decides the provider.
constexpr FilterName kFilters[kFilterCount] = {
    {kLowPassFilter, "LowPass Filter", "LowPass Cutoff"},
    {kHighPassFilter, "HighPass Filter", "HighPass Cutoff"},
    {kLagrangeInterpolator, "Lagrangian Interpolator", "None"},
    {kReverbFilter, "Reverb1 Filter", "Reverb Time"},
};

// Applies a command to the game's copy and queues it for the mixer. Lock held.
void Queue(Voice& voice, const VoiceCommand& command) {
  voice.control.Apply(command);
  // FreeBlock compares imageStart with a block's bytes; left set, freeing the old block later
  // would reset the image of a voice that no longer uses it.
  if (command.type == VoiceCommand::kInit) voice.imageStart = nullptr;
  Library& lib = Lib();
  Driver& driver = *voice.driver;
  driver.pending.push_back(command);
  driver.pending.back().voice = voice.index;
  // The counter is shared by all drivers. SyncMixer copies the number to appliedGeneration, which
  // ReapFreedBlocks compares with a freed block's generation to tell whether a device mixer has
  // caught up.
  driver.queuedGeneration = ++lib.generation;
}

// Common path for commands that carry at most one integer. `allocated` is tested under the lock,
// so a call on a released voice does nothing.
void QueueSimple(Voice* voice, VoiceCommand::Type type, int32_t value = 0) {
  if (!voice || !voice->driver) return;
  Lock hold(Lib().lock);
  if (!voice->allocated) return;
  VoiceCommand c;
  c.type = type;
  c.value = value;
  Queue(*voice, c);
}

// The image is parsed before the lock is taken, so a mixer is not kept waiting for it. A failed
// parse still queues kImage, with an empty PcmImage, so that the previous image is taken away.
void SetImage(Voice* voice, const void* image, size_t size, bool* ok) {
  PcmImage pcm;
  *ok = image && ReadPcmImage(image, size, &pcm);
  if (!*ok) pcm = PcmImage{};
  Lock hold(Lib().lock);
  if (!voice->allocated) {
    *ok = false;
    return;
  }
  VoiceCommand c;
  c.type = VoiceCommand::kImage;
  c.image = pcm;
  voice->imageStart = *ok ? image : nullptr;
  Queue(*voice, c);
}

}  // namespace

void SyncMixer(Driver& driver) {
  // `applying` was cleared by the last sync, so the swap leaves `pending` empty, and both lists
  // keep their reserved capacity.
  driver.applying.swap(driver.pending);
  for (const VoiceCommand& c : driver.applying) driver.mixer.Apply(c);
  driver.applying.clear();
  driver.mixer.SetStreams(driver.streams);
  driver.appliedGeneration = driver.queuedGeneration;
  // The state comes back only after the commands went in; the other way round, a start just queued
  // would be overwritten by the mixer's older status. Only what mixing itself moves is copied;
  // rate and levels stay as the game set them.
  for (Voice& voice : driver.voices) {
    if (!voice.allocated) continue;
    const VoiceControl& mixed = driver.mixer.Control(voice.index);
    voice.control.status = mixed.status;
    voice.control.position = mixed.position;
    voice.control.playsLeft = mixed.playsLeft;
  }
}

// --- Life and preferences -----------------------------------------------------------------

void Startup() {
  Lock hold(Lib().lock);
  Lib().started = true;
}

void Shutdown() {
  std::vector<Driver*> open;
  {
    Lock hold(Lib().lock);
    // Copied because CloseDriver takes the lock itself and erases from this list.
    open = Lib().drivers;
    Lib().started = false;
  }
  for (Driver* driver : open) CloseDriver(driver);
}

bool IsStarted() {
  Lock hold(Lib().lock);
  return Lib().started;
}

int32_t SetPreference(int number, int32_t value) {
  Lock hold(Lib().lock);
  // operator[] makes a missing entry with value 0, which is then the previous value returned.
  int32_t& slot = Lib().preferences[number];
  const int32_t previous = slot;
  slot = value;
  return previous;
}

int32_t GetPreference(int number) {
  Lock hold(Lib().lock);
  const auto it = Lib().preferences.find(number);
  return it == Lib().preferences.end() ? 0 : it->second;
}

// --- Output -----------------------------------------------------------------------------

void SelectOutput(OutputKind kind, const std::string& sdlDriverName) {
  Lock hold(Lib().lock);
  Lib().output = kind;
  Lib().sdlDriverName = sdlDriverName;
}

OutputKind SelectedOutput() {
  Lock hold(Lib().lock);
  return Lib().output;
}

Driver* OpenDigitalDriver(int rate, int bits, int channels) {
  if (rate < kMinDriverRate || rate > kMaxDriverRate || bits != kDriverBits ||
      channels != kDriverChannels) {
    return nullptr;
  }
  OutputKind kind;
  std::string sdlName;
  {
    // The choice is copied out so that the lock is not held while the output opens.
    Lock hold(Lib().lock);
    kind = Lib().output;
    sdlName = Lib().sdlDriverName;
  }
  auto driver = std::make_unique<Driver>(rate);
  driver->rate = rate;
  for (int i = 0; i < kMaxVoices; ++i) {
    driver->voices[i].driver = driver.get();
    driver->voices[i].index = static_cast<int16_t>(i);
  }
  // Room for 8 commands per voice, 256 x 8 = 2048. Both lists need it because they trade places at
  // each sync.
  driver->pending.reserve(kMaxVoices * 8);
  driver->applying.reserve(kMaxVoices * 8);
  // The driver is not listed yet, so on failure the unique_ptr just deletes it.
  if (kind == OutputKind::kDevice && !OpenDeviceOutput(*driver, sdlName)) return nullptr;
  {
    Lock hold(Lib().lock);
    Lib().drivers.push_back(driver.get());
  }
  // Paired with StopFeeder in CloseDriver: one call for each driver opened and closed.
  StartFeeder();
  return driver.release();
}

bool IsDriverOpen(const Driver* driver) {
  if (!driver) return false;
  Lock hold(Lib().lock);
  // The pointer is only compared, not followed, so a handle whose driver has been deleted may be
  // asked about.
  const auto& drivers = Lib().drivers;
  return std::find(drivers.begin(), drivers.end(), driver) != drivers.end();
}

void CloseDriver(Driver* driver) {
  if (!driver) return;
  std::vector<Stream*> streams;
  {
    Lock hold(Lib().lock);
    auto& drivers = Lib().drivers;
    // Checked before the driver is dereferenced, so closing the same handle again returns here.
    if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) return;
    streams = driver->streams;
  }
  // Done without the lock: CloseStream waits for the mixer to let go of the stream, and the mixer
  // takes in a new stream list only in SyncMixer, which runs under the lock.
  for (Stream* stream : streams) CloseStream(stream);
  {
    Lock hold(Lib().lock);
    auto& drivers = Lib().drivers;
    // Looked up again because the lock was let go in between. Whoever erases the entry goes on to
    // delete the driver, so that happens once.
    const auto it = std::find(drivers.begin(), drivers.end(), driver);
    if (it == drivers.end()) return;
    drivers.erase(it);
  }
  StopFeeder();
  CloseDeviceOutput(*driver);  // the callback has returned for good after this
  {
    Lock hold(Lib().lock);
    // The driver is off the list now, so blocks that waited only for its mixer can be deleted.
    ReapFreedBlocks(Lib());
  }
  delete driver;
}

void SetDriverWindow(Driver*, void*) {}

int DriverRate(const Driver* driver) { return driver ? driver->rate : 0; }

Driver* ActiveDriver() {
  Lock hold(Lib().lock);
  return Lib().drivers.empty() ? nullptr : Lib().drivers.back();
}

namespace {

// Runs a recording driver's mixer over `frames` frames, `mix(done, n)` for each chunk.
template <typename MixChunk>
void RunRecording(Driver& driver, size_t frames, const MixChunk& mix) {
  Library& lib = Lib();
  {
    Lock hold(lib.lock);
    // The first sync makes the commands queued so far count from the first frame; the one at the
    // end reports the final positions to the game's copies. Between them the lock is free. With
    // zero frames both syncs still run.
    SyncMixer(driver);
  }
  // A recording waits for the feeder wherever a stream would run dry before its end, so
  // what it renders does not depend on the feeder's timing.
  constexpr size_t kChunkFrames = 256;
  for (size_t done = 0; done < frames;) {
    // The last chunk may be shorter: 600 frames run as 256, 256 and 88.
    const size_t n = std::min(kChunkFrames, frames - done);
    WaitForStreams(driver.mixer.Streams(), driver.rate, n);
    mix(done, n);
    done += n;
  }
  Lock hold(lib.lock);
  SyncMixer(driver);
}

}  // namespace

bool RenderFrames(Driver* driver, int16_t* out, size_t frames) {
  if (!driver || driver->device || !out) return false;
  // Left and right are interleaved, so the chunk that starts at frame 256 is written from value
  // 512 on.
  RunRecording(*driver, frames, [&](size_t done, size_t n) { driver->mixer.Mix(out + 2 * done, n); });
  return true;
}

bool AdvanceFrames(Driver* driver, size_t frames) {
  if (!driver || driver->device) return false;
  // The voices move on over all the frames in one pass (before the first chunk's wait, which
  // only the streams need: nothing changes the voices between the chunks); the streams are
  // drained chunk by chunk as a mix drains them.
  bool voices = false;
  RunRecording(*driver, frames, [&](size_t, size_t n) {
    if (!voices) {
      driver->mixer.AdvanceVoices(frames);
      voices = true;
    }
    driver->mixer.AdvanceStreams(n);
  });
  return true;
}

std::vector<int16_t> RenderFrames(Driver* driver, size_t frames) {
  std::vector<int16_t> out(2 * frames);
  // A refused driver gives an empty vector instead of silence.
  if (!RenderFrames(driver, out.data(), frames)) out.clear();
  return out;
}

// --- Voices -----------------------------------------------------------------------------

Voice* AllocateVoice(Driver* driver) {
  if (!driver) return nullptr;
  Lock hold(Lib().lock);
  // The first free slot is taken, so released voices are reused; kInit gives the new owner a fresh
  // state.
  for (Voice& voice : driver->voices) {
    if (voice.allocated) continue;
    voice.allocated = true;
    VoiceCommand c;
    c.type = VoiceCommand::kInit;
    Queue(voice, c);
    return &voice;
  }
  return nullptr;
}

void ReleaseVoice(Voice* voice) {
  if (!voice || !voice->driver) return;
  Lock hold(Lib().lock);
  if (!voice->allocated) return;
  VoiceCommand c;
  c.type = VoiceCommand::kInit;
  // Once `allocated` is false, SyncMixer and FreeBlock pass over the voice, so the image must be
  // dropped here, in the game's copy and the mixer's.
  Queue(*voice, c);
  voice->allocated = false;
}

void InitVoice(Voice* voice) { QueueSimple(voice, VoiceCommand::kInit); }

bool SetVoiceImage(Voice* voice, const void* image, size_t size) {
  if (!voice || !voice->driver) return false;
  bool ok = false;
  SetImage(voice, image, size, &ok);
  return ok;
}

bool SetVoiceImage(Voice* voice, const Block* block) {
  // A null block gives null data and size 0, which fails as an image and leaves the voice without
  // one.
  return SetVoiceImage(voice, BlockData(block), BlockSize(block));
}

void SetVoiceLoopCount(Voice* voice, int32_t count) {
  QueueSimple(voice, VoiceCommand::kLoopCount, count);
}

void SetVoiceLevels(Voice* voice, float left, float right) {
  if (!voice || !voice->driver) return;
  Lock hold(Lib().lock);
  if (!voice->allocated) return;
  VoiceCommand c;
  c.type = VoiceCommand::kLevels;
  c.left = left;
  c.right = right;
  Queue(*voice, c);
}

void SetVoicePlaybackRate(Voice* voice, int32_t hz) { QueueSimple(voice, VoiceCommand::kRate, hz); }

int32_t VoicePlaybackRate(const Voice* voice) {
  if (!voice || !voice->driver) return 0;
  Lock hold(Lib().lock);
  return voice->control.rateHz;
}

void SetVoicePosition(Voice* voice, uint32_t byteOffset) {
  // Carried as the bit pattern of an int32; read back unsigned.
  QueueSimple(voice, VoiceCommand::kPosition, static_cast<int32_t>(byteOffset));
}

uint32_t VoicePosition(const Voice* voice) {
  if (!voice || !voice->driver) return 0;
  Lock hold(Lib().lock);
  return voice->control.PositionBytes();
}

void StartVoice(Voice* voice) { QueueSimple(voice, VoiceCommand::kStart); }
void StopVoice(Voice* voice) { QueueSimple(voice, VoiceCommand::kStop); }
void ResumeVoice(Voice* voice) { QueueSimple(voice, VoiceCommand::kResume); }
void EndVoice(Voice* voice) { QueueSimple(voice, VoiceCommand::kEnd); }

int VoiceStatus(const Voice* voice) {
  if (!voice || !voice->driver) return 0;
  Lock hold(Lib().lock);
  return voice->control.status;
}

// --- Filters ----------------------------------------------------------------------------

bool EnumerateFilters(int32_t* cursor, Provider* provider, const char** name) {
  // The cursor is the index of the next provider. After the fourth success it is 4, and further
  // calls return false without moving it. `provider` and `name` may be null when not wanted.
  if (!cursor || *cursor < 0 || *cursor >= kFilterCount) return false;
  const FilterName& f = kFilters[*cursor];
  if (provider) *provider = f.provider;
  if (name) *name = f.name;
  ++*cursor;
  return true;
}

Provider FindFilter(const char* name) {
  if (!name) return kNoFilter;
  for (const FilterName& f : kFilters) {
    if (std::strcmp(f.name, name) == 0) return f.provider;
  }
  return kNoFilter;
}

bool OpenFilter(Provider provider, Driver* driver) {
  // The range test also guards the index: filterOpen has kFilterCount + 1 slots, addressed by
  // provider id, and slot 0 stays unused.
  if (!driver || provider < 1 || provider > kFilterCount) return false;
  Lock hold(Lib().lock);
  driver->filterOpen[provider] = true;
  return true;
}

void SetVoiceProcessor(Voice* voice, int stage, Provider provider) {
  if (!voice || !voice->driver || stage != kFilterStage) return;
  Driver& driver = *voice->driver;
  if (provider < kNoFilter || provider > kFilterCount) provider = kNoFilter;
  Lock hold(Lib().lock);
  if (!voice->allocated) return;
  // Like an id out of range, an unopened provider becomes kNoFilter and is still queued, so a
  // filter set earlier is removed, not kept.
  if (provider != kNoFilter && !driver.filterOpen[provider]) provider = kNoFilter;
  VoiceCommand c;
  c.type = VoiceCommand::kProcessor;
  c.value = provider;
  if (provider == kReverbFilter) {
    // Made here, on the caller's thread, so the mixer need not allocate it. The command carries a
    // raw pointer, so the object belongs to the voice's slot and is reused by later owners of that
    // slot.
    std::unique_ptr<Reverb>& reverb = driver.reverbs[voice->index];
    if (!reverb) reverb = std::make_unique<Reverb>(driver.rate);  // kept until the driver closes
    c.reverb = reverb.get();
  }
  Queue(*voice, c);
}

void SetFilterVoicePreference(Voice* voice, const char* name, const float* value) {
  if (!voice || !voice->driver || !name || !value) return;
  for (const FilterName& f : kFilters) {
    // The name alone picks the provider, whichever filter the voice has at the moment. A name that
    // matches no row ends the loop with nothing queued.
    if (std::strcmp(f.preference, name) != 0) continue;
    Lock hold(Lib().lock);
    if (!voice->allocated) return;
    VoiceCommand c;
    c.type = VoiceCommand::kFilterValue;
    c.value = f.provider;
    // The value travels in `left`, the field that kLevels uses for the left level.
    c.left = *value;
    Queue(*voice, c);
    return;
  }
}

}  // namespace snd
