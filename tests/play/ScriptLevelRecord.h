#pragma once
// What the level-script tests share: object makers that make nothing (the tests' levels hold
// bricks only) and a text made safe for an XML attribute, so that a script goes into a level
// record as it stands.

#include <string>

#include "game/play/Level.h"

namespace q5::test {

class NoObjectMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

inline std::string XmlAttributeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '\n') out += "&#10;";
    else out += c;
  }
  return out;
}

}  // namespace q5::test
