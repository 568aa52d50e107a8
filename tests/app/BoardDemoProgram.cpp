// The demo level played with the demo board, on the real application: the window host opens the
// 1024x768 screen, the application loads the game folder's property files and resources, and a
// "q5_level_widget" shows the level "levels/demo.xml" without its floor brick, 800 x 600 at
// (112, 84), with a board from the template "demo_board" and a ball from "demo_ball" started on
// the board's top towards the upper right. Each frame the physics steps 20 ms and the level
// updates; the mouse moves the board through the level widget.
//
// Runs in the game folder. It talks to a check over its standard streams:
// - out, every frame: "frame <ball x> <ball y> <board x> <half> <board width> <balls> <bricks>
//   <bounces> <brick x> <brick y>" (ball -1 -1 once no ball is in play; half is what the mouse
//   maps with: half the body's width plus the side margin; the brick is the first one that can
//   be destroyed, -1 -1 for none), then "lose" once the last ball has left the level;
// - in: a line "giant" makes the board grow to its largest size (SetSizeState 4).
// "ready" is printed once the level runs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "game/data/LevelData.h"
#include "game/effects/BoardEffect.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/LevelWidget.h"
#include "platform/os/File.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;
constexpr float kLevelWidth = 800.0f;
constexpr float kLevelHeight = 600.0f;
constexpr float kStepMs = 20.0f;

// Counts the balls that reach the board.
class CBounceCounter : public q5::CBoardEffect {
 public:
  CBounceCounter() : q5::CBoardEffect(L"demo_bounce_counter") {}
  void OnBallHitBoard(q5::CBall*) override { ++bounces; }
  int bounces = 0;
};

// The level file without the line of the brick "floor".
bool ReadLevelWithoutFloor(std::string& text) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead("levels/demo.xml") || !file.GetSize(size) || size == 0 || size > (16u << 20)) return false;
  text.resize(static_cast<std::size_t>(size));
  bool error = false;
  if (file.ReadFully(text.data(), text.size(), &error) != text.size() || error) return false;
  const std::size_t at = text.find("id=\"floor\"");
  if (at == std::string::npos) return true;
  const std::size_t begin = text.rfind('\n', at);
  const std::size_t end = text.find('\n', at);
  if (begin != std::string::npos && end != std::string::npos) text.erase(begin, end - begin);
  return true;
}

class CBoardDemoApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    for (const wchar_t* file :
         {L"properties/level_resources.xml", L"properties/ball_resources.xml", L"properties/board_resources.xml",
          L"properties/constants.xml", L"properties/particle.xml", L"properties/effects.xml",
          L"properties/Templates.xml"})
      if (!GetSettings().LoadXml(file)) {
        std::fprintf(stderr, "board_demo_program: cannot load %ls\n", file);
        return false;
      }
    return true;
  }

  bool Open() {
    Load();
    wz::core::CTimeManager* time = wz::core::GetTimeManager();
    static const wchar_t* const kTree[][2] = {
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"animation_timer", L"level_object_animation_timer"},
        {L"script_timer", L"level_object_animation_timer"},
        {L"visual_effects_timer", L"game"},
    };
    for (const auto& row : kTree)
      if (!time->GetTimer(row[0])) time->AttachTimer(row[0], row[1] ? time->GetTimer(row[1]) : nullptr);

    std::string text;
    q5::le::CLevelData record;
    if (!ReadLevelWithoutFloor(text) || !record.LoadContent(text.data(), text.size())) return false;
    record.SetName(L"Demo");
    m_Level = std::make_unique<q5::CLevel>(m_Player, false);
    std::unique_ptr<wz::gui::CWidget> made(wz::gui::GetWidgetFactory().CreateObject(L"q5_level_widget"));
    m_Widget = dynamic_cast<q5::CLevelWidget*>(made.get());
    if (!m_Widget) return false;
    wz::gui::CWidgetPtrT widget(made.release());
    m_Window = new wz::gui::CWindow();
    m_Window->SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight));
    m_Window->AddWidget(widget);
    m_Widget->SetLevel(m_Level.get());
    m_Widget->SetOffset((kWidth - kLevelWidth) / 2.0f, (kHeight - kLevelHeight) / 2.0f);
    m_Widget->SetSize(kLevelWidth, kLevelHeight);
    q5::CLevelObjectMakers makers(*m_Level);
    m_Level->Init(record, makers);

    const wz::core::CSettingsGroup& templates = wz::core::GetTemplates();
    m_Board = new q5::CBoard(nullptr);
    if (!m_Board->LoadTemplate(templates.GetChildByAttributeRef(L"board_template", L"id", L"demo_board"))) return false;
    m_Level->SetBoard(m_Board);
    m_Counter = new CBounceCounter();
    m_Board->AddBoardEffect(m_Counter);
    const wz::core::CSettingsGroup* ballTemplate = templates.GetChildByAttributeRef(L"ball_template", L"id", L"demo_ball");
    if (!ballTemplate) return false;
    q5::CBallPtrT ball(new q5::CBall(m_Level.get()));
    ball->LoadTemplate(*ballTemplate);
    const float top = m_Board->GetPos().Y - m_Board->GetSize().Y / 2.0f;
    ball->SetPos(m_Board->GetPos().X, top - ball->GetDiameter() / 2.0f - 1.0f);
    ball->SetDirection(0.35f, -1.0f);
    m_Level->AddBall(ball);
    SetMainWindow(m_Window.get());
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
  }

  void Update() override {
    CApplication::Update();
    if (!m_Level) return;
    ReadCommands();
    CPhysicsManager& physics = CPhysicsManager::Instance();
    physics.Simulate(kStepMs);
    physics.FetchResults();
    m_Level->UpdateAll();
    Report();
  }

  void Close() {
    SetMainWindow(nullptr);
    if (m_Widget) m_Widget->SetLevel(nullptr);
    m_Window.reset();
    m_Board.reset();
    m_Counter.reset();
    if (m_Level) m_Level->Reset();
    m_Level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

 private:
  void ReadCommands() {
    char buffer[64];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) m_Input.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      if (m_Input.compare(0, end, "giant") == 0) m_Board->SetSizeState(4, false);
      m_Input.erase(0, end + 1);
    }
  }

  void Report() {
    float x = -1.0f, y = -1.0f;
    if (!m_Level->GetBalls().empty()) {
      x = m_Level->GetBalls().front()->GetPos().X;
      y = m_Level->GetBalls().front()->GetPos().Y;
      m_HadBall = true;
    }
    wz::misc::Vector<float> target(-1.0f, -1.0f);
    for (const q5::CBrickPtrT& brick : m_Level->GetBricks())
      if (!brick->IsDead() && !brick->HasFlag(q5::CBrick::FlagImmortal)) {
        target = brick->GetPos();
        break;
      }
    std::printf("frame %.1f %.1f %.1f %.1f %.1f %d %d %d %.1f %.1f\n", x, y, m_Board->GetPos().X,
                m_Board->GetSize().X / 2.0f + m_Board->GetSideMargin(), m_Board->GetSize().X, m_Level->EnumBalls(),
                m_Level->EnumBricks(), m_Counter->bounces, target.X, target.Y);
    if (m_HadBall && m_Level->GetBalls().empty() && !m_LoseReported) {
      m_LoseReported = true;
      std::printf("lose\n");
    }
    std::fflush(stdout);
  }

  q5::CPlayer m_Player;
  std::unique_ptr<q5::CLevel> m_Level;
  wz::gui::CWindowPtrT m_Window;
  q5::CLevelWidget* m_Widget = nullptr;
  q5::CBoardPtrT m_Board;
  boost::intrusive_ptr<CBounceCounter> m_Counter;
  std::string m_Input;
  bool m_HadBall = false;
  bool m_LoseReported = false;
};

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CBoardDemoApplication>();
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "board_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      if (!host.GetWindowHandle() || !application->Open()) {
        std::fprintf(stderr, "board_demo_program: no screen, or the demo level did not open\n");
        exitCode = 1;
      } else {
        application->Run();
      }
      application->Close();
    }
    application.reset();
  }
  return exitCode;
}
