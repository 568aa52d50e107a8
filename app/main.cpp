// Entry point of the game. The program has no window yet: it loads the game folder's
// "game.xml" into its settings tree and reports what it read.
#include "framework/core/Settings.h"
#include "framework/core/TextConv.h"

#include <cstdio>

int main(int, char**) {
  wz::core::CSettings settings;
  if (!settings.LoadXml(L"game.xml")) {
    std::fprintf(stderr, "q5: cannot load game.xml from the current folder\n");
    return 1;
  }
  const wz::core::CSettingsGroup& game = settings.GetFirstChild();
  std::printf("q5: %s %s (%s) by %s\n", wz::misc::WideToAnsi(game.GetValue(L"product")).c_str(),
              wz::misc::WideToAnsi(game.GetValue(L"full_version")).c_str(),
              wz::misc::WideToAnsi(game.GetValue(L"window_title")).c_str(),
              wz::misc::WideToAnsi(game.GetValue(L"company")).c_str());
  std::printf("q5: settings loaded; the game window is not available yet\n");
  return 0;
}
