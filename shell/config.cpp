// Config.ini: sections, keys, defaults and the per-user folders.
//
// The game never runs as an administrator on Linux, so per-user mode is always on:
// Config.ini lives in the XDG config folder and the replay, log and save folders move into
// the XDG data folder, seeded with the installation's files on first use.
#include "shell/config.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"
#include "shell/auto_launch.h"
#include "shell/command_switch.h"
#include "shell/trace_log.h"

namespace {

constexpr size_t kLineSize = 256;   // Config.ini lines are read at most this long
constexpr size_t kSwitchSize = 260; // command-line values are cut to this size

bool EndsInSeparator(const char* text) {
  const size_t n = std::strlen(text);
  return n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/');
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A folder value with every run of separators cut to its first one: "//" starts a comment
// in Config.ini, so a doubled separator (a HOME ending in "/") would not read back.
std::string CollapseSeparators(const char* value) {
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (IsSeparator(*p) && !out.empty() && IsSeparator(out.back())) continue;
    out.push_back(*p);
  }
  return out;
}

// The per-user path of a relative folder value: "\" becomes "/".
std::string UnderUserFolder(const char* userFolder, const char* value) {
  std::string out = userFolder;
  for (const char* p = value; *p; ++p) out.push_back(*p == '\\' ? '/' : *p);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return CollapseSeparators(out.c_str());
}

// Copies every regular file (no subfolder, no link to a folder or device, nothing over the
// copy cap) of `from` into `to`, never over an existing file.
void CopyFolderFiles(const std::string& from, const std::string& to) {
  std::vector<os::FileInfo> entries;
  if (!os::ListDirectory(from.c_str(), &entries)) return;
  for (const os::FileInfo& e : entries) {
    if (os::StopRequested()) return;
    if (e.isDirectory) continue;
    const std::string target = to + e.name;
    if (os::PathExists(target.c_str())) continue;
    const std::string source = os::ResolvePath(from.c_str()) + "/" + e.name;
    if (!CopyFileData(source.c_str(), target.c_str(), os::kMaxCopyBytes)) {
      TRACE(1, "Could not copy %s to %s", source.c_str(), target.c_str());
    }
  }
}

// Reports a failure before the trace log is open: to stderr as well as the trace.
void ReportLoadFailure(const char* format, const char* path) {
  std::fprintf(stderr, format, path);
  std::fputc('\n', stderr);
  TRACE(1, format, path);
}

constexpr size_t kMaxConfigBytes = size_t{1} << 20;  // a Config.ini is a few kilobytes

enum class ReadStatus { kRead, kMissing, kUnreadable };

// Reads a whole Config.ini (plain or gzip) into `text`. kMissing only when nothing at all is
// at the path; a folder, FIFO, device, dangling link, unreadable or oversized file is
// kUnreadable and must be left as it is.
ReadStatus ReadText(const std::string& path, std::string* text) {
  text->clear();
  DataFile in;
  if (!in.OpenRead(path.c_str(), true)) {
    return os::PathExists(path.c_str()) ? ReadStatus::kUnreadable : ReadStatus::kMissing;
  }
  char block[4096];
  size_t n;
  while ((n = in.Read(block, sizeof(block))) > 0) {
    text->append(block, n);
    if (text->size() > kMaxConfigBytes) return ReadStatus::kUnreadable;
  }
  return ReadStatus::kRead;
}

// The value text of a "KEY=value" line as written (case and blanks kept), without the line
// break; null when the line holds no "=".
const char* RawValue(const char* rawLine, char* out, size_t size) {
  const char* eq = std::strchr(rawLine, '=');
  if (eq == nullptr) return nullptr;
  SafeSnprintf(out, size - 1, "%s", eq + 1);
  size_t n = std::strlen(out);
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = '\0';
  // Comments are not part of a folder or name.
  if (char* c = std::strstr(out, "//")) *c = '\0';
  n = std::strlen(out);
  while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) out[--n] = '\0';
  const char* start = out;
  while (*start == ' ' || *start == '\t') ++start;
  return start;
}

// [NETWORK] is read only: the write-back leaves its lines alone and never adds it.
enum Section { kNone, kComponents, kInstall, kAutoLaunch, kVersion, kNetwork, kSectionCount };

struct SectionName {
  Section section;
  const char* header;
};
constexpr SectionName kSections[] = {
    {kComponents, "[COMPONENTS]"},
    {kInstall, "[INSTALL]"},
    {kAutoLaunch, "[AUTOLAUNCH]"},
    {kVersion, "[VERSION]"},
    {kNetwork, "[NETWORK]"},
};

// A section starts on any line that contains its header; other lines leave it as it is.
bool SectionHeader(const char* line, int* section) {
  for (const SectionName& s : kSections) {
    if (std::strstr(line, s.header)) {
      *section = s.section;
      return true;
    }
  }
  return false;
}

const char* HeaderOf(Section section) {
  for (const SectionName& s : kSections) {
    if (s.section == section) return s.header;
  }
  return "";
}

// The lines of a text without their line feeds; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The key of a "KEY=value" line, upper-cased, blanks around it dropped; empty for a line
// without "=" or with nothing before it.
std::string LineKey(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return std::string();
  const size_t first = line.find_first_not_of(" \t");
  if (first >= eq) return std::string();
  std::string key = line.substr(first, eq - first);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  for (char& c : key) c = AsciiUpper(c);
  return key;
}

// A line as the reader sees it: cut where a line buffer of kLineSize bytes ends.
std::string AsRead(const std::string& line) { return line.substr(0, kLineSize - 1); }

}  // namespace

Config& GetConfig() {
  static Config config;
  return config;
}

Config::Config() { ResetToDefaults(); }

void Config::ResetToDefaults() {
  configPath_.Assign("Config.ini");
  configFromCommandLine_ = false;
  commandLineRefused_ = false;
  SetFolder(seasonDir_, "Season04\\");
  SetFolder(soundDir_, "Audio\\");
  SetFolder(vehicleSoundDir_, "Audio\\Vehicle\\");
  SetFolder(optionsAnimDir_, "Options\\Movies\\");
  SetFolder(optionsFlagsDir_, "Options\\Flags\\");
  SetFolder(optionsSoundsDir_, "Audio\\Options\\");
  SetFolder(optionsDir_, "Options\\");
  SetFolder(replayDir_, "VCR\\");
  SetFolder(movieDir_, "Movies\\");
  SetFolder(tracksDir_, "Tracks\\");
  SetFolder(vehiclesDir_, "Vehicles\\");
  SetFolder(driversDir_, "Drivers\\");
  SetFolder(logDir_, "Log\\");
  SetFolder(saveDir_, "Save\\");
  SetFolder(musicDir_, "Audio\\Music\\");
  SetFolder(inGameMovieDir_, "Movies\\InTheGame\\");
  installFrom_.Assign("");
  installTo_.Assign("");
  SetFolder(cameraEditorDir_, "DevFiles\\CamEd\\");
  SetFolder(schoolDir_, "School\\");
  SetFolder(commentaryDir_, "Audio\\Commentary\\");
  userDataDir_.Clear();
  SetFolder(paintShopDir_, "CreateACar\\");
  SetFolder(paintShopSaveDir_, "__CreateACar\\");
  videoGuid_.Assign("");
  gameDatabase_.Assign("game.gdb");
  messageFont_.Assign("");
  videoDriver_ = 0;
  videoMode_ = 0;
  videoRefresh_ = 0;
  gridSize_ = 22;
  cpuRating_ = 1;
  systemRam_ = 0;
  videoRam_ = 0;
  windowedMode_ = false;
  runBenchmarks_ = true;
  vsync_ = false;
  objDetail_ = 1;
  texDetail_ = 1;
  fsaa_ = 0;
  vbStrategy_ = 1;
  version_ = -1.0;
  broadcastAddress_ = kDefaultBroadcastAddress;
  masterServer_.clear();
  listServer_.clear();
  serviceDomain_.clear();
  soundCard_ = 1;
  soundEnabled_ = true;
}

void Config::SetFolder(DynString& field, const char* value) {
  const std::string collapsed = CollapseSeparators(value != nullptr ? value : "");
  field.Assign(collapsed.c_str());
  if (!collapsed.empty() && !EndsInSeparator(collapsed.c_str())) field.Append("\\");
}

void Config::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  std::string value;
  if (FindSwitch(commandLine, "config=", &value) && value.empty()) {
    std::fprintf(stderr, "vortrek: config= names no file: the per-user Config.ini is used\n");
  } else if (!value.empty()) {
    // One whole argument, blanks kept; a path longer than the game's paths is refused.
    if (value.size() >= kSwitchSize) {
      std::fprintf(stderr, "The config= path is longer than %zu characters: refused\n", kSwitchSize - 1);
      commandLineRefused_ = true;
    } else {
      configPath_.Assign(value.c_str());
      configFromCommandLine_ = true;
    }
  }
  if (FindSwitch(commandLine, "sound=", &value) && !value.empty()) {
    AsciiUpperInPlace(value.data());
    soundEnabled_ = value.find("OFF") == std::string::npos;
  }
  if (FindSwitch(commandLine, "msgfont=", &value)) {
    messageFont_.Assign(value.substr(0, kSwitchSize - 1).c_str());
  }
}

int Config::GetGridSize() {
  if (gridSize_ > 8) gridSize_ = 8;
  return gridSize_;
}

bool Config::MakePath(const char* folder, const char* name, char* out, size_t size) {
  if (folder == nullptr || folder[0] == '\0' || out == nullptr || size == 0) return false;
  return SafeSnprintf(out, size - 1, "%s%s", folder, name ? name : "") >= 0;
}

void Config::ParseText(DataFile& file) {
  char line[kLineSize];
  int section = kNone;
  while (file.ReadLine(line, sizeof(line)) != nullptr) ParseLine(line, &section);
}

void Config::ParseString(const std::string& text) {
  int section = kNone;
  for (const std::string& line : SplitLines(text)) ParseLine(AsRead(line).c_str(), &section);
}

void Config::ParseLine(const char* line, int* sectionState) {
  if (SectionHeader(line, sectionState)) return;
  const Section section = static_cast<Section>(*sectionState);
  if (section == kNone) return;
  char value[kLineSize];
  LineParser parser;
  parser.SetLine(line);
  if (parser.Prepare() != LineParser::kData) return;
  const char* text = RawValue(line, value, sizeof(value));
  if (text == nullptr) return;
  {
    int i = 0;
    double d = 0;

    struct FolderKey {
      Section section;
      const char* key;
      DynString Config::*field;
    };
    static const FolderKey kFolders[] = {
        {kComponents, "SEASONDIR", &Config::seasonDir_},
        {kComponents, "SOUNDDIR", &Config::soundDir_},
        {kComponents, "VEHICLESOUND", &Config::vehicleSoundDir_},
        {kComponents, "OPTIONSANIM", &Config::optionsAnimDir_},
        {kComponents, "OPTIONSFLAGS", &Config::optionsFlagsDir_},
        {kComponents, "OPTIONSSOUNDS", &Config::optionsSoundsDir_},
        {kComponents, "OPTIONSDIR", &Config::optionsDir_},
        {kComponents, "REPLAYDIR", &Config::replayDir_},
        {kComponents, "MOVIEDIR", &Config::movieDir_},
        {kComponents, "TRACKSDIR", &Config::tracksDir_},
        {kComponents, "VEHICLESDIR", &Config::vehiclesDir_},
        {kComponents, "DRIVERSDIR", &Config::driversDir_},
        {kComponents, "LOGDIR", &Config::logDir_},
        {kComponents, "SAVEDIR", &Config::saveDir_},
        {kComponents, "MUSICDIR", &Config::musicDir_},
        {kComponents, "CAMERAEDITORRESOURCEDIR", &Config::cameraEditorDir_},
        {kInstall, "INSTALLFROM", &Config::installFrom_},
        {kInstall, "INSTALLTO", &Config::installTo_},
    };
    struct IntKey {
      Section section;
      const char* key;
      int Config::*field;
    };
    static const IntKey kInts[] = {
        {kComponents, "CPURATING", &Config::cpuRating_},
        {kComponents, "SYSTEMRAM", &Config::systemRam_},
        {kComponents, "VIDEORAM", &Config::videoRam_},
        {kComponents, "OBJDETAIL", &Config::objDetail_},
        {kComponents, "TEXDETAIL", &Config::texDetail_},
        {kComponents, "VIDEODRIVER", &Config::videoDriver_},
        {kComponents, "VIDEOMODE", &Config::videoMode_},
        {kComponents, "VIDEOREFRESH", &Config::videoRefresh_},
        {kComponents, "FSAA", &Config::fsaa_},
        {kComponents, "VBSTRATEGY", &Config::vbStrategy_},
    };
    struct BoolKey {
      Section section;
      const char* key;
      bool Config::*field;
    };
    static const BoolKey kBools[] = {
        {kComponents, "WINDOWEDMODE", &Config::windowedMode_},
        {kComponents, "RUNBENCHMARKS", &Config::runBenchmarks_},
        {kComponents, "VSYNC", &Config::vsync_},
    };

    bool matched = false;
    for (const FolderKey& k : kFolders) {
      if (k.section == section && parser.FindKey(k.key)) {
        SetFolder(this->*k.field, text);
        matched = true;
        break;
      }
    }
    if (matched) return;
    for (const IntKey& k : kInts) {
      if (k.section == section && parser.FindKey(k.key)) {
        if (parser.GetInts(k.key, &i)) this->*k.field = i;
        matched = true;
        break;
      }
    }
    if (matched) return;
    for (const BoolKey& k : kBools) {
      if (k.section == section && parser.FindKey(k.key)) {
        if (parser.GetInts(k.key, &i)) this->*k.field = i != 0;
        matched = true;
        break;
      }
    }
    if (matched) return;

    if (section == kComponents) {
      if (parser.FindKey("GRIDSIZE")) {
        if (parser.GetInts("GRIDSIZE", &i)) gridSize_ = i < 0 ? 0 : (i > 10 ? 10 : i);
      } else if (parser.FindKey("GAME_DATABASE")) {
        gameDatabase_.Assign(text);
      } else if (parser.FindKey("VIDEOGUID")) {
        videoGuid_.Assign(text);
      } else if (parser.FindKey("SOUNDCARD")) {
        if (parser.GetInts("SOUNDCARD", &i)) soundCard_ = i != 0 ? 1 : 0;
      }
    } else if (section == kAutoLaunch) {
      AutoLaunch& al = GetAutoLaunch();
      if (parser.FindKey("MODE")) {
        al.SetMode(AutoLaunchModeFromName(text));
      } else if (parser.FindKey("LAUNCHTIME")) {
        if (parser.GetInts("LAUNCHTIME", &i)) al.SetLaunchTime(i);
      } else if (parser.FindKey("VCRCYCLE")) {
        if (parser.GetInts("VCRCYCLE", &i)) al.SetReplayCycle(i != 0);
      } else if (parser.FindKey("VCRFILE")) {
        al.SetReplayFile(text);
      } else if (parser.FindKey("IPADDRESS")) {
        al.SetAddress(text);
      }
    } else if (section == kVersion) {
      if (parser.FindKey("VERSION") && parser.GetDoubles("VERSION", &d)) version_ = d;
    } else if (section == kNetwork) {
      if (parser.FindKey("BROADCAST")) {
        broadcastAddress_ = text;
      } else if (parser.FindKey("MASTERSERVER")) {
        masterServer_ = text;
      } else if (parser.FindKey("LISTSERVER")) {
        listServer_ = text;
      } else if (parser.FindKey("SERVICEDOMAIN")) {
        serviceDomain_ = text;
      }
    }
  }
}

bool Config::MoveToUserFolder(DynString& field, const char* key) {
  const char* value = field.CStr();
  if (value[0] == '\0' || IsAbsolute(value) || userDataDir_.Empty()) return true;
  const std::string perUser = UnderUserFolder(userDataDir_.CStr(), value);
  // "KEY=value" and its line feed must fit a line as Config.ini is read, or the value
  // written would come back cut: the folder stays where it is.
  if (std::strlen(key) + 1 + perUser.size() + 1 > kLineSize - 1) {
    std::fprintf(stderr, "The per-user folder \"%s\" is longer than a Config.ini line holds: %s stays \"%s\"\n",
                 perUser.c_str(), key, value);
    TRACE(1, "Per-user folder %s too long for Config.ini: %s stays %s", perUser.c_str(), key, value);
    return false;
  }
  if (!os::DirectoryExists(perUser.c_str())) {
    os::MakeDirectories(perUser.c_str());
    CopyFolderFiles(value, perUser);
  }
  if (&field == &saveDir_) {
    const std::string sub = perUser + "__CreateACar/";
    if (!os::DirectoryExists(sub.c_str())) {
      os::MakeDirectories(sub.c_str());
      CopyFolderFiles(std::string(value) + "__CreateACar\\", sub);
    }
  }
  field.Assign(perUser.c_str());
  return true;
}

bool Config::Load(const char* path) {
  if (commandLineRefused_) return false;
  // Per-user folders: data in the XDG data folder, Config.ini in the XDG config folder
  // unless "config=" named a file.
  const std::string dataHome = CollapseSeparators(os::DataHome().c_str());
  os::MakeDirectories(dataHome.c_str());
  userDataDir_.Assign(dataHome.c_str());
  const bool perUserFile = !configFromCommandLine_ && path == nullptr;
  if (perUserFile) {
    const std::string configHome = CollapseSeparators(os::ConfigHome().c_str());
    os::MakeDirectories(configHome.c_str());
    const std::string perUserConfig = configHome + "Config.ini";
    if (!os::PathExists(perUserConfig.c_str()) && os::FileExists("Config.ini")) {
      if (!CopyFileData(os::ResolvePath("Config.ini").c_str(), perUserConfig.c_str(), kMaxConfigBytes)) {
        ReportLoadFailure("Could not copy the installation's Config.ini to \"%s\"", perUserConfig.c_str());
      }
    }
    configPath_.Assign(perUserConfig.c_str());
  }
  const std::string file = path ? path : configPath_.CStr();

  std::string text;
  const ReadStatus status = ReadText(file, &text);
  if (configFromCommandLine_ && path == nullptr) {
    // A file the player named must be a Config.ini (or empty, or not there yet); anything
    // else is refused and left alone.
    if (status == ReadStatus::kUnreadable) {
      ReportLoadFailure("The config file \"%s\" is not a readable file: refused", file.c_str());
      return false;
    }
    if (status == ReadStatus::kRead && !text.empty() && text.find("[COMPONENTS]") == std::string::npos) {
      ReportLoadFailure("The config file \"%s\" has no [COMPONENTS] section: refused", file.c_str());
      return false;
    }
    // A name mistyped would otherwise start a fresh configuration without a word.
    if (status == ReadStatus::kMissing) {
      std::fprintf(stderr, "vortrek: the config file \"%s\" does not exist: it is made with the defaults\n",
                   file.c_str());
    }
  }
  bool writeBack = true;
  if (status == ReadStatus::kRead) {
    ParseString(text);
  } else if (status == ReadStatus::kUnreadable) {
    // Never written over: the player's file may hold settings this start cannot see.
    ReportLoadFailure("Could not read config file \"%s\": running on the defaults, the file is left as it is",
                      file.c_str());
    writeBack = false;
  }

  MoveToUserFolder(replayDir_, "REPLAYDIR");
  MoveToUserFolder(logDir_, "LOGDIR");
  MoveToUserFolder(saveDir_, "SAVEDIR");
  if (writeBack && !Save(file.c_str())) ReportLoadFailure("Could not write config file \"%s\"", file.c_str());
  return true;
}

std::vector<Config::WrittenValue> Config::WrittenValues() {
  const AutoLaunch& al = GetAutoLaunch();
  auto number = [](int v) { return std::to_string(v); };
  char version[64];
  SafeSnprintf(version, sizeof(version) - 1, "%f", version_);
  return {
      {kComponents, "SEASONDIR", seasonDir_.CStr()},
      {kComponents, "SOUNDDIR", soundDir_.CStr()},
      {kComponents, "VEHICLESOUND", vehicleSoundDir_.CStr()},
      {kComponents, "OPTIONSANIM", optionsAnimDir_.CStr()},
      {kComponents, "OPTIONSFLAGS", optionsFlagsDir_.CStr()},
      {kComponents, "OPTIONSSOUNDS", optionsSoundsDir_.CStr()},
      {kComponents, "OPTIONSDIR", optionsDir_.CStr()},
      {kComponents, "REPLAYDIR", replayDir_.CStr()},
      {kComponents, "MOVIEDIR", movieDir_.CStr()},
      {kComponents, "TRACKSDIR", tracksDir_.CStr()},
      {kComponents, "VEHICLESDIR", vehiclesDir_.CStr()},
      {kComponents, "DRIVERSDIR", driversDir_.CStr()},
      {kComponents, "LOGDIR", logDir_.CStr()},
      {kComponents, "SAVEDIR", saveDir_.CStr()},
      {kComponents, "MUSICDIR", musicDir_.CStr()},
      {kComponents, "CAMERAEDITORRESOURCEDIR", cameraEditorDir_.CStr()},
      {kComponents, "GRIDSIZE", number(GetGridSize())},
      {kComponents, "CPURATING", number(cpuRating_)},
      {kComponents, "SYSTEMRAM", number(systemRam_)},
      {kComponents, "VIDEORAM", number(videoRam_)},
      {kComponents, "OBJDETAIL", number(objDetail_)},
      {kComponents, "TEXDETAIL", number(texDetail_)},
      {kComponents, "GAME_DATABASE", gameDatabase_.CStr()},
      {kComponents, "VIDEOGUID", videoGuid_.CStr()},
      {kComponents, "VIDEODRIVER", number(videoDriver_)},
      {kComponents, "VIDEOMODE", number(videoMode_)},
      {kComponents, "VIDEOREFRESH", number(videoRefresh_)},
      {kComponents, "WINDOWEDMODE", number(windowedMode_ ? 1 : 0)},
      {kComponents, "RUNBENCHMARKS", number(runBenchmarks_ ? 1 : 0)},
      {kComponents, "FSAA", number(fsaa_)},
      {kComponents, "VSYNC", number(vsync_ ? 1 : 0)},
      {kComponents, "VBSTRATEGY", number(vbStrategy_)},
      {kComponents, "SOUNDCARD", number(soundCard_)},
      {kInstall, "INSTALLFROM", installFrom_.CStr()},
      {kInstall, "INSTALLTO", installTo_.CStr()},
      {kAutoLaunch, "MODE", AutoLaunchModeName(al.GetMode())},
      {kAutoLaunch, "LAUNCHTIME", number(al.GetLaunchTime())},
      {kVersion, "VERSION", version},
  };
}

std::string Config::StandardText() {
  std::string out;
  int section = kNone;
  for (const WrittenValue& v : WrittenValues()) {
    if (v.section != section) {
      if (section != kNone) out += "\n";
      section = v.section;
      out += HeaderOf(static_cast<Section>(section));
      out += "\n";
    }
    out += v.key;
    out += "=";
    out += v.value;
    out += "\n";
  }
  out.pop_back();  // the file ends without a line feed after its last value
  return out;
}

std::string Config::MergedText(const std::string& base) {
  const std::vector<WrittenValue> values = WrittenValues();
  std::vector<bool> seen(values.size(), false);
  std::vector<std::string> lines = SplitLines(base);
  // Where each section's lines end, so a key the file lacks goes in among its own.
  int lastLineOf[kSectionCount];
  std::fill(std::begin(lastLineOf), std::end(lastLineOf), -1);
  int section = kNone;
  bool foreign = false;  // under a header the reader does not know (its keys still count)
  char value[kLineSize];
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string read = AsRead(lines[n]);
    if (SectionHeader(read.c_str(), &section)) {
      lastLineOf[section] = static_cast<int>(n);
      foreign = false;
      continue;
    }
    const size_t first = read.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    if (read[first] == '[') foreign = true;
    if (section == kNone) continue;
    if (!foreign) lastLineOf[section] = static_cast<int>(n);
    const std::string key = LineKey(read);
    if (key.empty()) continue;
    for (size_t k = 0; k < values.size(); ++k) {
      if (values[k].section != section || key != values[k].key) continue;
      seen[k] = true;
      // A line that already reads as the value stays as written (case, blanks, comment).
      const char* text = RawValue(read.c_str(), value, sizeof(value));
      if (text == nullptr || values[k].value != text) lines[n] = std::string(values[k].key) + "=" + values[k].value;
      break;
    }
  }
  // Keys the file lacks: after the last line of their section, or in a new section at the end.
  std::vector<std::vector<std::string>> added(kSectionCount);
  for (size_t k = 0; k < values.size(); ++k) {
    if (!seen[k]) added[values[k].section].push_back(std::string(values[k].key) + "=" + values[k].value);
  }
  std::vector<std::string> out;
  const bool endsInLineFeed = !base.empty() && base.back() == '\n';
  for (size_t n = 0; n < lines.size(); ++n) {
    out.push_back(lines[n]);
    for (int s = kComponents; s < kSectionCount; ++s) {
      if (lastLineOf[s] != static_cast<int>(n)) continue;
      out.insert(out.end(), added[s].begin(), added[s].end());
      added[s].clear();
    }
  }
  for (int s = kComponents; s < kSectionCount; ++s) {
    if (added[s].empty()) continue;
    if (!out.empty()) out.push_back("");
    out.push_back(HeaderOf(static_cast<Section>(s)));
    out.insert(out.end(), added[s].begin(), added[s].end());
  }
  std::string text;
  for (size_t n = 0; n < out.size(); ++n) {
    if (n > 0) text += "\n";
    text += out[n];
  }
  if (endsInLineFeed) text += "\n";
  return text;
}

bool Config::Save(const char* path) {
  const std::string given = path ? path : configPath_.CStr();
  // Through a symbolic link to the file it names, so the link stays a link.
  const std::string file = os::WriteTargetPath(given.c_str());
  if (file.empty()) return false;
  std::string existing;
  std::string text;
  switch (ReadText(file, &existing)) {
    case ReadStatus::kUnreadable:
      return false;  // never over something that could not be read
    case ReadStatus::kMissing:
      text = StandardText();
      break;
    case ReadStatus::kRead:
      text = MergedText(existing);
      if (text == existing) return true;  // nothing changed: the file is not touched
      break;
  }

  std::string tmp = file;
  const size_t slash = tmp.find_last_of("/\\");
  const size_t dot = tmp.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tmp.resize(dot);
  tmp += ".TMP";

  DataFile out;
  if (!out.OpenWrite(tmp.c_str(), DataFile::kPlain, true, true)) return false;
  bool ok = out.Write(text.data(), text.size()) == text.size();
  ok &= out.Flush();
  ok &= out.Close();
  if (!ok) {
    os::RemoveFile(tmp.c_str());
    return false;
  }
  return os::RenameFile(tmp.c_str(), file.c_str());
}

const char* GetWindowsVersionName() {
  static char name[65];
  struct utsname u;
  if (::uname(&u) != 0) return "Unknown";
  SafeSnprintf(name, sizeof(name) - 1, "%s", u.sysname);
  return name;
}

bool IsAdministrator() { return false; }
