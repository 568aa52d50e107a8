// Program entry: sets up output redirection, builds the application and its window host, runs
// either the game or (with "bge") the background editor until quit, tears everything down and
// may open a follow-up page afterwards.
//
// The program runs in the game folder (data/, the folder that holds "game.xml"): the working
// folder when it is one, else the first one found from the program's own place upwards (the
// folder itself or its "data": build/<type>/app/q5 finds the project's data/). Without one it
// says so in one line on standard error and in a message box, and exits with code 2, writing
// nothing. With no display to open (and no headless driver asked for in SDL_VIDEODRIVER) it says
// so on standard error and exits with code 1, writing nothing either. The argument "bge" selects
// the background editor; anything else starts the game. A game-folder file the program cannot
// start without, missing or damaged (StartFiles.h), a failed initialisation or a main script that
// stops at start-up is named in a message box, and the program exits with code 1 without saving
// anything: the player's files stay as they were. The exit code is 1 as well when a script asked
// for a restart.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/GameStartSettings.h"
#include "app/PlayUrl.h"
#include "app/Q5App.h"
#include "app/StartFiles.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/GameOptions.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/ui/LoadWindow.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "platform/os/FileSystem.h"
#include "platform/window/Window.h"

namespace {

namespace fs = std::filesystem;

bool IsGameFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "game.xml", error);
}

// The game folder to run in, empty when there is none.
fs::path FindGameFolder() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (!error && IsGameFolder(current)) return current;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::path();
  for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (IsGameFolder(folder)) return folder;
    if (IsGameFolder(folder / "data")) return folder / "data";
    if (folder == folder.root_path()) break;
  }
  return fs::path();
}

// The video system from the program's start to the end of its application. Started before any
// file is written: with no display to open, the program ends having changed nothing.
class VideoScope {
 public:
  VideoScope() = default;
  VideoScope(const VideoScope&) = delete;
  VideoScope& operator=(const VideoScope&) = delete;
  ~VideoScope() { Stop(); }

  bool Start() {
    m_Started = wz::window::StartVideo();
    return m_Started;
  }
  void Stop() {
    if (m_Started) wz::window::StopVideo();
    m_Started = false;
  }

 private:
  bool m_Started = false;
};

// The game folder: the absolute working folder (the program runs inside it).
std::wstring ReadGameFolder() {
  char buffer[4096];
  if (!getcwd(buffer, sizeof(buffer))) return std::wstring();
  return wz::misc::AnsiToWide(buffer);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path gameFolder = FindGameFolder();
  std::error_code folderError;
  if (!gameFolder.empty()) fs::current_path(gameFolder, folderError);
  if (gameFolder.empty() || folderError) {
    const char* reason =
        "no game folder: run q5 in the folder that holds game.xml (the project's data/, or a data/ beside the "
        "program's folders)";
    std::fprintf(stderr, "q5: %s\n", reason);
    // Started from a file manager, the player sees no standard error.
    wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, L"q5",
                               L"The game cannot start: no game folder was found.\n\n"
                               L"Start q5 in the folder that holds game.xml (the project's data/),\n"
                               L"or keep that folder, as data/, beside the program's folders.");
    return 2;
  }
  // Before anything logs: the log names the product.
  const bool redirect = q5::ApplyGameStartSettings().redirectStreams;
  VideoScope video;
  if (!video.Start()) {
    q5::ReportStartFailure(nullptr, L"The application could not be started: " +
                                        wz::misc::AnsiToWide(wz::window::GetLastError()) + L".");
    return 1;
  }
  if (redirect) {
    std::freopen("q5_stdout.txt", "w", stdout);
    std::freopen("q5_stderr.txt", "w", stderr);
  }
  const bool editor = argc == 2 && std::strcmp(argv[1], "bge") == 0;
  const std::vector<q5::StartFileProblem> problems = q5::FindStartFileProblems(editor);
  if (!problems.empty()) {
    q5::ReportStartFailure(nullptr, q5::DescribeStartFileProblems(problems, ReadGameFolder()));
    return 1;
  }

  int exitCode = 0;
  // A start that failed saves nothing: the player data it read may be partial.
  bool started = true;
  {
    // The host outlives the application, whose destructor still shuts it down.
    wz::core::CStandaloneApplication host(false, true);
    auto application = std::make_unique<q5::CQ5App>();
    application->SetGameFolder(ReadGameFolder());
    application->SetSystemIntegration(&host);
    application->SetMode(editor ? q5::IGameApplication::ModeBackgroundEditor : q5::IGameApplication::ModeGame);

    if (!application->Init()) {
      q5::ReportStartFailure(nullptr, L"The application could not be started.");
      exitCode = 1;
      started = false;
    } else if (!host.GetWindowHandle()) {
      q5::ReportStartFailure(nullptr, L"The main window could not be opened.");
      exitCode = 1;
      started = false;
    } else {
      // The background editor loads everything before its loop; the game's load window starts
      // the loading thread once its branding sequence is over and runs the main script after it.
      boost::intrusive_ptr<q5::CLoadWindow> loadWindow;
      if (editor) {
        application->Load();
        application->RunMainScript();
      } else {
        loadWindow = q5::CreateLoadWindow(application->GetSettings());
        application->SetMainWindow(loadWindow.get());
      }
      application->Run();
      loadWindow.reset();
      if (application->IsNeedRestart()) exitCode = 1;
      if (application->HasStartFailed()) {
        exitCode = 1;
        started = false;
      }
    }

    // The streams get everything written until here; written files are complete, and the
    // streams stay valid for whatever the shutdown still writes.
    std::fflush(stdout);
    std::fflush(stderr);
    application.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    if (redirect) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
    }
  }
  // The saves below need no display: the video system goes down with the application, as the
  // host's shutdown left it.
  video.Stop();

  if (!started) return exitCode;
  // The player data are saved here: the campaign index first (the campaigns are then released),
  // then the profiles, the record tables, the options last. The follow-up page: only the address
  // of the shortcut, never a program from the game folder.
  q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
  // Counters never read from the index are not the index's: a run that listed no campaigns (the
  // background editor) leaves it as it is rather than resetting it.
  if (campaigns.IsLoaded()) campaigns.SaveInfo();
  campaigns.Clear();
  // Profiles never read (a start that failed before) are not the file's: it stays as it is.
  q5::CProfileManager& profiles = q5::CProfileManager::Instance();
  if (profiles.IsLoaded()) profiles.Save();
  // Tables never placed in their folder (a start that failed before) leave the file as it is.
  q5::CRecordTable& records = q5::CRecordTable::Instance();
  if (records.IsFolderSet()) records.Save();
  q5::CGameOptions::Instance().Save();
  if (wz::os::PathExists("play.url") && !wz::os::IsFolder("play.url")) q5::OpenPlayUrl("play.url");
  return exitCode;
}
