-- The level editor: its message windows, the calls it makes into Lua, and, when run, the
-- editor shown as the program's main window. Written by scripts/demo-data/editor.
local app = wz.core.g_Application

local function text(value)
  if value == nil then return '' end
  if type(value) == 'string' or type(value) == 'number' then return tostring(value) end
  return value.c_str()
end

-- The action script of the editor's message windows: their "ok" ends them.
function le_message_action(window, action, sender)
  if text(action) == 'pressed' and sender and text(sender.GetId()) == 'ok' then window.EndModal(1) end
end

-- A campaign made for a newer game: the message "dialog_update_game" over the editor.
select_campaign = select_campaign or {}
function select_campaign.update_game(window, campaign_id)
  print('level editor: campaign "' .. text(campaign_id) .. '" needs a newer game')
  io.stdout:flush()
  local gui = app.GetSettings().GetChildRef('GUI', false)
  local element = gui and gui.GetChildByAttributeRef('window', 'id', 'dialog_update_game', true)
  if not element then return end
  local message = wz.gui.CWindow()
  message.Load(element, app.GetSettings().GetChild('GUITemplates', false))
  message.UpdateLayout()
  window.get().DoModal(message)
end

-- Escape in the editor ends the program.
q5_le_window = q5_le_window or {}
function q5_le_window.on_quit(window)
  app.Shutdown()
end

app.SetMainWindow(q5.le.CLevelEditorMainWindow())
