#pragma once
// The bonus capsule in a running level: a level object with an undamped sphere body in collision
// group 6 that the board catches. It carries the id of its bonus (its entry "bonus" in the
// settings group "Bonuses"), three centred pictures (the bonus's own, the capsule's back from its
// icon template and the shared glare), a particle trail and a light that follow it.
//
// A launched capsule (thrown by a brick, a ball effect, a cheat key or the level script) starts
// with a random velocity from the "bonus" constants, falls under their gravity, bounces off the
// side and top walls and offers its bubble help once; one that is not launched falls straight
// down. Caught by the board (inside the physics fetch), it shows its name and score, plays its
// sound and an effect; its next Update gives the score and calls its Lua function. The id
// "random_bonus" is replaced, when the bonus enters a level, by one drawn from the level's
// random-bonus table. If the id is unknown the capsule dies immediately.
//
// Main thread only.

#include <map>
#include <string>

#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"
#include "game/objects/BallLight.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CBoard;

class CBonus : public CLevelObject {
 public:
  // A bare capsule without entry (layer 300, group 6, undamped).
  explicit CBonus(CLevel* level);
  // A bonus of that id at the position: launched, thrown with a random velocity; otherwise falling
  // straight down at the speed.
  CBonus(CLevel* level, const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed,
         bool launched = false);
  ~CBonus() override;

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }
  void SetVelocity(float x, float y) { m_Body.SetVelocity(x, y); }
  wz::misc::Vector<float> GetVelocity() const { return m_Body.GetVelocity(); }

  const std::wstring& GetId() const { return m_Id; }
  const std::wstring& GetScript() const { return m_Script; }
  bool IsLaunched() const { return m_Launched; }
  bool IsCaught() const { return m_Caught; }
  // The larger texture width and height of the three pictures.
  wz::misc::Vector<float> GetImageSize() const;
  IBallLight& GetLight() { return *m_LightControl; }
  CCompositeParticleSystem& GetTrail() { return *m_Trail; }

  // "random_bonus" draws its id from the level's random-bonus table and takes
  // that bonus's script.
  void OnAddedToLevel() override;
  // The id a draw r in 0..99.99 gives: the first entry, in id order, at which the chances walked
  // so far reach r; the last entry when none does; empty for an empty table.
  static std::wstring DrawFromTable(const std::map<std::wstring, float>& table, float r);

  // The board caught the bonus (the report calls it on enter and on stay): once, the apply
  // particles, the panel text, the sound and the floating name.
  virtual void OnCaughtByBoard(CBoard* board);
  // Caught: score, script, dead. Otherwise the fall (launched: gravity, walls, bubble help), the
  // loss below the level, light (added to the level at the first update) and trail.
  void Update() override;
  // Trail, back image, image, glare (additive).
  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // Hands a fading copy of the trail to the level.
  void OnRemove() override;

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  void LoadEntry(const wz::core::CSettingsGroup& entry);
  void Launch();
  void OfferBubbleHelp();

  CPhysicsBody m_Body;
  wz::graphics::CImage m_Image;
  wz::graphics::CImage m_BackImage;
  wz::graphics::CImage m_GlareImage;
  std::wstring m_Id;
  std::wstring m_Script;
  bool m_Caught = false;
  CCompositeParticleSystemPtrT m_Trail;
  const wz::core::CSettingsGroup* m_ApplyEffect = nullptr;
  wz::core::CTimerWrapper m_Timer;
  float m_MinStartSpeed = 0.0f;
  float m_MaxStartSpeed = 0.0f;
  float m_Direction = 0.0f;
  float m_Spread = 0.0f;
  float m_Gravity = 0.0f;
  bool m_Launched = false;
  bool m_HelpTried = false;
  CLevelObjectPtrT m_Light;
  IBallLight* m_LightControl = nullptr;
  // The light is handed to the level at the first update in it, placed at the capsule.
  bool m_LightAdded = false;
};

using CBonusPtrT = boost::intrusive_ptr<CBonus>;

// The entry "bonus" of that id among the direct children of "Bonuses"; null for none.
const wz::core::CSettingsGroup* FindBonusEntry(const std::wstring& id);
// The "bonus_icon_template" of that id among the direct children of "GUITemplates"; null for none.
const wz::core::CSettingsGroup* FindBonusIconTemplate(const std::wstring& id);

}  // namespace q5
