#include "tests/app/LevelDemo.h"

#include <cstdint>
#include <vector>

#include "framework/app/Application.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/BallOccurrenceEffect.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "game/play/LevelWidget.h"
#include "platform/os/File.h"

namespace q5 {

namespace {

constexpr float kLevelWidth = 800.0f;
constexpr float kLevelHeight = 600.0f;
constexpr std::uint64_t kMaxLevelFile = 16u << 20;

// The whole file; false for a missing, unreadable or oversized one.
bool ReadLevelFile(const char* path, std::vector<char>& bytes) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size) || size == 0 || size > kMaxLevelFile) return false;
  bytes.resize(static_cast<std::size_t>(size));
  bool error = false;
  return file.ReadFully(bytes.data(), bytes.size(), &error) == bytes.size() && !error;
}

}  // namespace

CLevelDemo::CLevelDemo() = default;

CLevelDemo::~CLevelDemo() {
  if (m_Widget) m_Widget->SetLevel(nullptr);
  m_Window.reset();
  if (m_Level) m_Level->Reset();
  m_Level.reset();
  CPhysicsManager::Instance().ReleaseScene();
}

bool CLevelDemo::LoadProperties(wz::core::CApplication& application) {
  wz::core::CSettings& settings = application.GetSettings();
  // The bricks' pictures (for the brick templates), the demo ball's pictures, sounds, constants,
  // particles, effects and template, the backgrounds and the special objects; the level runs without them (no template
  // bricks, no ball, no background).
  for (const wchar_t* file : {L"properties/resources.xml", L"properties/ball_resources.xml", L"properties/constants.xml",
                              L"properties/particle.xml", L"properties/effects.xml", L"properties/Templates.xml",
                              L"properties/backgrounds.xml", L"properties/special_objects.xml"})
    settings.LoadXml(file);
  return settings.LoadXml(L"properties/level_resources.xml");
}

bool CLevelDemo::Open(float screenWidth, float screenHeight, const std::string& levelPath) {
  std::vector<char> bytes;
  le::CLevelData record;
  if (!ReadLevelFile(levelPath.c_str(), bytes) || !record.LoadContent(bytes.data(), bytes.size())) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"The demo level \"%s\" cannot be read",
                        wz::misc::AnsiToWide(levelPath).c_str());
    return false;
  }
  record.SetName(L"Demo");
  record.SetBackground(L"demo");
  // The game's group timers the level's objects run under (the game window makes them in play).
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager()) {
    static const wchar_t* const kTree[][2] = {
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
        {L"background_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"occurrence_timer", L"game"},
    };
    for (const auto& row : kTree)
      if (!time->GetTimer(row[0])) time->AttachTimer(row[0], row[1] ? time->GetTimer(row[1]) : nullptr);
  }
  m_Level = std::make_unique<CLevel>(m_Player, false);
  std::unique_ptr<wz::gui::CWidget> made(wz::gui::GetWidgetFactory().CreateObject(L"q5_level_widget"));
  m_Widget = dynamic_cast<CLevelWidget*>(made.get());
  if (!m_Widget) return false;
  wz::gui::CWidgetPtrT widget(made.release());
  m_Window = new wz::gui::CWindow();
  m_Window->SetSize(screenWidth, screenHeight);
  m_Window->AddWidget(widget);
  m_Widget->SetLevel(m_Level.get());
  m_Widget->SetOffset((screenWidth - kLevelWidth) / 2.0f, (screenHeight - kLevelHeight) / 2.0f);
  m_Widget->SetSize(kLevelWidth, kLevelHeight);
  CLevelObjectMakers makers(*m_Level);
  m_Level->Init(record, makers);
  // The demo plays without a board: the level start's effects end at once and the board they
  // bring goes with them.
  for (const wchar_t* name : {L"brick_creatiion_effect", L"board_creatiion_effect"})
    if (CEffect* effect = m_Level->FindEffect(name)) m_Level->RemoveEffect(effect);
  m_Level->RemoveBoard();
  // The ball, launched by its template's velocity.
  const wz::core::CSettingsGroup* ballTemplate =
      wz::core::GetTemplates().GetChildByAttributeRef(L"ball_template", L"id", L"demo_ball");
  if (ballTemplate) {
    CBallPtrT ball(new CBall(m_Level.get()));
    ball->LoadTemplate(*ballTemplate);
    m_Level->AddBall(ball);
  }
  return true;
}

void CLevelDemo::FadeIn(float brickTime, float delayBase, float delayPerPixel) {
  if (!m_Level) return;
  for (const CBrickPtrT& brick : m_Level->GetBricks()) {
    const wz::misc::Vector<float> p = brick->GetPos();
    brick->AddEffect(new CBrickOccurrenceEffect(delayBase + (p.X + p.Y) * delayPerPixel, brickTime));
  }
  if (!m_Level->GetBalls().empty()) m_Level->GetBalls().front()->AddEffect(new CBallOccurrenceEffect());
}

void CLevelDemo::Step() {
  if (!m_Level) return;
  CPhysicsManager& physics = CPhysicsManager::Instance();
  physics.Simulate(kStepMs);
  physics.FetchResults();
  m_Time += kStepMs;
  // The level's own effects too: its creation effects end its opening stages.
  m_Level->UpdateAll();
}

}  // namespace q5
