#pragma once
// The look of the transformation widget in tests: 6 x 6 resize and pivot pictures, 8 x 8 cursor
// pictures (their ids in the resource manager of GuiResources), and the template XML that names
// them, with or without an outline colour.

#include <string>

#include "framework/anim/TransformationWidget.h"
#include "framework/core/Settings.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"

namespace wz::test {

inline void AddTransformationPictures(GuiResources& resources) {
  resources.AddTexture("tw_resize", 6, 6, 0xFFFF0000u);
  resources.AddTexture("tw_pivot", 6, 6, 0xFF0000FFu);
  resources.AddTexture("tw_cursor_resize", 8, 8, 0xFFFFFF00u);
  resources.AddTexture("tw_cursor_rotate", 8, 8, 0xFF00FFFFu);
  resources.AddTexture("tw_cursor_distort", 8, 8, 0xFFFF00FFu);
}

// Templates under "t", the widget element "w" naming template `use`; the template "look" draws its
// outline in `lines` (none when empty).
inline bool LoadTransformation(wz::gui::CTransformationWidget& widget, const std::string& use,
                               const std::string& lines) {
  wz::core::CSettings tree;
  const std::string colour = lines.empty() ? std::string() : " color_lines=\"" + lines + "\"";
  if (!ParseXml(tree, "<t><transformation_template id=\"look\" resize_point_image=\"tw_resize\" "
                      "pivot_point_image=\"tw_pivot\" resize_cursor_image=\"tw_cursor_resize\" "
                      "rotate_cursor_image=\"tw_cursor_rotate\" distort_cursor_image=\"tw_cursor_distort\"" +
                          colour + "/></t><w transformation_template=\"" + use + "\"/>"))
    return false;
  widget.Load(tree.GetChild(L"w"), tree.GetChild(L"t"));
  return true;
}

}  // namespace wz::test
