#pragma once
// The message stream of the window layer: the system's window, mouse and keyboard events,
// translated into the messages the framework's window host handles. The two parameters keep
// the layout the framework's input translation reads:
//
//   MsgClose, MsgQuit         none: the user (or SIGINT, or another client destroying the window)
//                             asks the program to close
//   MsgEndSession             W = 1: the session ends (SIGTERM, SIGHUP)
//   MsgMove                   L = client origin on the screen (MakePointParam)
//   MsgSize                   W = SizeRestored or SizeMinimized; L = client size (MakePointParam)
//   MsgActivateApp            W = 1 when the window gained the keyboard focus, 0 when it lost it
//   MsgMouseMove, buttons     W = mouse key state (MouseKey* bits); L = client point
//   MsgMouseWheel             W = mouse key state in the low 16 bits, the signed wheel distance in
//                             the high 16 bits (WheelDelta per notch, positive away from the user);
//                             L = SCREEN point of the pointer
//   MsgKeyDown/Up, SysKey...  W = virtual-key code (VirtualKeys.h); L = key data: repeat count in
//                             bits 0-15, scan code in bits 16-23, extended key bit 24, alt bit 29,
//                             previous state bit 30, transition bit 31 (key up)
//   MsgChar                   W = the character's code point; L = the key data of its key (or 1)
//
// Every message carries the modifier keys held when it was posted. SDL's own keyboard state runs
// ahead of the stream (it already shows every key event SDL has read), so a handler reads the
// modifiers of the message it handles (GetMessageModifiers), not the keyboard's state of the
// moment: shift+a typed faster than a frame still arrives with shift.
//
// A left, right or middle press that the system reports as the second click of a double click
// arrives as the button's double-click message instead of a press. Key messages become the
// "system" kind while alt is held, and for F10. Characters come from the system's text input,
// plus the control characters text input never reports: backspace 0x08, tab 0x09, enter 0x0D,
// escape 0x1B, and control + letter (1 for A ... 26 for Z), as the home platform delivers them.
// A key pressed with alt is a system key and types nothing: the character text input reports for
// it is dropped, unless alt chose another character than the key's own (the AltGr of many
// layouts, which SDL reports as the right alt key).

#include <cstdint>

#include "platform/window/Window.h"

namespace wz::window {

enum MessageId : unsigned {
  MsgNone = 0,
  MsgClose,
  MsgQuit,
  MsgEndSession,
  MsgMove,
  MsgSize,
  MsgActivateApp,
  MsgMouseMove,
  MsgLeftButtonDown,
  MsgLeftButtonUp,
  MsgLeftButtonDoubleClick,
  MsgRightButtonDown,
  MsgRightButtonUp,
  MsgRightButtonDoubleClick,
  MsgMiddleButtonDown,
  MsgMiddleButtonUp,
  MsgMiddleButtonDoubleClick,
  MsgMouseWheel,
  MsgKeyDown,
  MsgKeyUp,
  MsgSysKeyDown,
  MsgSysKeyUp,
  MsgChar,
};

struct Message {
  WindowHandle window = nullptr;  // null for messages of no window of this layer
  unsigned id = MsgNone;
  std::uintptr_t w = 0;
  std::intptr_t l = 0;
  // The modifier keys held when the message was posted (KeyModifier mask, Window.h). PostMessage
  // fills in the keyboard's state when it is negative.
  int modifiers = -1;
};

constexpr std::uintptr_t SizeRestored = 0;
constexpr std::uintptr_t SizeMinimized = 1;

constexpr std::uintptr_t MouseKeyLeft = 0x01;
constexpr std::uintptr_t MouseKeyRight = 0x02;
constexpr std::uintptr_t MouseKeyShift = 0x04;
constexpr std::uintptr_t MouseKeyControl = 0x08;
constexpr std::uintptr_t MouseKeyMiddle = 0x10;

constexpr int WheelDelta = 120;

constexpr std::intptr_t KeyDataExtended = 1 << 24;
constexpr std::intptr_t KeyDataAlt = 1 << 29;
constexpr std::intptr_t KeyDataPrevious = 1 << 30;
constexpr std::intptr_t KeyDataTransition = static_cast<std::intptr_t>(1u << 31);

// A point in the low (x) and high (y) 16 bits, each signed.
constexpr std::intptr_t MakePointParam(int x, int y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                                    (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
constexpr int PointParamX(std::intptr_t l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int PointParamY(std::intptr_t l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
constexpr int WheelParamDelta(std::uintptr_t w) { return static_cast<std::int16_t>((w >> 16) & 0xFFFF); }
constexpr std::uintptr_t WheelParamKeys(std::uintptr_t w) { return w & 0xFFFF; }

// Takes the next message without waiting: first those already translated, then the system's
// pending events. False when there is none.
bool PeekMessage(Message& message);

// Puts a message at the end of the stream (the host's own posts, and tests).
void PostMessage(const Message& message);

// The modifier keys held when the message PeekMessage returned last was posted: the key state a
// handler of that message reads. The keyboard's state until a message has been taken.
int GetMessageModifiers();

// The clock (milliseconds) that tells a double click from two clicks: by default the system's
// counting on the wall clock; a program that runs on a clock of its own (a windowed check's) sets
// that one, so that the same presses make the same clicks however fast they come in wall time. A
// press is the second of a series when it comes within 500 ms of the one before, with the same
// button, within 32 pixels of the series' first (the system's defaults). Null: the system's.
using ClickClock = double (*)();
void SetClickClock(ClickClock clock);

}  // namespace wz::window
