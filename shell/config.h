// Config: the data folders, game-database name and hardware settings of Config.ini, and
// the per-user folders. The entry parses the command line into it and loads Config.ini
// before anything else; every subsystem that opens files reads its folders.
#pragma once

#include <string>
#include <vector>

#include "engine/util/dyn_string.h"

class Config {
 public:
  Config();

  // "config=%s", "sound=%s" and "msgfont=" anywhere on the command line. The command
  // line is left as it is; later parsers read it too.
  void ParseCommandLine(const char* commandLine);

  // Sets up the per-user folders, reads Config.ini, moves the replay, log and save folders
  // into the per-user data folder and writes the file back (Save: only a change is
  // written, and a missing file is created). A Config.ini that is there but cannot be read
  // (not a regular file, unreadable, oversized) is never written: the game runs on the
  // defaults and says so on stderr. `path` null means the config file path. False when the
  // start must not go on: the command line's "config=" was refused, or names something
  // that is not a readable file, or a non-empty file without a [COMPONENTS] section (the
  // reason is on stderr; the file is left as it is).
  bool Load(const char* path = nullptr);
  // Writes the values into the file's own text: each line of a value it writes is set to
  // the value (a line that already reads as it stays as written), every other line
  // (comments, unknown keys, keys read but not written) stays where it is, and a value
  // the file lacks goes at the end of its section. A missing file gets the standard
  // layout. Nothing is written when the text would not change; something that cannot be
  // read is never written over (false). The write goes to "<name>.TMP" beside the file,
  // renamed over it, so a failed write leaves the old file whole; for a symbolic link the
  // file it names is replaced and the link stays. False when it could not be written.
  bool Save(const char* path = nullptr);

  // Reads Config.ini's text from an open file: sections, keys and clamps, nothing else
  // (no folders made, nothing written).
  void ParseText(class DataFile& file);
  // The same from a text in memory (lines cut as the file reader cuts them).
  void ParseString(const std::string& text);

  // Folders; each setter makes a non-empty value end in a separator ("\" added unless it
  // already ends in "\" or "/").
  const char* GetSeasonDir() const { return seasonDir_.CStr(); }
  const char* GetSoundDir() const { return soundDir_.CStr(); }
  const char* GetVehicleSoundDir() const { return vehicleSoundDir_.CStr(); }
  const char* GetOptionsAnimDir() const { return optionsAnimDir_.CStr(); }
  const char* GetOptionsFlagsDir() const { return optionsFlagsDir_.CStr(); }
  const char* GetOptionsSoundsDir() const { return optionsSoundsDir_.CStr(); }
  const char* GetOptionsDir() const { return optionsDir_.CStr(); }
  const char* GetReplayDir() const { return replayDir_.CStr(); }
  const char* GetMovieDir() const { return movieDir_.CStr(); }
  const char* GetTracksDir() const { return tracksDir_.CStr(); }
  const char* GetVehiclesDir() const { return vehiclesDir_.CStr(); }
  const char* GetDriversDir() const { return driversDir_.CStr(); }
  const char* GetLogDir() const { return logDir_.CStr(); }
  const char* GetSaveDir() const { return saveDir_.CStr(); }
  const char* GetMusicDir() const { return musicDir_.CStr(); }
  const char* GetInGameMovieDir() const { return inGameMovieDir_.CStr(); }
  const char* GetInstallFrom() const { return installFrom_.CStr(); }
  const char* GetInstallTo() const { return installTo_.CStr(); }
  const char* GetCameraEditorDir() const { return cameraEditorDir_.CStr(); }
  const char* GetSchoolDir() const { return schoolDir_.CStr(); }
  const char* GetCommentaryDir() const { return commentaryDir_.CStr(); }
  const char* GetUserDataDir() const { return userDataDir_.CStr(); }
  const char* GetPaintShopDir() const { return paintShopDir_.CStr(); }
  const char* GetPaintShopSaveDir() const { return paintShopSaveDir_.CStr(); }
  const char* GetConfigPath() const { return configPath_.CStr(); }

  void SetSeasonDir(const char* v) { SetFolder(seasonDir_, v); }
  void SetSoundDir(const char* v) { SetFolder(soundDir_, v); }
  void SetVehicleSoundDir(const char* v) { SetFolder(vehicleSoundDir_, v); }
  void SetOptionsAnimDir(const char* v) { SetFolder(optionsAnimDir_, v); }
  void SetOptionsFlagsDir(const char* v) { SetFolder(optionsFlagsDir_, v); }
  void SetOptionsSoundsDir(const char* v) { SetFolder(optionsSoundsDir_, v); }
  void SetOptionsDir(const char* v) { SetFolder(optionsDir_, v); }
  void SetReplayDir(const char* v) { SetFolder(replayDir_, v); }
  void SetMovieDir(const char* v) { SetFolder(movieDir_, v); }
  void SetTracksDir(const char* v) { SetFolder(tracksDir_, v); }
  void SetVehiclesDir(const char* v) { SetFolder(vehiclesDir_, v); }
  void SetDriversDir(const char* v) { SetFolder(driversDir_, v); }
  void SetLogDir(const char* v) { SetFolder(logDir_, v); }
  void SetSaveDir(const char* v) { SetFolder(saveDir_, v); }
  void SetPaintShopDir(const char* v) { SetFolder(paintShopDir_, v); }
  void SetPaintShopSaveDir(const char* v) { SetFolder(paintShopSaveDir_, v); }
  void SetMusicDir(const char* v) { SetFolder(musicDir_, v); }
  void SetInstallFrom(const char* v) { SetFolder(installFrom_, v); }
  void SetInstallTo(const char* v) { SetFolder(installTo_, v); }
  void SetCameraEditorDir(const char* v) { SetFolder(cameraEditorDir_, v); }
  void SetCommentaryDir(const char* v) { SetFolder(commentaryDir_, v); }
  void SetUserDataDir(const char* v) { SetFolder(userDataDir_, v); }
  void SetConfigPath(const char* path) { configPath_.Assign(path ? path : ""); }

  const char* GetVideoGuid() const { return videoGuid_.CStr(); }
  void SetVideoGuid(const char* guid) { videoGuid_.Assign(guid ? guid : ""); }
  const char* GetGameDatabase() const { return gameDatabase_.CStr(); }
  void SetGameDatabase(const char* name) { gameDatabase_.Assign(name ? name : ""); }

  int GetVideoDriver() const { return videoDriver_; }
  void SetVideoDriver(int v) { videoDriver_ = v; }
  int GetVideoMode() const { return videoMode_; }
  void SetVideoMode(int v) { videoMode_ = v; }
  int GetVideoRefresh() const { return videoRefresh_; }
  void SetVideoRefresh(int v) { videoRefresh_ = v; }
  // Clamps the stored grid size to at most 8, keeps the clamped value and returns it.
  int GetGridSize();
  int GetStoredGridSize() const { return gridSize_; }
  void SetGridSize(int v) { gridSize_ = v; }
  int GetCpuRating() const { return cpuRating_; }
  int GetSystemRam() const { return systemRam_; }
  int GetVideoRam() const { return videoRam_; }
  bool GetWindowedMode() const { return windowedMode_; }
  void SetWindowedMode(bool v) { windowedMode_ = v; }
  bool GetRunBenchmarks() const { return runBenchmarks_; }
  bool GetVsync() const { return vsync_; }
  void SetVsync(bool v) { vsync_ = v; }
  int GetObjectDetail() const { return objDetail_; }
  int GetTextureDetail() const { return texDetail_; }
  int GetFsaa() const { return fsaa_; }
  void SetFsaa(int v) { fsaa_ = v; }
  int GetVbStrategy() const { return vbStrategy_; }
  double GetVersion() const { return version_; }
  void SetVersion(double v) { version_ = v; }
  // [NETWORK] BROADCAST: where a search of the local network sends (read, never written).
  static constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";
  const std::string& GetBroadcastAddress() const { return broadcastAddress_; }
  void SetBroadcastAddress(const std::string& v) { broadcastAddress_ = v; }
  // [NETWORK] MASTERSERVER, LISTSERVER and SERVICEDOMAIN: the outside query services' hosts
  // ("name" or "name:port") and their domain. Empty by default, read and never written: the
  // game talks to no outside service until the player names one.
  const std::string& GetMasterServer() const { return masterServer_; }
  void SetMasterServer(const std::string& v) { masterServer_ = v; }
  const std::string& GetListServer() const { return listServer_; }
  void SetListServer(const std::string& v) { listServer_ = v; }
  const std::string& GetServiceDomain() const { return serviceDomain_; }
  void SetServiceDomain(const std::string& v) { serviceDomain_ = v; }
  // Sound card setting of Config.ini (stored 0 or 1) and the "sound=" switch's result.
  int GetSoundCard() const { return soundCard_; }
  void SetSoundCard(int v) { soundCard_ = v ? 1 : 0; }
  bool GetSoundEnabled() const { return soundEnabled_; }
  void SetSoundEnabled(bool v) { soundEnabled_ = v; }
  // The message-log font given with "msgfont=" (empty: the log's own default).
  const char* GetMessageFont() const { return messageFont_.CStr(); }

  // Joins a folder and a name ("%s%s") into `out` (size bytes). False when the folder is
  // empty, no output is given, or the result does not fit.
  static bool MakePath(const char* folder, const char* name, char* out, size_t size);

  // Puts every value back to its default (tests).
  void ResetToDefaults();

 private:
  static void SetFolder(DynString& field, const char* value);
  // Moves one of the per-user folders under the per-user data folder, copying its files
  // on first use. A per-user path too long for the Config.ini line of `key` is refused
  // (false, with a message) and the folder stays as it is.
  bool MoveToUserFolder(DynString& field, const char* key);
  void ParseLine(const char* line, int* section);

  // One value Save writes: its section, key and text.
  struct WrittenValue {
    int section;
    const char* key;
    std::string value;
  };
  std::vector<WrittenValue> WrittenValues();
  std::string StandardText();
  std::string MergedText(const std::string& base);

  DynString configPath_;
  DynString seasonDir_, soundDir_, vehicleSoundDir_, optionsAnimDir_, optionsFlagsDir_,
      optionsSoundsDir_, optionsDir_, replayDir_, movieDir_, tracksDir_, vehiclesDir_,
      driversDir_, logDir_, saveDir_, musicDir_, inGameMovieDir_, installFrom_, installTo_,
      cameraEditorDir_, schoolDir_, commentaryDir_, userDataDir_, paintShopDir_,
      paintShopSaveDir_;
  DynString videoGuid_, gameDatabase_, messageFont_;
  int videoDriver_ = 0, videoMode_ = 0, videoRefresh_ = 0, gridSize_ = 22, cpuRating_ = 1;
  int systemRam_ = 0, videoRam_ = 0, objDetail_ = 1, texDetail_ = 1, fsaa_ = 0;
  int vbStrategy_ = 1, soundCard_ = 1;
  bool windowedMode_ = false, runBenchmarks_ = true, vsync_ = false;
  bool soundEnabled_ = true;
  bool configFromCommandLine_ = false;
  bool commandLineRefused_ = false;
  double version_ = -1.0;
  std::string broadcastAddress_ = kDefaultBroadcastAddress;
  std::string masterServer_, listServer_, serviceDomain_;
};

Config& GetConfig();

// The operating system's name ("Linux"); the game never runs as an administrator here.
const char* GetWindowsVersionName();
bool IsAdministrator();
