#pragma once
// The demo level played with the demo board, on the real application: the application loads the
// game folder's property files, resources and brick templates, and a "q5_level_widget" shows a
// level file (by default "levels/demo.xml") without its floor brick, 800 x 600 at (112, 84), with
// a board from the template "demo_board" and a ball from "demo_ball" started on the board's top
// towards the upper right. Each frame the physics steps 20 ms and the level updates; the mouse
// moves the board through the level widget. ApplyEffect puts an effect of the "Effects" settings
// on the board or the level, ApplyBallEffect on the first ball; the demo kind "demo_countdown_effect" shows a counting-down icon in
// the level's bonus-icon column. Used by board_demo_program and by the tests of the shipped levels.
//
// Main thread only; the working folder is the game folder.

#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "framework/core/Timer.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/BoardEffect.h"
#include "game/level/PhysicsManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/LevelScriptInterface.h"
#include "game/play/LevelWidget.h"
#include "platform/os/File.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

namespace q5::test {

// Counts the balls that reach the board.
class CBounceCounter : public q5::CBoardEffect {
 public:
  CBounceCounter() : q5::CBoardEffect(L"demo_bounce_counter") {}
  void OnBallHitBoard(q5::CBall*) override { ++bounces; }
  int bounces = 0;
};

// The demo's board-effect kind ("demo_countdown_effect"): shows its icon when it reaches the board,
// counts its "time" (ms) down on the bonus clock with the seconds left on the icon, then ends.
class CDemoCountdownEffect : public q5::CBoardEffect {
 public:
  explicit CDemoCountdownEffect(const std::wstring& name) : q5::CBoardEffect(name) {}
  bool Load(const wz::core::CSettingsGroup& element) override {
    m_Left = element.GetFloatValue(L"time");
    return q5::CBoardEffect::Load(element);
  }
  bool OnAttach() override {
    ShowIcon();
    SetIconValue(m_Left / 1000.0f);
    return true;
  }
  void Update() override {
    const wz::core::CTimeManager* time = wz::core::GetTimeManager();
    const wz::core::CTimer* clock = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
    m_Left -= clock ? clock->GetFrameDelta() : 0.0f;
    SetIconValue(m_Left / 1000.0f);
    if (m_Left <= 0.0f) SetFinished(true);
  }

 private:
  float m_Left = 0.0f;
};
inline const q5::CEffectKindRegistrar<CDemoCountdownEffect> g_DemoCountdownRegistrar(L"demo_countdown_effect");

// game.g_Level on a "main" host, as the game window sets it: the level's classes in the table
// "game" once, then the level (null: none runs). The bonus functions apply their effects there.
inline void SetMainLevelGlobal(wz::lua::CLua& lua, q5::CLevel* level) {
  if (!lua.FindClassByType(sbind::impl::TypeOf<q5::CLevel>()))
    lua.Register(sbind::CreateNamespace("game")->Merge(q5::RegisterLevelScriptInterface()));
  auto* game = sbind::CreateNamespace("game");
  game->AddConstant(sbind::NewConstant("g_Level", level));
  lua.Register(game);
}

// The level file without the line of the brick "floor".
inline bool ReadLevelWithoutFloor(const std::string& path, std::string& text) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path.c_str()) || !file.GetSize(size) || size == 0 || size > (16u << 20)) return false;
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
  static constexpr unsigned kWidth = 1024;
  static constexpr unsigned kHeight = 768;
  static constexpr float kLevelWidth = 800.0f;
  static constexpr float kLevelHeight = 600.0f;
  static constexpr float kStepMs = 20.0f;

  // On the process clock, or on `clock` (a frame clock keeps the timers in step with the physics).
  explicit CBoardDemoApplication(wz::core::CTimeManager::ClockSource clock = {})
      : wz::core::CApplication(std::move(clock)) {}

  // The pictures of the bricks, level, ball and board, the constants, particles, effects and
  // templates.
  bool Init() override {
    if (!CApplication::Init()) return false;
    for (const wchar_t* file :
         {L"properties/resources.xml", L"properties/level_resources.xml", L"properties/ball_resources.xml",
          L"properties/board_resources.xml", L"properties/fonts.xml", L"properties/constants.xml",
          L"properties/particle.xml", L"properties/effects.xml", L"properties/Templates.xml",
          L"properties/guitemplates.xml", L"properties/bonuses.xml"})
      if (!GetSettings().LoadXml(file)) {
        std::fprintf(stderr, "board_demo_program: cannot load %ls\n", file);
        return false;
      }
    return true;
  }

  // The resources, then the brick templates the level's bricks name.
  void LoadResources() override {
    CApplication::LoadResources();
    q5::GetBrickTemplateRegistry().LoadSettingsFiles();
  }

  // With `levelStart`, the level starts as in the game: its start effects bring the board and the
  // first ball (the campaign's "standard" templates) and build the level; otherwise they are
  // removed and the demo board and ball are set at once. The resources are loaded by the first
  // Open; a later one (after Close) reuses them.
  bool Open(const std::string& levelPath = "levels/demo.xml", bool levelStart = false) {
    if (!m_ResourcesLoaded) {
      Load();
      m_ResourcesLoaded = true;
    }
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
    if (!ReadLevelWithoutFloor(levelPath, text) || !record.LoadContent(text.data(), text.size())) return false;
    record.SetName(L"Demo");
    // A campaign of its own whose bonus bricks, dropped by balls, are the demo circle bricks.
    m_Campaign.SetBonusBrickTemplate(L"demo_circle");
    m_Player.SetCampaign(&m_Campaign);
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
    if (levelStart) {
      SetMainWindow(m_Window.get());
      return true;
    }
    for (const wchar_t* name : {L"brick_creatiion_effect", L"board_creatiion_effect"})
      if (q5::CEffect* effect = m_Level->FindEffect(name)) m_Level->RemoveEffect(effect);
    m_Level->RemoveBoard();

    const wz::core::CSettingsGroup& templates = wz::core::GetTemplates();
    m_Board = new q5::CBoard(nullptr);
    if (!m_Board->LoadTemplate(templates.GetChildByAttributeRef(L"board_template", L"id", L"demo_board"))) return false;
    m_Level->SetBoard(m_Board);
    m_Counter = new CBounceCounter();
    m_Board->AddBoardEffect(m_Counter);
    if (!AddDemoBall()) return false;
    SetMainWindow(m_Window.get());
    return true;
  }

  // A ball from "demo_ball" on the demo board's top, going up and to the right. False without the
  // template or the demo board.
  bool AddDemoBall() {
    const wz::core::CSettingsGroup* ballTemplate =
        wz::core::GetTemplates().GetChildByAttributeRef(L"ball_template", L"id", L"demo_ball");
    if (!ballTemplate || !m_Board || !m_Level) return false;
    q5::CBallPtrT ball(new q5::CBall(m_Level.get()));
    ball->LoadTemplate(*ballTemplate);
    const float top = m_Board->GetPos().Y - m_Board->GetSize().Y / 2.0f;
    ball->SetPos(m_Board->GetPos().X, top - ball->GetDiameter() / 2.0f - 1.0f);
    ball->SetDirection(0.35f, -1.0f);
    m_Level->AddBall(ball);
    return true;
  }

  // One frame once the level is open: the physics step and fetch, then the level and its effects.
  void Update() override {
    CApplication::Update();
    if (!m_Level) return;
    BeforeStep();
    CPhysicsManager& physics = CPhysicsManager::Instance();
    physics.Simulate(kStepMs);
    physics.FetchResults();
    AfterFetch();
    m_Level->UpdateAll();
    AfterStep();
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

  // The effect of that "Effects" id on the board (a board effect through AddBoardEffect, so it
  // hears the board's hooks) or on the level. False when it is not made or refused.
  bool ApplyEffect(const std::wstring& id, bool onBoard) {
    q5::CEffectPtrT effect = q5::CEffectsFactory::Instance().CreateAndLoadEffect(id);
    if (!effect || !m_Level) return false;
    if (!onBoard) return m_Level->AddEffect(effect);
    if (!m_Board) return false;
    if (auto* boardEffect = dynamic_cast<q5::CBoardEffect*>(effect.get()))
      return m_Board->AddBoardEffect(q5::CBoardEffectPtrT(boardEffect));
    return m_Board->AddEffect(effect);
  }

  // The effect of that "Effects" id on the first ball in play (a ball effect through
  // AddBallEffect, so it hears the ball's contacts and is cloned with it). False when there is no
  // ball, or the effect is not made or refused.
  bool ApplyBallEffect(const std::wstring& id) {
    q5::CEffectPtrT effect = q5::CEffectsFactory::Instance().CreateAndLoadEffect(id);
    if (!effect || !m_Level || m_Level->GetBalls().empty()) return false;
    q5::CBall& ball = *m_Level->GetBalls().front();
    if (auto* ballEffect = dynamic_cast<q5::CBallEffect*>(effect.get()))
      return ball.AddBallEffect(q5::CBallEffectPtrT(ballEffect));
    return ball.AddEffect(effect);
  }

  q5::CLevel* GetLevel() const { return m_Level.get(); }
  wz::gui::CWindow* GetWindow() const { return m_Window.get(); }
  q5::CPlayer& GetPlayer() { return m_Player; }
  // The demo board, or in a level start the level's own (null before it comes).
  q5::CBoard* GetBoard() const { return m_Board ? m_Board.get() : m_Level ? m_Level->GetBoard() : nullptr; }
  int GetBounces() const { return m_Counter ? m_Counter->bounces : 0; }

 protected:
  virtual void BeforeStep() {}
  // Between the physics fetch (its touch reports) and the level's update.
  virtual void AfterFetch() {}
  virtual void AfterStep() {}

 private:
  q5::le::CCampaign m_Campaign;
  q5::CPlayer m_Player;
  std::unique_ptr<q5::CLevel> m_Level;
  wz::gui::CWindowPtrT m_Window;
  q5::CLevelWidget* m_Widget = nullptr;
  q5::CBoardPtrT m_Board;
  boost::intrusive_ptr<CBounceCounter> m_Counter;
  bool m_ResourcesLoaded = false;
};

}  // namespace q5::test
