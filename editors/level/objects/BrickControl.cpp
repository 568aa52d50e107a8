/*
 * Turns a brick record and its template into what the editor shows and changes. Edits go into
 * m_Data first, and the control's size and image step are then brought into line through SetSize,
 * SyncFromData or UpdateImage. Draw reads the result back: the picture from GetImage, the state
 * icons from GetShownIcons and the outline from the shape. The icon switch and the icon pictures
 * are shared by all brick controls.
 */
#include "editors/level/objects/BrickControl.h"

#include <iterator>

#include "editors/level/objects/ControlDrawing.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

namespace {

bool g_ShowIcons = true;

const wchar_t* const kIconIds[CBrickControl::IconCount] = {
    L"gui_controls_scriptbrick_icon", L"gui_controls_bonusbrick_icon", L"gui_controls_notneedbrick_icon",
    L"gui_controls_physicalbrick_icon"};

// Kept for the rest of the run; an icon whose texture is gone (or never came) is looked up again.
wz::graphics::CImage* BrickIconImages() {
  static wz::graphics::CImage* const icons = new wz::graphics::CImage[CBrickControl::IconCount];
  return icons;
}

}  // namespace

CBrickControl::CBrickControl(wz::gui::CTreeWidget::CNode* treeNode, const Brick& record,
                             const q5::CPathEditorControl* pathEditorControl)
    : CGenericControl(record, treeNode) {
  InitFromRecord(pathEditorControl);
}

void CBrickControl::SetShowIcons(bool show) { g_ShowIcons = show; }

bool CBrickControl::IsShowIcons() { return g_ShowIcons; }

// An index out of range is clamped: 7 gives the last icon (3), -1 the first. The lookup can leave
// the image without a texture, so callers check GetTexture before drawing.
const wz::graphics::CImage& CBrickControl::GetIcon(int icon) {
  const int index = icon < 0 ? 0 : (icon >= IconCount ? IconCount - 1 : icon);
  wz::graphics::CImage& image = BrickIconImages()[index];
  if (!image.GetTexture()) image.SetTexture(kIconIds[index], true);
  return image;
}

int CBrickControl::Shape() const {
  return m_Data.Template ? static_cast<int>(m_Data.Template->GetShape()) : q5::CBrickTemplate::ShapeRectangle;
}

void CBrickControl::SetSize(float width, float height) {
  m_Data.SetSize(width, height);
  // Takes the size back from the record, not from the arguments, because the record may have
  // adjusted it to the template's shape.
  CControl::SetSize(m_Data.Size.X, m_Data.Size.Y);
}

CControl::Vec CBrickControl::GetHalfSize() const {
  // For a triangle 30 high the pivot lies 30 / 1.5 = 20 below the top. GetTransform rotates about
  // this point and puts it on the position.
  if (Shape() == q5::CBrickTemplate::ShapeTriangle) return Vec(m_Size.X / 2.0f, m_Size.Y / 1.5f);
  return m_Size * 0.5f;
}

bool CBrickControl::KeepsAspectRatio() const { return m_Data.Template && Shape() != q5::CBrickTemplate::ShapeRectangle; }

bool CBrickControl::IsAnimatable() const {
  return m_Data.PhysicalState == q5::CBrickTemplate::PhysicalStatic && !m_Group;
}

void CBrickControl::SetSnap(bool snap) { q5::CAnimatedObject::SetSnap(snap && IsAnimatable()); }

void CBrickControl::SyncFromData() {
  CGenericControl::SyncFromData();
  UpdateImage();
}

void CBrickControl::SetTemplate(const q5::CBrickTemplatePtrT& brickTemplate) {
  m_Data.SetTemplate(brickTemplate);
  SyncFromData();
}

void CBrickControl::SetHp(int hp) {
  if (m_Data.Template) {
    const int most = m_Data.Template->GetMaxHp();
    hp = hp < 1 ? 1 : (hp > most ? most : hp);
  }
  m_Data.Hp = hp;
  UpdateImage();
}

void CBrickControl::UpdateImage() {
  m_ImageStep = -1;
  if (!m_Data.Template) return;
  const q5::CBrickTemplate::ImagesT& images = m_Data.Template->GetImages();
  // Picks the largest step not above the hit points. With steps 1, 3 and 5 and 4 hit points,
  // upper_bound finds 5 and the one before it is 3. Hit points below the first step leave -1, so
  // no image.
  auto above = images.upper_bound(m_Data.Hp);
  if (above != images.begin()) m_ImageStep = std::prev(above)->first;
}

const wz::graphics::CImage* CBrickControl::GetImage() const {
  if (!m_Data.Template || m_ImageStep < 0) return nullptr;
  const q5::CBrickTemplate::ImagesT& images = m_Data.Template->GetImages();
  // A step that the template no longer has gives null instead of a stale picture.
  auto found = images.find(m_ImageStep);
  return found == images.end() ? nullptr : &found->second.GetImage();
}

void CBrickControl::SetPhysicalState(int state) {
  m_Data.PhysicalState = state;
  // Must come after the new state is stored, because IsAnimatable reads it.
  if (!IsAnimatable()) SetSnap(false);
}

const std::string& CBrickControl::GetScript(int index) const {
  // The result is a reference, so the empty text has to outlive the call.
  static const std::string none;
  return index >= 0 && index < 3 ? m_Data.scripts[index] : none;
}

void CBrickControl::SetScript(int index, const std::string& script) {
  if (index >= 0 && index < 3) m_Data.scripts[index] = script;
}

std::vector<int> CBrickControl::GetShownIcons() const {
  std::vector<int> shown;
  // The order of the pushes is the order from the right. A brick with a script and physics shows
  // the script icon rightmost and the physics icon directly to its left.
  if (!m_Data.scripts[0].empty() || !m_Data.scripts[1].empty() || !m_Data.scripts[2].empty())
    shown.push_back(IconScript);
  if (!m_Data.bonuses.empty()) shown.push_back(IconBonus);
  if (m_Data.Flags & kBrickNotNeedToWin) shown.push_back(IconNotNeed);
  if (m_Data.PhysicalState != q5::CBrickTemplate::PhysicalStatic) shown.push_back(IconPhysical);
  return shown;
}

void CBrickControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights,
                         const q5::CLight* levelLight) {
  const wz::graphics::CImage* image = GetImage();
  // A rectangle of 100 x 26 is scaled by (2, 1). The other shapes take both factors from the
  // width, so their picture is not distorted.
  const Vec scale = Shape() == q5::CBrickTemplate::ShapeRectangle ? Vec(m_Size.X / 50.0f, m_Size.Y / 26.0f)
                                                                  : Vec(m_Size.X / 50.0f, m_Size.X / 50.0f);
  const auto icons = [&] {
    if (!g_ShowIcons || !image) return;
    // Icons are placed in the picture's own pixels. In a picture 50 wide, two icons 10 wide start
    // at 40 and 30; one without a texture takes no room.
    float x = image->GetRect().Width;
    const float bottom = image->GetRect().Height;
    for (int icon : GetShownIcons()) {
      const wz::graphics::CImage& picture = GetIcon(icon);
      if (!picture.GetTexture()) continue;
      const wz::misc::Vector<int> size = picture.GetTextureSize();
      const float w = static_cast<float>(size.X);
      const float h = static_cast<float>(size.Y);
      picture.Draw(&renderer, wz::misc::Rect<float>(x - w, bottom - h, w, h));
      x -= w;
    }
  };
  std::vector<Vec> outline;
  switch (Shape()) {
    case q5::CBrickTemplate::ShapeRectangle:
      outline = RectangleOutline(m_Size);
      break;
    case q5::CBrickTemplate::ShapeTriangle:
      outline = {Vec(0.0f, m_Size.Y), Vec(m_Size.X / 2.0f, 0.0f), Vec(m_Size.X, m_Size.Y), Vec(0.0f, m_Size.Y)};
      break;
    case q5::CBrickTemplate::ShapeCircle: {
      // Steps of an eighth of a turn around the centre; the ninth point repeats the first and
      // closes the outline.
      for (int k = 1; k <= 9; ++k) {
        const Vec p = Vec(0.0f, m_Size.Y / 2.0f) *
                      wz::misc::MatrixRotation(static_cast<float>(k) * 6.283f / 8.0f, m_Size.X / 2.0f, m_Size.Y / 2.0f);
        outline.push_back(p);
      }
      break;
    }
    default:
      break;
  }
  // The icons callback captures locals by reference, so it must not be kept beyond this call.
  DrawPictureControl(renderer, *this, image, scale, m_Data.LightK, lights, levelLight, icons, outline);
}

}  // namespace q5::le
