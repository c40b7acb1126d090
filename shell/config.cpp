// Config.ini: sections, keys, defaults and the per-user folders.
//
// The game never runs as an administrator on Linux, so per-user mode is always on:
// Config.ini lives in the XDG config folder and the replay, log and save folders move into
// the XDG data folder, seeded with the installation's files on first use.
#include "shell/config.h"

#include <sys/utsname.h>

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
#include "shell/trace_log.h"

namespace {

constexpr size_t kLineSize = 256;   // Config.ini lines are read at most this long
constexpr size_t kSwitchSize = 260; // command-line values are cut to this size

bool EndsInSeparator(const char* text) {
  const size_t n = std::strlen(text);
  return n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/');
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The per-user path of a relative folder value: "\" becomes "/".
std::string UnderUserFolder(const char* userFolder, const char* value) {
  std::string out = userFolder;
  for (const char* p = value; *p; ++p) out.push_back(*p == '\\' ? '/' : *p);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

// Copies every file (not subfolder) of `from` into `to`, never over an existing file.
void CopyFolderFiles(const std::string& from, const std::string& to) {
  std::vector<os::FileInfo> entries;
  if (!os::ListDirectory(from.c_str(), &entries)) return;
  for (const os::FileInfo& e : entries) {
    if (e.isDirectory) continue;
    const std::string target = to + e.name;
    if (os::FileExists(target.c_str())) continue;
    const std::string source = os::ResolvePath(from.c_str()) + "/" + e.name;
    CopyFileData(source.c_str(), target.c_str());
  }
}

// Reports a failure before the trace log is open: to stderr as well as the trace.
void ReportLoadFailure(const char* format, const char* path) {
  std::fprintf(stderr, format, path);
  std::fputc('\n', stderr);
  TRACE(1, format, path);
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

enum Section { kNone, kComponents, kInstall, kAutoLaunch, kVersion };

}  // namespace

Config& GetConfig() {
  static Config config;
  return config;
}

Config::Config() { ResetToDefaults(); }

void Config::ResetToDefaults() {
  configPath_.Assign("Config.ini");
  configFromCommandLine_ = false;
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
  soundCard_ = 1;
  soundEnabled_ = true;
}

void Config::SetFolder(DynString& field, const char* value) {
  if (value == nullptr) value = "";
  field.Assign(value);
  if (value[0] != '\0' && !EndsInSeparator(value)) field.Append("\\");
}

void Config::ParseCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  char value[kSwitchSize];
  if (const char* at = std::strstr(commandLine, "config=")) {
    // "%s": up to the next blank, cut to the buffer.
    size_t n = 0;
    for (const char* p = at + 7; *p && !IsAsciiSpace(*p) && n + 1 < sizeof(value); ++p) value[n++] = *p;
    value[n] = '\0';
    if (n > 0) {
      configPath_.Assign(value);
      configFromCommandLine_ = true;
    }
  }
  if (const char* at = std::strstr(commandLine, "sound=")) {
    size_t n = 0;
    for (const char* p = at + 6; *p && !IsAsciiSpace(*p) && n + 1 < sizeof(value); ++p) value[n++] = *p;
    value[n] = '\0';
    if (n > 0) {
      AsciiUpperInPlace(value);
      soundEnabled_ = std::strstr(value, "OFF") == nullptr;
    }
  }
  if (const char* at = std::strstr(commandLine, "msgfont=")) {
    const char* p = at + 8;
    if (*p == '"') ++p;
    size_t n = 0;
    for (; *p && *p != '"' && n + 1 < sizeof(value); ++p) value[n++] = *p;
    value[n] = '\0';
    messageFont_.Assign(value);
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
  char value[kLineSize];
  LineParser parser;
  Section section = kNone;
  while (file.ReadLine(line, sizeof(line)) != nullptr) {
    if (std::strstr(line, "[COMPONENTS]")) { section = kComponents; continue; }
    if (std::strstr(line, "[INSTALL]")) { section = kInstall; continue; }
    if (std::strstr(line, "[AUTOLAUNCH]")) { section = kAutoLaunch; continue; }
    if (std::strstr(line, "[VERSION]")) { section = kVersion; continue; }
    if (section == kNone) continue;
    parser.SetLine(line);
    if (parser.Prepare() != LineParser::kData) continue;
    const char* text = RawValue(line, value, sizeof(value));
    if (text == nullptr) continue;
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
    if (matched) continue;
    for (const IntKey& k : kInts) {
      if (k.section == section && parser.FindKey(k.key)) {
        if (parser.GetInts(k.key, &i)) this->*k.field = i;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    for (const BoolKey& k : kBools) {
      if (k.section == section && parser.FindKey(k.key)) {
        if (parser.GetInts(k.key, &i)) this->*k.field = i != 0;
        matched = true;
        break;
      }
    }
    if (matched) continue;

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
    }
  }
}

void Config::MoveToUserFolder(DynString& field) {
  const char* value = field.CStr();
  if (value[0] == '\0' || IsAbsolute(value) || userDataDir_.Empty()) return;
  const std::string perUser = UnderUserFolder(userDataDir_.CStr(), value);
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
}

bool Config::Load(const char* path) {
  // Per-user folders: data in the XDG data folder, Config.ini in the XDG config folder
  // unless "config=" named a file.
  const std::string dataHome = os::DataHome();
  os::MakeDirectories(dataHome.c_str());
  userDataDir_.Assign(dataHome.c_str());
  if (!configFromCommandLine_ && path == nullptr) {
    const std::string configHome = os::ConfigHome();
    os::MakeDirectories(configHome.c_str());
    const std::string perUserConfig = configHome + "Config.ini";
    if (!os::FileExists(perUserConfig.c_str()) && os::FileExists("Config.ini")) {
      CopyFileData(os::ResolvePath("Config.ini").c_str(), perUserConfig.c_str());
    }
    configPath_.Assign(perUserConfig.c_str());
  }
  const std::string file = path ? path : configPath_.CStr();

  DataFile in;
  if (!in.OpenRead(file.c_str(), true)) {
    in.Close();
    if (!Save(file.c_str())) {
      ReportLoadFailure("Could not create config file \"%s\"", file.c_str());
    } else if (!in.OpenRead(file.c_str(), true)) {
      ReportLoadFailure("Successfully created, but could not subsequently load \"%s\"", file.c_str());
    }
  }
  if (in.IsOpen()) {
    ParseText(in);
    in.Close();
  }

  MoveToUserFolder(replayDir_);
  MoveToUserFolder(logDir_);
  MoveToUserFolder(saveDir_);
  Save(file.c_str());
  return true;
}

bool Config::Save(const char* path) {
  const std::string file = path ? path : configPath_.CStr();
  std::string tmp = file;
  const size_t slash = tmp.find_last_of("/\\");
  const size_t dot = tmp.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tmp.resize(dot);
  tmp += ".TMP";

  DataFile out;
  if (!out.OpenWrite(tmp.c_str(), DataFile::kPlain, true, true)) return false;
  const AutoLaunch& al = GetAutoLaunch();
  bool ok = true;
  ok &= out.Printf("[COMPONENTS]\n");
  ok &= out.Printf("SEASONDIR=%s\n", seasonDir_.CStr());
  ok &= out.Printf("SOUNDDIR=%s\n", soundDir_.CStr());
  ok &= out.Printf("VEHICLESOUND=%s\n", vehicleSoundDir_.CStr());
  ok &= out.Printf("OPTIONSANIM=%s\n", optionsAnimDir_.CStr());
  ok &= out.Printf("OPTIONSFLAGS=%s\n", optionsFlagsDir_.CStr());
  ok &= out.Printf("OPTIONSSOUNDS=%s\n", optionsSoundsDir_.CStr());
  ok &= out.Printf("OPTIONSDIR=%s\n", optionsDir_.CStr());
  ok &= out.Printf("REPLAYDIR=%s\n", replayDir_.CStr());
  ok &= out.Printf("MOVIEDIR=%s\n", movieDir_.CStr());
  ok &= out.Printf("TRACKSDIR=%s\n", tracksDir_.CStr());
  ok &= out.Printf("VEHICLESDIR=%s\n", vehiclesDir_.CStr());
  ok &= out.Printf("DRIVERSDIR=%s\n", driversDir_.CStr());
  ok &= out.Printf("LOGDIR=%s\n", logDir_.CStr());
  ok &= out.Printf("SAVEDIR=%s\n", saveDir_.CStr());
  ok &= out.Printf("MUSICDIR=%s\n", musicDir_.CStr());
  ok &= out.Printf("CAMERAEDITORRESOURCEDIR=%s\n", cameraEditorDir_.CStr());
  ok &= out.Printf("GRIDSIZE=%d\n", GetGridSize());
  ok &= out.Printf("CPURATING=%d\n", cpuRating_);
  ok &= out.Printf("SYSTEMRAM=%d\n", systemRam_);
  ok &= out.Printf("VIDEORAM=%d\n", videoRam_);
  ok &= out.Printf("OBJDETAIL=%d\n", objDetail_);
  ok &= out.Printf("TEXDETAIL=%d\n", texDetail_);
  ok &= out.Printf("GAME_DATABASE=%s\n", gameDatabase_.CStr());
  ok &= out.Printf("VIDEOGUID=%s\n", videoGuid_.CStr());
  ok &= out.Printf("VIDEODRIVER=%d\n", videoDriver_);
  ok &= out.Printf("VIDEOMODE=%d\n", videoMode_);
  ok &= out.Printf("VIDEOREFRESH=%d\n", videoRefresh_);
  ok &= out.Printf("WINDOWEDMODE=%d\n", windowedMode_ ? 1 : 0);
  ok &= out.Printf("RUNBENCHMARKS=%d\n", runBenchmarks_ ? 1 : 0);
  ok &= out.Printf("FSAA=%d\n", fsaa_);
  ok &= out.Printf("VSYNC=%d\n", vsync_ ? 1 : 0);
  ok &= out.Printf("VBSTRATEGY=%d\n", vbStrategy_);
  ok &= out.Printf("SOUNDCARD=%d\n", soundCard_);
  ok &= out.Printf("\n[INSTALL]\n");
  ok &= out.Printf("INSTALLFROM=%s\n", installFrom_.CStr());
  ok &= out.Printf("INSTALLTO=%s\n", installTo_.CStr());
  ok &= out.Printf("\n[AUTOLAUNCH]\n");
  ok &= out.Printf("MODE=%s\n", AutoLaunchModeName(al.GetMode()));
  ok &= out.Printf("LAUNCHTIME=%d\n", al.GetLaunchTime());
  ok &= out.Printf("\n[VERSION]\n");
  ok &= out.Printf("VERSION=%f", version_);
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
