#pragma once
// What bricks of one kind share, so that a level names a template instead of repeating it per
// brick: geometry, hit points and the picture for each damage step, physics, scoring and
// lighting numbers, flags, sounds, and the effects a brick shows when hit, destroyed or simply
// alive. Loaded from and saved to a "brick_template" element; shared through intrusive pointers
// by the registry, the bricks, the editor's lists and the renderers. The setters clamp as they
// store: max_hp and hp_from_hard_side at least 1, mass and width at least 0, the light
// coefficient in [0, 1], an added image step in [0, max_hp].
//
// Main thread only (the registry hands its loading to the main thread).

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/BaseEffectData.h"
#include "game/effects/VisualImage.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CBrickTemplate;
using CBrickTemplatePtrT = boost::intrusive_ptr<CBrickTemplate>;
using CBrickTemplateConstPtrT = boost::intrusive_ptr<const CBrickTemplate>;

class CBrickTemplate : public wz::misc::CRefCountedObj {
 public:
  enum Shapes : int { ShapeRectangle = 0, ShapeTriangle = 1, ShapeCircle = 2 };
  enum PhysicalStates : int {
    PhysicalDynamic = 0,
    PhysicalNoMovement = 1,
    PhysicalNoRotation = 2,
    PhysicalRestrainMovement = 3,
    PhysicalStatic = 4,
  };
  using ImagesT = std::map<int, CVisualImage>;
  using EffectsT = std::vector<CBaseEffectDataPtrT>;

  // Every field at its default; the setting is the first setting of the registry (empty when
  // it holds none).
  CBrickTemplate();
  // Resets all fields (setting left empty) and loads them from the element.
  explicit CBrickTemplate(const wz::core::CSettingsGroup& element);
  // Deep: the images are copied, the destruction effect and the effect data cloned.
  CBrickTemplate(const CBrickTemplate& other);
  // Copy and swap.
  CBrickTemplate& operator=(const CBrickTemplate& other);
  ~CBrickTemplate() override;

  void Swap(CBrickTemplate& other) noexcept;
  virtual CBrickTemplatePtrT Clone() const;

  // Reads the attributes in their fixed order, then the "image", "effect" and
  // "predefined_effect" children. Never fails: a number that does not read counts as absent
  // (logged at level 20 on the "lua" channel). What the element holds beyond what Save writes (a
  // newer version's, or a hand's) is kept to be written back: its other attributes and children,
  // an image's and an effect's other attributes and children (with the image and the effect
  // data), an effect element of no kind this version knows whole.
  void Load(const wz::core::CSettingsGroup& element);
  // Whether Load reads a child element of that name ("image", "effect", "predefined_effect").
  static bool ReadsChild(const std::wstring& name);
  // Writes one child "brick_template" of `parent`: the 16 attributes ("destruction_effect" names
  // the destruction data only when it is a destruction effect), the attributes of other names the
  // element read held, the images by step (step 0 as "hp" -1, which reads back as step 0), the
  // effect data in list order, then the children of other names the element read held.
  void Save(wz::misc::CXmlElement* parent) const;

  const std::wstring& GetId() const { return m_Id; }
  const std::wstring& GetSetting() const { return m_Setting; }
  Shapes GetShape() const { return m_Shape; }
  const wz::misc::Vector<float>& GetShapeSize() const { return m_Size; }
  int GetMaxHp() const { return m_MaxHp; }
  int GetHpFromHardSide() const { return m_HpFromHardSide; }
  unsigned GetFlags() const { return m_Flags; }
  float GetMass() const { return m_Mass; }
  float GetAngle() const { return m_Angle; }
  int GetScore() const { return m_Score; }
  float GetLightCoefficient() const { return m_LightCoefficient; }
  PhysicalStates GetPhysicalState() const { return m_PhysicalState; }
  const wz::misc::Vector<float>& GetRestrainDirection() const { return m_RestrainDirection; }
  boost::intrusive_ptr<const CBaseEffectData> GetDestroyEffect() const { return m_DestroyEffect; }
  const std::wstring& GetSound() const { return m_Sound; }
  const std::wstring& GetInvulnerableSound() const { return m_InvulnerableSound; }
  const std::wstring& GetFeedBack() const { return m_FeedBack; }
  const ImagesT& GetImages() const { return m_Images; }
  const EffectsT& GetEffects() const { return m_Effects; }

  // The image of the highest step; null when there is none.
  virtual const CVisualImage* GetImage() const;
  const CVisualImage* GetTopImage() const;
  // The image of the step equal to the hit points, else of the highest step below them; null
  // when every step is above them.
  const CVisualImage* GetImageForHp(int hp) const;

  void SetId(const std::wstring& id) { m_Id = id; }
  void SetSetting(const std::wstring& setting) { m_Setting = setting; }
  // Where its element stood in the file it was read from (the setting's id and its own, and
  // whether it was the user's file); empty for a template made since. An editor's changes to the
  // id or the setting move the comments inside that element with it (CBrickTemplateRegistry).
  struct ReadPlace {
    std::wstring setting;
    std::wstring id;
    bool user = false;
  };
  const ReadPlace& GetReadPlace() const { return m_ReadPlace; }
  void SetReadPlace(const ReadPlace& place) { m_ReadPlace = place; }
  // Stored unchanged (also values outside the enumeration); the height is not recomputed.
  void SetShape(int shape) { m_Shape = static_cast<Shapes>(shape); }
  // Width at least 0; the height follows the current shape: a rectangle's at least 0, a
  // circle's the width, any other shape's the height of an equilateral triangle.
  void SetShapeSize(const wz::misc::Vector<float>& size);
  void SetMaxHp(int hp);
  void SetHpFromHardSide(int hp);
  void SetFlags(unsigned flags) { m_Flags = flags; }
  void SetMass(float mass);
  void SetAngle(float angle) { m_Angle = angle; }
  void SetScore(int score) { m_Score = score; }
  void SetLightCoefficient(float k);
  void SetPhysicalState(int state) { m_PhysicalState = static_cast<PhysicalStates>(state); }
  void SetRestrainDirection(const wz::misc::Vector<float>& direction) { m_RestrainDirection = direction; }
  void SetSound(const std::wstring& sound) { m_Sound = sound; }
  void SetInvulnerableSound(const std::wstring& sound) { m_InvulnerableSound = sound; }
  void SetFeedBack(const std::wstring& feedBack) { m_FeedBack = feedBack; }
  // Keeps a clone of the data (null stays null).
  void SetDestroyEffect(const CBaseEffectDataPtrT& data);
  // Appends the pointer itself.
  void AddEffect(const CBaseEffectDataPtrT& data);
  // The step is kept within [0, max_hp]; an image already at that step is replaced.
  void AddImage(int step, const CVisualImage& image);
  // The list itself, in its order (the pointers, not clones).
  void SetEffects(const EffectsT& effects) { m_Effects = effects; }

 protected:
  // The image steps for an editor's copy, which reorders and removes them.
  ImagesT& GetImagesToEdit() { return m_Images; }

 private:
  // A step within [0, max_hp].
  int ClampStep(int step) const;

  std::wstring m_Id;
  std::wstring m_Setting;
  ReadPlace m_ReadPlace;
  ImagesT m_Images;
  Shapes m_Shape = ShapeRectangle;
  wz::misc::Vector<float> m_Size = wz::misc::Vector<float>(50.0f, 26.0f);
  int m_MaxHp = 3;
  int m_HpFromHardSide = 20;
  unsigned m_Flags = 0;
  float m_Mass = 1.0f;
  float m_Angle = 0.0f;
  int m_Score = 0;
  float m_LightCoefficient = 1.0f;
  PhysicalStates m_PhysicalState = PhysicalDynamic;
  wz::misc::Vector<float> m_RestrainDirection = wz::misc::Vector<float>(0.0f, 0.0f);
  CBaseEffectDataPtrT m_DestroyEffect;
  EffectsT m_Effects;
  std::wstring m_Sound;
  std::wstring m_InvulnerableSound;
  std::wstring m_FeedBack;
  // The element's attributes Load does not read (and a "gem_effect" naming no definition), in file
  // order; Save writes them back.
  std::vector<std::pair<std::wstring, std::wstring>> m_UnreadAttributes;
  // Its children of other names than Load reads, in file order; Save writes them back last.
  std::vector<wz::misc::XmlElementCopy> m_UnreadChildren;
};

}  // namespace q5
