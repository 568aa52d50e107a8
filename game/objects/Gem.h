#pragma once
// A gem a destroyed brick throws out: a trigger sphere (group 9, undamped) with a gravity of its
// own, rebounding from the level's side and top edges, leaving a particle trail and lighting its
// surroundings. One made at another size grows or shrinks to the default size during its first
// "to_def_size_transform_delay" milliseconds. Caught by the board it adds a gem to the player
// (gems buy lives) and "for_catch" points, shown by a panel text, a sound, a particle burst and
// a floating text; falling out of the bottom of the level loses it. A profile's first falling
// gem brings up the first-gem hint. Constants: Constants > "gems".
//
// Main thread only.

#include <string>

#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/level/TriggerObject.h"
#include "game/objects/BallLight.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CGem : public CTriggerObject {
 public:
  // The picture of that texture id; a size not above 0 means the default size. Layer 350.
  explicit CGem(const std::wstring& textureId = std::wstring(), float size = 0.0f);
  ~CGem() override;

  // The trail from the description, or from "GemTrail" of "Effects" when null, at the gem.
  void Restart(const wz::core::CSettingsGroup* description);

  wz::misc::Vector<float> GetPos() const override { return GetBody().GetPosition(); }
  void SetPos(float x, float y) { GetBody().SetPosition(x, y, true); }
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }
  wz::misc::Vector<float> GetVelocity() const { return GetBody().GetVelocity(); }
  void SetVelocity(float x, float y) { GetBody().SetVelocity(x, y); }

  // Size, gravity, walls, the first-gem hint, the loss below the level, trail and light (added
  // to the level at the first update there).
  void Update() override;
  // The catch, once.
  void OnBoardEnter(CLevelObject* board) override;
  // Hands a fading copy of the trail to the level.
  void OnRemove() override;
  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;

  float GetSize() const { return m_Size; }
  float GetDefaultSize() const { return m_DefaultSize; }
  IBallLight& GetLight() { return *m_LightControl; }
  CCompositeParticleSystem& GetTrail() { return *m_Trail; }

 private:
  wz::core::CTimerWrapper m_Clock;
  CCompositeParticleSystemPtrT m_Trail;
  wz::graphics::CImage m_Image;
  float m_Gravity = 0.0f;
  float m_DefaultSize = 0.0f;
  float m_InitialSize = 0.0f;
  float m_Size = 0.0f;
  float m_SizeChangeTime = 0.0f;
  bool m_HelpTried = false;
  CLevelObjectPtrT m_Light;
  IBallLight* m_LightControl = nullptr;
  bool m_LightAdded = false;
};
using CGemPtrT = boost::intrusive_ptr<CGem>;

}  // namespace q5
