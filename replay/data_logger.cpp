// The data logger, least form.
#include "replay/data_logger.h"

DataLogger& GetDataLogger() {
  static DataLogger logger;
  return logger;
}
