// The running order and the nearby-car records, least forms.
#include "ai/running_order.h"

RunningOrder& GetRunningOrder() {
  static RunningOrder order;
  return order;
}

NearbyCarRecord* GetNearbyCarRecords() {
  static NearbyCarRecord records[NearbyCarRecord::kRecords];
  return records;
}
