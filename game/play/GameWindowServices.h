#pragma once
// Callbacks from a running level into its hosting window (fades, difficulty dialog, end-of-level
// scene). Implemented by the window, which lives above the level and registers itself; without
// one the level skips them and treats its fade-out as finished.
//
// Main thread only.

#include <string>

namespace q5 {

class IGameWindowServices {
 public:
  // 0 dark, 1 fade-in requested, 2 fading in, 3 clear, 4 fade-out requested, 5 fading out.
  virtual int GetFadeState() const = 0;
  virtual void StartFadeOut() = 0;
  // Opens the difficulty dialog once, when a script asked for it and it was never shown.
  virtual void ShowDifficultyDialogIfRequested() = 0;
  // Chooses the end-of-level scene and sound for a level of that background.
  virtual void PrepareFinalEffect(const std::wstring& backgroundId, bool lastLevel) = 0;
  virtual void StopFinalEffect() = 0;
  virtual void PlayFinalEffect() = 0;
  // The board caught a gem: the gem counter's bursts.
  virtual void RestartGemCatchEffects() = 0;

 protected:
  ~IGameWindowServices() = default;
};

}  // namespace q5
