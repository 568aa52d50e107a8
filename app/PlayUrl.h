#pragma once
// The follow-up page of the program: the "URL=" line of an Internet shortcut file ("play.url" in
// the game folder). Only an http or https address is taken, and it is handed to the desktop's
// opener as one argument; nothing in the file is ever run.

#include <string>

namespace q5 {

// The address of the first "URL=" line of the shortcut's text (lines end in LF or CR LF; the key
// is matched without regard to case, the address trimmed of blanks). False when there is none, or
// when it is not http or https or holds a control character or a blank.
bool ParsePlayUrl(const std::string& text, std::string& url);

// Reads "play.url" of the current folder (at most 64 KB) and opens its address with the desktop.
// Every refusal is logged; false when nothing was opened.
bool OpenPlayUrl(const std::string& path);

}  // namespace q5
