#include "app/PlayUrl.h"

#include "game/ui/WebLink.h"

namespace q5 {

// The shortcut reader and the safe opener live with the game's screens, which open the logos'
// addresses and "website.url" the same way.
bool ParsePlayUrl(const std::string& text, std::string& url) { return ParseShortcutUrl(text, url); }

bool OpenPlayUrl(const std::string& path) { return OpenShortcutFile(path); }

}  // namespace q5
