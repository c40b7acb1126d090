// Configuration (least form): the folders other code reads.
#include "shell/config.h"

Config& GetConfig() {
  static Config config;
  return config;
}

std::string Config::AsFolder(const char* folder) {
  std::string value = folder ? folder : "";
  if (!value.empty() && value.back() != '\\' && value.back() != '/') value += '\\';
  return value;
}

void Config::SetLogDir(const char* folder) { logDir_ = AsFolder(folder); }
