#pragma once

// Paths of the checkout and of the build that the test programs and benchmarks need: the data
// folder, fixture folders, helper programs and modules. A program names the ones it uses in its CMake
// list (wz_test_paths), and CMake writes their values into one generated source of that program.
// No compiler command line then holds an absolute path, so a second checkout of the same commit finds
// every other source of the program in the shared compiler cache.
//
// Each name is a macro for a C string; using one the program did not name fails to link.

namespace wz::test_paths {
extern const char* const WZ_SOURCE_DIR;                // the checkout
extern const char* const WZ_DATA_DIR;                  // the game folder of the checkout ("data")
extern const char* const WZ_GAME_DATA;                 // the same folder, as the app tests name it
extern const char* const WZ_DEMO_LEVEL;                // data/levels/demo.xml
extern const char* const WZ_HELPERS_LUA;               // data/scripts/helpers.lua
extern const char* const WZ_TEST_FIXTURES;             // the program's fixture folder
extern const char* const WZ_SOUND_MODULE;              // the sound module
extern const char* const WZ_FAKE_SOUND_MODULE;         // the fake sound module of the tests
extern const char* const WZ_FAKE_SOUND_MODULE_NOPLAY;  // the fake module without channel playback
extern const char* const WZ_LOGSVC_PROGRAM;            // the logging-service program
}  // namespace wz::test_paths

// A macro's own name inside its expansion is not expanded again, so each names the variable above.
#define WZ_SOURCE_DIR (::wz::test_paths::WZ_SOURCE_DIR)
#define WZ_DATA_DIR (::wz::test_paths::WZ_DATA_DIR)
#define WZ_GAME_DATA (::wz::test_paths::WZ_GAME_DATA)
#define WZ_DEMO_LEVEL (::wz::test_paths::WZ_DEMO_LEVEL)
#define WZ_HELPERS_LUA (::wz::test_paths::WZ_HELPERS_LUA)
#define WZ_TEST_FIXTURES (::wz::test_paths::WZ_TEST_FIXTURES)
#define WZ_SOUND_MODULE (::wz::test_paths::WZ_SOUND_MODULE)
#define WZ_FAKE_SOUND_MODULE (::wz::test_paths::WZ_FAKE_SOUND_MODULE)
#define WZ_FAKE_SOUND_MODULE_NOPLAY (::wz::test_paths::WZ_FAKE_SOUND_MODULE_NOPLAY)
#define WZ_LOGSVC_PROGRAM (::wz::test_paths::WZ_LOGSVC_PROGRAM)
