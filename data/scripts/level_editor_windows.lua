-- The level editor's message windows and the calls it makes into Lua but "q5_le_window.on_quit",
-- which whoever opens the editor gives. Written by scripts/demo-data/editor.
local app = wz.core.g_Application

local function text(value)
  if value == nil then return '' end
  if type(value) == 'string' or type(value) == 'number' then return tostring(value) end
  return value.c_str()
end

-- The action script of the editor's message and confirmation windows: "ok" ends them with 1,
-- "cancel" with 0 (a refusal).
function le_message_action(window, action, sender)
  if text(action) ~= 'pressed' or not sender then return end
  local id = text(sender.GetId())
  if id == 'ok' then window.EndModal(1) elseif id == 'cancel' then window.EndModal(0) end
end

-- The play test's game window calls game.update once a second of play, where the editor has
-- nothing to do (the game window adds its level's classes to this table).
game = game or {}
game.update = game.update or function() end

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

