#include "game/data/BrickTemplate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

#include "framework/base/Color.h"
#include "framework/base/TextConv.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/data/BrickTemplateRegistry.h"

namespace q5 {

namespace {

// The height of an equilateral triangle per unit of width.
const float kTriangleHeightFactor = std::sqrt(3.0f) / 2.0f;

// Attribute names, made once: every lookup by a literal would build a new text.
const std::wstring kIdAttribute = L"id";
const std::wstring kShapeAttribute = L"shape";
const std::wstring kSizeAttribute = L"size";
const std::wstring kMaxHpAttribute = L"max_hp";
const std::wstring kMassAttribute = L"mass";
const std::wstring kAngleAttribute = L"angle";
const std::wstring kScoreAttribute = L"score";
const std::wstring kFlagAttribute = L"flag";
const std::wstring kLightKAttribute = L"light_k";
const std::wstring kPhysicalStateAttribute = L"physical_state";
const std::wstring kMoveRestraintAttribute = L"move_restraint";
const std::wstring kHpFromHardSideAttribute = L"hp_from_hard_side";
const std::wstring kSoundAttribute = L"sound";
const std::wstring kInvulnerableSoundAttribute = L"invulnerable_sound";
const std::wstring kFeedBackAttribute = L"feed_back";
const std::wstring kGemEffectAttribute = L"gem_effect";
const std::wstring kDestructionEffectAttribute = L"destruction_effect";
// The attributes Save writes on an image element.
constexpr const char* kTemplateImageAttributes[] = {"hp", "image_id", "rect", "color"};
const std::wstring kHpAttribute = L"hp";
const std::wstring kRectAttribute = L"rect";
const std::wstring kColorAttribute = L"color";
const std::wstring kImageElement = L"image";
const std::wstring kEffectElement = L"effect";
const std::wstring kPredefinedEffectElement = L"predefined_effect";
// The type of the effect data a "destruction_effect" attribute is read into.
const std::wstring kDestructionEffectType = L"destruction_effect";

// The settings files are outside data: a number that does not convert, or is not finite, is
// read as absent (0), with one line naming the template, element, attribute and text.
class CNumberReader {
 public:
  CNumberReader(const std::wstring& templateId, const wz::core::CSettingsGroup& element)
      : m_TemplateId(templateId), m_Element(element) {}

  int Int(const std::wstring& name) const {
    int value = 0;
    if (wz::core::TryReadInt(m_Element, name.c_str(), value)) return value;
    Report(name);
    return 0;
  }
  float Float(const std::wstring& name) const {
    float value = 0.0f;
    if (wz::core::TryReadFiniteFloat(m_Element, name.c_str(), value)) return value;
    Report(name);
    return 0.0f;
  }
  // "%f %f": fields that do not scan stay 0; a field that is not finite reads as 0.
  wz::misc::Vector<float> Vector(const std::wstring& name) const {
    wz::misc::Vector<float> v = m_Element.GetVectorValue(name);
    if (std::isfinite(v.X) && std::isfinite(v.Y)) return v;
    Report(name);
    return wz::misc::Vector<float>(std::isfinite(v.X) ? v.X : 0.0f, std::isfinite(v.Y) ? v.Y : 0.0f);
  }
  // "%f %f %f %f": x, y, width, height.
  wz::misc::Rect<float> Rect(const std::wstring& name) const {
    wz::core::Float5 f = m_Element.GetFloat5Value(name);
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
      if (!std::isfinite(f[i])) {
        finite = false;
        f[i] = 0.0f;
      }
    }
    if (!finite) Report(name);
    return wz::misc::Rect<float>(f[0], f[1], f[2], f[3]);
  }

 private:
  void Report(const std::wstring& name) const {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                        L"Brick template \"%s\": attribute \"%s\" of element \"%s\" is not a number (\"%s\"), read as "
                        L"absent",
                        m_TemplateId.c_str(), name.c_str(), m_Element.GetId().c_str(), m_Element.GetValue(name).c_str());
  }

  const std::wstring& m_TemplateId;
  const wz::core::CSettingsGroup& m_Element;
};

CBaseEffectDataPtrT CloneOrNull(const CBaseEffectDataPtrT& data) { return data ? data->Clone() : CBaseEffectDataPtrT(); }

}  // namespace

CBrickTemplate::CBrickTemplate() {
  const CBrickTemplateRegistry::SettingsT& settings = GetBrickTemplateRegistry().GetSettings();
  if (!settings.empty()) m_Setting = settings.front().name;
}

CBrickTemplate::CBrickTemplate(const wz::core::CSettingsGroup& element) { Load(element); }

CBrickTemplate::CBrickTemplate(const CBrickTemplate& other)
    : wz::misc::CRefCountedObj(other),
      m_Id(other.m_Id),
      m_Setting(other.m_Setting),
      m_Images(other.m_Images),
      m_Shape(other.m_Shape),
      m_Size(other.m_Size),
      m_MaxHp(other.m_MaxHp),
      m_HpFromHardSide(other.m_HpFromHardSide),
      m_Flags(other.m_Flags),
      m_Mass(other.m_Mass),
      m_Angle(other.m_Angle),
      m_Score(other.m_Score),
      m_LightCoefficient(other.m_LightCoefficient),
      m_PhysicalState(other.m_PhysicalState),
      m_RestrainDirection(other.m_RestrainDirection),
      m_DestroyEffect(CloneOrNull(other.m_DestroyEffect)),
      m_Sound(other.m_Sound),
      m_InvulnerableSound(other.m_InvulnerableSound),
      m_FeedBack(other.m_FeedBack),
      m_UnreadAttributes(other.m_UnreadAttributes),
      m_UnreadChildren(other.m_UnreadChildren) {
  m_Effects.reserve(other.m_Effects.size());
  for (const CBaseEffectDataPtrT& data : other.m_Effects) m_Effects.push_back(CloneOrNull(data));
}

CBrickTemplate& CBrickTemplate::operator=(const CBrickTemplate& other) {
  CBrickTemplate copy(other);
  Swap(copy);
  return *this;
}

CBrickTemplate::~CBrickTemplate() = default;

void CBrickTemplate::Swap(CBrickTemplate& other) noexcept {
  using std::swap;
  swap(m_Id, other.m_Id);
  swap(m_Setting, other.m_Setting);
  swap(m_Images, other.m_Images);
  swap(m_Shape, other.m_Shape);
  swap(m_Size, other.m_Size);
  swap(m_MaxHp, other.m_MaxHp);
  swap(m_HpFromHardSide, other.m_HpFromHardSide);
  swap(m_Flags, other.m_Flags);
  swap(m_Mass, other.m_Mass);
  swap(m_Angle, other.m_Angle);
  swap(m_Score, other.m_Score);
  swap(m_LightCoefficient, other.m_LightCoefficient);
  swap(m_PhysicalState, other.m_PhysicalState);
  swap(m_RestrainDirection, other.m_RestrainDirection);
  swap(m_DestroyEffect, other.m_DestroyEffect);
  swap(m_Effects, other.m_Effects);
  swap(m_Sound, other.m_Sound);
  swap(m_InvulnerableSound, other.m_InvulnerableSound);
  swap(m_FeedBack, other.m_FeedBack);
  swap(m_UnreadAttributes, other.m_UnreadAttributes);
  swap(m_UnreadChildren, other.m_UnreadChildren);
}

CBrickTemplatePtrT CBrickTemplate::Clone() const { return CBrickTemplatePtrT(new CBrickTemplate(*this)); }

void CBrickTemplate::Load(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(kIdAttribute)) m_Id = element.GetValue(kIdAttribute);
  const CNumberReader read(m_Id, element);
  SetShape(read.Int(kShapeAttribute));
  SetShapeSize(read.Vector(kSizeAttribute));
  SetMaxHp(read.Int(kMaxHpAttribute));
  SetMass(read.Float(kMassAttribute));
  SetAngle(read.Float(kAngleAttribute));
  SetScore(read.Int(kScoreAttribute));
  SetFlags(static_cast<unsigned>(read.Int(kFlagAttribute)));
  SetLightCoefficient(read.Float(kLightKAttribute));
  SetPhysicalState(read.Int(kPhysicalStateAttribute));
  SetRestrainDirection(read.Vector(kMoveRestraintAttribute));
  SetHpFromHardSide(read.Int(kHpFromHardSideAttribute));

  // The factory's result belongs to nobody else: kept as it is, it is the clone SetDestroyEffect
  // would make.
  m_DestroyEffect = GetBrickPossibleEffects().CreateFromXml(element);

  SetSound(element.GetValue(kSoundAttribute));
  SetInvulnerableSound(element.GetValue(kInvulnerableSoundAttribute));
  SetFeedBack(element.GetValue(kFeedBackAttribute));

  // A gem effect is a reference to the predefined effect it names, whatever else the element
  // carries.
  bool gemUnknown = false;
  if (const std::wstring& gem = element.GetValue(kGemEffectAttribute); !gem.empty()) {
    wz::core::CSettingsGroup reference(L"predefined_effect");
    reference.AddAttribute(L"id", gem);
    const CBaseEffectDataPtrT made = GetBrickPossibleEffects().CreateFromXml(reference);
    AddEffect(made);
    // A gem this version does not define gives an empty effect, which writes nothing: the
    // attribute goes back as it stood, so that the template stays a gem where it is defined.
    gemUnknown = made->GetType().empty();
  }

  // Attributes of other names (a newer version's, or a hand's) go back as they stood, and so do
  // children of other names.
  m_UnreadAttributes.clear();
  m_UnreadChildren.clear();
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes()) {
    static const std::wstring* const kRead[] = {
        &kIdAttribute,       &kShapeAttribute,         &kSizeAttribute,          &kMaxHpAttribute,
        &kMassAttribute,     &kAngleAttribute,         &kScoreAttribute,         &kFlagAttribute,
        &kLightKAttribute,   &kPhysicalStateAttribute, &kMoveRestraintAttribute, &kHpFromHardSideAttribute,
        &kSoundAttribute,    &kInvulnerableSoundAttribute, &kFeedBackAttribute,  &kGemEffectAttribute,
        &kDestructionEffectAttribute};
    const std::wstring& name = attribute.name.Get();
    if ((gemUnknown && name == kGemEffectAttribute) ||
        std::none_of(std::begin(kRead), std::end(kRead), [&name](const std::wstring* read) { return *read == name; }))
      m_UnreadAttributes.emplace_back(name, attribute.value.Get());
  }

  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == kImageElement) {
      const CNumberReader readImage(m_Id, *child);
      int step = readImage.Int(kHpAttribute);
      if (step == 0) {
        // "Next": one above the highest step so far (which never exceeds max_hp).
        const int top = m_Images.empty() ? 0 : m_Images.rbegin()->first;
        step = top == INT_MAX ? INT_MAX : top + 1;
      }
      // Made in its slot (as AddImage places it), replacing an image already there.
      CVisualImage& image = m_Images[ClampStep(step)];
      image.Load(*child);
      image.GetImage().SetRect(readImage.Rect(kRectAttribute));
      image.GetImage().SetColor(wz::graphics::Color::FromString(child->GetValue(kColorAttribute)));
      // What the element holds beyond what Save writes goes back with the image.
      wz::misc::XmlElementCopy carried =
          wz::misc::XmlElementCopy::Unwritten(*child, kTemplateImageAttributes, std::size(kTemplateImageAttributes));
      image.SetCarried(carried.HoldsContent() ? std::make_shared<const wz::misc::XmlElementCopy>(std::move(carried))
                                              : nullptr);
    } else if (name == kEffectElement || name == kPredefinedEffectElement) {
      const CBaseEffectDataPtrT made = GetBrickPossibleEffects().CreateFromXml(*child);
      made->Carry(*child);
      AddEffect(made);
    } else {
      m_UnreadChildren.push_back(wz::misc::XmlElementCopy::Of(*child));
    }
  }
}

bool CBrickTemplate::ReadsChild(const std::wstring& name) {
  return name == kImageElement || name == kEffectElement || name == kPredefinedEffectElement;
}

void CBrickTemplate::Save(wz::misc::CXmlElement* parent) const {
  wz::misc::CXmlElement element(parent, "brick_template");
  element.Attr("id", m_Id);
  element.Attr("shape", static_cast<int>(m_Shape));
  element.Attr("size", m_Size);
  element.Attr("max_hp", m_MaxHp);
  element.Attr("mass", m_Mass);
  element.Attr("angle", m_Angle);
  element.Attr("score", m_Score);
  element.Attr("flag", static_cast<int>(m_Flags));
  element.Attr("light_k", m_LightCoefficient);
  element.Attr("physical_state", static_cast<int>(m_PhysicalState));
  element.Attr("move_restraint", m_RestrainDirection);
  element.Attr("hp_from_hard_side", m_HpFromHardSide);
  element.Attr("feed_back", m_FeedBack);
  // Only a destruction effect is written as one. A gem template's destruction data is its gem
  // decoration (read from "gem_effect"), which the effect children below already write; named
  // here, it would read back as a destruction effect that is no game effect.
  const bool destruction = m_DestroyEffect && m_DestroyEffect->GetType() == kDestructionEffectType;
  element.Attr("destruction_effect", destruction ? m_DestroyEffect->GetId() : std::wstring());
  element.Attr("sound", m_Sound);
  element.Attr("invulnerable_sound", m_InvulnerableSound);
  for (const auto& [name, value] : m_UnreadAttributes) element.Attr(wz::misc::WideToAnsi(name).c_str(), value);
  for (const auto& [step, image] : m_Images) {
    wz::misc::CXmlElement child(&element, "image");
    // "hp" 0 reads back as "next"; a negative step reads back as step 0.
    child.Attr("hp", step == 0 ? -1 : step);
    child.Attr("image_id", image.GetImageId());
    child.Attr("rect", image.GetImage().GetRect());
    child.Attr("color", image.GetImage().GetColor());
    if (image.GetCarried()) image.GetCarried()->WriteInto(child);
  }
  for (const CBaseEffectDataPtrT& data : m_Effects) {
    if (data) data->Save(&element);
  }
  for (const wz::misc::XmlElementCopy& child : m_UnreadChildren) child.Write(element);
}

const CVisualImage* CBrickTemplate::GetImage() const { return GetTopImage(); }

const CVisualImage* CBrickTemplate::GetTopImage() const {
  return m_Images.empty() ? nullptr : &m_Images.rbegin()->second;
}

const CVisualImage* CBrickTemplate::GetImageForHp(int hp) const {
  auto above = m_Images.upper_bound(hp);
  if (above == m_Images.begin()) return nullptr;
  return &std::prev(above)->second;
}

void CBrickTemplate::SetShapeSize(const wz::misc::Vector<float>& size) {
  const float width = std::max(size.X, 0.0f);
  float height;
  switch (m_Shape) {
    case ShapeRectangle:
      height = std::max(size.Y, 0.0f);
      break;
    case ShapeCircle:
      height = width;
      break;
    default:
      height = width * kTriangleHeightFactor;
      break;
  }
  m_Size = wz::misc::Vector<float>(width, height);
}

void CBrickTemplate::SetMaxHp(int hp) { m_MaxHp = std::max(hp, 1); }

void CBrickTemplate::SetHpFromHardSide(int hp) { m_HpFromHardSide = std::max(hp, 1); }

void CBrickTemplate::SetMass(float mass) { m_Mass = std::max(mass, 0.0f); }

void CBrickTemplate::SetLightCoefficient(float k) { m_LightCoefficient = std::clamp(k, 0.0f, 1.0f); }

void CBrickTemplate::SetDestroyEffect(const CBaseEffectDataPtrT& data) { m_DestroyEffect = CloneOrNull(data); }

void CBrickTemplate::AddEffect(const CBaseEffectDataPtrT& data) { m_Effects.push_back(data); }

int CBrickTemplate::ClampStep(int step) const { return std::clamp(step, 0, m_MaxHp); }

void CBrickTemplate::AddImage(int step, const CVisualImage& image) {
  step = ClampStep(step);
  auto found = m_Images.find(step);
  if (found != m_Images.end())
    found->second = image;
  else
    m_Images.emplace(step, image);
}

}  // namespace q5
