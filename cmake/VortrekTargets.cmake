# Helpers that turn the folder layout into targets.

set(VORTREK_LIBS "")

function(vortrek_name_of dir out)
  string(REPLACE "/" "_" n "${dir}")
  set(${out} "vortrek_${n}" PARENT_SCOPE)
endfunction()

# One static library per subsystem folder: every .cpp below it except tests/, *_main.cpp.
function(vortrek_add_subsystem dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  vortrek_name_of(${dir} lib)
  vortrek_unity_sources(${lib} "${srcs}" srcs)
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC vortrek_thirdparty)
  if(VORTREK_FUZZ)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  set(VORTREK_LIBS ${VORTREK_LIBS} ${lib} PARENT_SCOPE)
endfunction()

# The managers call each other directly, so the libraries are linked as one rescanned group.
macro(vortrek_link_group)
  list(JOIN VORTREK_LIBS "," _joined)
  add_library(vortrek_all INTERFACE)
  target_link_libraries(vortrek_all INTERFACE "$<LINK_GROUP:RESCAN,${_joined}>" vortrek_thirdparty)
  target_include_directories(vortrek_all INTERFACE ${CMAKE_SOURCE_DIR})
endmacro()

function(vortrek_add_program name main)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE vortrek_all)
endfunction()

# tools/lib: format writers shared by the generator and tests. tools/gen: the generator,
# run by the build to write the demo installation into <build>/demo.
function(vortrek_add_tools)
  file(GLOB tool_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/lib/*.cpp)
  if(tool_srcs)
    vortrek_unity_sources(vortrek_tools "${tool_srcs}" tool_srcs)
    add_library(vortrek_tools STATIC ${tool_srcs})
    target_link_libraries(vortrek_tools PUBLIC vortrek_all PkgConfig::TOOLS_TWOLAME PkgConfig::TOOLS_MPG123)
    target_include_directories(vortrek_tools PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(vortrek_tools INTERFACE)
    target_link_libraries(vortrek_tools INTERFACE vortrek_all)
  endif()
  file(GLOB gen_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen/*.cpp)
  vortrek_unity_sources(vortrek_gen "${gen_srcs}" gen_srcs)
  add_executable(vortrek_gen ${gen_srcs})
  target_link_libraries(vortrek_gen PRIVATE vortrek_tools)
  set(demo_stamp ${CMAKE_BINARY_DIR}/demo.stamp)
  add_custom_command(OUTPUT ${demo_stamp}
    COMMAND vortrek_gen ${CMAKE_BINARY_DIR}/demo
    COMMAND ${CMAKE_COMMAND} -E touch ${demo_stamp}
    DEPENDS vortrek_gen
    COMMENT "Writing the demo installation")
  add_custom_target(demo ALL DEPENDS ${demo_stamp})
  add_test(NAME ${VORTREK_TEST_PREFIX}demo_generator.quiet
    COMMAND ${CMAKE_COMMAND} -DGEN=$<TARGET_FILE:vortrek_gen> -DOUT=${CMAKE_BINARY_DIR}/demo-quiet-check
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckQuietGenerator.cmake)
  vortrek_test_environment(gen_env)
  set_tests_properties(${VORTREK_TEST_PREFIX}demo_generator.quiet PROPERTIES TIMEOUT 600 ENVIRONMENT "${gen_env}")
  # The speech data compiler's command line (docs/speech-data.md).
  add_executable(vortrek_speechc ${CMAKE_SOURCE_DIR}/tools/speechc/speechc_main.cpp)
  target_link_libraries(vortrek_speechc PRIVATE vortrek_tools)
endfunction()

# The environment every test runs in: SDL without a display or sound card, the game
# unattended, and in the instrumented build the sanitizers' settings (any finding fails the
# test; leaks inside the graphics, windowing and desktop-bus libraries are suppressed).
function(vortrek_test_environment out)
  set(env "SDL_AUDIODRIVER=dummy" "VORTREK_UNATTENDED=1" "VORTREK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(VORTREK_SANITIZE)
    list(APPEND env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
  # The same settings as a shell file in the build folder, for CI's rerun of a test outside
  # CTest (.ci/run).
  list(TRANSFORM env PREPEND "export '" OUTPUT_VARIABLE lines)
  list(TRANSFORM lines APPEND "'")
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-environment.sh CONTENT "${text}\n")
endfunction()

# The unit tests' own code (assertions, fixtures, table walks) is compiled without
# optimisation in the optimised builds: it spends its time in the libraries, which keep the
# build's level, while optimising gtest's expansions took half of a test file's compile time
# at -O1 and two thirds at -O2. The results do not change: no fast-math, and ISO C++ mode
# contracts no floating-point operations, so an inline function computes the same at any
# level.
function(vortrek_test_code_flags target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# One unit-test executable per subsystem from every tests/ folder below it.
function(vortrek_add_subsystem_tests dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs INCLUDE REGEX "/tests/")
  if(NOT srcs)
    return()
  endif()
  # Every program makes the game's globals new between its test suites (docs/tests.md).
  list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/unit_support/renew_between_suites.cpp)
  find_package(GTest REQUIRED)
  vortrek_name_of(${dir} lib)
  set(exe test_${lib})
  string(REPLACE "test_vortrek_" "test_" exe "${exe}")
  vortrek_unity_sources(${exe} "${srcs}" srcs)
  add_executable(${exe} ${srcs})
  vortrek_test_code_flags(${exe})
  target_link_libraries(${exe} PRIVATE vortrek_tools vortrek_all GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(${exe} demo)
  # Shared libraries the tests load at run time (stand-ins for outside drivers): every .c
  # under a tests_plugins/ folder becomes one, and its path reaches the tests as
  # VORTREK_PLUGIN_<FILE NAME IN CAPITALS>.
  file(GLOB_RECURSE plugins CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER plugins INCLUDE REGEX "/tests_plugins/[^/]+\\.c$")
  foreach(p IN LISTS plugins)
    get_filename_component(n ${p} NAME_WE)
    string(TOUPPER ${n} upper)
    add_library(test_plugin_${n} MODULE ${p})
    set_target_properties(test_plugin_${n} PROPERTIES PREFIX "" OUTPUT_NAME ${n}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_plugins)
    target_compile_definitions(${exe} PRIVATE "VORTREK_PLUGIN_${upper}=VORTREK_BINARY_PATH(\"/test_plugins/${n}.so\")")
    add_dependencies(${exe} test_plugin_${n})
  endforeach()
  vortrek_test_environment(env)
  # The tests of one program share processes (docs/tests.md): the program runs as a few
  # shards (Google Test's GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX, every n-th test of the list
  # in each), one per 20 s of its estimated time and at most eight, so that the programs
  # together keep two to eight cores busy. The time is estimated from the sources: a test in a
  # file that starts the race harness counts as 2 s (1 to 3 s in the plain build, the GL
  # pictures more), any other as 1/20 s. A shard is given three times its estimate, at least
  # 5 minutes, and four times that under the sanitizers.
  set(harnessTests 0)
  set(otherTests 0)
  set(ownProcess "")
  set(plainOnly "")
  foreach(src IN LISTS srcs)
    file(READ ${src} text)
    string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST)\\(" found "\n${text}")
    list(LENGTH found n)
    if(text MATCHES "harness::|RaceHarness")
      math(EXPR harnessTests "${harnessTests} + ${n}")
    else()
      math(EXPR otherTests "${otherTests} + ${n}")
    endif()
    # Tests that need a process of their own say so in a comment just before their TEST,
    # "// Own process: <why>": they run alone, and the shards without them.
    string(REGEX MATCHALL "// Own process:[^\n]*\n(//[^\n]*\n)*TEST(_F)?\\([A-Za-z0-9_]+, [A-Za-z0-9_]+\\)" own "${text}")
    foreach(o IN LISTS own)
      string(REGEX REPLACE ".*TEST(_F)?\\(([A-Za-z0-9_]+), ([A-Za-z0-9_]+)\\)$" "\\2.\\3" name "${o}")
      list(APPEND ownProcess ${name})
    endforeach()
    # Long races whose every step shorter tests of the same code run under the sanitizers
    # as well say "// Plain build only: <why>" just before their TEST: the instrumented
    # build's shards leave them out (docs/tests.md lists them).
    if(VORTREK_SANITIZE)
      # A semicolon in the comment would split CMake's list of matches.
      string(REPLACE ";" "," text "${text}")
      string(REGEX MATCHALL "// Plain build only:[^\n]*\n(//[^\n]*\n)*TEST(_F|_P)?\\([A-Za-z0-9_]+, [A-Za-z0-9_]+\\)" plain "${text}")
      foreach(o IN LISTS plain)
        string(REGEX REPLACE ".*TEST(_F|_P)?\\(([A-Za-z0-9_]+), ([A-Za-z0-9_]+)\\)$" "\\2.\\3" name "${o}")
        # A parameterised test's instances carry a prefix and an index: all of them.
        if(o MATCHES "TEST_P")
          set(name "*${name}/*")
        endif()
        list(APPEND plainOnly ${name})
      endforeach()
    endif()
  endforeach()
  # In twentieths of a second.
  math(EXPR estimate "${harnessTests} * 40 + ${otherTests}")
  math(EXPR shards "(${estimate} + 399) / 400")
  if(shards LESS 1)
    set(shards 1)
  elseif(shards GREATER 8)
    set(shards 8)
  endif()
  math(EXPR timeout "${estimate} * 3 / ${shards} / 20")
  if(timeout LESS 300)
    set(timeout 300)
  endif()
  if(VORTREK_SANITIZE)
    math(EXPR timeout "${timeout} * 4")
  endif()
  set(exclude "")
  set(leftOut ${ownProcess} ${plainOnly})
  if(leftOut)
    list(JOIN leftOut ":" joined)
    set(exclude "--gtest_filter=-${joined}")
  endif()
  math(EXPR cost "${estimate} / ${shards} / 20")
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR number "${i} + 1")
    set(name ${VORTREK_TEST_PREFIX}${exe}.shard${number}of${shards})
    # The shard's variables and the unit tests' display driver are part of its command line,
    # so that the command CTest logs (and CI runs again after a leak-checker fault, .ci/run)
    # is the shard itself.
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen GTEST_TOTAL_SHARDS=${shards}
        GTEST_SHARD_INDEX=${i} $<TARGET_FILE:${exe}> ${exclude}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # The estimate as the shard's cost: on a first run, with no measured times, CTest starts
    # the longest tests first.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}" COST ${cost})
  endforeach()
  foreach(t IN LISTS ownProcess)
    add_test(NAME ${VORTREK_TEST_PREFIX}${exe}.${t}
      COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen $<TARGET_FILE:${exe}> --gtest_filter=${t}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${VORTREK_TEST_PREFIX}${exe}.${t} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
  endforeach()
endfunction()

# tests/integration/*.sh: the real game on the demo installation, one CTest each.
function(vortrek_add_integration_tests)
  # The screenshot comparison with golden pictures (tests/integration/golden/), found by the
  # scripts beside the game in the build folder.
  add_executable(vortrek_golden_compare ${CMAKE_SOURCE_DIR}/tests/tools/golden_compare.cpp)
  target_link_libraries(vortrek_golden_compare PRIVATE vortrek_tools)
  # The demo race's first seconds as the installation's replay, for the attract replay test
  # (tests/tools/short_replay.cpp), also found beside the game.
  add_executable(vortrek_short_replay ${CMAKE_SOURCE_DIR}/tests/tools/short_replay.cpp)
  target_link_libraries(vortrek_short_replay PRIVATE vortrek_tools)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/integration/*.sh)
  list(FILTER scripts EXCLUDE REGEX "/lib\\.sh$")
  foreach(s IN LISTS scripts)
    get_filename_component(n ${s} NAME_WE)
    # The start-up cases run in the plain build only. Under the sanitizers their forty-odd
    # game starts cost 140-165 CPU seconds and, as they run alone, 150-240 s of the stage's
    # wall time, for the address and undefined-behaviour checks of start-up paths that every
    # other integration test's start and the unit tests of the start's parts run instrumented
    # as well: too dear for what they add there.
    if(VORTREK_SANITIZE AND n STREQUAL "start_cases")
      continue()
    endif()
    # The setup programs' script also gets them and the install medium.
    if(n STREQUAL "install_uninstall")
      add_test(NAME ${VORTREK_TEST_PREFIX}integration.${n} COMMAND bash ${s} $<TARGET_FILE:vortrek> ${CMAKE_BINARY_DIR}/demo
               $<TARGET_FILE:vortrek_inst> $<TARGET_FILE:vortrek_uninst> ${CMAKE_BINARY_DIR}/demo-medium)
    else()
      add_test(NAME ${VORTREK_TEST_PREFIX}integration.${n} COMMAND bash ${s} $<TARGET_FILE:vortrek> ${CMAKE_BINARY_DIR}/demo)
    endif()
    vortrek_test_environment(env)
    # Under the sanitizers the game starts and draws several times slower, and lib.sh runs a
    # test once more when the leak checker itself faulted at a game's exit.
    if(VORTREK_SANITIZE)
      list(APPEND env "VORTREK_TEST_SLOWDOWN=4" "VORTREK_TEST_SANITIZED=1")
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES TIMEOUT 900 ENVIRONMENT "${env}")
    else()
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
    endif()
    # The start-up cases time how fast the game reacts (a quit within a second, taps
    # shorter than a frame): they run alone, so other tests cannot slow the game down.
    # Their forty-odd game starts take minutes on a busy machine: they get twice the time.
    if(n STREQUAL "start_cases")
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
    endif()
    # The front-end weekend drives a six-lap race to the flag at real time, about five of its
    # ten minutes.
    if(n STREQUAL "front_end_weekend" AND NOT VORTREK_SANITIZE)
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES TIMEOUT 900)
    endif()
    # It is the longest test in both builds: it starts first (COST), the others beside it.
    if(n STREQUAL "front_end_weekend")
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES COST 1000)
    endif()
    # The relaunched server once refused its second client with "Qualifying or Race session
    # in progress" while every core was busy (its session was Practice); it runs alone (about
    # 2 s) until that is understood.
    if(n STREQUAL "dedicated_server_relaunch")
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES RUN_SERIAL TRUE)
    endif()
    # The network walk runs three games with a display each, paced by their frames and the
    # network's: beside a machine's worth of other tests its bounded waits ran out. It runs
    # alone, and in the plain build only (the script says so and ends). Its three-lap race
    # runs at real time, about four of its five and a half minutes (some 180 CPU seconds in all
  # since pages that stand still are left undrawn; about 850 before).
    if(n STREQUAL "network_race")
      set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES RUN_SERIAL TRUE)
      if(NOT VORTREK_SANITIZE)
        set_tests_properties(${VORTREK_TEST_PREFIX}integration.${n} PROPERTIES TIMEOUT 1200)
      endif()
    endif()
  endforeach()
endfunction()

# fuzz/fuzz_*.cpp: the libFuzzer targets (clang only), linked into one program, vortrek_fuzz, that
# runs the target it is called as: every target's name (fuzz_config ...) is a link to it in
# the build folder. Each target's source keeps libFuzzer's entry names; the build renames
# them per file (fuzz_<name>_TestOneInput, fuzz_<name>_Initialize), and a generated table
# (fuzz_targets.cpp) maps each name to its functions. One program links the libraries once
# instead of once per target, which was a fifth of the instrumented build's time.
function(vortrek_add_fuzzers)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  set(decls "")
  set(rows "")
  set(links "")
  foreach(s IN LISTS srcs)
    get_filename_component(n ${s} NAME_WE)
    file(READ ${s} text)
    set(defs "LLVMFuzzerTestOneInput=${n}_TestOneInput")
    string(APPEND decls "int ${n}_TestOneInput(const uint8_t* data, size_t size);\n")
    if(text MATCHES "LLVMFuzzerInitialize")
      list(APPEND defs "LLVMFuzzerInitialize=${n}_Initialize")
      string(APPEND decls "int ${n}_Initialize(int* argc, char*** argv);\n")
      string(APPEND rows "    {\"${n}\", ${n}_TestOneInput, ${n}_Initialize},\n")
    else()
      string(APPEND rows "    {\"${n}\", ${n}_TestOneInput, nullptr},\n")
    endif()
    set_source_files_properties(${s} PROPERTIES COMPILE_DEFINITIONS "${defs}")
    list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink vortrek_fuzz ${CMAKE_BINARY_DIR}/${n})
  endforeach()
  set(table ${CMAKE_BINARY_DIR}/fuzz_targets.cpp)
  file(CONFIGURE OUTPUT ${table} @ONLY CONTENT [=[// Generated: the fuzz targets linked into vortrek_fuzz.
#include <cstddef>
#include <cstdint>

#include "fuzz/dispatch.h"

extern "C" {
@decls@}

const FuzzTarget kFuzzTargets[] = {
@rows@};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
]=])
  add_executable(vortrek_fuzz ${srcs} ${CMAKE_SOURCE_DIR}/fuzz/dispatch.cpp ${table})
  target_link_libraries(vortrek_fuzz PRIVATE vortrek_tools vortrek_all)
  target_compile_options(vortrek_fuzz PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(vortrek_fuzz PRIVATE -fsanitize=fuzzer)
  # The links are made again after every link of the program (a link over a file of the same
  # name, such as an older build's program, replaces it).
  add_custom_command(TARGET vortrek_fuzz POST_BUILD ${links} VERBATIM)
  add_custom_target(fuzz_all DEPENDS vortrek_fuzz)
endfunction()

# bench/*.cpp: one Google Benchmark executable. With the tests it is also run once as a
# test, each benchmark for a moment and no figure judged, so that a benchmark that crashes
# (or no longer builds) fails the tests.
function(vortrek_add_benchmarks)
  find_package(benchmark REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  vortrek_unity_sources(vortrek_bench "${srcs}" srcs)
  add_executable(vortrek_bench ${srcs})
  target_link_libraries(vortrek_bench PRIVATE vortrek_tools vortrek_all benchmark::benchmark)
  add_dependencies(vortrek_bench demo)
  # The smoke run is the plain build's only: under the sanitizers it cost about 65 CPU
  # seconds, for the benchmarks' own code (their set-up and the caution race's driving), while
  # the game code they time runs instrumented in the unit and harness tests. An instrumented
  # build makes the benchmarks only when asked (-DVORTREK_BENCH=ON).
  if(VORTREK_TESTS AND NOT VORTREK_SANITIZE)
    add_test(NAME bench.smoke
      COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen $<TARGET_FILE:vortrek_bench>
        --benchmark_min_time=0.0001 --benchmark_repetitions=1)
    vortrek_test_environment(env)
    set_tests_properties(bench.smoke PROPERTIES TIMEOUT 900 ENVIRONMENT "${env}")
  endif()
endfunction()

# The folders the tests, the benchmarks and the harness read from
# (tests/unit_support/test_paths.h), as the values of one generated file: every other file of
# those programs then compiles the same in any clone, so that the compiler cache serves them.
# Whatever links this library sees the header's macros.
function(vortrek_add_test_paths)
  set(values ${CMAKE_BINARY_DIR}/test_paths_values.cpp)
  file(CONFIGURE OUTPUT ${values} @ONLY CONTENT [=[// Generated: this build's folders.
#include "tests/unit_support/test_paths.h"

namespace vortrek_test_paths {

const char* SourceDir() { return "@CMAKE_SOURCE_DIR@"; }
const char* BinaryDir() { return "@CMAKE_BINARY_DIR@"; }
const char* DemoDir() { return "@CMAKE_BINARY_DIR@/demo"; }
const char* DemoMediumDir() { return "@CMAKE_BINARY_DIR@/demo-medium"; }

}  // namespace vortrek_test_paths
]=])
  add_library(vortrek_test_paths STATIC ${CMAKE_SOURCE_DIR}/tests/unit_support/test_paths.cpp ${values})
  target_include_directories(vortrek_test_paths PUBLIC ${CMAKE_SOURCE_DIR})
  # Found through the include path (the source folder), so the command line names no folder.
  target_compile_options(vortrek_test_paths PUBLIC "SHELL:-include tests/unit_support/test_paths.h")
endfunction()

# tests/harness: the headless race harness, a test-support library linked into every
# unit-test executable and the benchmarks (call after those are made).
function(vortrek_add_test_harness)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/harness/*.cpp)
  if(NOT srcs)
    return()
  endif()
  find_package(Threads REQUIRED)
  vortrek_unity_sources(vortrek_test_harness "${srcs}" srcs)
  add_library(vortrek_test_harness STATIC ${srcs})
  vortrek_add_test_paths()
  target_link_libraries(vortrek_test_harness PUBLIC vortrek_tools vortrek_all vortrek_test_paths Threads::Threads)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND (t MATCHES "^test_" OR t STREQUAL "vortrek_bench"))
      target_link_libraries(${t} PRIVATE vortrek_test_harness)
    endif()
  endforeach()
endfunction()
