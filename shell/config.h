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

 private:
  std::string logDir_ = "Log\\";
};

Config& GetConfig();
