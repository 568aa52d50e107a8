#include "app/Q5App.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/BackgroundEditorBindings.h"
#include "bindings/game/BrickEditorBindings.h"
#include "bindings/game/GameBindings.h"
#include "bindings/game/LevelEditorBindings.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/StringTable.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/VertexBatch.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/Window.h"
#include "framework/sound/AudioManager.h"
#include "game/level/PhysicsManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/GameOptions.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "game/play/Level.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/FileSystem.h"
#include "platform/video/Video.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

// A file made and removed again in the folder: the one sure test, also for a user whom the
// permissions do not stop (root) on a read-only file system, and for a "folder" that is a file.
bool CanCreateFileIn(const std::string& folder) {
  const std::string probe = folder + "/.q5_write_probe_" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

constexpr unsigned kGameWidth = 1024;
constexpr unsigned kGameHeight = 768;
constexpr unsigned kEditorWidth = 1270;
constexpr unsigned kEditorHeight = 868;
constexpr float kReloadPeriodMs = 1000.0f;
constexpr float kOverlayPeriodMs = 1000.0f;

// Temporaries older than this were left by saves of an earlier run that was killed part-way.
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

constexpr unsigned kKeyR = 0x52;
constexpr unsigned kKeyU = 0x55;
constexpr unsigned kKeyF11 = 0x7A;

wz::core::CSettingsGroup* FindRootGroup(wz::core::CSettings& settings, const wchar_t* name) {
  return settings.GetChildRef(name);
}

}  // namespace

const CQ5App::PropertyFile CQ5App::kPropertyFiles[18] = {
    // The pictures of the first screens and the fonts' glyph pictures.
    {L"properties/resources.xml", false, true},
    // The demo data keep the level's, the balls' and the board's pictures in files of their own.
    {L"properties/level_resources.xml", false, false},
    {L"properties/ball_resources.xml", false, false},
    {L"properties/board_resources.xml", false, false},
    {CQ5App::kFontsFile, false, true},
    // The look of every control, and the windows: without them the screens stay black.
    {L"properties/guitemplates.xml", true, true},
    {L"properties/gui.xml", true, true},
    {L"properties/constants.xml", true, false},
    {L"properties/effects.xml", true, false},
    {L"properties/particle.xml", true, false},
    {L"properties/bonuses.xml", true, false},
    {L"properties/special_objects.xml", true, false},
    {L"properties/brick_possible_effects.xml", true, false},
    {L"properties/random_bonus_possible_effects.xml", true, false},
    {L"properties/Templates.xml", true, false},
    {L"properties/backgrounds.xml", false, false},
    {L"properties/settings.xml", false, false},
    {L"properties/version.xml", false, false},
};

const CQ5App::TimerRow CQ5App::kTimers[13] = {
    {L"main", L""},
    {L"game", L"main"},
    {L"physics", L"game"},
    {L"background_timer", L"game"},
    {L"gameplay_timer", L"game"},
    {L"feedback_timer", L"game"},
    {L"brick_feedback_timer", L"feedback_timer"},
    {L"bonus_main_timer", L"gameplay_timer"},
    {L"level_object_animation_timer", L"gameplay_timer"},
    {L"animation_timer", L"level_object_animation_timer"},
    {L"script_timer", L"level_object_animation_timer"},
    {L"occurrence_timer", L"game"},
    {L"visual_effects_timer", L"game"},
};

CQ5App::CQ5App() : CQ5App(wz::core::CTimeManager::ClockSource(), nullptr) {}

CQ5App::CQ5App(wz::core::CTimeManager::ClockSource clock, std::unique_ptr<ITick> tick)
    : CApplication(std::move(clock)),
      m_Lua(std::make_unique<wz::lua::CLua>(L"main", true)),
      m_FileWatcher(false, 1000),
      m_RootWidget(L"app_widget", 0, 0),
      m_Tick(tick ? std::move(tick) : std::make_unique<CThreadTick>()) {
  // The framework's tables first, on "main" and on every level host; then the game's table "q5",
  // which takes in the application's class.
  wz::bindings::RegisterFrameworkBindings(*m_Lua);
  SetLevelHostSetup(&wz::bindings::RegisterFrameworkBindings);
  bindings::RegisterGameScriptInterface(*m_Lua, &DeclareQ5AppClass());
  SetGameApplication(this);
}

CQ5App::~CQ5App() {
  // The loading thread runs this class's LoadResources, and the windows, the level and their
  // effects hold timers of the game's tree: all of them go before this part of the object does,
  // and before the time manager of the base.
  if (!IsShutDown()) {
    // The music player outlives the audio manager: its handle must not name a sound of the next.
    CMusicPlayer::Instance().StopWithoutSlide();
    CApplication::PerformShutdown();
  }
  // The campaigns outlive the application, but their thumbnails hold surfaces of its resource
  // manager: the cached thumbnails and levels go with it (both are read again on use).
  le::CCampaigns::Instance().ClearCache();
  m_RootWidget.RemoveAllWidgets();
  m_Lua.reset();
  // The information panel holds the last game window (one a script made, too): it goes now, with
  // its timers, rather than after the time manager or in the next application.
  CInfoPanel::SetWindow(nullptr);
  m_Tick->RequestStop();
  m_Tick->Join();
  if (m_OptionsTarget && CGameOptions::Instance().GetTarget() == this) CGameOptions::Instance().SetTarget(nullptr);
  if (GetGameApplication() == this) SetGameApplication(nullptr);
}

void CQ5App::BuildTimerTree() {
  wz::core::CTimeManager& time = GetTimeManager();
  m_MainTimer = time.AttachTimer(L"main", nullptr);
  for (const TimerRow& row : kTimers) {
    if (std::wstring(row.parent).empty()) continue;
    wz::core::CTimer* parent = time.GetTimer(row.parent);
    if (parent) time.AttachTimer(row.name, parent);
  }
  m_PhysicsTimer = time.GetTimer(L"physics");
}

bool CQ5App::Init() {
  m_Tick->Start();
  BuildTimerTree();
  // The editors' script tables: "q5.bge" alone in the background editor; else "q5.be", then "q5.le".
  if (m_Mode == ModeBackgroundEditor && m_Lua) bindings::RegisterBackgroundEditorScriptInterface(*m_Lua);
  if (m_Mode != ModeBackgroundEditor && m_Lua) bindings::RegisterBrickEditorScriptInterface(*m_Lua);
  if (m_Mode != ModeBackgroundEditor && m_Lua) bindings::RegisterLevelEditorScriptInterface(*m_Lua);
  if (!CApplication::Init()) return false;

  const wz::core::CSettingsGroup& settings = GetSettings().GetChild(L"settings");
  if (settings.IsValue(L"play_test")) m_PlayTest = settings.GetBoolValue(L"play_test");
  const bool watch = settings.IsValue(L"watch_files") && settings.GetBoolValue(L"watch_files");
  wz::misc::CFileWatcher::SetWatchDisabled(!watch);
  // Read per application (the process-wide accessor keeps the first application's value).
  m_DebugRender = settings.IsValue(L"debug_render") && settings.GetBoolValue(L"debug_render");

  wz::misc::CStringTable::Instance().SetFileName(L"properties/strings.xml");
  LoadPropertyFiles();

  LoadPlayerData();
  OpenScreen();
  Preload();
  return true;
}

void CQ5App::LoadPropertyFiles() {
  for (const PropertyFile& file : kPropertyFiles) {
    const bool loaded = GetSettings().LoadXml(file.path);
    wz::core::LogPrintW(GetLog(), loaded ? wz::core::LogInfo : wz::core::LogWarning, L"Property file %s: %s",
                        file.path, loaded ? L"loaded" : L"missing or unreadable");
    if (file.watched) m_FileWatcher.WatchFile(file.path, false);
  }
}

std::wstring CQ5App::ChooseSaveFolder() {
  const wz::core::CSettingsGroup& settings = GetSettings().GetChild(L"settings");
  const bool useAppData = !settings.IsValue(L"use_app_data_folder") || settings.GetBoolValue(L"use_app_data_folder");
  const bool saveToAppData =
      settings.IsValue(L"save_to_app_data_folder") && settings.GetBoolValue(L"save_to_app_data_folder");
  const std::wstring& lang = settings.GetValue(L"lang");
  if (useAppData || !saveToAppData || lang.empty() || GetAppDataFolder().empty()) return std::wstring();
  return wz::misc::AppendPath(GetAppDataFolder(), lang);
}

void CQ5App::RemoveStaleTemporaries(const std::wstring& saveFolder) {
  std::vector<std::wstring> folders = {L"saves", L"properties", L"properties/campaigns"};
  if (!saveFolder.empty()) {
    folders.push_back(wz::misc::AppendPath(saveFolder, L"saves"));
    folders.push_back(wz::misc::AppendPath(saveFolder, L"properties/campaigns"));
  }
  int removed = 0;
  for (const std::wstring& folder : folders)
    removed += wz::os::RemoveStaleTemporaries(wz::misc::WideToAnsi(folder), kProcessStart);
  if (removed > 0)
    wz::core::LogPrintW(GetLog(), wz::core::LogInfo, L"Removed %i temporary files left by interrupted saves",
                        removed);
}

void CQ5App::LoadPlayerData() {
  // Granting access to every user is a no-op on this platform: the folders keep the user's own
  // permissions.
  CGameOptions& options = CGameOptions::Instance();
  // Empty: the working folder (also when an earlier application of the process chose another).
  const std::wstring base = ChooseSaveFolder();
  options.SetFolder(base);
  // New campaign files go to the save folder's campaign folder; the index stays in the program's.
  le::CCampaigns::Instance().SetFolder(base.empty() ? std::wstring()
                                                    : wz::misc::AppendPath(base, L"properties/campaigns"));
  if (!base.empty()) wz::misc::SetNamedFullAccess(base, true);
  // The saves need their folder; the working folder's is made too, so the options can be kept.
  const std::wstring saves = wz::misc::AppendPath(base, L"saves");
  if (!wz::misc::CheckExistPath(saves)) wz::os::CreateFolders(wz::misc::WideToAnsi(saves));
  wz::misc::SetNamedFullAccess(L"properties\\campaigns", true);
  wz::misc::SetNamedFullAccess(L"saves", true);
  RemoveStaleTemporaries(base);
  m_CanSave = CanCreateFileIn(wz::os::NativePath(wz::misc::WideToAnsi(saves)));
  options.SetTarget(this);
  m_OptionsTarget = true;
  options.Load();
  // The drawing's helper threads as the environment, or else the options file, limits them.
  wz::video::SetSpanThreads(DrawingThreads(std::getenv(kHelperThreadsVariable), options.GetHelperThreads()));
  // The profiles after the options: the current profile switches the options to its set. A fresh
  // read each start, so an application made again in the same process holds no profile twice.
  CProfileManager& profiles = CProfileManager::Instance();
  profiles.SetFolder(base);
  profiles.Clear();
  profiles.Load();
  // The records are read again from the save folder: the ones the last exit saved there.
  CRecordTable::Instance().SetFolder(base);
  if (m_Mode == ModeGame && m_PlayTest) CStatistics::Instance().Load();
}

void CQ5App::SetSoundGroupVolume(const std::wstring& group, float volume) {
  if (wz::sound::CAudioManager* audio = GetAudioManager()) audio->SetGroupVolume(group, volume);
}

void CQ5App::SetCustomCursorsOn(bool on) { wz::gui::CCursor::Instance().EnableCustomCursors(on); }

bool CQ5App::ChangeDisplayMode(bool fullScreen, bool bits32, int width, int height) {
  return ChangeScreenMode(fullScreen, bits32, static_cast<unsigned>(std::max(width, 0)),
                          static_cast<unsigned>(std::max(height, 0)));
}

bool CQ5App::GetDisplayMode(DisplayModeState& mode) const {
  const wz::graphics::CRenderer* renderer = GetRenderer();
  if (!renderer) return false;
  mode = DisplayModeState{renderer->IsFullscreen(), renderer->Is32BPP(), static_cast<int>(renderer->GetWidth()),
                          static_cast<int>(renderer->GetHeight())};
  return true;
}

void CQ5App::SetParticleEmissionFactor(float factor) { wz::graphics::CParticleSystem::SetParticleEmissionK(factor); }

void CQ5App::SetMipMapsOff(bool off) {
  if (wz::graphics::CRenderer* renderer = GetRenderer()) renderer->SetMipMapsDisabled(off);
}

void CQ5App::OpenScreen() {
  wz::graphics::CRenderer* renderer = GetRenderer();
  if (!renderer) return;
  if (m_Mode == ModeBackgroundEditor) {
    renderer->SetSourceResolution(kEditorWidth, kEditorHeight);
    wz::core::CSystemIntegration* host = GetSystemIntegration();
    if (host && host->CreateMainWindow(false, false, kEditorWidth, kEditorHeight))
      renderer->InitWindow(false, false, kEditorWidth, kEditorHeight);
    return;
  }
  renderer->SetSourceResolution(kGameWidth, kGameHeight);
  CGameOptions::Instance().ApplyOptionsChanges();
  // A stored mode no display can open leaves the game without a window: it opens at the virtual
  // screen's size instead.
  wz::core::CSystemIntegration* host = GetSystemIntegration();
  if (host && !host->GetWindowHandle()) {
    wz::core::LogPrintW(GetLog(), wz::core::LogWarning, L"The screen mode of the options could not be set");
    ChangeScreenMode(false, true, kGameWidth, kGameHeight);
    CGameOptions::Instance().SetScreenMode(ScreenModeInfo(false, true, kGameWidth, kGameHeight));
  }
}

void CQ5App::Preload() {
  wz::core::CResourceManager* resources = GetResourceManager();
  if (!resources) return;
  if (wz::core::CSettingsGroup* group = FindRootGroup(GetSettings(), L"Resources")) {
    if (wz::core::CSettingsGroup* load = group->GetChildByAttributeRef(L"group", L"id", L"load", true))
      PreloadResources(*load);
  }
  if (wz::core::CSettingsGroup* fonts = FindRootGroup(GetSettings(), L"Fonts")) PreloadResources(*fonts);
}

bool CQ5App::WaitLoadStep() { return WaitWhilePaused(); }

void CQ5App::LoadResources() {
  const float start = GetTimeManager().GetTime();
  CApplication::LoadResources();
  if (!WaitLoadStep()) return;
  // The settings tree is the main thread's: its reads and parses from here go through it.
  bool showFps = false;
  float minimum = 0.0f;
  RunOnMainThread([&] {
    const wz::core::CSettingsGroup& settings = GetSettings().GetChild(L"settings");
    showFps = settings.IsValue(L"show_fps") && settings.GetBoolValue(L"show_fps");
    const wz::core::CSettingsGroup& loading = GetSettings().GetChild(L"Constants").GetChild(L"loading");
    if (loading.IsValue(L"time")) {
      try {
        minimum = loading.GetFloatValue(L"time");
      } catch (const boost::bad_lexical_cast&) {
        wz::core::LogPrintW(GetLog(), wz::core::LogWarning, L"Constants: loading time is not a number: %s",
                            loading.GetValue(L"time").c_str());
      }
    }
  });
  m_ShowFps.store(showFps);
  if (!WaitLoadStep()) return;
  GetBrickTemplateRegistry().LoadSettingsFiles();
  if (!WaitLoadStep()) return;
  if (m_Mode != ModeBackgroundEditor) le::CCampaigns::Instance().Load();
  WaitLoadTime(start + minimum);
}

void CQ5App::WaitForFrame() { m_Tick->Wait(); }

void CQ5App::Update() {
  CheckReload();
  StepPhysics(m_PhysicsTimer ? m_PhysicsTimer->GetFrameDelta() : 0.0f);
  m_RootWidget.Update();
  // The music goes on by itself while no game window steps it in its own frame.
  if (m_Mode == ModeGame && !HasGameWindow()) CMusicPlayer::Instance().Update();
  CApplication::Update();
  m_Triangles = wz::graphics::CVertexBatch::GetTrianglesDrawn();
  m_Batches = wz::graphics::CVertexBatch::GetDrawCalls();
}

bool CQ5App::HasGameWindow() const {
  for (wz::gui::CBaseWindow* window = GetMainWindow(); window; window = window->GetChildWindow())
    if (dynamic_cast<CGameWindow*>(window)) return true;
  return false;
}

void CQ5App::StepPhysics(float milliseconds) {
  CPhysicsManager& physics = CPhysicsManager::Instance();
  physics.Simulate(milliseconds);
  physics.FetchResults();
}

void CQ5App::ClosePhysics() { CPhysicsManager::Instance().Close(); }

void CQ5App::CheckReload() {
  wz::core::CTimer* main = m_MainTimer.Get();
  if (!main) return;
  const float now = main->GetTime();
  if (!m_HaveReloadCheck) {
    m_HaveReloadCheck = true;
    m_LastReloadCheck = now;
    return;
  }
  if (now - m_LastReloadCheck < kReloadPeriodMs) return;
  // The loading thread walks the settings root: the reload waits for the load to end.
  const int state = CApplication::GetLoadState();
  if (state == LoadLoading || state == LoadPaused) return;
  if (m_Lua) m_Lua->CheckFileChanges();
  if (m_FileWatcher.IsFilesChanged()) {
    for (const std::wstring& path : m_FileWatcher.GetChangedFiles()) ReloadPropertyFile(path);
    m_FileWatcher.ResetChanges();
  }
  m_LastReloadCheck = now;
}

void CQ5App::ReloadPropertyFile(const std::wstring& path) {
  // Parsed into a tree of its own first: a file that no longer parses leaves the root as it was.
  wz::core::CSettings fresh;
  if (!fresh.LoadXml(path)) return;
  wz::core::CSettingsGroup* group = fresh.GetFirstChildRef();
  if (!group || group->GetId().empty()) return;
  wz::core::CSettings& root = GetSettings();
  if (const wz::core::CSettingsGroup* old = root.GetChildRef(group->GetId())) root.RemoveChild(old);
  const wz::core::SettingsGroupPtrT moved = group->GetSharedFromParent();
  fresh.RemoveChild(group);
  root.AddChild(moved);
  wz::core::LogPrintW(GetLog(), wz::core::LogInfo, L"Property file %s reloaded", path.c_str());
}

void CQ5App::Draw(wz::graphics::CRenderer* renderer) {
  CApplication::Draw(renderer);
  if (m_DebugRender) {
    const wz::graphics::Color green = wz::graphics::Color::FromPacked(0xff00ff00u);
    const float w = static_cast<float>(kGameWidth);
    const float h = static_cast<float>(kGameHeight);
    renderer->RenderLine(wz::misc::Vector<float>(0.0f, 0.0f), wz::misc::Vector<float>(w, 0.0f), green);
    renderer->RenderLine(wz::misc::Vector<float>(w, 0.0f), wz::misc::Vector<float>(w, h), green);
    renderer->RenderLine(wz::misc::Vector<float>(w, h), wz::misc::Vector<float>(0.0f, h), green);
    renderer->RenderLine(wz::misc::Vector<float>(0.0f, h), wz::misc::Vector<float>(0.0f, 0.0f), green);
  }
  if (!m_FontLookedUp && GetResourceManager()) {
    m_FontLookedUp = true;
    m_FpsFont = GetResourceManager()->GetFont(L"regular_font");
  }
  if (m_ShowFps.load() && m_FpsFont) DrawOverlay(renderer);
}

void CQ5App::DrawOverlay(wz::graphics::CRenderer* renderer) {
  ++m_FrameCount;
  if (!m_OverlayTimer.Get()) {
    m_OverlayTimer = GetTimeManager().AttachTimer(std::wstring(), nullptr);
    if (m_OverlayTimer.Get()) m_OverlayMark = m_OverlayTimer.Get()->GetTime();
  }
  if (wz::core::CTimer* timer = m_OverlayTimer.Get()) {
    if (timer->GetTime() - m_OverlayMark > kOverlayPeriodMs) {
      m_FrameRate = m_FrameCount;
      m_FrameCount = 0;
      m_OverlayMark = timer->GetTime();
    }
  }
  const float line = static_cast<float>(m_FpsFont->GetPixHeight() + m_FpsFont->GetLineSpacing());
  const wz::graphics::Color white = wz::graphics::Color::FromPacked(0xffffffffu);
  const wz::graphics::Color black = wz::graphics::Color::FromPacked(0xff000000u);
  const std::wstring values[3] = {std::to_wstring(m_FrameRate), std::to_wstring(m_Triangles),
                                  std::to_wstring(m_Batches)};
  for (int i = 0; i < 3; ++i)
    renderer->RenderString(m_FpsFont, values[i], 0.0f, line * static_cast<float>(i), -1, -1, 1.0f, white, black);
}

std::intptr_t CQ5App::HandleWindowMessage(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                          std::intptr_t l) {
  namespace win = wz::window;
  // The window layer reports keys held with Alt as system keys, Ctrl+Alt combinations included.
  if ((message == win::MsgKeyDown || message == win::MsgSysKeyDown) && !IsShutDown() &&
      wz::core::GetGameplaySettings().IsValue(L"cheats") &&
      wz::core::GetGameplaySettings().GetBoolValue(L"cheats")) {
    const int modifiers = win::GetMessageModifiers();
    const bool controlAlt = (modifiers & win::ModifierControl) && (modifiers & win::ModifierAlt);
    if (w == kKeyR && controlAlt && m_Mode == ModeGame) {
      if (m_Lua) m_Lua->LoadScript(L"scripts/main.lua");
      return 0;
    }
    if (w == kKeyU && controlAlt && m_Mode == ModeGame) {
      if (wz::gui::CBaseWindow* mainWindow = GetMainWindow()) {
        if (m_Lua) sbind::CallLuaFunction(*m_Lua, "update_game.try", mainWindow);
      }
      return 0;
    }
    if (w == kKeyF11) TakeScreenshot();
  }
  return CApplication::HandleWindowMessage(window, message, w, l);
}

void CQ5App::TakeScreenshot() {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  wz::graphics::CRenderer* renderer = GetRenderer();
  const bool grabbed = renderer && renderer->GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>());
  // The next number no file has yet: the screenshots of earlier runs are kept.
  std::wstring name;
  do {
    ++m_ScreenshotNumber;
    name = L"screenshot" + std::to_wstring(m_ScreenshotNumber) + L".jpg";
  } while (wz::os::PathExists(wz::misc::WideToAnsi(name)));
  if (!grabbed || pixels.empty()) {
    wz::core::LogPrintW(GetLog(), wz::core::LogWarning, L"Screenshot: the back buffer could not be read");
    return;
  }
  if (!wz::graphics::SaveImage(name, pixels.data(), width, height, 100))
    wz::core::LogPrintW(GetLog(), wz::core::LogWarning, L"Screenshot: %s could not be written", name.c_str());
}

namespace {

// The game window clips the pointer to its level through the running application.
class CAppCursorClip : public ICursorClip {
 public:
  bool IsCursorClipped() const override {
    const wz::core::CApplication* application = wz::core::GetApplication();
    return application && application->IsCursorClipped();
  }
  void SetCursorClip(bool on, int x, int y, int width, int height) override {
    if (wz::core::CApplication* application = wz::core::GetApplication())
      application->SetCursorClip(on, wz::window::Rectangle{x, y, width, height});
  }
  bool GetCursorPos(int& x, int& y) const override {
    wz::window::Point point;
    if (!wz::window::GetCursorScreenPos(point)) return false;
    x = point.x;
    y = point.y;
    return true;
  }
  void SetCursorPos(int x, int y) override { wz::window::SetCursorScreenPos(wz::window::Point{x, y}); }
  bool HasFocus() const override {
    const wz::core::CApplication* application = wz::core::GetApplication();
    return application && application->IsActive();
  }
};

CAppCursorClip g_AppCursorClip;
[[maybe_unused]] const bool g_CursorClipSet = (SetGameCursorClip(&g_AppCursorClip), true);

}  // namespace

void CQ5App::OnActivate(bool active) {
  // Losing the focus in the middle of a game opens its menu; a dialog on top keeps its own.
  if (active) return;
  if (auto* game = dynamic_cast<CGameWindow*>(GetTopWindow())) game->ShowOptionsOnNextUpdate();
}

namespace {

// The errors of the main script's start-up run, gathered for the one box that reports them.
std::vector<std::string>* g_StartScriptErrors = nullptr;

void GatherStartScriptError(const char*, const char* text) {
  if (g_StartScriptErrors) g_StartScriptErrors->push_back(text);
}

}  // namespace

void CQ5App::RunMainScript() {
  if (!m_Lua) return;
  const bool editor = m_Mode == ModeBackgroundEditor;
  if (editor) GetSettings().LoadXml(L"bge_groups.xml");
  const wchar_t* script = editor ? kEditorMainScript : kGameMainScript;
  // A player file that did not read whole was moved aside at the start: the player hears of it
  // once, with the kept copy's place, before the menus come.
  if (!editor) wz::core::TellDamagedFiles(L"q5", &CPlayerFile::IsPlayerFileReport);
  std::vector<std::string> errors;
  const wz::lua::CLua::ErrorBoxFn box = wz::lua::CLua::GetErrorBox();
  g_StartScriptErrors = &errors;
  wz::lua::CLua::SetErrorBox(&GatherStartScriptError);
  const bool ran = m_Lua->LoadScript(script);
  wz::lua::CLua::SetErrorBox(box);
  g_StartScriptErrors = nullptr;
  if (ran) {
    // Errors the script survived (a call it made that failed) are shown as any script error is.
    if (box)
      for (const std::string& error : errors) box("Lua Error!", error.c_str());
    return;
  }
  // A main script that stopped has shown no screen, or half of one: the program cannot start.
  std::wstring text = std::wstring(L"The game cannot start: its main script \"") + script +
                      L"\" stopped with an error.\n\n";
  for (const std::string& error : errors) text += wz::misc::AnsiToWide(error) + L"\n";
  text += L"\nPut the game folder's scripts back as they were shipped (or install the game again), then start "
          L"it again.";
  m_StartFailed = true;
  ReportStartFailure(GetSystemIntegration() ? GetSystemIntegration()->GetWindowHandle() : nullptr, text);
  Shutdown();
}

void ReportStartFailure(wz::window::WindowHandle owner, const std::wstring& text) {
  wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogFatal, L"%s", text.c_str());
  std::fprintf(stderr, "q5: %s\n", wz::misc::WideToUtf8(text).c_str());
  std::fflush(stderr);
  wz::window::ShowMessageBox(owner, wz::window::MessageBoxKind::Error, L"q5", text);
}

void CQ5App::PerformShutdown() {
  if (m_GameShutDown || IsShutDown()) {
    CApplication::PerformShutdown();
    return;
  }
  // A script may be waiting below in a modal window's loop: its host goes once it has returned.
  if (DeferShutdownWhileNested()) return;
  m_GameShutDown = true;
  // The scripts write the play-test statistics while the "main" host still runs; a level still
  // in progress ended with the program.
  if (m_Mode == ModeGame && m_PlayTest) {
    CStatistics& statistics = CStatistics::Instance();
    CStatistics::Record* current = statistics.GetCurrentRecord();
    if (current && current->StopReason == CStatistics::Unknown) current->StopReason = CStatistics::AbortByCloseButton;
    statistics.Save();
    statistics.Clear();
  }
  CMusicPlayer::Instance().StopWithoutSlide();
  CApplication::PerformShutdown();
  m_RootWidget.RemoveAllWidgets();
  m_Lua.reset();
  // The information panel holds the last game window (one a script made, too): it goes now, with
  // its timers, rather than after the time manager or in the next application.
  CInfoPanel::SetWindow(nullptr);
  m_Tick->RequestStop();
  ClosePhysics();
  m_Tick->Join();
  wz::core::LogPrintW(GetLog(), wz::core::LogInfo, L"Game shutdown complete");
  std::printf("q5: game shutdown complete\n");
  std::fflush(stdout);
}

}  // namespace q5
