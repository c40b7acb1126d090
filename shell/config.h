// Configuration: the data folders and hardware settings of Config.ini.
// This is the least form the trace log needs; the full Config.ini reader and writer
// replaces it.
#pragma once

#include <string>

class Config {
 public:
  // Folder values end in a separator; an empty log folder means the current folder.
  const std::string& GetLogDir() const { return logDir_; }
  void SetLogDir(const char* folder);

  // Least block for the program entry and Game::Start until the full Config.ini reader
  // lands: the command line is not read yet, Load keeps the defaults.
  void ParseCommandLine(const char* /*commandLine*/) {}
  bool Load(const char* /*path*/ = nullptr) { return true; }
  const std::string& GetSeasonDir() const { return seasonDir_; }
  const std::string& GetTracksDir() const { return tracksDir_; }
  const std::string& GetVehiclesDir() const { return vehiclesDir_; }
  void SetTracksDir(const char* folder) { tracksDir_ = AsFolder(folder); }
  void SetVehiclesDir(const char* folder) { vehiclesDir_ = AsFolder(folder); }
  int GetVideoDriver() const { return 0; }

 private:
  // A non-empty folder value ends in a separator.
  static std::string AsFolder(const char* folder);

  std::string logDir_ = "Log\\";
  std::string seasonDir_ = "Season04\\";
  std::string tracksDir_ = "Tracks\\";
  std::string vehiclesDir_ = "Vehicles\\";
};

Config& GetConfig();
