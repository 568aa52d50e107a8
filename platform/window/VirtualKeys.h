#pragma once
// The home platform's virtual-key numbers, which widgets and scripts compare key codes with, and
// the one table that maps the system's keys onto them.

namespace wz::window {

enum VirtualKey : int {
  VkNone = 0x00,
  VkBack = 0x08,
  VkTab = 0x09,
  VkClear = 0x0C,
  VkReturn = 0x0D,
  VkShift = 0x10,
  VkControl = 0x11,
  VkMenu = 0x12,  // alt
  VkPause = 0x13,
  VkCapital = 0x14,
  VkEscape = 0x1B,
  VkSpace = 0x20,
  VkPrior = 0x21,  // page up
  VkNext = 0x22,   // page down
  VkEnd = 0x23,
  VkHome = 0x24,
  VkLeft = 0x25,
  VkUp = 0x26,
  VkRight = 0x27,
  VkDown = 0x28,
  VkSelect = 0x29,
  VkPrint = 0x2A,
  VkExecute = 0x2B,
  VkSnapshot = 0x2C,
  VkInsert = 0x2D,
  VkDelete = 0x2E,
  VkHelp = 0x2F,
  Vk0 = 0x30,  // ... Vk0 + 9
  VkA = 0x41,  // ... VkA + 25
  VkLWin = 0x5B,
  VkRWin = 0x5C,
  VkApps = 0x5D,
  VkSleep = 0x5F,
  VkNumpad0 = 0x60,  // ... VkNumpad0 + 9
  VkMultiply = 0x6A,
  VkAdd = 0x6B,
  VkSeparator = 0x6C,
  VkSubtract = 0x6D,
  VkDecimal = 0x6E,
  VkDivide = 0x6F,
  VkF1 = 0x70,  // ... VkF1 + 23 (F24)
  VkNumLock = 0x90,
  VkScroll = 0x91,
  VkBrowserBack = 0xA6,
  VkBrowserForward = 0xA7,
  VkBrowserRefresh = 0xA8,
  VkBrowserStop = 0xA9,
  VkBrowserSearch = 0xAA,
  VkBrowserFavorites = 0xAB,
  VkBrowserHome = 0xAC,
  VkVolumeMute = 0xAD,
  VkVolumeDown = 0xAE,
  VkVolumeUp = 0xAF,
  VkMediaNextTrack = 0xB0,
  VkMediaPrevTrack = 0xB1,
  VkMediaStop = 0xB2,
  VkMediaPlayPause = 0xB3,
  VkLaunchMail = 0xB4,
  VkLaunchMediaSelect = 0xB5,
  VkLaunchApp1 = 0xB6,
  VkLaunchApp2 = 0xB7,
  VkOem1 = 0xBA,       // ";:" on a US keyboard
  VkOemPlus = 0xBB,    // "=+"
  VkOemComma = 0xBC,   // ",<"
  VkOemMinus = 0xBD,   // "-_"
  VkOemPeriod = 0xBE,  // ".>"
  VkOem2 = 0xBF,       // "/?"
  VkOem3 = 0xC0,       // "`~"
  VkOem4 = 0xDB,       // "[{"
  VkOem5 = 0xDC,       // "\|"
  VkOem6 = 0xDD,       // "]}"
  VkOem7 = 0xDE,       // "'\""
  VkOem102 = 0xE2,     // the extra "<>" key of ISO keyboards
};

// The virtual key of a system key, given as the system's key code (layout-dependent) and scan
// code (position on the keyboard). Letters, digits and punctuation follow the key code, so they
// follow the user's layout; keys whose key code has no virtual key (letters of non-Latin layouts)
// fall back to the key at the same position. The keypad gives the digit keys while num lock is on
// and the navigation keys while it is off. Both shift, control and alt keys give the generic
// VkShift, VkControl and VkMenu. VkNone for keys without a virtual key.
int VirtualKeyFromSystemKey(int keyCode, int scanCode, bool numLock);

// True for keys the home platform reports as "extended" (the navigation block, the right-hand
// control and alt, keypad enter and divide, ...), given the system's scan code.
bool IsExtendedKey(int scanCode);

}  // namespace wz::window
