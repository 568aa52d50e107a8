// The game played in its game window: the game's own application, started as the program starts
// (load window, resources and the demo's level, ball and board pictures, main.lua), after which this program opens the two-level check campaign
// "levels/checks/gamewindow_demo.zcp" in a game window (game mode) as the main window with 3 lives,
// a profile "Check" when there is none, and scripts of its own for the window's screens: the win
// and the loss print a line ("game_window.lose_game_script: the game is lost", "...win...: ..."),
// the game menu prints "game_window.start_game_menu_script" and resumes the game.
//
// Standard input, one command a line: "report" prints
//   state level=<index> fade=<fade state> begin=<begin state> lives=<n> paused=<0|1> bubble=<0|1>
//         stage=<level stage> ball=<first ball's x,y or -1,-1> board=<board's x,y or -1,-1>
//         scene=<1 while the end-of-level scene plays>
// (level coordinates: the level widget's top-left corner is 0,0)
// and "lives <n>" sets the player's lives.
//
// Run inside the game folder: game_window_demo_program
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Q5App.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/Profile.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/play/BackgroundWidget.h"
#include "game/screens/GameWindow.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/InfoPanel.h"
#include "game/ui/LoadWindow.h"
#include "script/Lua.h"

namespace {

const char kScreens[] =
    "game_window = game_window or {}\n"
    "function game_window.lose_game_script(w)\n"
    "  print('game_window.lose_game_script: the game is lost') io.stdout:flush() end\n"
    "function game_window.win_game_script(w, name, gems, score)\n"
    "  print('game_window.win_game_script: ' .. name .. ' ' .. gems .. ' ' .. score) io.stdout:flush() end\n"
    "function game_window.start_game_menu_script(w)\n"
    "  print('game_window.start_game_menu_script') io.stdout:flush() w.PauseGame(false) end\n";

class CGameWindowDemoApp : public q5::CQ5App {
 public:
  ~CGameWindowDemoApp() override {
    if (m_Window) {
      q5::CInfoPanel::SetWindow(nullptr);
      m_Window.reset();
    }
  }

  void RunMainScript() override {
    q5::CQ5App::RunMainScript();
    StartGame();
  }

  void Update() override {
    q5::CQ5App::Update();
    ReadCommands();
  }

 private:
  void StartGame() {
    if (wz::lua::CLua* lua = GetMainLua()) lua->Run(std::string(kScreens));
    q5::le::CCampaign campaign;
    if (!campaign.Load(L"levels/checks/gamewindow_demo.zcp", false)) {
      std::printf("game_window_demo_program: the check campaign did not load\n");
      std::fflush(stdout);
      return;
    }
    q5::le::CCampaigns::Instance().AddCampaign(campaign, false);
    q5::CProfileManager& profiles = q5::CProfileManager::Instance();
    if (!profiles.GetCurrentProfile()) profiles.CreateProfile(L"Check", true);
    if (q5::CProfile* profile = profiles.GetCurrentProfile()) profile->SetShow(true);
    m_Window = new q5::CGameWindow(false);
    // The window has made the table "game" (game.g_Level); the once-a-second hook goes into it.
    if (wz::lua::CLua* lua = GetMainLua()) lua->Run(std::string("function game.update() end"));
    SetMainWindow(m_Window.get());
    const bool started = m_Window->InitGame(campaign.GetGUIDStr(), 0, 0, 0, 3);
    std::printf("game_window_demo_program: %s\n", started ? "the game started" : "the game did not start");
    std::fflush(stdout);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  void ReadCommands() {
    if (!m_Window) return;
    char buffer[256];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) m_Input.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      const std::string line = m_Input.substr(0, end);
      m_Input.erase(0, end + 1);
      if (line == "report") {
        Report();
      } else if (line.rfind("lives ", 0) == 0) {
        m_Window->GetPlayer().SetLives(std::atoi(line.c_str() + 6));
      }
    }
  }

  void Report() {
    q5::CLevel& level = m_Window->GetLevel();
    const wz::misc::Vector<float> ball =
        level.GetBalls().empty() ? wz::misc::Vector<float>(-1.0f, -1.0f) : level.GetBalls().front()->GetPos();
    const wz::misc::Vector<float> board =
        level.GetBoard() ? level.GetBoard()->GetPos() : wz::misc::Vector<float>(-1.0f, -1.0f);
    const bool bubble = dynamic_cast<q5::CBubbleHelpWindow*>(m_Window->GetChildWindow()) != nullptr;
    const q5::CBackgroundWidget* scene = m_Window->GetFinalEffectBackground();
    const bool playing = scene && scene->GetBackground() && !scene->IsStopped() &&
                         !(scene->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
    std::printf(
        "state level=%d fade=%d begin=%d lives=%d paused=%d bubble=%d stage=%d ball=%d,%d board=%d,%d scene=%d\n",
        m_Window->GetLevelIndex(), m_Window->GetFadeState(), m_Window->GetBeginState(),
        m_Window->GetPlayer().GetLives(), m_Window->IsPaused() ? 1 : 0, bubble ? 1 : 0, level.GetCurrentStage(),
        static_cast<int>(ball.X), static_cast<int>(ball.Y), static_cast<int>(board.X), static_cast<int>(board.Y), playing ? 1 : 0);
    std::fflush(stdout);
  }

  q5::CGameWindowPtrT m_Window;
  std::string m_Input;
};

std::wstring WorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? wz::misc::AnsiToWide(buffer) : std::wstring();
}

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    auto application = std::make_unique<CGameWindowDemoApp>();
    application->SetGameFolder(WorkingFolder());
    application->SetSystemIntegration(&host);
    application->SetMode(q5::IGameApplication::ModeGame);
    if (!application->Init() || !host.GetWindowHandle()) {
      std::fprintf(stderr, "game_window_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      boost::intrusive_ptr<q5::CLoadWindow> loadWindow = q5::CreateLoadWindow(application->GetSettings());
      application->SetMainWindow(loadWindow.get());
      application->Run();
      loadWindow.reset();
    }
    std::fflush(stdout);
    application.reset();
  }
  q5::le::CCampaigns::Instance().Clear();
  return exitCode;
}
