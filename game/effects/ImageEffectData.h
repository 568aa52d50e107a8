#pragma once
// Effect data of a texture drawn centred on its owner (a gem brick's gem): the texture as a
// visual image and pre_draw, which puts it over the owner (true) or under it (false). Made from a
// definition of type "gem_brick_effect" and written back as a reference to it.
//
// Threads: the main thread, and the loader thread during template loading.

#include "game/effects/BaseEffectData.h"
#include "game/effects/VisualImage.h"

namespace q5 {

class CImageEffectData : public CBaseEffectData {
 public:
  CImageEffectData(const std::wstring& id, const std::wstring& type);
  CImageEffectData(const CImageEffectData& other) = default;

  CBaseEffectDataPtrT Clone() const override;
  // "texture" (absent: no texture), "pre_draw", then the base.
  void Load(const wz::core::CSettingsGroup& element) override;
  // <predefined_effect id pre_draw texture />; a reference read from a file (Carry) writes back its
  // own "pre_draw" and "texture" texts as they stood.
  void Save(wz::misc::CXmlElement* element) const override;
  CBaseEffectRendererPtrT CreateRenderer() override;
  bool IsEqual(CBaseEffectDataPtrT other) const override;

  bool GetPreDraw() const { return m_PreDraw; }
  void SetPreDraw(bool preDraw) { m_PreDraw = preDraw; }
  const CVisualImage& GetTexture() const { return m_Texture; }
  void SetTexture(const std::wstring& textureId) { m_Texture.SetImage(textureId); }

 protected:
  std::pair<const char* const*, std::size_t> SavedAttributes() const override;

 private:
  bool m_PreDraw = false;
  CVisualImage m_Texture;
};

}  // namespace q5
