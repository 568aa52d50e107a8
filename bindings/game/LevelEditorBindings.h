#pragma once
// RegisterLevelEditorScriptInterface: the level editor's table "q5.le" (the level record's brick
// Brick, the campaigns CCampaigns with the scope g_Campaigns, CCampaign, and the editor's main
// window CLevelEditorMainWindow, a CWindow made without arguments) on the application's
// host "main", into the game's table "q5". The application runs it once from its Init, after the
// brick-template editor's table, and never in the background editor's mode.
//
// Guards: campaigns handed out by a collection are anchored (Anchors.h): removing a campaign, or
// a collection's reload, ends the script values of it; a campaign's thumbnails end when it drops
// or reloads them.

namespace sbind {
class CHost;
}

namespace q5::bindings {

void RegisterLevelEditorScriptInterface(sbind::CHost& host);

}  // namespace q5::bindings
