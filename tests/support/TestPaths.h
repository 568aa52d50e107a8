#pragma once

#include <cstdlib>
#include <string>

// Paths of the checkout and of the build that the test programs and benchmarks need: the data
// folder, fixture folders, helper programs and modules. A program names the ones it uses in its CMake
// list (wz_test_paths), and CMake writes their values into one generated source of that program.
// No compiler command line then holds an absolute path, so a second checkout of the same commit finds
// every other source of the program in the shared compiler cache.
//
// Each name is a macro for a C string; using one the program did not name fails to link.
//
// The game folder (WZ_DATA_DIR, WZ_GAME_DATA) is the build's copy of data/'s tracked files
// ("shipped-data", made by cmake/ShippedData.cmake), never data/ itself, where a player's saves,
// screenshots and settings lie. WZ_TEST_GAME_FOLDER in the environment names another folder in its
// place: a test that puts a player's leftovers into a game folder of its own runs the checks on it.

namespace wz::test_paths {
extern const char* const WZ_SOURCE_DIR;                // the checkout
extern const char* const WZ_DATA_DIR;                  // the game folder as shipped (see above)
extern const char* const WZ_GAME_DATA;                 // the same folder, as the app tests name it
extern const char* const WZ_DEMO_LEVEL;                // levels/demo.xml of the shipped game folder
extern const char* const WZ_HELPERS_LUA;               // scripts/helpers.lua of the shipped game folder
extern const char* const WZ_TEST_FIXTURES;             // the program's fixture folder
extern const char* const WZ_SOUND_MODULE;              // the sound module
extern const char* const WZ_FAKE_SOUND_MODULE;         // the fake sound module of the tests
extern const char* const WZ_FAKE_SOUND_MODULE_NOPLAY;  // the fake module without channel playback
extern const char* const WZ_LOGSVC_PROGRAM;            // the logging-service program

// `built`, or the folder WZ_TEST_GAME_FOLDER names when it is set and not empty; read once, so
// that a test's own changes of the environment do not move the folder under it.
inline const char* GameFolder(const char* built) {
  static const std::string chosen = [] {
    const char* value = std::getenv("WZ_TEST_GAME_FOLDER");
    return std::string(value ? value : "");
  }();
  return chosen.empty() ? built : chosen.c_str();
}
}  // namespace wz::test_paths

// A macro's own name inside its expansion is not expanded again, so each names the variable above.
#define WZ_SOURCE_DIR (::wz::test_paths::WZ_SOURCE_DIR)
#define WZ_DATA_DIR (::wz::test_paths::GameFolder(::wz::test_paths::WZ_DATA_DIR))
#define WZ_GAME_DATA (::wz::test_paths::GameFolder(::wz::test_paths::WZ_GAME_DATA))
#define WZ_DEMO_LEVEL (::wz::test_paths::WZ_DEMO_LEVEL)
#define WZ_HELPERS_LUA (::wz::test_paths::WZ_HELPERS_LUA)
#define WZ_TEST_FIXTURES (::wz::test_paths::WZ_TEST_FIXTURES)
#define WZ_SOUND_MODULE (::wz::test_paths::WZ_SOUND_MODULE)
#define WZ_FAKE_SOUND_MODULE (::wz::test_paths::WZ_FAKE_SOUND_MODULE)
#define WZ_FAKE_SOUND_MODULE_NOPLAY (::wz::test_paths::WZ_FAKE_SOUND_MODULE_NOPLAY)
#define WZ_LOGSVC_PROGRAM (::wz::test_paths::WZ_LOGSVC_PROGRAM)
