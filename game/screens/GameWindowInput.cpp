// The game window's keys and mouse: the game menu, the play test's closing keys, the cheat keys
// and the test keys, the cursor shown over the game.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/GuiHost.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "game/level/AnimationXml.h"
#include "game/objects/Bonus.h"
#include "game/objects/Gem.h"
#include "game/play/BackgroundWidget.h"
#include "game/screens/GameWindow.h"
#include "game/ui/MainMenu.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

enum Key : int {
  KeyEnter = 13,
  KeyEscape = 27,
  KeySpace = 32,
  KeyF2 = 113,
  KeyF3 = 114,
  KeyF4 = 115,
  KeyF5 = 116,
  KeyF6 = 117,
  KeyF7 = 118,
  KeyF8 = 119,
  KeyF9 = 120,
};

constexpr int kRightButton = 1;

// What a key of the cheat map does with "cheats" on.
enum class CheatCall { Effect, Weapon, ExtraLife, WarpLevel, DropOnly };

// Ties a key code to a bonus name and to the way OnCheatKey triggers it.
struct CheatKey {
  std::uint16_t key;
  const wchar_t* bonus;
  CheatCall call;
};

// Serves two readers: FillCheatKeys copies it into the drop map, and FindCheatKey searches it for
// direct effects. Keep the codes unique: for a repeated code the search would take the first entry
// and the map the last. Codes 113 to 120 are taken by the function keys, which are tested earlier.
const CheatKey kCheatKeys[] = {
    {65, L"fast_ball", CheatCall::Effect},
    {83, L"slow_ball", CheatCall::Effect},
    {49, L"shrink_ball", CheatCall::Effect},
    {50, L"grow_ball", CheatCall::Effect},
    {51, L"shrink_board", CheatCall::Effect},
    {52, L"expand_board", CheatCall::Effect},
    {53, L"balloons", CheatCall::Effect},
    {54, L"rockets", CheatCall::Weapon},
    {55, L"three_ball_split", CheatCall::Effect},
    {56, L"eight_ball_split", CheatCall::Effect},
    {57, L"super_three_ball_split", CheatCall::Effect},
    {48, L"life_loss", CheatCall::Effect},
    {81, L"gravitation_ball", CheatCall::Effect},
    {87, L"anti_gravitation_ball", CheatCall::Effect},
    {69, L"barrier", CheatCall::Effect},
    {82, L"crazy_ball", CheatCall::Effect},
    {84, L"air_ball", CheatCall::Effect},
    {89, L"chain_lighting_gun", CheatCall::Weapon},
    {85, L"angry_ball", CheatCall::Effect},
    {73, L"indestructible_explosion", CheatCall::Effect},
    {79, L"extra_points", CheatCall::Effect},
    {80, L"extra_life", CheatCall::ExtraLife},
    {68, L"detonate_ball", CheatCall::Effect},
    {70, L"fire_ball", CheatCall::Effect},
    {71, L"aim_ball", CheatCall::Effect},
    {72, L"horizontal_lighting", CheatCall::Effect},
    {74, L"vertical_lighting", CheatCall::Effect},
    {75, L"balls_magnet", CheatCall::Weapon},
    {76, L"ball_catcher", CheatCall::Weapon},
    {90, L"rail_ball", CheatCall::Effect},
    {88, L"bonus_magnet", CheatCall::Effect},
    {67, L"random_bonus", CheatCall::DropOnly},
    {86, L"vacuum_ball", CheatCall::Effect},
    {78, L"gold_ball", CheatCall::Effect},
    {77, L"bonus_brick_ball", CheatCall::Effect},
    {189, L"warp_level", CheatCall::WarpLevel},
    {186, L"laser_gun", CheatCall::Weapon},
    {219, L"mine", CheatCall::Effect},
    {221, L"laser_shock", CheatCall::Effect},
    {192, L"cannon", CheatCall::Weapon},
    {188, L"plasma_ball", CheatCall::Effect},
    {190, L"nuke", CheatCall::Effect},
    {191, L"flame_thrower", CheatCall::Weapon},
    {222, L"droid", CheatCall::Effect},
    {187, L"force_field", CheatCall::Effect},
};

// Linear search, null for a key outside the table. The pointer refers to the constant table, so it
// stays valid.
const CheatKey* FindCheatKey(int key) {
  for (const CheatKey& entry : kCheatKeys)
    if (entry.key == key) return &entry;
  return nullptr;
}

// Scales Rand() by 32767, so 16384 gives about 0.5 and the upper end, 1, is included.
float Random01() { return static_cast<float>(wz::misc::Rand()) / 32767.0f; }

// A missing "cheats" value counts as off. The setting is read again at each call, so nothing has
// to be refreshed when it changes.
bool CheatsOn() {
  const wz::core::CSettingsGroup& gameplay = wz::core::GetGameplaySettings();
  return gameplay.IsValue(L"cheats") && gameplay.GetBoolValue(L"cheats");
}

}  // namespace

void CGameWindow::FillCheatKeys() {
  m_CheatKeys.clear();
  for (const CheatKey& entry : kCheatKeys) m_CheatKeys[entry.key] = entry.bonus;
}

// An open child window gets the key and the game sees none of it. Otherwise the menu keys are
// tried first, then the cheats. With "cheats" on, a key acts directly through OnCheatKey and falls
// back to DropBonus; with only g_CheatKeysEnabled set, it can just drop a bonus. So key 65 applies
// fast_ball at once in the first case and drops it as a falling bonus in the second.
bool CGameWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CBaseWindow* child = GetChildWindow()) {
    // Held: the action may close the child window.
    const wz::gui::CBaseWindowPtrT hold(child);
    if (key == KeyEnter || key == KeyEscape) {
      child->OnChildAction(key == KeyEnter ? L"key_down_enter" : L"key_down_escape", nullptr);
      return true;
    }
    return child->OnKeyDown(key, keyFlags, keyData, broadcast);
  }
  // In the editor's play test both keys close the window; in a normal game only Escape acts here,
  // and F6 goes on to the code below.
  if (key == KeyEscape || (key == KeyF6 && m_EditorMode)) {
    if (m_EditorMode) {
      EndModal(0);
    } else {
      PauseGame(true);
      if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.start_game_menu_script", this);
    }
    return true;
  }
  // No return here: Space is still passed on to the cheat handling and the base window.
  if (key == KeySpace && m_EditorMode) StoreThumbnail();

  const bool cheats = CheatsOn();
  if (!cheats && !g_CheatKeysEnabled) return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
  // The flag is a "no drops" bit, so drops are on while it is clear. F2 flips it in OnCheatKey.
  const bool dropsOn = (m_Level.GetDebugFlags() & kDebugNoBonusDrops) == 0;
  // Tested before the split on cheats, so F5 works in both modes and whether or not drops are
  // switched off.
  if (key == KeyF5) {
    m_Level.SetComplete();
  } else if (!cheats) {
    // OnCheatKey is not reached in this mode, so F2 cannot switch drops back on from here.
    if (dropsOn) DropBonus(key);
  } else if (!OnCheatKey(key) && dropsOn) {
    DropBonus(key);
  }
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

// Returns true when the key has been dealt with, which keeps OnKeyDown from dropping a bonus for
// it as well.
bool CGameWindow::OnCheatKey(int key) {
  switch (key) {
    case KeyF4:
      wz::graphics::CParticleSystem::ResetRenderPeakCounters();
      // Exclusive or flips this one bit and leaves the other debug flags as they are.
      m_Level.SetDebugFlags(m_Level.GetDebugFlags() ^ kDebugOverlay);
      return true;
    case KeyF3:
      PauseGame(!m_Paused);
      return true;
    case KeyF2:
      m_Level.SetDebugFlags(m_Level.GetDebugFlags() ^ kDebugNoBonusDrops);
      return true;
    case KeyF7:
      StartGemToLifeEffect(0);
      return true;
    case KeyF8:
      ToggleFinalEffectPreview();
      return true;
    case KeyF9:
      DropTestGem();
      return true;
    default:
      break;
  }
  const CheatKey* entry = FindCheatKey(key);
  // A drop-only entry is reported as not handled, so that OnKeyDown goes on to DropBonus. Key 67,
  // random_bonus, takes this path.
  if (!entry || entry->call == CheatCall::DropOnly) return false;
  wz::lua::CLua* lua = LuaHost();
  // Without a script host the key still counts as handled, so no bonus falls in place of the
  // effect.
  if (!lua) return true;
  // Kept in a local because the calls below receive a pointer into this string.
  const std::string bonus = wz::misc::WideToAnsi(entry->bonus);
  switch (entry->call) {
    case CheatCall::Effect:
      sbind::CallLuaFunction(*lua, "bonus.apply_bonus_effect", bonus.c_str());
      break;
    case CheatCall::Weapon:
      sbind::CallLuaFunction(*lua, "bonus.apply_weapon_effect", bonus.c_str());
      break;
    // These two have script functions of their own and pass no name; their table names matter only
    // for drops.
    case CheatCall::ExtraLife:
      sbind::CallLuaFunction(*lua, "bonus.extra_life");
      break;
    case CheatCall::WarpLevel:
      sbind::CallLuaFunction(*lua, "bonus.warp_level");
      break;
    case CheatCall::DropOnly:
      break;
  }
  return true;
}

// Looks the key up in the map made by FillCheatKeys and ignores a key that is not there.
void CGameWindow::DropBonus(int key) {
  const auto found = m_CheatKeys.find(static_cast<std::uint16_t>(key));
  if (found == m_CheatKeys.end()) return;
  // The fall speed's number is drawn before the place's.
  const float fallSpeed = 100.0f + static_cast<float>(wz::misc::Rand() % 50);
  // Spans 50 to 700; a random value of 0.5 gives 375.
  const float x = Random01() * 650.0f + 50.0f;
  m_Level.AddBonus(CBonusPtrT(new CBonus(&m_Level, found->second, wz::misc::Vector<float>(x, 150.0f), fallSpeed, true)));
}

// Builds a gem from the "gems" constants with a random speed, side and place, and hands it to the
// level once it is fully set up.
void CGameWindow::DropTestGem() {
  const wz::core::CSettingsGroup& gems = wz::core::GetConstants().GetChild(L"gems");
  const wz::core::CSettingsGroup& speeds = gems.GetChild(L"speeds");
  const wz::core::CSettingsGroup& direction = gems.GetChild(L"direction");
  const float minSpeed = ReadFloatAttribute(speeds, L"min_start_speed");
  const float maxSpeed = ReadFloatAttribute(speeds, L"max_start_speed");
  // The settings hold degrees, while cos and sin below take radians.
  const float towards = ReadFloatAttribute(direction, L"direction") * 3.1415f / 180.0f;
  const float spread = ReadFloatAttribute(direction, L"spread") * 3.1415f / 180.0f;
  const float size = ReadFloatAttribute(gems.GetChild(L"sizes"), L"def_size");

  // The shipped gem picture, the one the HUD shows beside the gem count.
  CGemPtrT gem(new CGem(L"img_demo_gem", size));
  const float speed = Random01() * (maxSpeed - minSpeed) + minSpeed;
  const float side = Random01();
  // About half the gems use the set direction, the others its mirror image about the vertical
  // axis. The last two terms add at most half the spread either way: with a direction of 60
  // degrees and a spread of 20, the angle lies in 50 to 70 or in 110 to 130.
  const float angle = (side < 0.5f ? towards : 3.1415f - towards) + spread / 2.0f - Random01() * spread;
  const float x = Random01() * 650.0f + 50.0f;
  gem->SetPos(x, 150.0f);
  gem->Restart(nullptr);
  gem->SetVelocity(speed * std::cos(angle), speed * std::sin(angle));
  m_Level.AddGem(gem);
}

void CGameWindow::ToggleFinalEffectPreview() {
  if (!m_FinalEffectBackground) return;
  m_FinalEffectPreview = !m_FinalEffectPreview;
  // Stopped on both switches; when turning on, Reset and Play follow so that the preview runs from
  // its start.
  m_FinalEffectBackground->Stop();
  if (m_FinalEffectPreview) {
    m_FinalEffectBackground->Reset();
    m_FinalEffectBackground->Play();
  }
}

// Grabs a rectangle of the back buffer and stores it in the current level's record. If the record,
// the renderer or the picture is missing, the earlier thumbnail stays.
void CGameWindow::StoreThumbnail() {
  le::CCampaign* campaign = m_Player.GetCampaign();
  le::CLevelData* record = campaign ? campaign->GetLevel(m_Player.GetLevelIndex()) : nullptr;
  wz::gui::IGuiHost* host = wz::gui::GetGuiHost();
  wz::graphics::CRenderer* renderer = host ? host->GetRenderer() : nullptr;
  if (!record || !renderer) return;
  int x = 0, y = 0, width = 0, height = 0;
  const std::wstring rect = wz::core::GetConstants().GetChild(L"level_thumbnail").GetValue(L"rect");
  // All four numbers must parse, otherwise a half-read rectangle is thrown away: "10 20 300"
  // yields three and becomes 0 0 0 0. The %i format also reads a leading 0 as octal, so "010"
  // means 8.
  if (std::swscanf(rect.c_str(), L"%i %i %i %i", &x, &y, &width, &height) != 4) x = y = width = height = 0;
  std::vector<std::uint32_t> pixels;
  int grabbedWidth = 0, grabbedHeight = 0;
  if (!renderer->GrabBackBuffer(pixels, grabbedWidth, grabbedHeight, wz::misc::Rect<int>(x, y, width, height)) ||
      pixels.empty())
    return;
  // Uses the size the renderer reported, which describes the pixel array, not the size asked for.
  record->SetThumbnail(pixels.data(), grabbedWidth, grabbedHeight);
}

bool CGameWindow::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (wz::gui::CBaseWindow* child = GetChildWindow(); child && button == kRightButton) {
    // Held for the same reason as in OnKeyDown: the action may close the child.
    const wz::gui::CBaseWindowPtrT hold(child);
    child->OnChildAction(L"mouse_right_click", nullptr);
  }
  // The m_Paused test keeps a right click from calling the menu script again while the game is
  // already paused.
  if (m_RightClickPauseAllowed && button == kRightButton && !broadcast && RightClickPauseEnabled() && !m_Paused) {
    PauseGame(true);
    if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.start_game_menu_script", this);
    return true;
  }
  return wz::gui::CWindow::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CGameWindow::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // A press that began in the game ends there even when a menu opened meanwhile; without a child
  // window the window's own handler routes the release, so the game's widgets hear it once.
  if (GetChildWindow()) wz::gui::CBaseWidget::OnMouseUp(pos, button, keyFlags, broadcast);
  return wz::gui::CWindow::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CGameWindow::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  // Applied on each move over the uncovered game; broadcast moves and moves under a child window
  // leave the cursor alone.
  if (InGameMouseMode() == 0 && !broadcast && !GetChildWindow())
    wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::kStateNone);
  return wz::gui::CWindow::OnMouseMove(pos, keyFlags, broadcast);
}

}  // namespace q5
