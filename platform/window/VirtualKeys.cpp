/*
 * Turns a system key, given as key code and scan code, into a virtual-key number by trying several
 * lookups in a fixed order and taking the first hit. The keypad table comes first, then named
 * positions for keys that type no ASCII character, then the character the layout gives, and last
 * the US position. The order decides the result, because a key can match both by character and by
 * position. A separate test on the scan code alone tells apart keys that share one number. Neither
 * function keeps state: both read just their arguments and constant tables.
 */
#include "platform/window/VirtualKeys.h"

#include <SDL.h>

namespace wz::window {

namespace {

// One row of a table searched from top to bottom. No scan code occurs twice in it, so the order of
// rows doesn't matter, while several scan codes may share one key.
struct ScanEntry {
  SDL_Scancode scan;
  int key;
};

// Keys named by their position, whatever the layout.
constexpr ScanEntry kScanTable[] = {
    {SDL_SCANCODE_BACKSPACE, VkBack},
    {SDL_SCANCODE_TAB, VkTab},
    {SDL_SCANCODE_CLEAR, VkClear},
    {SDL_SCANCODE_RETURN, VkReturn},
    {SDL_SCANCODE_RETURN2, VkReturn},
    {SDL_SCANCODE_KP_ENTER, VkReturn},
    {SDL_SCANCODE_LSHIFT, VkShift},
    {SDL_SCANCODE_RSHIFT, VkShift},
    {SDL_SCANCODE_LCTRL, VkControl},
    {SDL_SCANCODE_RCTRL, VkControl},
    {SDL_SCANCODE_LALT, VkMenu},
    {SDL_SCANCODE_RALT, VkMenu},
    {SDL_SCANCODE_PAUSE, VkPause},
    {SDL_SCANCODE_CAPSLOCK, VkCapital},
    {SDL_SCANCODE_ESCAPE, VkEscape},
    {SDL_SCANCODE_SPACE, VkSpace},
    {SDL_SCANCODE_PAGEUP, VkPrior},
    {SDL_SCANCODE_PAGEDOWN, VkNext},
    {SDL_SCANCODE_END, VkEnd},
    {SDL_SCANCODE_HOME, VkHome},
    {SDL_SCANCODE_LEFT, VkLeft},
    {SDL_SCANCODE_UP, VkUp},
    {SDL_SCANCODE_RIGHT, VkRight},
    {SDL_SCANCODE_DOWN, VkDown},
    {SDL_SCANCODE_SELECT, VkSelect},
    {SDL_SCANCODE_EXECUTE, VkExecute},
    {SDL_SCANCODE_PRINTSCREEN, VkSnapshot},
    {SDL_SCANCODE_INSERT, VkInsert},
    {SDL_SCANCODE_DELETE, VkDelete},
    {SDL_SCANCODE_HELP, VkHelp},
    {SDL_SCANCODE_LGUI, VkLWin},
    {SDL_SCANCODE_RGUI, VkRWin},
    {SDL_SCANCODE_APPLICATION, VkApps},
    {SDL_SCANCODE_SLEEP, VkSleep},
    {SDL_SCANCODE_KP_MULTIPLY, VkMultiply},
    {SDL_SCANCODE_KP_PLUS, VkAdd},
    {SDL_SCANCODE_KP_COMMA, VkSeparator},
    {SDL_SCANCODE_SEPARATOR, VkSeparator},
    {SDL_SCANCODE_KP_MINUS, VkSubtract},
    {SDL_SCANCODE_KP_DIVIDE, VkDivide},
    {SDL_SCANCODE_F1, VkF1 + 0},
    {SDL_SCANCODE_F2, VkF1 + 1},
    {SDL_SCANCODE_F3, VkF1 + 2},
    {SDL_SCANCODE_F4, VkF1 + 3},
    {SDL_SCANCODE_F5, VkF1 + 4},
    {SDL_SCANCODE_F6, VkF1 + 5},
    {SDL_SCANCODE_F7, VkF1 + 6},
    {SDL_SCANCODE_F8, VkF1 + 7},
    {SDL_SCANCODE_F9, VkF1 + 8},
    {SDL_SCANCODE_F10, VkF1 + 9},
    {SDL_SCANCODE_F11, VkF1 + 10},
    {SDL_SCANCODE_F12, VkF1 + 11},
    {SDL_SCANCODE_F13, VkF1 + 12},
    {SDL_SCANCODE_F14, VkF1 + 13},
    {SDL_SCANCODE_F15, VkF1 + 14},
    {SDL_SCANCODE_F16, VkF1 + 15},
    {SDL_SCANCODE_F17, VkF1 + 16},
    {SDL_SCANCODE_F18, VkF1 + 17},
    {SDL_SCANCODE_F19, VkF1 + 18},
    {SDL_SCANCODE_F20, VkF1 + 19},
    {SDL_SCANCODE_F21, VkF1 + 20},
    {SDL_SCANCODE_F22, VkF1 + 21},
    {SDL_SCANCODE_F23, VkF1 + 22},
    {SDL_SCANCODE_F24, VkF1 + 23},
    {SDL_SCANCODE_NUMLOCKCLEAR, VkNumLock},
    {SDL_SCANCODE_SCROLLLOCK, VkScroll},
    {SDL_SCANCODE_AC_BACK, VkBrowserBack},
    {SDL_SCANCODE_AC_FORWARD, VkBrowserForward},
    {SDL_SCANCODE_AC_REFRESH, VkBrowserRefresh},
    {SDL_SCANCODE_AC_STOP, VkBrowserStop},
    {SDL_SCANCODE_AC_SEARCH, VkBrowserSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, VkBrowserFavorites},
    {SDL_SCANCODE_AC_HOME, VkBrowserHome},
    {SDL_SCANCODE_MUTE, VkVolumeMute},
    {SDL_SCANCODE_AUDIOMUTE, VkVolumeMute},
    {SDL_SCANCODE_VOLUMEDOWN, VkVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, VkVolumeUp},
    {SDL_SCANCODE_AUDIONEXT, VkMediaNextTrack},
    {SDL_SCANCODE_AUDIOPREV, VkMediaPrevTrack},
    {SDL_SCANCODE_AUDIOSTOP, VkMediaStop},
    {SDL_SCANCODE_AUDIOPLAY, VkMediaPlayPause},
    {SDL_SCANCODE_MAIL, VkLaunchMail},
    {SDL_SCANCODE_MEDIASELECT, VkLaunchMediaSelect},
    {SDL_SCANCODE_COMPUTER, VkLaunchApp1},
    {SDL_SCANCODE_CALCULATOR, VkLaunchApp2},
    // Positions of the character keys, for layouts whose key codes are no Latin characters.
    {SDL_SCANCODE_SEMICOLON, VkOem1},
    {SDL_SCANCODE_EQUALS, VkOemPlus},
    {SDL_SCANCODE_COMMA, VkOemComma},
    {SDL_SCANCODE_MINUS, VkOemMinus},
    {SDL_SCANCODE_PERIOD, VkOemPeriod},
    {SDL_SCANCODE_SLASH, VkOem2},
    {SDL_SCANCODE_GRAVE, VkOem3},
    {SDL_SCANCODE_LEFTBRACKET, VkOem4},
    {SDL_SCANCODE_BACKSLASH, VkOem5},
    {SDL_SCANCODE_NONUSHASH, VkOem5},
    {SDL_SCANCODE_RIGHTBRACKET, VkOem6},
    {SDL_SCANCODE_APOSTROPHE, VkOem7},
    {SDL_SCANCODE_NONUSBACKSLASH, VkOem102},
};

// The keypad's keys: with num lock on, without it.
struct KeypadEntry {
  SDL_Scancode scan;
  int withNumLock;
  int withoutNumLock;
};

// Just the keys whose meaning num lock changes. The keypad's enter and operators keep one number
// and stand in kScanTable instead.
constexpr KeypadEntry kKeypadTable[] = {
    {SDL_SCANCODE_KP_0, VkNumpad0 + 0, VkInsert}, {SDL_SCANCODE_KP_1, VkNumpad0 + 1, VkEnd},
    {SDL_SCANCODE_KP_2, VkNumpad0 + 2, VkDown},   {SDL_SCANCODE_KP_3, VkNumpad0 + 3, VkNext},
    {SDL_SCANCODE_KP_4, VkNumpad0 + 4, VkLeft},   {SDL_SCANCODE_KP_5, VkNumpad0 + 5, VkClear},
    {SDL_SCANCODE_KP_6, VkNumpad0 + 6, VkRight},  {SDL_SCANCODE_KP_7, VkNumpad0 + 7, VkHome},
    {SDL_SCANCODE_KP_8, VkNumpad0 + 8, VkUp},     {SDL_SCANCODE_KP_9, VkNumpad0 + 9, VkPrior},
    {SDL_SCANCODE_KP_PERIOD, VkDecimal, VkDelete},
};

// Character keys by their key code (the character the layout puts on them, lower case).
int VirtualKeyFromCharacter(int keyCode) {
  // Relies on letters being consecutive both in ASCII and from VkA: 'd' gives 0x41 + 3 = 0x44. An
  // upper-case code matches nothing here and ends as VkNone.
  if (keyCode >= 'a' && keyCode <= 'z') return VkA + (keyCode - 'a');
  if (keyCode >= '0' && keyCode <= '9') return Vk0 + (keyCode - '0');
  switch (keyCode) {
    case ';':
      return VkOem1;
    case '=':
    // Some layouts, the German one among them, type '+' without shift on a key of its own, so both
    // characters lead to the same number.
    case '+':
      return VkOemPlus;
    case ',':
      return VkOemComma;
    case '-':
      return VkOemMinus;
    case '.':
      return VkOemPeriod;
    case '/':
      return VkOem2;
    case '`':
      return VkOem3;
    case '[':
      return VkOem4;
    case '\\':
      return VkOem5;
    case ']':
      return VkOem6;
    case '\'':
      return VkOem7;
    case '<':
      return VkOem102;
    // Not an error: for '#' or a Cyrillic letter it tells the caller to go on by position.
    default:
      return VkNone;
  }
}

}  // namespace

int VirtualKeyFromSystemKey(int keyCode, int scanCode, bool numLock) {
  for (const KeypadEntry& entry : kKeypadTable) {
    // Must come before the other lookups: these scan codes are in no other table, so the digits
    // would end as VkNone. Keypad 7 gives 0x67 with num lock on and VkHome without it.
    if (entry.scan == scanCode) return numLock ? entry.withNumLock : entry.withoutNumLock;
  }
  // Keys that are no characters (and space) follow their position: their key codes carry no
  // layout information the home platform's numbers depend on.
  bool character = keyCode > ' ' && keyCode < 0x7F;
  // SDL's codes for keys without a character lie above 0x7F, delete is 0x7F itself, and backspace,
  // tab, return and escape lie below space, so all of these come here. So do non-ASCII letters.
  if (!character) {
    for (const ScanEntry& entry : kScanTable) {
      // Punctuation positions are passed over and left to the last loop. A Cyrillic letter on the
      // semicolon key finds nothing here or by character, and gets VkOem1 there.
      if (entry.scan == scanCode && !(entry.key >= VkOem1 && entry.key <= VkOem102)) return entry.key;
    }
  }
  // Before any position of a letter or digit, so the layout wins: on a French keyboard the key at
  // the US Q position types 'a' and gives VkA.
  int key = VirtualKeyFromCharacter(keyCode);
  if (key != VkNone) return key;
  // A character key of another alphabet: the key at the same place on a US keyboard.
  if (scanCode >= SDL_SCANCODE_A && scanCode <= SDL_SCANCODE_Z) return VkA + (scanCode - SDL_SCANCODE_A);
  // The French key at position 2 types an accented letter, which matches no character above; its
  // position gives 0x30 + 1 + 1 = 0x32.
  if (scanCode >= SDL_SCANCODE_1 && scanCode <= SDL_SCANCODE_9) return Vk0 + 1 + (scanCode - SDL_SCANCODE_1);
  // SDL numbers the 0 key after 9, as on the keyboard's row. In the range above it would come out
  // as 0x30 + 1 + 9 = 0x3A, which is no digit.
  if (scanCode == SDL_SCANCODE_0) return Vk0;
  // The same table without the filter, so the punctuation positions count now.
  for (const ScanEntry& entry : kScanTable) {
    if (entry.scan == scanCode) return entry.key;
  }
  return VkNone;
}

// Looks at the scan code because the virtual key no longer tells: the main enter and the keypad's
// both give VkReturn, and just the latter is extended.
bool IsExtendedKey(int scanCode) {
  switch (scanCode) {
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    // The left-hand control and alt are absent, which keeps each pair distinguishable although
    // both sides give one virtual key.
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
      return true;
    // Keypad digits end here even with num lock off, so keypad 7 and the Home key both give VkHome
    // but differ in this result. Both shift keys give false and stay alike.
    default:
      return false;
  }
}

}  // namespace wz::window
