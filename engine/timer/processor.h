// Processor identification: vendor, model name and measured clock, found once at engine
// start-up, and the low-level processor readings behind it.
#pragma once

#include <cstdint>
#include <string>

struct ProcessorInfo {
  int type = 0;                   // 586 for the Pentium class and later x86; 0 otherwise
  uint32_t signature = 0;         // the identification instruction's signature
  char vendor[13] = {};           // e.g. "GenuineIntel"
  std::string modelName = "Unknown";
  int clockMhz = 0;               // measured, rounded to the usual clock grids
};

// The identification signature, or 0 when the processor has no identification instruction.
// When it has a time-stamp counter, (high, low) is replaced by the counter minus (high, low)
// as one 64-bit difference (pass zeros to read the counter). `vendor` (optional, 13 bytes)
// receives the 12 vendor characters and a terminating zero.
uint32_t ReadCpuId(uint32_t& high, uint32_t& low, char* vendor);
// The time-stamp counter in two halves.
void ReadTimeStampCounter(uint32_t& high, uint32_t& low);
// True: every processor this runs on has a floating-point unit.
bool HasFpu();

// Fills `info`: vendor and signature, the model name the processor reports (or one derived
// from its vendor and signature when it reports none), and the clock. Processors other than
// x86 keep the model name "Unknown" and clock 0.
void IdentifyProcessor(ProcessorInfo& info);

// The processor clock in MHz, measured on first use by counting time-stamp ticks over 0.25 s
// of the monotonic clock, then cached for the life of the process.
double ProcessorClockMhz();
// Replaces the cached measurement (tests; a value <= 0 measures again on next use).
void SetProcessorClockMhz(double mhz);

// A measured clock rounded to the nearer of two grids: multiples of 200/3 MHz and of
// 12.5 MHz (both in integer arithmetic); a tie keeps the 200/3 grid.
int RoundProcessorClock(int mhz);

// The name of an older processor from its vendor text and signature (type bits 12-13,
// family 8-11, model 4-7): "Intel Pentium III", "AMD Athlon" and the like, with "Dual "
// before it for type 2; "Class 2 CPU" for a known vendor's unlisted model and
// "Non-compatible CPU" for any other vendor.
std::string ProcessorNameFromSignature(const char* vendor, uint32_t signature);
