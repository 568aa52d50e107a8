#pragma once
// The nested-clip kind of a clip object: another clip, loaded by its id, shown inside this one.
// Its position, size, angle, colour, blending and flips are the inner clip's; its outline is the
// inner clip's size centred on (0, 0). Its element adds "clip_id", written first.

#include <string>

#include "framework/anim/Clip.h"
#include "framework/anim/ClipObject.h"

namespace wz::misc::anim {

class CClipViewObject : public CClipObject {
 public:
  CClipViewObject() = default;
  explicit CClipViewObject(const std::string& clipId) { SetClip(clipId); }
  CClipViewObject(const CClipViewObject& other) = default;

  // Loads the inner clip by that id with its view reset.
  void SetClip(const std::string& clipId);
  const std::string& GetClipId() const { return m_ClipId; }
  std::string GetClassType() const { return GetType(); }
  CClip& GetClip() { return m_Clip; }

  void Draw(wz::graphics::CRenderer& renderer) override;
  void Update() override { m_Clip.Update(); }
  std::string GetResourceId() const override { return m_ClipId; }
  Vector<float> GetPos() const override { return m_Clip.GetPos(); }
  void SetPoly(const Poly<4>& poly) override;
  Poly<4> GetPoly() const override;
  void ResetPoly() override;
  void SetAngle(float angle) override { m_Clip.SetAngle(angle); }
  float GetAngle() const override { return m_Clip.GetAngle(); }
  void SetColor(const wz::graphics::Color& color) override { m_Clip.SetColor(color); }
  wz::graphics::Color GetColor() const override { return m_Clip.GetColor(); }
  void SetAdditiveBlend(bool additive) override { m_Clip.SetAdditiveBlend(additive); }
  bool IsAdditiveBlend() const override { return m_Clip.IsAdditiveBlend(); }
  int GetFlipFlags() const override { return m_Clip.GetFlipFlags(); }
  void SetFlipFlags(int flags) override { m_Clip.SetFlipFlags(flags); }
  void AddFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() | flags); }
  void RemFlipFlags(int flags) override { m_Clip.SetFlipFlags(m_Clip.GetFlipFlags() & ~flags); }
  void Reload() override { m_Clip.ReloadObjects(); }
  void Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) override;
  std::string GetType() const override { return "clip"; }
  std::unique_ptr<CClipObject> Clone() const override { return std::make_unique<CClipViewObject>(*this); }
  void SetObjectPos(const Vector<float>& pos) override { m_Clip.SetPos(pos); }
  void SaveAttributes(wz::misc::CXmlElement& element) const override;

 private:
  std::string m_ClipId;
  CClip m_Clip;
};

}  // namespace wz::misc::anim
