#pragma once
// Web addresses the game hands to the desktop: the logos of the branding sequence, the main
// menu's "website.url" and the follow-up page "play.url". Only an http or https address without
// blanks or control characters is ever opened, and it goes to the desktop's opener as one
// argument, never through a shell; anything else is logged and refused. An Internet shortcut
// file is read only for the address of its "URL=" line; nothing in it is run.
//
// Threads: main thread only (the opener can be replaced by tests before anything opens).

#include <functional>
#include <string>

namespace q5 {

// True for "http://" or "https://" (any case) followed by at least one character, with no
// character at or below the blank and no DEL.
bool IsOpenableWebAddress(const std::string& address);

// The address of the first "URL=" line of a shortcut's text (lines end in LF or CR LF; the key
// is matched without regard to case, the address trimmed of blanks). False when there is none or
// it is not openable.
bool ParseShortcutUrl(const std::string& text, std::string& url);

// Opens the address when it is openable; a refusal is logged. False when nothing was opened.
bool OpenWebAddress(const std::wstring& address);

// Reads the shortcut file (at most 64 KB) and opens its address. Every refusal is logged.
bool OpenShortcutFile(const std::string& path);

// What opens an address (the desktop's opener by default); tests record instead. An empty
// function restores the default.
using WebOpener = std::function<bool(const std::string&)>;
void SetWebOpener(WebOpener opener);

}  // namespace q5
