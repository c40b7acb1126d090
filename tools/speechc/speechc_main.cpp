// vortrek_speechc: the speech data compiler's command line.
//   vortrek_speechc compile <description> <speech folder>
//     writes "eventDat/events.evt" and every bank's <name>.hdr and <name>.dat into the folder;
//     a clip's audio name is a file beside the description, "{row}" in it standing for the row.
//   vortrek_speechc dump <file.evt | file.hdr> ...
//     prints the description of each file (a ".hdr" is a bank header, anything else an event file).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/speech_compiler.h"

namespace {

namespace fs = std::filesystem;

bool ReadWhole(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Compile(const fs::path& description, const fs::path& folder) {
  std::vector<uint8_t> text;
  if (!ReadWhole(description, &text)) {
    std::fprintf(stderr, "vortrek_speechc: cannot read %s\n", description.c_str());
    return 1;
  }
  speech::CompiledSpeech out;
  std::string error;
  if (!speech::CompileSpeechData(std::string(text.begin(), text.end()),
                                 speech::SpeechAudioFromFolder(description.parent_path().string()), &out, &error)) {
    std::fprintf(stderr, "vortrek_speechc: %s: %s\n", description.c_str(), error.c_str());
    return 1;
  }
  if (!speech::WriteCompiledSpeech(out, folder.string(), &error)) {
    std::fprintf(stderr, "vortrek_speechc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Dump(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, &bytes)) {
    std::fprintf(stderr, "vortrek_speechc: cannot read %s\n", path.c_str());
    return 1;
  }
  speech::SpeechSource source;
  std::string error;
  bool ok;
  if (path.extension() == ".hdr" || path.extension() == ".HDR") {
    source.banks.emplace_back();
    ok = speech::DecodeSpeechBank(path.stem().string(), bytes.data(), bytes.size(), &source.banks.back(), &error);
  } else {
    ok = speech::DecodeSpeechEventFile(bytes.data(), bytes.size(), &source.events, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "vortrek_speechc: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::fputs(speech::PrintSpeechSource(source).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (mode == "dump" && argc >= 3) {
    int rc = 0;
    for (int i = 2; i < argc; ++i) rc |= Dump(argv[i]);
    return rc;
  }
  std::fprintf(stderr,
               "usage: vortrek_speechc compile <description> <speech folder>\n"
               "       vortrek_speechc dump <file.evt | file.hdr> ...\n");
  return 2;
}
