// The folders the tests, the benchmarks and the race harness read from: the source folder,
// the build folder, the demo installation and the setup programs' demo medium. Every file of
// those programs sees these macros (the build passes this header with -include).
//
// The folders are values of one generated file, not text on every compile's command line:
// then a source compiles to the same object in any clone, and the compiler cache serves a
// clone in another folder. A path below a folder is VORTREK_DEMO_PATH("/Tracks/") and the
// like, where a string literal would once have been joined to the folder's name: it gives a
// C string that lives as long as the program.
#pragma once

namespace vortrek_test_paths {

const char* SourceDir();
const char* BinaryDir();
const char* DemoDir();
const char* DemoMediumDir();
// `base` followed by `rel`, kept for the rest of the program.
const char* Join(const char* base, const char* rel);

}  // namespace vortrek_test_paths

#define VORTREK_SOURCE_DIR (::vortrek_test_paths::SourceDir())
#define VORTREK_BINARY_DIR (::vortrek_test_paths::BinaryDir())
#define VORTREK_DEMO_DIR (::vortrek_test_paths::DemoDir())
#define VORTREK_DEMO_MEDIUM_DIR (::vortrek_test_paths::DemoMediumDir())
#define VORTREK_SOURCE_PATH(rel) (::vortrek_test_paths::Join(VORTREK_SOURCE_DIR, rel))
#define VORTREK_BINARY_PATH(rel) (::vortrek_test_paths::Join(VORTREK_BINARY_DIR, rel))
#define VORTREK_DEMO_PATH(rel) (::vortrek_test_paths::Join(VORTREK_DEMO_DIR, rel))
