/*
 * Checks how an SDL key, given as key code plus scancode, turns into the Windows virtual-key
 * number that the rest of the program compares against. Most tests go through one small wrapper
 * that assumes num lock is on unless told otherwise. They cover the fixed table of named keys, the
 * runs of letters and function keys, the choice between layout and key position, the keypad under
 * both num lock states, and keys without a number. The last test looks at the separate extended
 * flag, which depends on the scancode alone.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/VirtualKeys.h"

namespace {

using namespace wz::window;

// One row of the named-key table: what SDL reports for the key and the number it must become. The
// name only labels a failure.
struct KeyCase {
  const char* name;
  SDL_Keycode key;
  SDL_Scancode scan;
  int expected;
};

// Num lock defaults to on, so only the keypad test has to pass it.
int Map(SDL_Keycode key, SDL_Scancode scan, bool numLock = true) {
  return VirtualKeyFromSystemKey(key, scan, numLock);
}

// Every key the widgets and scripts compare against, on a US layout.
TEST(VirtualKeys, NamedKeysMapToTheirNumbers) {
  // Several keys share a number on purpose: both Enter keys give 0x0D, and the left and right
  // Shift, Control and Alt give one number per pair. A caller that must tell such twins apart
  // needs the scancode as well.
  const KeyCase cases[] = {
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
      {"tab", SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
      {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
      {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
      {"left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
      {"right shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
      {"left control", SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11},
      {"right control", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
      {"left alt", SDLK_LALT, SDL_SCANCODE_LALT, 0x12},
      {"right alt", SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
      {"pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
      {"caps lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
      {"page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
      {"page down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
      {"end", SDLK_END, SDL_SCANCODE_END, 0x23},
      {"home", SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
      {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
      {"up", SDLK_UP, SDL_SCANCODE_UP, 0x26},
      {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
      {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
      {"print screen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0x2C},
      {"insert", SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
      {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
      {"0", SDLK_0, SDL_SCANCODE_0, 0x30},
      {"5", SDLK_5, SDL_SCANCODE_5, 0x35},
      {"9", SDLK_9, SDL_SCANCODE_9, 0x39},
      {"left windows", SDLK_LGUI, SDL_SCANCODE_LGUI, 0x5B},
      {"menu", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0x5D},
      {"keypad *", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {"keypad +", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B},
      {"keypad -", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
      {"keypad /", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 0x70},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, 0x79},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, 0x7A},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, 0x7B},
      {"F24", SDLK_F24, SDL_SCANCODE_F24, 0x87},
      {"num lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {"scroll lock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0x91},
      {"mute", SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, 0xAD},
      {";", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA},
      {"=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0xBB},
      {",", SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC},
      {"-", SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
      {".", SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE},
      {"/", SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF},
      {"`", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0},
      {"[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {"\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0xDC},
      {"]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {"'", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE},
      {"iso <>", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Map(c.key, c.scan), c.expected) << c.name;
}

// The numbers run without gaps, so an offset is enough: Z is 0x41 + 25 = 0x5A and F12 is 0x70 + 11
// = 0x7B. The second loop stops at F12 because SDL's codes for F13 and up do not follow on from
// F12; F24 has its own row in the table above.
TEST(VirtualKeys, EveryLetterAndFunctionKey) {
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(Map(SDLK_a + i, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)), 0x41 + i) << char('A' + i);
  }
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Map(SDLK_F1 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i)), 0x70 + i) << "F" << i + 1;
  }
}

TEST(VirtualKeys, LettersFollowTheLayout) {
  // On a French layout the key in the place of Q writes "a": it is the A key.
  EXPECT_EQ(Map(SDLK_a, SDL_SCANCODE_Q), 0x41);
  // A Cyrillic letter has no Latin key code: the key at the same place decides.
  EXPECT_EQ(Map(0x444, SDL_SCANCODE_A), 0x41);
  // The fallback to the key's place holds for punctuation too: this Cyrillic letter sits where a
  // US layout has ";", so it gets the same 0xBA as that key.
  EXPECT_EQ(Map(0x436, SDL_SCANCODE_SEMICOLON), 0xBA);
}

// With num lock on a digit gives 0x60 plus its value, so 7 is 0x67. With it off the key gives the
// number of its navigation key, so 7 becomes 0x24, the same as Home in the named-key table. The 5
// has no such twin there and gives 0x0C.
TEST(VirtualKeys, KeypadFollowsNumLock) {
  const struct {
    SDL_Keycode key;
    SDL_Scancode scan;
    int on;
    int off;
  } cases[] = {
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDLK_KP_1, SDL_SCANCODE_KP_1, 0x61, 0x23},
      {SDLK_KP_2, SDL_SCANCODE_KP_2, 0x62, 0x28}, {SDLK_KP_3, SDL_SCANCODE_KP_3, 0x63, 0x22},
      {SDLK_KP_4, SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65, 0x0C},
      {SDLK_KP_6, SDL_SCANCODE_KP_6, 0x66, 0x27}, {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67, 0x24},
      {SDLK_KP_8, SDL_SCANCODE_KP_8, 0x68, 0x26}, {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69, 0x21},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Map(c.key, c.scan, true), c.on) << c.scan;
    EXPECT_EQ(Map(c.key, c.scan, false), c.off) << c.scan;
  }
}

// A key that SDL itself does not know and a real key without a number both end in VkNone.
TEST(VirtualKeys, UnknownKeysGiveNone) {
  EXPECT_EQ(Map(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), VkNone);
  EXPECT_EQ(Map(SDLK_MODE, SDL_SCANCODE_MODE), VkNone);
}

// The flag separates keys that share a virtual-key number: right Control from left (both 0x11),
// keypad Enter from the main one (both 0x0D), and Delete from the keypad period with num lock off
// (both 0x2E).
TEST(VirtualKeys, ExtendedKeys) {
  EXPECT_TRUE(IsExtendedKey(SDL_SCANCODE_DELETE));
  EXPECT_TRUE(IsExtendedKey(SDL_SCANCODE_RCTRL));
  EXPECT_TRUE(IsExtendedKey(SDL_SCANCODE_KP_ENTER));
  EXPECT_FALSE(IsExtendedKey(SDL_SCANCODE_LCTRL));
  EXPECT_FALSE(IsExtendedKey(SDL_SCANCODE_RETURN));
  EXPECT_FALSE(IsExtendedKey(SDL_SCANCODE_A));
}

}  // namespace
