-- The background editor (the program's "bge" mode): its window fills the screen and shows the
-- backgrounds of "properties/backgrounds.xml". Written by scripts/demo-data/bge.
local app = wz.core.g_Application

local function text(value)
  if value == nil then return '' end
  if type(value) == 'string' or type(value) == 'number' then return tostring(value) end
  return value.c_str()
end

-- The confirmation windows: a button "answer_N" ends the window with N; Enter answers 1 and
-- Escape 0 (the editor hands them over as actions). A window with the choices "radio_group_tile"
-- answers a yes (1) with the chosen line's number instead, 1 to 6.
local function answer(window, n)
  if n == 1 then
    local choices = window.GetWidget('radio_group_tile', true).get()
    choices = choices and __cast(choices, wz.gui.CRadioButtonGroupWidget)
    if choices then n = choices.GetChecked() + 1 end
  end
  window.EndModal(n)
end

function bge_dialog_action(window, action, sender)
  local name = text(action)
  if name == 'key_down_enter' then
    answer(window, 1)
  elseif name == 'key_down_escape' then
    window.EndModal(0)
  elseif name == 'pressed' and sender then
    local n = string.match(text(sender.GetId()), '^answer_(%d)$')
    if n then answer(window, tonumber(n)) end
  end
end

local settings = app.GetSettings()
local gui = settings.GetChildRef('GUI', false)
local element = gui and gui.GetChildByAttributeRef('window', 'id', 'bge_main_window', true)
if not element then
  print('bge/main.lua: no window "bge_main_window" in the GUI settings')
  io.stdout:flush()
  return
end
local window = q5.bge.CBackgroundEditorMainWindow()
window.Load(element, settings.GetChild('GUITemplates', false))
window.UpdateLayout()
app.SetMainWindow(window)
window.LoadBackgrounds()
