#pragma once
// The window layer: the program's main window, the display it lives on, the mouse and the
// keyboard state, the clipboard and message boxes. Backed by SDL2; nothing of SDL shows here.
//
// Every call runs on the main thread. The video system is started by StartVideo and stays up
// until the matching StopVideo; calls that need it fail (false, null or zero) while it is down.
// SDL_VIDEODRIVER chooses the backend: a real display (x11, wayland), or "offscreen" / "dummy"
// for headless tests, where windows exist without being shown anywhere. Those two run only when
// named: without SDL_VIDEODRIVER, StartVideo fails when no display opens.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wz::window {

struct NativeWindow;  // one per window this layer created
using WindowHandle = NativeWindow*;

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Counted: the first StartVideo initialises the video system (and takes over SIGTERM, SIGHUP and
// SIGINT, see Messages.h), the last StopVideo shuts it down. False when it cannot start; the
// reason is in GetLastError.
bool StartVideo();
void StopVideo();
bool IsVideoStarted();
// The text of the last failure of the video system.
std::string GetLastError();
// The backend in use ("x11", "offscreen", ...); empty while the video system is down.
std::string GetVideoDriverName();

// Requests the window system refused (an X protocol error on a pointer barrier, a grab, a
// property, ...), described for the log; the program goes on after each. Taking them empties
// the list.
std::vector<std::string> TakeRefusedRequests();

// Waits until the display server has answered every request made so far: the events it made
// before then (another client's faked input among them) are with the program, and its next pump
// finds them. Nothing without a window on a display server.
void SyncWithDisplay();

// The current mode of the first display (zero while the video system is down).
Size GetDesktopSize();
// The part of the first display not covered by panels and task bars.
Rectangle GetWorkArea();

// The place and size of every display on the screen (empty while the video system is down).
std::vector<Rectangle> GetDisplayBounds();
// The part of a screen rectangle the pointer can reach on those displays: the smallest rectangle
// that holds the rectangle's overlap with each of them. False, and `part` untouched, when it
// overlaps none.
bool ReachablePart(const Rectangle& rect, const std::vector<Rectangle>& displays, Rectangle& part);

struct DisplayMode {
  int width = 0;
  int height = 0;
  bool bits32 = false;  // 24 or more bits of colour
};
// The full-screen modes of the first display, largest first, each size and depth once (empty
// when the backend lists none, as the headless ones do).
std::vector<DisplayMode> GetFullScreenModes();

// Creates the main window, hidden, then titles and shows it.
// Windowed: caption, not resizable unless asked, client size as given, its frame centred on the
// work area's size: x = work width / 2 - outer width / 2, y likewise (the work area's own left and
// top are not added, and the frame is counted as nothing until the window has one).
// Full screen: no frame, at (0, 0), the display switched to the closest mode of that size.
// Nothing is drawn into the new window (see ClearWindow). Null on failure (see GetLastError).
WindowHandle CreateMainWindow(const std::wstring& title, bool fullScreen, bool resizable, int clientWidth,
                              int clientHeight);
// Changes an existing window's style and client size; a window keeps its position. Leaving full
// screen restores the display mode. False when any step fails.
bool RestyleWindow(WindowHandle window, bool fullScreen, bool resizable, int clientWidth, int clientHeight);
void DestroyWindow(WindowHandle window);
// Fills the client area with opaque black and shows it, through the window's own pixel buffer.
// For a window no display device draws on; a display device that takes the window over replaces
// that buffer with its own.
bool ClearWindow(WindowHandle window);

void SetWindowTitle(WindowHandle window, const std::wstring& title);
std::wstring GetWindowTitle(WindowHandle window);
Size GetClientSize(WindowHandle window);
// The screen position of the client area's top-left corner.
Point GetClientOrigin(WindowHandle window);
bool IsFullScreen(WindowHandle window);
bool IsResizable(WindowHandle window);
bool IsMinimized(WindowHandle window);
// Client pixels of the window to screen pixels and back.
Point ClientToScreen(WindowHandle window, Point point);
Point ScreenToClient(WindowHandle window, Point point);

// Mouse capture: while on, the window keeps getting mouse events when the pointer leaves it.
// False when the backend cannot capture (headless backends).
bool SetMouseCapture(WindowHandle window, bool capture);
// Confines the pointer to a rectangle in the window's client pixels; null releases the clip.
// Only the part of the rectangle on the displays is handed to the window system (ReachablePart,
// at the window's place of the moment: a clip reaching past the screen's edge is refused there),
// and none when nothing of it is on a display. The caller clips again when the window moves; the
// layer does when the displays change.
bool ClipCursor(WindowHandle window, const Rectangle* clientRect);
// The clip in force, in client pixels; false when there is none.
bool GetCursorClip(WindowHandle window, Rectangle& clientRect);
// The pointer's position on the screen; false when the video system is down.
bool GetCursorScreenPos(Point& point);
// Moves the pointer to a screen position; false when the backend cannot move it.
bool SetCursorScreenPos(Point point);

enum class SystemCursor {
  Arrow,
  Hand,
  IBeam,
  None,  // no pointer shown
};
// Shows the system's pointer of that shape (None hides the pointer).
bool SetSystemCursor(SystemCursor cursor);
SystemCursor GetSystemCursor();

// The modifier keys held now, as the widget tree's mask: shift 1, control 2, alt 4. A message
// handler reads those of its message instead (GetMessageModifiers, Messages.h).
enum KeyModifier : int {
  ModifierShift = 1,
  ModifierControl = 2,
  ModifierAlt = 4,
};
int GetKeyboardModifiers();

// Clipboard text. GetClipboardText clears `text` and is false when the clipboard holds no text or
// the video system is down.
bool GetClipboardText(std::wstring& text);
bool SetClipboardText(const std::wstring& text);

// Message boxes. While recording is on (set here or by the environment variable
// WZ_RECORD_MESSAGE_BOXES=1, which tests and CI use) a box is not shown: its title and text are
// kept in a list and written to standard error, and the call returns true at once.
enum class MessageBoxKind {
  Information,
  Warning,
  Error,
};
// Shows a box with one button over the window (or over nothing) and waits until it is closed,
// or until SIGTERM, SIGHUP or SIGINT comes (the box is then closed and the signal left for the
// message pump). Once such a signal came the program is ending and nobody may be there to close
// a box: none is shown any more (nor recorded as shown), its title and text go to standard error
// and to the sink set below. False when it could not be shown or a signal closed it or came
// before. The box
// is as wide as its longest line and as high as its lines, and the display shows it whole: the
// text is first laid out by FitMessageBoxText for the work area (a long text is then written
// whole to standard error too).
bool ShowMessageBox(WindowHandle owner, MessageBoxKind kind, const std::wstring& title, const std::wstring& text);

// The text in lines of at most `columns` characters and at most `lines` lines: a longer line
// breaks after its last blank within the width (a word longer than a line is cut), and lines past
// the last that fits give way to one saying how many were left out (and `leftOut`, when given, is
// set then). `columns` and `lines` below 1 count as 1.
std::wstring FitMessageBoxText(const std::wstring& text, std::size_t columns, std::size_t lines,
                               bool* leftOut = nullptr);

struct RecordedMessageBox {
  MessageBoxKind kind = MessageBoxKind::Information;
  std::wstring title;
  std::wstring text;
  bool shown = true;  // false: asked for after an end signal, and only written out
};
// Where a box not shown after an end signal is told besides standard error (the log); null for
// none. Called on the thread that asked for the box.
using UnshownMessageBoxSink = void (*)(MessageBoxKind kind, const std::wstring& title, const std::wstring& text);
void SetUnshownMessageBoxSink(UnshownMessageBoxSink sink);
// Whether SIGTERM, SIGHUP or SIGINT came since the video system started.
bool HasEndSignalCome();
void SetMessageBoxRecording(bool record);
bool IsMessageBoxRecording();
std::vector<RecordedMessageBox> TakeRecordedMessageBoxes();

}  // namespace wz::window
