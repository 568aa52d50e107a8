#pragma once
// What the objects of a level ask of the level they belong to: its player, its paths, taking a
// bonus in, its random-bonus table, its script hosts and its bonus-icon column. The running level
// sits above the objects, so it implements this interface and registers itself under its own
// address; an object finds the services from its level pointer.
//
// Main thread only.

#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Rect.h"

namespace wz::lua {
class CLua;
}

namespace q5 {

class CLevel;
class CPlayer;
class CPath;
class CBonus;
class CGem;
class CBoard;
class CLevelObject;
class CEffect;
class CCompositeParticleSystem;
class CBonusIconsPanel;

class ILevelServices {
 public:
  // The services of the level; null for no level or one that is gone.
  static ILevelServices* Of(const CLevel* level);

  virtual CPlayer& GetPlayer() const = 0;
  // The first path whose name, else whose decimal id, is `id`; null for none.
  virtual CPath* FindPath(const std::string& id) = 0;
  virtual void AddBonus(const boost::intrusive_ptr<CBonus>& bonus) = 0;
  // A gem thrown into the level (a gem brick's); a level that keeps no gems lets it go.
  virtual void AddGem(const boost::intrusive_ptr<CGem>& /*gem*/) {}
  // Bonus id -> chance (percent), from which a "random_bonus" draws its id.
  virtual const std::map<std::wstring, float>& GetRandomBonusTable() const = 0;
  // The level's own Lua state, where brick hooks are defined; null before the level starts.
  virtual wz::lua::CLua* GetLua() const = 0;
  // The host on which hooks are started; null when no level script runner is attached.
  virtual wz::lua::CLua* GetScriptRunnerHost() const = 0;
  // The playfield in screen coordinates.
  virtual const wz::misc::Rect<float>& GetRect() const = 0;
  // A light the level draws and updates (a ball's light).
  virtual void AddLight(const boost::intrusive_ptr<CLevelObject>& light) = 0;
  // A free particle system the level keeps until its particles have died out (a ball's trail).
  virtual void AddParticleSystem(const boost::intrusive_ptr<CCompositeParticleSystem>& system) = 0;
  // An effect of the level itself, which outlives the object that made it (a ball's sparks).
  virtual bool AddLevelEffect(const boost::intrusive_ptr<CEffect>& effect) = 0;
  // A ball reached the maximum speed: the level's reward for it, once per level.
  virtual void ApplyBallLimits() = 0;
  // The level's board; null when it has none.
  virtual CBoard* GetBoard() const { return nullptr; }
  // The level's stage (3 and above: the level is ending) and whether it is the level editor's
  // play test; a bonus caught late applies only in the editor.
  virtual int GetCurrentStage() const { return 0; }
  virtual bool IsEditorMode() const { return false; }
  // The board caught a gem: the window's gem counter bursts, when the level is shown in one.
  virtual void RestartGemCatchEffects() {}
  // The level's column of bonus icons; null when it has none.
  virtual CBonusIconsPanel* GetBonusIconsPanel() { return nullptr; }

 protected:
  ILevelServices() = default;
  ILevelServices(const ILevelServices&) = delete;
  ILevelServices& operator=(const ILevelServices&) = delete;
  ~ILevelServices() = default;

  // The level registers itself when it is made and leaves when it ends.
  void RegisterServices(const CLevel* level);
  void UnregisterServices(const CLevel* level);
};

}  // namespace q5
