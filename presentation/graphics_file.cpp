// The vehicle graphics file preprocessor: template lines normalised by the line parser,
// their tokens replaced, written as a plain scene file.
#include "presentation/graphics_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/driver.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "platform/os/os_path.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Lines are read whole into this buffer; a line that does not fit the line parser is
// dropped whole, so even the longest lines are measured rather than cut.
constexpr int kReadSize = 4096;
constexpr size_t kLongestLine = LineParser::kLineSize - 1;

// Level-1 traces of the preprocessor; none while the frame loop runs (a car loading then
// must not hold up the frame with its messages).
#define GRAPHICS_FILE_TRACE(...)                          \
  do {                                                    \
    if (GetGame().GetPhase() != kPhaseFrame) {            \
      TRACE(1, __VA_ARGS__);                              \
    }                                                     \
  } while (0)

// Reads the next line into `parser`, normalised. False at the end of the file. A line
// longer than the parser's limit is reported as `tooLong` and left out of the parser.
bool NextLine(DataFile& file, LineParser& parser, char* buffer, bool* tooLong) {
  if (file.ReadLine(buffer, kReadSize) == nullptr) return false;
  size_t length = std::strlen(buffer);
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
  *tooLong = length > kLongestLine;
  if (!*tooLong) parser.SetLine(buffer);
  return true;
}

bool Is(const std::string& token, const char* name) { return AsciiEqualNoCase(token.c_str(), name); }

// The replacement of one token; `known` false for a token the file format has not.
std::string Replacement(const std::string& token, const GraphicsFileInputs& in, bool* known) {
  *known = true;
  auto unless = [](bool keep) { return keep ? std::string() : std::string("//"); };
  if (Is(token, "ID")) {
    char text[16];
    std::snprintf(text, sizeof(text), "%03d", in.slotId);
    return text;
  }
  if (Is(token, "VEHDIR")) return std::string(GetConfig().GetSeasonDir()) + GetConfig().GetVehiclesDir();
  if (Is(token, "TEAMDIR")) {
    const size_t slash = in.vehiclePath.rfind('\\');
    return slash == std::string::npos ? std::string() : in.vehiclePath.substr(0, slash + 1);
  }
  if (Is(token, "NOTSPIN")) return unless(in.detailLevel != 0);
  if (Is(token, "SPIN")) return unless(in.detailLevel == 0);
  if (Is(token, "LOW")) return unless(in.detailLevel == 1);
  if (Is(token, "MED")) return unless(in.detailLevel == 2);
  if (Is(token, "HIGH")) return unless(in.detailLevel == 3);
  if (Is(token, "MAX")) return unless(in.detailLevel == 4);
  if (Is(token, "DASHLOW")) return unless(in.inCar == 0);
  if (Is(token, "DASHHIGH")) return unless(in.inCar == 1);
  *known = false;
  return {};
}

// One normalised template line with its tokens replaced, without its line end.
std::string ExpandLine(const char* line, const GraphicsFileInputs& in) {
  std::string out;
  const char* rest = line;
  for (;;) {
    const char* open = std::strchr(rest, '<');
    if (open == nullptr) {
      out += rest;
      return out;
    }
    out.append(rest, open);
    const char* close = std::strchr(open + 1, '>');
    if (close == nullptr) {
      // The rest of the line stays as it stands, its "<" included.
      GRAPHICS_FILE_TRACE("< does not have matching > in %s", in.templatePath.c_str());
      out += open;
      return out;
    }
    const std::string token(open + 1, close);
    bool known = false;
    out += Replacement(token, in, &known);
    if (!known) GRAPHICS_FILE_TRACE("Unknown token <%s> in %s", token.c_str(), in.templatePath.c_str());
    rest = close + 1;
  }
}

}  // namespace

void SelectGraphicsDetail(bool prefixGiven, int updateMode, int playerDetail, int opponentDetail, int* detailLevel,
                          int* inCar) {
  if (prefixGiven) {
    *detailLevel = 0;
    *inCar = 0;
  } else if (updateMode == 0 || updateMode == 3) {
    *detailLevel = std::clamp(playerDetail, 0, 3) + 1;
    *inCar = 1;
  } else {
    *detailLevel = std::clamp(opponentDetail, 0, 3) + 1;
    *inCar = 0;
  }
}

bool PreprocessGraphicsFile(const char* outputPath, const GraphicsFileInputs& inputs, const char* prefixPath) {
  if (outputPath == nullptr) return false;
  // An earlier car's file must not stand in for this car's when this one fails.
  os::RemoveFile(outputPath);

  DataFile source;
  if (!source.OpenRead(inputs.templatePath.c_str(), true)) {
    GRAPHICS_FILE_TRACE("Could not open %s", inputs.templatePath.c_str());
    return false;
  }
  DataFile output;
  if (!output.OpenWrite(outputPath, DataFile::kPlain, true, false)) {
    GRAPHICS_FILE_TRACE("Could not open %s", outputPath);
    source.Close();
    return false;
  }

  std::string buffer(kReadSize, '\0');
  LineParser parser;
  bool tooLong = false;
  bool written = true;
  auto tooLongTrace = [](const char* path) { GRAPHICS_FILE_TRACE("Line too long in %s: left out", path); };

  // The prefix: normalised, comment-only lines dropped, never searched for tokens.
  if (prefixPath != nullptr) {
    DataFile prefix;
    if (prefix.OpenRead(prefixPath, true)) {
      while (NextLine(prefix, parser, buffer.data(), &tooLong)) {
        if (tooLong) {
          tooLongTrace(prefixPath);
          continue;
        }
        if (parser.Prepare() == LineParser::kCommentOnly) continue;
        written = output.WriteString(parser.RawLine()) && output.WriteString("\n") && written;
      }
      prefix.Close();
    }
  }

  // The template: every line but a comment-only one, an empty one too, with its tokens.
  while (NextLine(source, parser, buffer.data(), &tooLong)) {
    if (tooLong) {
      tooLongTrace(inputs.templatePath.c_str());
      continue;
    }
    if (parser.Prepare() == LineParser::kCommentOnly) continue;
    const std::string line = ExpandLine(parser.RawLine(), inputs) + "\n";
    written = output.WriteString(line.c_str()) && written;
  }
  written = output.WriteString("\n") && written;
  source.Close();
  if (output.Close() && written) return true;
  // A file cut short by a failed write is no car's graphics.
  GRAPHICS_FILE_TRACE("Could not write %s", outputPath);
  os::RemoveFile(outputPath);
  return false;
}

void GraphicsFilePreprocessor(const char* outputPath, int vehicleIndex, int slotId, const char* prefixPath) {
  GraphicsFileInputs inputs;
  inputs.slotId = slotId;
  if (const VehicleDefinition* definition = GetVehicleList().GetDefinition(vehicleIndex)) {
    inputs.templatePath = definition->graphicsFile;
    inputs.vehiclePath = definition->filePath;
  }
  int updateMode = 1;
  if (VehicleSlot* slot = GetDynMan().GetSlotById(slotId)) updateMode = slot->GetVehicle().GetUpdateMode();
  const PlayerFile& profile = GetPlayerFile();
  SelectGraphicsDetail(prefixPath != nullptr, updateMode, profile.graphics.playerDetail.Get(),
                       profile.graphics.opponentDetail.Get(), &inputs.detailLevel, &inputs.inCar);
  PreprocessGraphicsFile(outputPath, inputs, prefixPath);
}
