// Configuration (least form): the folders other code reads.
#include "shell/config.h"

Config& GetConfig() {
  static Config config;
  return config;
}

void Config::SetLogDir(const char* folder) {
  logDir_ = folder ? folder : "";
  if (!logDir_.empty() && logDir_.back() != '\\' && logDir_.back() != '/') logDir_ += '\\';
}
