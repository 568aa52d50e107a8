#pragma once
// The rig of the control tests: the path-editor rig with the pictures the controls draw (brick
// pictures for two hit-point steps, an image, the four 10 x 8 brick state icons), brick templates
// made on them, straight paths, and the controls' records.

#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/objects/LightControl.h"
#include "editors/level/objects/SpecialObjectControl.h"
#include "tests/editors/level/PathEditorRig.h"

namespace wz::test {

constexpr std::uint32_t kBrickLow = 0x0000C0u;   // the brick picture of step 1
constexpr std::uint32_t kBrickHigh = 0x00C000u;  // the brick picture of step 3
constexpr std::uint32_t kPicture = 0xC0C000u;    // the 20 x 10 image "pic"
// The state icons, in drawing order from the right.
constexpr std::uint32_t kIconColors[4] = {0xFF00FFu, 0x00FFFFu, 0x808080u, 0xFF8000u};
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::uint32_t kYellow = 0xFFFF00u;

class ControlRig : public PathEditorRig {
 protected:
  using Vec = wz::misc::Vector<float>;

  void SetUp() override {
    PathEditorRig::SetUp();
    resources->AddTexture("brick_low", 50, 26, 0xFF000000u | kBrickLow);
    resources->AddTexture("brick_high", 50, 26, 0xFF000000u | kBrickHigh);
    resources->AddTexture("pic", 20, 10, 0xFF000000u | kPicture);
    const char* icons[4] = {"gui_controls_scriptbrick_icon", "gui_controls_bonusbrick_icon",
                            "gui_controls_notneedbrick_icon", "gui_controls_physicalbrick_icon"};
    for (int i = 0; i < 4; ++i) resources->AddTexture(icons[i], 10, 8, 0xFF000000u | kIconColors[i]);
    q5::le::CBrickControl::SetShowIcons(true);
  }

  // A template of that shape whose bricks may have up to maxHp hit points: "brick_low" from step
  // 1, "brick_high" from step 3.
  static q5::CBrickTemplatePtrT Template(int shape, int maxHp) {
    q5::CBrickTemplatePtrT made(new q5::CBrickTemplate());
    made->SetId(L"test_template");
    made->SetShape(shape);
    made->SetMaxHp(maxHp);
    made->SetShapeSize(Vec(50.0f, 26.0f));
    made->SetPhysicalState(q5::CBrickTemplate::PhysicalStatic);
    made->AddImage(1, q5::CVisualImage(L"brick_low"));
    if (maxHp >= 3) made->AddImage(3, q5::CVisualImage(L"brick_high"));
    return made;
  }
  // A static brick record of that template (none for null) at pos with that size.
  static q5::le::Brick BrickRecord(const q5::CBrickTemplatePtrT& brickTemplate, Vec pos, Vec size) {
    q5::le::Brick record;
    record.SetTemplate(brickTemplate);
    record.Id = L"brick";
    record.Pos = pos;
    record.SetSize(size.X, size.Y);
    record.PhysicalState = q5::CBrickTemplate::PhysicalStatic;
    return record;
  }
  template <class TRecord>
  static TRecord Placed(const wchar_t* id, Vec pos, Vec size) {
    TRecord record;
    record.Id = id;
    record.Pos = pos;
    record.Size = size;
    return record;
  }
  // A path of the control through the points, joined by straight segments.
  q5::CPathEditorPtrT StraightPath(const std::vector<Vec>& points, const std::wstring& name = L"way") {
    q5::CPath path;
    for (const Vec& p : points) path.AddPoint(p).SetLine(true);
    path.SetName(name);
    path.UpdateLengths();
    return control->AddPath(path);
  }
};

}  // namespace wz::test
