// DataLogger: the channel file of the player car's telemetry for the outside viewer: one
// sample every few physics ticks and the status of the driving aids.
// Least form: the sample interval, the open flag and counts of what would be written; the
// replay and telemetry subsystem puts the real logger here.
#pragma once

#include <string>
#include <vector>

class DataLogger {
 public:
  // Ticks between two samples until the logger is configured.
  static constexpr int kDefaultSampleInterval = 4;

  // Writes the channel table into the profile's "Telemetry File" (least form: records the
  // file's name).
  void Open();
  // Writes the sample count and closes; nothing when no file is open.
  void Close() {
    if (open_) ++closed_;
    open_ = false;
  }
  // The files asked for, in order, and how many opens were closed.
  const std::vector<std::string>& GetOpenedFiles() const { return openedFiles_; }
  int GetCloseCount() const { return closed_; }
  bool IsOpen() const { return open_; }
  // In physics ticks, at least 1.
  int GetSampleInterval() const { return sampleInterval_; }
  void SetSampleInterval(int ticks) { sampleInterval_ = ticks < 1 ? 1 : ticks; }
  void WriteSample() { ++samples_; }
  void WriteAidStatus() { ++aidStatus_; }
  long GetSampleCount() const { return samples_; }
  long GetAidStatusCount() const { return aidStatus_; }

 private:
  bool open_ = false;
  int sampleInterval_ = kDefaultSampleInterval;
  long samples_ = 0;
  long aidStatus_ = 0;
  std::vector<std::string> openedFiles_;
  int closed_ = 0;
};

DataLogger& GetDataLogger();
