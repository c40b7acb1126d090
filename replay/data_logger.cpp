// The data logger: the player car's channel log and the start of the outside viewer.
// Collaborators: DynMan (the player's car), the full model (its sample and geometry
// signature), the profile (the telemetry keys and the driving aids), the weather, the effects'
// terrain checksum, the Game (session kind, build identity).
#include "replay/data_logger.h"

#include <cmath>
#include <cstring>

#include "dynamics/hdvehicle.h"
#include "platform/os/os_path.h"
#include "platform/os/os_process.h"
#include "platform/os/os_system.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace tl = telemetry_log;

// Logs the player car's channel values, driving aids, weather and timing lines to a binary file
// and starts an outside viewer on it. Open checks the profile, creates the file and writes the
// header; the record writers then pack tagged little-endian records and pass them to Emit, which
// feeds the running checksum and the file alike. Close returns to the start of the file to fill in
// the checksum word. The record writers do nothing while file_ is null, so a caller need not ask
// whether a log is open.
DataLogger& GetDataLogger() {
  static DataLogger logger;
  return logger;
}

DataLogger::~DataLogger() { Close(); }

// Ownership of the open file moves over: the other logger's pointer is nulled so that its
// destructor does not close the same file a second time.
DataLogger& DataLogger::operator=(DataLogger&& other) noexcept {
  if (this == &other) return *this;
  Close();
  file_ = other.file_;
  other.file_ = nullptr;
  sampleInterval_ = other.sampleInterval_;
  mask_ = other.mask_;
  checksum_ = other.checksum_;
  path_ = std::move(other.path_);
  seedSource_ = std::move(other.seedSource_);
  return *this;
}

// A rate of 15 gives 40 / 15 = 2.67, rounded to 3, so 24 ticks. Rates above 80 round to 0 and are
// lifted to 8; a rate of 1 gives exactly 320.
int DataLogger::SampleStepForRate(int rate) {
  if (rate < 1) return 0;
  const int step = 8 * static_cast<int>(std::lround(40.0 / rate));
  return step < kMinSampleStep ? kMinSampleStep : step > kMaxSampleStep ? kMaxSampleStep : step;
}

namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// A null setting becomes an empty string, which LogPath and ProgramPath hand back unchanged to
// mean that nothing is set.
std::string ForwardSlashes(const char* setting) {
  std::string p = setting != nullptr ? setting : "";
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Shifting fixes the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03
// 02 01.
void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutF32(uint8_t* out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(out, u);
}

std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof(text), format, v);
  return text;
}

}  // namespace

// The folder and the setting are joined with no separator between them, so DataHome has to end in
// a slash.
std::string DataLogger::LogPath(const char* setting) {
  const std::string p = ForwardSlashes(setting);
  if (p.empty() || IsAbsolute(p)) return p;
  return os::DataHome() + p;
}

std::string DataLogger::ProgramPath(const char* setting) {
  const std::string p = ForwardSlashes(setting);
  if (p.empty() || IsAbsolute(p)) return p;
  std::string resolved = os::ResolvePath(p.c_str());
  // A resolved path may still be relative; the current directory in front makes it absolute.
  if (!IsAbsolute(resolved)) resolved = os::CurrentDirectory() + "/" + resolved;
  return resolved;
}

void DataLogger::Open() {
  // Closing comes before the checks, so every early return below leaves no log open.
  Close();
  DynMan& dyn = GetDynMan();
  if (!dyn.HasPlayerVehicle()) return;
  const PlayerFile& profile = GetPlayerFile();
  const auto& aids = profile.drivingAids;
  const char* setting = aids.telemetryFile.Get();
  if (setting == nullptr || setting[0] == '\0') return;
  const int step = SampleStepForRate(aids.telemetryRate.Get());
  if (step == 0) return;
  if (GetGame().GetSession() == kRaceSession && !aids.telemetryInRace.Get()) return;

  const std::string path = LogPath(setting);
  const size_t slash = path.rfind('/');
  // The file can only be created in an existing folder. A slash at position 0 means the parent is
  // the root, which needs no making.
  if (slash != std::string::npos && slash > 0) os::MakeDirectories(path.substr(0, slash).c_str());
  std::FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) {
    TRACE(1, "Telemetry log %s cannot be created", path.c_str());
    return;
  }
  file_ = f;
  // Set only once the file exists: after a failed Open the path still names the last log that was
  // created, and LaunchViewer uses it.
  path_ = path;
  // Must precede WriteHeader, which derives the sample period from the interval.
  SetSampleInterval(step);
  uint8_t seed[4] = {};
  if (seedSource_) {
    seedSource_(seed);
  } else if (!os::GetRandomBytes(seed, sizeof(seed))) {
    TRACE(1, "Telemetry log %s: the random source gave no seed", path.c_str());
  }
  // Timing lines written before the first sample are thus exclusive-ored with 0 and keep their
  // plain bits.
  mask_ = 0;
  WriteHeader(seed);
}

// Needs an open file, the sample interval set and a player slot, which Open has made sure of. The
// first 8 bytes bypass Emit because Close overwrites the checksum word and the seed only starts
// the checksum; everything after them is counted.
void DataLogger::WriteHeader(const uint8_t seed[4]) {
  uint8_t start[8] = {};  // the checksum word (0 until Close) and the seed, not checksummed
  std::memcpy(start + 4, seed, 4);
  std::fwrite(start, 1, sizeof(start), file_);
  checksum_.Seed(seed);

  VehicleSlot& slot = *GetDynMan().GetPlayerSlot();
  const PlayerFile& profile = GetPlayerFile();
  const float period = static_cast<float>(sampleInterval_) / tl::kTicksPerSecond;
  uint8_t word[4];
  PutF32(word, period);
  Emit(word, 4);
  // Strings go out with their terminating zero, which is how a reader finds their end. The pointer
  // must not be null, as strlen reads through it.
  const auto text = [this](const char* t) { Emit(reinterpret_cast<const uint8_t*>(t), std::strlen(t) + 1); };
  text(slot.GetDriverName());
  text(slot.GetDescription());
  text(slot.GetVehicleFile());
  text(profile.scene.sceneFile.Get());
  const std::vector<std::string>& channels = tl::ChannelNames();
  PutU32(word, static_cast<uint32_t>(channels.size()));
  Emit(word, 4);
  for (const std::string& name : channels) {
    Emit(&tl::kChannelDescriptor, 1);
    text(name.c_str());
  }
  char build[32], terrain[32];
  std::snprintf(build, sizeof(build), "%d", GetGame().GetBuildId());
  std::snprintf(terrain, sizeof(terrain), "0x%08X", GetSpecialFX().terrainIniChecksum);
  const std::string session = std::to_string(GetGame().GetSession());
  const std::string signature = Printed("%.9g", GetHDVehicle().GetGeometrySignature());
  const std::string samplePeriod = Printed("%.9g", period);
  // The pairs hold bare pointers, so the strings behind them must be named locals that outlive the
  // loop below.
  const std::pair<const char*, const char*> entries[] = {
      {"Track", profile.scene.sceneDescription.Get()}, {"Session", session.c_str()}, {"Build", build},
      {"TerrainChecksum", terrain},                    {"GeometrySignature", signature.c_str()},
      {"SamplePeriod", samplePeriod.c_str()}};
  PutU32(word, static_cast<uint32_t>(std::size(entries)));
  Emit(word, 4);
  for (const auto& [key, value] : entries) {
    text(key);
    text(value != nullptr ? value : "");
  }
}

// Everything after the seed has to pass through here, in file order, or the checksum would no
// longer match the file's contents.
void DataLogger::Emit(const uint8_t* bytes, size_t n) {
  if (file_ == nullptr) return;
  checksum_.Add(bytes, n);
  std::fwrite(bytes, 1, n, file_);
}

void DataLogger::Close() {
  if (file_ == nullptr) return;
  uint8_t word[4];
  PutU32(word, checksum_.Value());
  // The checksum is complete only now, so the zero word at offset 0 is overwritten in place. Each
  // step runs only if the one before it succeeded.
  bool ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(word, 1, 4, file_) == 4;
  // The fclose stands on the left of && so that the file is closed even when an earlier step
  // failed.
  ok = std::fclose(file_) == 0 && ok;
  if (!ok) TRACE(1, "Telemetry log %s could not be written whole", path_.c_str());
  file_ = nullptr;
}

void DataLogger::WriteSample() {
  if (file_ == nullptr) return;
  float values[tl::kChannelCount];
  DynMan& dyn = GetDynMan();
  // The clock counts the tick being stepped as done: at tick 99 the sample is stamped with 100
  // tick lengths.
  FillSample(dyn.GetPlayerSlot(), GetHDVehicle(), (dyn.GetPhysicsTick() + 1) * DynMan::kTickLength, values);
  WriteSampleValues(values);
}

// The order matters: the full model fills the array first, the light car overwrites what it knows
// better, and the clock goes in last so that it holds in both cases.
void DataLogger::FillSample(const VehicleSlot* slot, const HDVehicle& model, double clock,
                            float values[tl::kChannelCount]) {
  // The full model's readings: the whole sample while it drives the car, and what the light
  // model does not carry (temperatures, pressures, wear) while the computer drives it.
  model.FillLoggerSample(values);
  if (slot != nullptr) {
    const Vehicle& car = slot->GetVehicle();
    // All three must hold. A model that is not built, or was built for another slot, does not
    // describe this car's motion.
    const bool fullModel = car.GetControlMode() == kModeFullModel && model.IsBuilt() && model.GetBuiltFor() == slot;
    if (!fullModel) FillFromLightCar(car, values);
  }
  values[tl::kElapsedTime] = static_cast<float>(clock);
}

void DataLogger::FillFromLightCar(const Vehicle& car, float values[tl::kChannelCount]) {
  constexpr float kRpm = static_cast<float>(tl::kRadPerSecondToRpm);
  const Vec3f& p = car.GetPosition();
  values[tl::kPosX] = p.x;
  values[tl::kPosY] = p.y;
  values[tl::kPosZ] = p.z;
  // The heading as the full model gives it: the nose (the body's -z) in the horizontal plane.
  const Vec3f nose = car.GetOrientation().Column(2) * -1.0f;
  // A nose along -z gives atan2(0, 1) = 0, and one along +x gives atan2(1, 0), a quarter turn.
  values[tl::kYaw] = std::atan2(nose.x, -nose.z);
  const Vec3f& a = car.GetBodyAcceleration();
  values[tl::kLatAccel] = a.x;
  values[tl::kVertAccel] = a.y;
  values[tl::kLongAccel] = a.z;
  // The light model's engine has no clutch of its own: both turn together.
  values[tl::kEngineRpm] = car.GetEngineSpeed() * kRpm;
  values[tl::kClutchRpm] = car.GetEngineSpeed() * kRpm;
  // The computer's pedals and steering as the light model takes them, unfiltered; its clutch
  // stays engaged.
  values[tl::kUnfilteredThrottle] = values[tl::kThrottle] = car.GetThrottle();
  values[tl::kUnfilteredBrake] = values[tl::kBrake] = car.GetBrake();
  values[tl::kUnfilteredSteering] = values[tl::kSteering] = car.GetSteering();
  values[tl::kUnfilteredClutch] = values[tl::kClutch] = 1.0f;
  for (int w = 0; w < 4; ++w) {
    const SimpleWheel& wheel = car.GetWheel(w);
    // Each wheel owns a block of kWheelChannels values, so wheel 2 starts at kFirstWheel + 2 *
    // kWheelChannels. Offsets not assigned here, such as 2, 6 and 7, keep the full model's values.
    float* channel = values + tl::kFirstWheel + w * tl::kWheelChannels;
    channel[0] = wheel.spin;
    channel[1] = wheel.travel;
    channel[3] = channel[4] = channel[5] = wheel.tyreTemperature;
    channel[8] = wheel.load;
  }
  values[tl::kGear] = static_cast<float>(car.GetGear());
}

void DataLogger::WriteSampleValues(const float values[tl::kChannelCount]) {
  if (file_ == nullptr) return;
  uint8_t record[1 + 4 * tl::kChannelCount];
  record[0] = tl::kTagSample;
  for (int i = 0; i < tl::kChannelCount; ++i) PutF32(record + 1 + 4 * i, values[i]);
  // Every sample renews the mask, so a timing line has to be decoded with the first value of the
  // sample record before it.
  std::memcpy(&mask_, &values[0], 4);
  Emit(record, sizeof(record));
}

uint32_t DataLogger::PackSettingsWord(int playerControlMode) {
  const PlayerFile& profile = GetPlayerFile();
  const auto& a = profile.drivingAids;
  // A failure rate of 0 is reported in the same field as invulnerability, so the word does not
  // tell the two apart.
  const bool noFailures = profile.mechanicalFailures.failureRate[0].Get() == 0;
  // The player's settings in the order of the race results file, two bits each.
  const int fields[12] = {a.steeringHelp.Get(),
                          a.throttleControl.Get(),
                          a.brakeHelp.Get(),
                          a.antilockBrakes.Get(),
                          a.spinRecovery.Get(),
                          (a.invulnerability.Get() || noFailures) ? 1 : 0,
                          a.autopit.Get() ? 1 : 0,
                          a.autoPaceLap.Get() ? 1 : 0,
                          a.oppositeLock.Get() ? 1 : 0,
                          a.stabilityControl.Get(),
                          a.noAIControl.Get() ? 1 : 0,
                          a.pitcrewPush.Get() ? 1 : 0};
  // Added at their shifts: the keys' bounds keep each value within its field.
  uint32_t word = 0;
  // Field i takes bits 2i and 2i + 1: a steeringHelp of 2 and a brakeHelp of 1 add up to 2 + (1 <<
  // 4) = 18.
  for (int i = 0; i < 12; ++i) word += static_cast<uint32_t>(fields[i]) << (2 * i);
  word += static_cast<uint32_t>(a.steeringHelpFunctionality.Get()) << 24;
  // Only bit 26 is free for this value; a 2 would carry into bit 27, the simplified mode's flag.
  word += static_cast<uint32_t>(a.halfRate.Get()) << 26;
  if (playerControlMode == kModeSimplified) word += 1u << 27;
  word += static_cast<uint32_t>(a.autoClutch.Get() ? 1 : 0) << 28;
  word += static_cast<uint32_t>(a.autoReverse.Get() ? 1 : 0) << 29;
  return word;
}

void DataLogger::WriteAidStatus() {
  if (file_ == nullptr) return;
  const VehicleSlot* player = GetDynMan().GetPlayerSlot();
  const Weather& weather = GetWeather();
  tl::Settings s;
  s.word = PackSettingsWord(player != nullptr ? player->GetVehicle().GetControlMode() : kModeUnused);
  s.weather[0] = weather.GetCloudCover();
  s.weather[1] = weather.GetRain();
  s.weather[2] = 0.5f * (weather.GetOnPathWetness() + weather.GetOffPathWetness());
  s.airKelvin = weather.GetAmbientTemperature() + kKelvinOffset;
  s.trackKelvin = weather.GetTrackTemperature() + kKelvinOffset;
  WriteSettings(s);
}

void DataLogger::WriteSettings(const tl::Settings& s) {
  if (file_ == nullptr) return;
  // 25 bytes: the tag at 0, the settings word at 1, three weather floats from 5, then air at 17
  // and track at 21.
  uint8_t record[1 + 4 * 6];
  record[0] = tl::kTagSettings;
  PutU32(record + 1, s.word);
  for (int i = 0; i < 3; ++i) PutF32(record + 5 + 4 * i, s.weather[i]);
  PutF32(record + 17, s.airKelvin);
  PutF32(record + 21, s.trackKelvin);
  Emit(record, sizeof(record));
}

void DataLogger::WriteTimingLine(int line, float time) {
  if (file_ == nullptr) return;
  uint8_t record[5];
  record[0] = tl::TimingLineTag(line);
  uint32_t bits;
  std::memcpy(&bits, &time, 4);
  // Exclusive-or with the same mask restores the time. 1.0 (0x3F800000) under a mask of 0x40000000
  // is stored as 0x7F800000, which is why the bits are handled as an integer and not as a float.
  PutU32(record + 1, bits ^ mask_);
  Emit(record, sizeof(record));
}

// An open log is not closed here: until Close runs, its checksum word is still 0 and the last
// records may sit in the stream's buffer.
bool DataLogger::LaunchViewer() const {
  const PlayerFile& profile = GetPlayerFile();
  const std::string program = ProgramPath(profile.drivingAids.telemetryEXE.Get());
  const std::string log = !path_.empty() ? path_ : LogPath(profile.drivingAids.telemetryFile.Get());
  if (program.empty()) return false;
  if (!os::StartProgram({program, log})) {
    TRACE(1, "Telemetry viewer %s could not be started", program.c_str());
    return false;
  }
  return true;
}
