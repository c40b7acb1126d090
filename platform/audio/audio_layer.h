// The sound library the game's audio device plays through: start-up, preferences, one
// digital driver (16-bit stereo output over SDL2, or a recording sink for tests and the
// headless harness), voices that play in-memory WAV images at a given rate with explicit
// left and right levels, per-voice filters, streams of WAV and MPEG files fed by one feeder
// thread, and whole-file reads through the game's file callbacks. The game computes gain, pan and Doppler itself; the layer only resamples,
// filters, scales and sums (docs/audio-layer.md).
//
// Every call is made on one thread (the game's); the mixer runs on SDL's audio thread and
// sees the game's commands from its next mixed block; a stream's end callback runs on the
// feeder thread. A null driver or voice makes every
// call a no-op.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snd {

struct Driver;
struct Voice;
struct Block;

// --- Life of the library ----------------------------------------------------------------

void Startup();
// Closes every driver still open (their voices with them).
void Shutdown();
bool IsStarted();

// Numbered preferences. Only two have a meaning here: 31 (recorded only) and 42, the
// stream feeder's wake-up interval in milliseconds. Every number is kept; returns the
// previous value (0 when never set).
constexpr int kPreferenceMixerOption = 31;
constexpr int kPreferenceFeederInterval = 42;
int32_t SetPreference(int number, int32_t value);
int32_t GetPreference(int number);
// Asks for one immediate pass of the stream feeder (counted, ServeCount).
void Serve();
uint64_t ServeCount();

// --- Output -----------------------------------------------------------------------------

enum class OutputKind {
  kDevice,     // SDL2 audio; the SDL driver name below, or SDL's own choice when empty
  kRecording,  // no device and no thread: RenderFrames mixes on request
};
// Chooses the output for drivers opened from now on. The dedicated server asks for the
// device with SDL's "dummy" driver, the tests and the headless harness for recording.
void SelectOutput(OutputKind kind, const std::string& sdlDriverName = "");
OutputKind SelectedOutput();

// Opens the digital driver: rate in Hz (8000..96000; the game asks for 11025, 22050 or
// 44100), 16 bits, 2 channels. Null when the format is another or no output opens.
Driver* OpenDigitalDriver(int rate, int bits, int channels);
// Stops the output, frees every voice of the driver and the driver.
void CloseDriver(Driver* driver);
// True while the driver is open: `Shutdown` closes every open driver, whoever opened it.
bool IsDriverOpen(const Driver* driver);
// The game hands over its main window; the output needs none, so it is ignored.
void SetDriverWindow(Driver* driver, void* window);
int DriverRate(const Driver* driver);  // 0 for null
// The driver opened last and still open, null when none is: how a harness that lets the
// game open its own driver finds the recording to render.
Driver* ActiveDriver();

// Recording output only: mixes `frames` stereo frames into `out` (2 x frames values,
// left first) as the device would, and returns true. False (and nothing written) for a
// device-backed driver.
bool RenderFrames(Driver* driver, int16_t* out, size_t frames);
std::vector<int16_t> RenderFrames(Driver* driver, size_t frames);
// Recording output only: moves the voices and streams on by `frames` frames exactly as
// RenderFrames would (what plays, where, which voices end, what the streams use up) without
// making the samples, for a recording nobody keeps. The voices' filters keep their history.
bool AdvanceFrames(Driver* driver, size_t frames);

// --- Voices -----------------------------------------------------------------------------

// Statuses of a voice. A playing voice is always kPlaying.
constexpr int kVoiceFree = 1;     // no image set
constexpr int kVoiceDone = 2;     // an image, not playing (never started, ended, or ended by call)
constexpr int kVoicePlaying = 4;
constexpr int kVoiceStopped = 8;  // paused by StopVoice; keeps its position

// Up to kMaxVoices voices per driver; null when none is left or the driver is null.
constexpr int kMaxVoices = 256;
Voice* AllocateVoice(Driver* driver);
void ReleaseVoice(Voice* voice);
// Back to a fresh voice: no image, not playing, levels 1, loop once, no filter.
void InitVoice(Voice* voice);

// Sets the whole WAV file the voice plays (bytes stay the caller's and must outlive the
// voice's use of them: until InitVoice, ReleaseVoice or another image). Only PCM (8 or 16
// bits, 1 or 2 channels) plays; anything else fails and leaves the voice silent (free).
// The voice is left done, at position 0, at the image's native rate.
bool SetVoiceImage(Voice* voice, const void* image, size_t size);
// The same for a block from ReadFile; the block's size is known.
bool SetVoiceImage(Voice* voice, const Block* block);
// 0 loops for ever; n >= 1 plays n times.
void SetVoiceLoopCount(Voice* voice, int32_t count);
void SetVoiceLevels(Voice* voice, float left, float right);  // each clamped to 0..1
// Playback rate in Hz (the image's own rate plays it unchanged). Below 1 Hz plays silence.
void SetVoicePlaybackRate(Voice* voice, int32_t hz);
int32_t VoicePlaybackRate(const Voice* voice);
// Byte offset into the PCM data, rounded down to a whole frame; at or past the data's end
// the voice ends (done, position 0).
void SetVoicePosition(Voice* voice, uint32_t byteOffset);
uint32_t VoicePosition(const Voice* voice);  // bytes, as the mixer last reported
void StartVoice(Voice* voice);   // from the beginning
void StopVoice(Voice* voice);    // pause, keeping the position
void ResumeVoice(Voice* voice);  // from the position; also a voice never started
void EndVoice(Voice* voice);     // done, position 0
int VoiceStatus(const Voice* voice);  // kVoice...; 0 for null

// --- Filters ----------------------------------------------------------------------------

// Filter providers, 1..kFilterCount; 0 is "no filter".
using Provider = int32_t;
constexpr Provider kNoFilter = 0;
constexpr Provider kLowPassFilter = 1;       // "LowPass Filter", preference "LowPass Cutoff" (Hz)
constexpr Provider kHighPassFilter = 2;      // "HighPass Filter", preference "HighPass Cutoff" (Hz)
constexpr Provider kLagrangeInterpolator = 3;  // "Lagrangian Interpolator", preference "None"
constexpr Provider kReverbFilter = 4;        // "Reverb1 Filter", preference "Reverb Time" (s)
constexpr int kFilterCount = 4;

// Walks the providers: start with *cursor = 0; each call gives the next provider and its
// name and returns true, false after the last.
bool EnumerateFilters(int32_t* cursor, Provider* provider, const char** name);
Provider FindFilter(const char* name);  // exact name; kNoFilter when unknown
// Readies a provider for a driver. False for an unknown provider or a null driver.
bool OpenFilter(Provider provider, Driver* driver);
// The voice's processor at `stage` (only stage 1, the voice's filter, exists); kNoFilter
// removes it. A provider the driver has not opened is refused (the voice stays unfiltered).
constexpr int kFilterStage = 1;
void SetVoiceProcessor(Voice* voice, int stage, Provider provider);
// A named preference of the voice's filter; a name the filter does not have is ignored.
void SetFilterVoicePreference(Voice* voice, const char* name, const float* value);

// --- Files ------------------------------------------------------------------------------

// The game's four file callbacks. Handles are the game's own numbers. seek's type is 0
// from the start, 1 from the current place, 2 from the end; it returns the new position.
struct FileCallbacks {
  bool (*open)(const char* name, intptr_t* handle) = nullptr;
  void (*close)(intptr_t handle) = nullptr;
  int32_t (*seek)(intptr_t handle, int32_t offset, int32_t type) = nullptr;
  uint32_t (*read)(intptr_t handle, void* buffer, uint32_t bytes) = nullptr;
};
// Every file the library opens is read through these; with none registered (or any of the
// four missing) plain files are read through the path layer.
void SetFileCallbacks(const FileCallbacks& callbacks);

// Reads a whole file into a block: its length learnt by seeking to the end and back, then
// read; null when it cannot be opened, is empty or is larger than kMaxFileRead. A short
// read keeps the bytes that came.
constexpr size_t kMaxFileRead = size_t{256} << 20;
Block* ReadFile(const char* name);
// Frees a block. A voice still playing it is silenced first.
void FreeBlock(Block* block);
const uint8_t* BlockData(const Block* block);
size_t BlockSize(const Block* block);

// --- WAV images -------------------------------------------------------------------------

struct WavInfo {
  uint32_t rate = 0;         // frames per second
  uint32_t dataLength = 0;   // bytes of sample data (cut to the image)
  uint16_t format = 0;       // 1 = PCM
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  size_t dataOffset = 0;     // where the data starts in the image
};
// Reads a RIFF WAVE image chunk by chunk: any chunk order, odd chunk sizes padded, a data
// chunk longer than the image cut to it. False for anything that is not a WAVE image with
// a "fmt " and a "data" chunk; PCM is not required (format says what it is).
bool GetWavInfo(const void* image, size_t size, WavInfo* info);
bool GetWavInfo(const Block* block, WavInfo* info);

// Writes 16-bit PCM as a WAV file (the harness's recordings, tools). False on a write error.
bool WriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int channels,
                  int rate);

// --- Streams ----------------------------------------------------------------------------

// A file played while it is read: a name ending ".mp3" (any case) is MPEG audio, any other a
// RIFF PCM WAV. One feeder thread, started with the first driver and stopped with the last,
// reads and decodes every stream into its ring; the mixer resamples it to the driver rate
// and scales it by the stream's levels (docs/audio-layer.md).
struct Stream;

// Opens a stream through the file callbacks (or the path layer). Null when the file cannot
// be opened or is not playable audio of its kind, or the driver is null. The stream is
// ready but silent until StartStream.
Stream* OpenStream(Driver* driver, const char* name);
// Returns once the feeder and the mixer have let go of the stream and its file is closed;
// no callback for the stream runs afterwards.
void CloseStream(Stream* stream);
// Plays an opened stream; resumes a paused one; a playing or ended one is left alone.
void StartStream(Stream* stream);
// 1 pauses (the stream keeps its place and cannot end), 0 resumes.
void PauseStream(Stream* stream, int onOff);
void SetStreamLevels(Stream* stream, float left, float right);  // each clamped to 0..1
// Called once, on the feeder thread, when the stream's source is exhausted and its last
// sample has been mixed. It must not call stream operations (the feeder holds them off).
using StreamCallback = void (*)(Stream* stream);
void RegisterStreamCallback(Stream* stream, StreamCallback callback);
int StreamRate(const Stream* stream);      // the decoded rate; 0 for null
int StreamChannels(const Stream* stream);  // 1 or 2; 0 for null

// Receives the layer's trace lines (a stream that ran dry, ...); null tells nobody.
using TraceHook = void (*)(int level, const char* text);
void SetTraceHook(TraceHook hook);

}  // namespace snd
