-- The level editor on its own: its message windows and calls into Lua, and the editor shown as
-- the program's main window; Escape in it ends the program. (The main menu's "Level editor" opens
-- it from scripts/menus.lua, where Escape brings the menu back.) Written by scripts/demo-data/editor.
local app = wz.core.g_Application
dofile('scripts/level_editor_windows.lua')

q5_le_window = q5_le_window or {}
function q5_le_window.on_quit(window)
  app.Shutdown()
end

app.SetMainWindow(q5.le.CLevelEditorMainWindow())
