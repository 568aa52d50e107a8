#pragma once
// What the effect data kinds share in reading XML: the definitions of the settings group
// "Effects", the possible-effects list and attribute readers that leave a field unchanged when
// its attribute is absent. A number that does not read (or is not finite) counts as absent and
// is logged once on the "lua" channel at level 20, so one damaged value never stops a level or
// template from loading nor lets a NaN into the renderers.
//
// Threads: the main thread, and the loader thread during template loading.

#include <string>

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

// Looks up the "effect" element with this "id" among the direct children of the "Effects"
// settings group (first match); null if absent or if no application is running.
const wz::core::CSettingsGroup* FindEffectDefinition(const std::wstring& id);
// The first "effect" element anywhere under "AllPossibleEffect" / "BrickPossibleEffects" whose
// "id" is the kind's type text; null when there is none.
const wz::core::CSettingsGroup* FindPossibleEffect(const std::wstring& type);

// Each sets `out` only when the attribute is present (and, for numbers, reads as one).
void ReadBoolAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, bool& out);
void ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out);
void ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out);

}  // namespace q5
