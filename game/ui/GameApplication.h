#pragma once
// What the game's screens need from the running game application without including it (the
// application lies above every game library): the main script, the play-test switch, the game
// folder, the mode, the load state and the loading thread. The game application (app/)
// implements it and publishes itself here for its lifetime, as the framework application does
// with the toolkit's host.
//
// Threads: published and withdrawn on the main thread; the operations are main-thread only.

#include <string>

namespace q5 {

class IGameApplication {
 public:
  enum Mode : int { ModeGame = 0, ModeBackgroundEditor = 1 };

  // Game: runs "scripts/main.lua" on the "main" host. Background editor: loads "bge_groups.xml"
  // into the settings root, then runs "scripts/bge/main.lua".
  virtual void RunMainScript() = 0;
  virtual bool IsPlayTest() const = 0;
  virtual std::wstring GetGameFolder() const = 0;
  virtual int GetMode() const = 0;
  // Current load phase of the framework application: 0 none, 1 loading, 2 paused, 3 loaded,
  // 4 shutting down.
  virtual int GetLoadState() const = 0;
  // Starts the loading thread (once at a time).
  virtual void StartLoadThread() = 0;

 protected:
  ~IGameApplication() = default;
};

// The running game application; null while none exists.
IGameApplication* GetGameApplication();
// Called by the game application's constructor (itself) and destructor (null).
void SetGameApplication(IGameApplication* application);

}  // namespace q5
