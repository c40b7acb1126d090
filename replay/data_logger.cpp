// The data logger, least form.
#include "replay/data_logger.h"

#include "player/plrfile.h"

DataLogger& GetDataLogger() {
  static DataLogger logger;
  return logger;
}

void DataLogger::Open() {
  open_ = true;
  openedFiles_.push_back(GetPlayerFile().drivingAids.telemetryFile.Get());
}
