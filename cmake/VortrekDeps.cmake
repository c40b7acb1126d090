# Outside libraries from Debian, collected into one interface target that platform/ links.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(NCURSES REQUIRED IMPORTED_TARGET ncurses)
# Layer III streams of the sound layer (Layers I and II are the game's own decoder).
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)

add_library(vortrek_thirdparty INTERFACE)
target_link_libraries(vortrek_thirdparty INTERFACE
  PkgConfig::SDL2 PkgConfig::GL PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::LIBAV
  PkgConfig::LIBARCHIVE PkgConfig::NCURSES PkgConfig::MPG123 ZLIB::ZLIB PNG::PNG JPEG::JPEG Threads::Threads ${CMAKE_DL_LIBS} rt)

# The tools' own libraries (the game never links them): Layer II encoding for the demo
# content and libmpg123 as the reference decoder of the MPEG tests and benchmark.
pkg_check_modules(TOOLS_TWOLAME REQUIRED IMPORTED_TARGET twolame)
pkg_check_modules(TOOLS_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
