#include "framework/app/Application.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <chrono>

#include "framework/app/CheckClock.h"
#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Random.h"
#include "framework/core/StringTable.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/sound/AudioManager.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Process.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace wz::core {

namespace {

std::atomic<CApplication*> g_Application{nullptr};

constexpr const wchar_t* kDefaultCompany = L"wz";
constexpr const wchar_t* kDefaultProduct = L"Untitled WZ Product";
constexpr auto kLoadPausePoll = std::chrono::milliseconds(50);

// The user's data folder joined with the company; empty when there is no data folder.
std::wstring MakeCompanyFolder(const std::wstring& company) {
  std::string base;
  if (!wz::os::GetUserDataFolder(base)) return std::wstring();
  return wz::misc::AppendPath(wz::misc::AnsiToWide(base), company);
}

// A box the window layer did not show because the program ends on a signal: its words go to the
// log (the channels are never destroyed, so this holds also late in the shutdown).
void LogUnshownMessageBox(wz::window::MessageBoxKind kind, const std::wstring& title, const std::wstring& text) {
  LogPrintW(GetCoreLog(), kind == wz::window::MessageBoxKind::Error ? LogError : LogWarning,
            L"Message box not shown, the program is ending: %s: %s", title.c_str(), text.c_str());
}

}  // namespace

CApplication* GetApplication() { return g_Application.load(); }

CApplication::CApplication() : CApplication(CTimeManager::ClockSource()) {}

CApplication::CApplication(CTimeManager::ClockSource clock)
    : m_MainThread(std::this_thread::get_id()),
      m_Company(kDefaultCompany),
      m_Product(kDefaultProduct),
      m_TimeManager(clock                  ? CTimeManager(std::move(clock))
                    : CCheckClock::Get() ? CTimeManager([] { return CCheckClock::Get()->Now(); })
                                         : CTimeManager()) {
  wz::os::PinToLowestProcessor();
  // Under a check's clock every run draws the same random numbers.
  wz::misc::SRand(CCheckClock::Get() ? 1u : wz::os::GetTickCount());
  // The tool tips' delays and the double clicks count on it too.
  if (CCheckClock::Get()) {
    wz::gui::CToolTipHelperWidget::SetTickSource([] { return static_cast<std::uint32_t>(CCheckClock::Get()->Now()); });
    wz::window::SetClickClock([] { return CCheckClock::Get()->Now(); });
    m_LoadInStep = true;
  }
  g_Application.store(this);
  SetApplicationServices(this);
  wz::gui::SetGuiHost(this);
}

CApplication::~CApplication() {
  CApplication::PerformShutdown();
  JoinLoadThread();
  m_AudioManager.reset();
  m_Renderer.reset();
  m_ResourceManager.reset();
  m_VideoTarget.reset();
  CApplication* self = this;
  g_Application.compare_exchange_strong(self, nullptr);
  if (GetApplicationServices() == this) SetApplicationServices(nullptr);
  if (wz::gui::GetGuiHost() == this) wz::gui::SetGuiHost(nullptr);
}

void CApplication::RunNestedLoop() {
  if (!m_SystemIntegration) return;
  struct Depth {
    int& loops;
    explicit Depth(int& n) : loops(n) { ++loops; }
    ~Depth() { --loops; }
  } depth(m_NestedLoops);
  m_SystemIntegration->RunNested();
}

bool CApplication::DeferShutdownWhileNested() {
  if (m_ShutDown || m_NestedLoops == 0) return false;
  if (!m_ShutdownDeferred)
    LogPrintW(GetLog(), LogInfo, L"Shutdown put off until the modal loops have returned");
  m_ShutdownDeferred = true;
  m_ShutdownRequested = true;
  if (m_SystemIntegration) m_SystemIntegration->RequestQuit();
  return true;
}

void CApplication::LeaveLoop() {
  if (m_SystemIntegration) m_SystemIntegration->LeaveLoop();
}

std::wstring CApplication::ComposeWindowTitle(const std::wstring& product, int version,
                                              const std::wstring& fullVersion) {
  if (!fullVersion.empty()) return product + L" " + fullVersion;
  return wz::misc::FormatW(L"%s %i.%i", product.c_str(), version / 100, version % 100);
}

void CApplication::SetSystemIntegration(CSystemIntegration* host) {
  m_SystemIntegration = host;
  m_WindowHolder.SetHost(host);
}

bool CApplication::Init() {
  wz::gui::RegisterStandardWidgets();

  m_Settings.LoadXml(L"game.xml");
  const CSettingsGroup& settings = m_Settings.GetChild(L"settings");
  const wz::misc::CStringTable& strings = wz::misc::CStringTable::Instance();
  m_Company = strings.FormatByStringsID(settings.GetValue(L"company"));
  m_Product = strings.FormatByStringsID(settings.GetValue(L"product"));
  m_WindowTitle = strings.FormatByStringsID(settings.GetValue(L"window_title"));
  if (settings.IsValue(L"version")) {
    try {
      m_Version = settings.GetIntValue(L"version");
    } catch (const boost::bad_lexical_cast&) {
      LogPrintW(GetLog(), LogWarning, L"game.xml: \"version\" is not an integer: %s",
                settings.GetValue(L"version").c_str());
    }
  }
  if (settings.IsValue(L"full_version")) m_FullVersion = settings.GetValue(L"full_version");
  if (m_WindowTitle.empty()) m_WindowTitle = ComposeWindowTitle(m_Product, m_Version, m_FullVersion);

  // The application-data folder lies in the user's data folder (the home platform's shared one
  // has no counterpart here).
  const std::wstring companyFolder = MakeCompanyFolder(m_Company);
  m_AppDataFolder = companyFolder.empty() ? std::wstring() : wz::misc::AppendPath(companyFolder, m_Product);
  if (!m_AppDataFolder.empty() && !wz::misc::CheckExistPath(m_AppDataFolder)) {
    wz::os::CreateFolders(wz::misc::WideToAnsi(m_AppDataFolder));
    wz::misc::SetNamedFullAccess(companyFolder, false);
  }

  LogPrintW(GetLog(), LogInfo, L"Initing...");
  wz::window::SetUnshownMessageBoxSink(&LogUnshownMessageBox);
  if (!m_SystemIntegration || !m_SystemIntegration->Init()) {
    LogPrintW(GetLog(), LogError, L"An error occurs while m_SystemIntegration->Init()");
    return false;
  }
  // The resource manager, the renderer and the audio manager (on a new timer "AudioManager"
  // under the root timer), in that order.
  m_ResourceManager = std::make_unique<CResourceManager>();
  m_Renderer = std::make_unique<wz::graphics::CRenderer>(this);
  // Under a check's clock the sounds are mixed on that clock (Update), not by a device's thread.
  m_AudioManager = std::make_unique<wz::sound::CAudioManager>(
      m_TimeManager.AttachTimer(L"AudioManager", nullptr), wz::audio::kSoundModuleName,
      CCheckClock::Get() ? wz::audio::SoundDeviceNone : wz::audio::SoundDeviceDefault);
  m_ResourceManager->SetRenderer(m_Renderer.get());
  m_ResourceManager->SetAudioManager(m_AudioManager.get());
  LogPrintW(GetLog(), LogInfo, L"Init finished...");
  return true;
}

bool CApplication::ChangeLoadState(int from, int to) { return m_LoadState.compare_exchange_strong(from, to); }

bool CApplication::WaitWhilePaused() {
  for (;;) {
    int state = m_LoadState.load();
    if (state == LoadShuttingDown) return false;
    if (state != LoadPaused) return true;
    std::unique_lock<std::mutex> lock(m_TaskLock);
    ParkLoader();
    m_TaskDone.wait_for(lock, kLoadPausePoll);
  }
}

bool CApplication::WaitLoadTime(float until) {
  std::unique_lock<std::mutex> lock(m_TaskLock);
  // In step, the clock moves only with the passes: a load on the main thread before the loop (the
  // background editor's) shows no frame meanwhile and does not wait.
  if (m_LoadInStep && std::this_thread::get_id() != m_LoaderId) return m_LoadState.load() != LoadShuttingDown;
  while (m_TimeManager.GetTime() < until) {
    if (m_LoadState.load() == LoadShuttingDown) return false;
    if (m_LoadInStep) {
      // The clock is read again only once the main thread has passed on and waits for this one.
      const long long pass = m_LoadPass;
      ParkLoader();
      m_TaskDone.wait(lock, [&] { return m_LoadPass != pass || m_LoadState.load() == LoadShuttingDown; });
    } else {
      m_TaskDone.wait_for(lock, kLoadPausePoll);
    }
  }
  return true;
}

void CApplication::ParkLoader() {
  if (!m_LoadInStep || std::this_thread::get_id() != m_LoaderId) return;
  m_LoaderParkedAt = m_LoadPass;
  m_LoaderParked.notify_all();
}

void CApplication::SettleLoad() {
  if (!m_LoadInStep || !m_LoadThread.joinable()) return;
  std::unique_lock<std::mutex> lock(m_TaskLock);
  ++m_LoadPass;
  // A loading thread that stands at a wait looks again at what this pass has done so far.
  m_TaskDone.notify_all();
  m_LoaderParked.wait(lock, [&] { return m_LoaderDone || m_LoaderParkedAt == m_LoadPass; });
}

void CApplication::Load() {
  LogPrintW(GetLog(), LogTrace, L"Start load...");
  int state = m_LoadState.load();
  while (state != LoadShuttingDown && !m_LoadState.compare_exchange_weak(state, LoadLoading)) {
  }
  LoadResources();
  state = m_LoadState.load();
  while (state != LoadShuttingDown && !m_LoadState.compare_exchange_weak(state, LoadLoaded)) {
  }
  LogPrintW(GetLog(), LogTrace, L"... end load");
}

bool CApplication::WalkResources(const CSettingsGroup& group,
                                 const std::function<void(const CSettingsGroup&)>& load) {
  for (const SettingsGroupPtrT& child : group.GetChildren()) {
    if (!WaitWhilePaused()) return false;
    if (!child->GetChildren().empty() && !WalkResources(*child, load)) return false;
    if (!WaitWhilePaused()) return false;
    load(*child);
  }
  return true;
}

void CApplication::LoadResources() {
  // Each entry of the "Resources" groups, then of the "Fonts" groups, goes to the resource
  // manager; a shutdown stops the walk.
  if (!m_ResourceManager) return;
  const auto load = [this](const CSettingsGroup& entry) {
    if (!m_Preloaded.count(&entry)) m_ResourceManager->LoadEntry(entry);
  };
  for (const wchar_t* name : {L"Resources", L"Fonts"}) {
    for (const SettingsGroupPtrT& group : m_Settings.GetChildren()) {
      if (group->GetId() == name && !WalkResources(*group, load)) return;
    }
  }
  m_Preloaded.clear();
}

void CApplication::PreloadResources(const CSettingsGroup& group) {
  if (!m_ResourceManager) return;
  m_ResourceManager->LoadResources(group);
  // Only what the preload did load is passed over: a font whose image comes later in the walk
  // failed here and is loaded by the walk.
  const std::function<void(const CSettingsGroup&)> mark = [&](const CSettingsGroup& parent) {
    for (const SettingsGroupPtrT& child : parent.GetChildren()) {
      mark(*child);
      const std::wstring& id = child->GetValue(L"id");
      if (id.empty()) continue;
      if ((child->GetId() == L"image" && m_ResourceManager->GetTexture(id)) ||
          (child->GetId() == L"font" && m_ResourceManager->GetFont(id)))
        m_Preloaded.insert(child.get());
    }
  };
  mark(group);
}

void CApplication::StartLoadThread() {
  if (m_LoadThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_TaskLock);
    m_LoaderDone = false;
  }
  m_LoadThread = std::thread([this] {
    {
      std::lock_guard<std::mutex> lock(m_TaskLock);
      m_LoaderId = std::this_thread::get_id();
    }
    if (CApplication* application = GetApplication()) application->Load();
    std::lock_guard<std::mutex> lock(m_TaskLock);
    m_LoaderDone = true;
    m_LoaderParked.notify_all();
  });
}

void CApplication::JoinLoadThread() {
  if (m_LoadThread.joinable()) m_LoadThread.join();
}

void CApplication::Run() {
  if (m_SystemIntegration) m_SystemIntegration->Run();
  // A shutdown put off in a modal loop ends this loop too, maybe before another update pass.
  if (m_ShutdownDeferred && !m_ShutDown && m_NestedLoops == 0) PerformShutdown();
}

bool CApplication::RunOnMainThread(const std::function<void()>& task) {
  if (std::this_thread::get_id() == m_MainThread) {
    task();
    return true;
  }
  MainThreadTask item{&task};
  std::unique_lock<std::mutex> lock(m_TaskLock);
  if (m_LoadState.load() == LoadShuttingDown) return false;
  m_Tasks.push_back(&item);
  // A task the main thread has taken is always finished; one still waiting is withdrawn at the
  // shutdown, which joins this thread.
  while (!item.done && (item.taken || m_LoadState.load() != LoadShuttingDown)) {
    ParkLoader();
    m_TaskDone.wait(lock);
  }
  if (!item.done) m_Tasks.erase(std::remove(m_Tasks.begin(), m_Tasks.end(), &item), m_Tasks.end());
  return item.done;
}

std::size_t CApplication::GetWaitingMainThreadTasks() {
  std::lock_guard<std::mutex> lock(m_TaskLock);
  return m_Tasks.size();
}

void CApplication::RunMainThreadTasks() {
  std::unique_lock<std::mutex> lock(m_TaskLock);
  while (!m_Tasks.empty()) {
    MainThreadTask* item = m_Tasks.front();
    m_Tasks.pop_front();
    item->taken = true;
    lock.unlock();
    (*item->task)();
    lock.lock();
    item->done = true;
    m_TaskDone.notify_all();
  }
}

void CApplication::LogRefusedRequests() {
  for (const std::string& refusal : wz::window::TakeRefusedRequests())
    LogPrintW(GetLog(), LogWarning, L"%s", wz::misc::Utf8ToWide(refusal).c_str());
}

void CApplication::UpdateFrame() {
  LogRefusedRequests();
  // With the load in step, the loading thread stands still while the tasks it handed over run,
  // and again once it has gone on from them, before the pass looks at the load.
  SettleLoad();
  RunMainThreadTasks();
  SettleLoad();
  int state = m_LoadState.load();
  if (!IsActive() && state != LoadLoading && state != LoadPaused) {
    // An inactive application skips its frames, but a requested shutdown (a script's, or the
    // window's close) still happens.
    if (m_ShutdownRequested) PerformShutdown();
    return;
  }
  if (m_LoadThread.joinable() && (state == LoadLoaded || state == LoadShuttingDown)) JoinLoadThread();
  Update();
  if (m_ShutdownRequested) PerformShutdown();
}

void CApplication::Update() {
  m_TimeManager.Update();
  m_WindowHolder.Update();
  if (m_AudioManager) {
    if (CCheckClock* clock = CCheckClock::Get()) m_AudioManager->MixTo(clock->Now());
    m_AudioManager->Update();
  }
}

wz::video::CTarget* CApplication::GetVideoTarget() {
  wz::window::WindowHandle window = m_SystemIntegration ? m_SystemIntegration->GetWindowHandle() : nullptr;
  if (window != m_VideoTargetWindow) {
    m_VideoTarget = wz::video::CTarget::CreateForWindow(window);
    m_VideoTargetWindow = window;
  }
  return m_VideoTarget.get();
}

void CApplication::InvalidateSurfaces() {
  if (CResourceManager* resources = GetResourceManager()) resources->InvalidateSurfaces();
}

void CApplication::RestoreLostSurfaces() {
  if (CResourceManager* resources = GetResourceManager()) resources->RestoreLostSurfaces();
}

bool CApplication::RestoreSurface(wz::graphics::CSurface& surface) {
  CResourceManager* resources = GetResourceManager();
  return resources && resources->RestoreSurface(surface);
}

void CApplication::RenderFrame() {
  // A minimised window shows nothing: its frames are not drawn.
  if (m_ShutDown || !m_Renderer || m_Minimized) return;
  if (!m_Renderer->BeginScene()) {
    LogPrintW(GetLog(), LogWarning, L"BeginScene failed!");
    return;
  }
  Draw(m_Renderer.get());
  DrawLetterboxBars();
  wz::gui::CCursor::Instance().Draw(m_Renderer.get());
  m_Renderer->EndScene();
}

void CApplication::DrawLetterboxBars() {
  const wz::misc::Rect<float> active = m_Renderer->GetActiveRect();
  const wz::misc::Vector<int> source = m_Renderer->GetSourceResolution();
  const float w = static_cast<float>(source.X);
  const float h = static_cast<float>(source.Y);
  const wz::graphics::Color black = wz::graphics::Color::FromPacked(0xff000000u);
  if (active.X > 0.0f) {
    m_Renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(-active.X, 0.0f, active.X, h)), black);
    m_Renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(w, 0.0f, active.X, h)), black);
  } else if (active.Y > 0.0f) {
    m_Renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, -active.Y, w, active.Y)), black);
    m_Renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, h, w, active.Y)), black);
  }
}

void CApplication::Draw(wz::graphics::CRenderer* renderer) { m_WindowHolder.Draw(renderer); }

void CApplication::SetMinimized(bool minimized) {
  if (m_Minimized == minimized) return;
  m_Minimized = minimized;
  PauseSoundsForInactivity(minimized);
}

void CApplication::PauseSoundsForInactivity(bool pause) {
  if (pause == m_SoundsPausedByInactivity) return;
  m_SoundsPausedByInactivity = pause;
  if (m_AudioManager) m_AudioManager->PauseAll(pause);
}

void CApplication::RecomputeActivity() {
  bool active = m_WindowActive && !m_Minimized;
  if (active == m_Active) return;
  m_Active = active;
  if (active || m_LoadState.load() != LoadLoading) m_TimeManager.Pause(!active);
  if (active) {
    ChangeLoadState(LoadPaused, LoadLoading);
    ClipCursorToWindow();
    PauseSoundsForInactivity(false);
  } else {
    if (m_FullScreen) ChangeLoadState(LoadLoading, LoadPaused);
    m_WindowHolder.ReleaseCapture();
    ReleaseCursorClip();
    PauseSoundsForInactivity(true);
  }
  OnActivate(active);
}

void CApplication::OnActivate(bool) {}

bool CApplication::CanChangeScreenMode(bool, bool, unsigned, unsigned) { return true; }

void CApplication::SetCursorClip(bool on, const wz::window::Rectangle& rect) {
  m_CursorClip = on;
  m_CursorClipRect = rect;
  if (on) {
    ClipCursorToWindow();
  } else {
    ReleaseCursorClip();
  }
}

void CApplication::ClipCursorToWindow() {
  if (!m_CursorClip || !m_SystemIntegration) return;
  wz::window::Rectangle clip;
  m_WindowHolder.GetClientRect(m_CursorClipRect, clip);
  wz::window::ClipCursor(m_SystemIntegration->GetWindowHandle(), &clip);
}

void CApplication::ReleaseCursorClip() {
  if (m_SystemIntegration) wz::window::ClipCursor(m_SystemIntegration->GetWindowHandle(), nullptr);
}

std::intptr_t CApplication::HandleWindowMessage(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                                std::intptr_t l) {
  namespace win = wz::window;
  if (!m_SystemIntegration) return 0;
  if (m_ShutDown || !window || window != m_SystemIntegration->GetWindowHandle()) {
    return m_SystemIntegration->DefaultMessageHandler(window, message, w, l);
  }
  switch (message) {
    case win::MsgClose:
    case win::MsgQuit:
      // Closing the window takes the one shutdown path a script's Shutdown takes.
      Shutdown();
      return 0;
    case win::MsgMove:
      if (!m_FullScreen) ClipCursorToWindow();
      break;
    case win::MsgSize:
      SetMinimized(w == win::SizeMinimized);
      RecomputeActivity();
      if (IsActive() && !m_FullScreen) ClipCursorToWindow();
      break;
    case win::MsgEndSession:
      PerformShutdown();
      break;
    case win::MsgActivateApp:
      m_WindowActive = w != 0;
      RecomputeActivity();
      break;
    default:
      break;
  }
  if (IsActive()) m_WindowHolder.TranslateInputMessage(window, message, w, l);
  return m_SystemIntegration->DefaultMessageHandler(window, message, w, l);
}

void CApplication::PerformShutdown() {
  if (m_ShutDown) return;
  if (DeferShutdownWhileNested()) return;
  {
    // Under the task lock, so that a thread handing work to this one sees the shutdown.
    std::lock_guard<std::mutex> lock(m_TaskLock);
    m_LoadState.store(LoadShuttingDown);
  }
  m_TaskDone.notify_all();
  LogPrintW(GetLog(), LogInfo, L"Shutting down...");
  // The loading thread stops within one resource at load state 4; nothing it uses may go first.
  JoinLoadThread();
  m_WindowHolder.Release();
  // The device goes before the window it draws on.
  if (m_Renderer) m_Renderer->ReleaseDDraw(false);
  m_VideoTarget.reset();
  m_VideoTargetWindow = nullptr;
  if (m_SystemIntegration) {
    m_SystemIntegration->RequestQuit();
    ReleaseCursorClip();
    m_SystemIntegration->Shutdown();
  }
  LogRefusedRequests();
  m_ShutDown = true;
  LogPrintW(GetLog(), LogInfo, L"Shutdown complete");
}

bool CApplication::ChangeScreenMode(bool fullScreen, bool bits32, unsigned width, unsigned height) {
  const unsigned oldWidth = m_ScreenWidth;
  const unsigned oldHeight = m_ScreenHeight;
  const bool oldBits32 = m_Bits32;
  const bool oldFullScreen = m_FullScreen;
  if (width == 0 || height == 0) {
    wz::window::Size desktop = wz::window::GetDesktopSize();
    width = static_cast<unsigned>(desktop.width);
    height = static_cast<unsigned>(desktop.height);
    fullScreen = true;
    bits32 = true;
  }
  if (fullScreen) {
    std::vector<wz::window::DisplayMode> modes = wz::window::GetFullScreenModes();
    bool sizeFound = false;
    bool exactFound = false;
    for (const wz::window::DisplayMode& mode : modes) {
      if (static_cast<unsigned>(mode.width) != width || static_cast<unsigned>(mode.height) != height) continue;
      sizeFound = true;
      if (mode.bits32 == bits32) exactFound = true;
    }
    if (sizeFound && !exactFound) {
      bits32 = !bits32;
    } else if (!sizeFound && !modes.empty()) {
      width = static_cast<unsigned>(modes.front().width);
      height = static_cast<unsigned>(modes.front().height);
      bits32 = modes.front().bits32;
    }
  }
  m_TimeManager.Pause(true);
  LogPrintW(GetLog(), LogTrace, L"Changing screen mode...");
  bool changed = false;
  if (CanChangeScreenMode(fullScreen, bits32, width, height) && m_SystemIntegration &&
      m_SystemIntegration->CreateMainWindow(fullScreen, bits32, width, height) &&
      (!m_Renderer || m_Renderer->InitWindow(fullScreen, bits32, static_cast<int>(width), static_cast<int>(height)))) {
    if (m_Renderer) {
      const wz::misc::Rect<float> active = m_Renderer->GetActiveRect();
      m_WindowHolder.SetViewport(active.X, active.Y, active.Width, active.Height, m_Renderer->GetScale().X,
                                 m_Renderer->GetScale().Y);
    } else {
      // Without a renderer the virtual screen is the client area, and the window gets a blank frame.
      wz::window::ClearWindow(m_SystemIntegration->GetWindowHandle());
      m_WindowHolder.SetViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f);
    }
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    m_Bits32 = bits32;
    m_FullScreen = fullScreen;
    LogPrintW(GetLog(), LogTrace, L"Screen mode changed.");
    changed = width != oldWidth || height != oldHeight || bits32 != oldBits32 || fullScreen != oldFullScreen;
  }
  m_TimeManager.Pause(false);
  m_Minimized = false;
  RecomputeActivity();
  ClipCursorToWindow();
  return changed;
}

}  // namespace wz::core
