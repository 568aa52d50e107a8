-- The game's screens: main menu, profiles, options, records, campaign list, credits, and the
-- windows the game window asks for by name (pause menu, difficulty dialog, win and lose windows).
-- Their layouts are the "window" elements "menu_*" of the GUI settings; every action of their
-- children comes to menus.on_action, and Escape leaves a screen as its Back button does.

menus = {}
game_window = game_window or {}

local app = wz.core.g_Application

-- The profile that the first start makes.
local DEFAULT_PROFILE = 'Player'
-- Lives at the start of a new game.
local START_LIVES = 3
-- The difficulty buttons in the order of the difficulty levels (0 = easy).
local DIFFICULTIES = {'easy', 'normal', 'hard', 'expert'}
local DIFFICULTY_NAMES = {'Easy', 'Normal', 'Hard', 'Expert'}
-- The sliders run from 0 to 1; the volumes from 0 to 100, the HUD's opacity from 0 to 255.
local VOLUME_SCALE = 100
local HUD_SCALE = 255
-- The credits: the text the slide widget lays out (its markup: <A R G B> a colour, {scale} a font
-- scale, {{n} n pixels of space), in the font of the menus, sliding over the area below the title.
local CREDITS_FONT = 'demo_font'
local CREDITS_AREA = {x = 0, y = 130, width = 1024, height = 360}
local CREDITS_TEXT = '{{' .. CREDITS_AREA.height .. '}<255 255 240 120>{1.5}q5\n{1}<255 255 255 255>\n'
  .. 'A ball-and-paddle demo game\n\n<255 255 240 120>Code\n<255 255 255 255>the q5 team\n\n'
  .. '<255 255 240 120>Pictures, sounds and music\n<255 255 255 255>made by the generators of the project\n\n'
  .. '<255 255 240 120>Thanks for playing\n'
-- What the main menu says beside a Continue that cannot be used, and when the game folder takes
-- no saves (once a run).
local NO_SAVED_GAME = 'No saved game'
local GAME_OVER = 'Game over: no lives left'
local CANNOT_SAVE = 'This game folder cannot be written: nothing will be saved'
-- A button that cannot be used is drawn in grey, its caption too.
local GREYED = wz.graphics.Color(128, 128, 128)

-- Every shown window stays referenced here while it is shown, under its element's id.
local shown = {}
-- The running game window, nil in the menus.
local running = nil

local function text(value)
  if value == nil then return '' end
  if type(value) == 'string' or type(value) == 'number' then return tostring(value) end
  return value.c_str()
end

local function report(message)
  print('menus: ' .. message)
  io.stdout:flush()
end

-- Whether the saves folder's note was shown in this run.
local told_cannot_save = false

-- A window built from the GUI element of that id; nil (with a report) when there is none. Its
-- Escape reaches menus.on_action as the action "key_down_escape".
local function build(id, class)
  local settings = app.GetSettings()
  local element = settings.GetChildRef('GUI', false)
  element = element and element.GetChildByAttributeRef('window', 'id', id, false)
  if not element then
    report('no window "' .. id .. '" in the GUI settings')
    return nil
  end
  local window = (class or q5.COnKeyDownWindow)()
  window.Load(element, settings.GetChild('GUITemplates', false))
  shown[id] = window
  return window
end

-- The child of a window as the class it is, nil when missing.
local function child(window, id, class)
  local widget = window.GetWidget(id, true).get()
  return widget and __cast(widget, class)
end

local function set_label(window, id, value)
  local label = child(window, id, wz.gui.CLabelWidget)
  if label then label.SetText(value) end
end

-- Makes the window of that id the whole screen; the former screen goes at the next frame.
local function show_screen(id, class)
  local window = build(id, class)
  if window then
    app.SetMainWindow(window)
    running = nil
    report('screen ' .. id)
  end
  return window
end

-- Shows the window of that id over the game window (which the game has paused).
local function show_over_game(window, id)
  local over = build(id)
  if over then
    window.AddChildWindow(over)
    report('over the game ' .. id)
  end
  return over
end

local function profiles() return q5.g_ProfileManager.Instance() end
local function options() return q5.g_GameOptions.Instance() end

-- Screens ---------------------------------------------------------------------------------------

function menus.show_main()
  local window = show_screen('menu_main', q5.CMainMenu)
  if not window then return end
  local profile = profiles().GetCurrentProfile()
  set_label(window, 'profile_label', profile and ('Player: ' .. text(profile.GetName())) or 'No profile yet')
  -- Continue only for a saved game that can go on; the reason beside it otherwise.
  local guid, _, _, _, lives = menus.saved_game()
  local playable = guid ~= nil and lives >= 0
  local continue = child(window, 'continue', wz.gui.CWidget)
  if continue and not playable then
    continue.AddFlags(wz.gui.CBaseWidget.FlagDisabled)
    continue.SetColor(GREYED)
  end
  set_label(window, 'continue_note', playable and '' or (guid and GAME_OVER or NO_SAVED_GAME))
  local game = __cast(app, q5.CQ5App)
  if game and not game.CanSave() and not told_cannot_save then
    told_cannot_save = true
    set_label(window, 'information_value', CANNOT_SAVE)
    report('cannot save')
  end
end

function menus.show_profiles()
  local window = show_screen('menu_profiles')
  if not window then return end
  local list = child(window, 'profile_list', wz.gui.CListWidget)
  local manager = profiles()
  local current = manager.GetCurrentProfile()
  for i = 0, manager.EnumProfiles() - 1 do
    local name = text(manager.GetProfile(i).GetName())
    list.AddLine(name)
    if current and name == text(current.GetName()) then list.SelectLine(i, false) end
  end
end

function menus.show_options()
  local window = show_screen('menu_options')
  if window then menus.fill_options(window) end
end

function menus.fill_options(window)
  local o = options()
  child(window, 'full_screen', wz.gui.CCheckboxWidget).Check(o.GetFullScreenMode(), false)
  child(window, 'sound_volume', wz.gui.CSliderWidget).SetValue(o.GetSoundVolume() / VOLUME_SCALE, false)
  child(window, 'music_volume', wz.gui.CSliderWidget).SetValue(o.GetMusicVolume() / VOLUME_SCALE, false)
  child(window, 'hud_transparency', wz.gui.CSliderWidget).SetValue(o.GetTransparencyHUD() / HUD_SCALE, false)
end

function menus.show_records()
  local window = show_screen('menu_records')
  if not window then return end
  local list = child(window, 'record_list', wz.gui.CListWidget)
  local table = q5.g_RecordTable.Instance()
  for _, difficulty in ipairs(DIFFICULTY_NAMES) do
    list.AddLine(difficulty)
    local it = table.GetRecords('Local', difficulty)
    local place = 1
    while not it.IsEnd() do
      local record = it.Get()
      list.AddLine(string.format('  %d. %s  %d points  %d gems', place, text(record.Name), record.Score, record.Gems))
      place = place + 1
      it.Next()
    end
  end
end

function menus.show_credits()
  local window = show_screen('menu_credits')
  if not window then return end
  local slide = q5.CTextSlideWidget()
  slide.SetOffset(CREDITS_AREA.x, CREDITS_AREA.y)
  slide.SetSize(CREDITS_AREA.width, CREDITS_AREA.height)
  -- Only the lines inside the area show: none runs over the title or the Back button.
  slide.AddFlags(wz.gui.CBaseWidget.FlagClipDraw)
  window.AddWidget(slide)
  slide.Detect(CREDITS_TEXT, CREDITS_FONT)
end

function menus.show_campaigns()
  local window = show_screen('menu_campaigns')
  if not window then return end
  local list = child(window, 'campaign_list', wz.gui.CListWidget)
  local campaigns = q5.le.g_Campaigns.Instance()
  for i = 0, campaigns.EnumCampaigns() - 1 do
    local campaign = campaigns.GetCampaign(i)
    list.AddLine(string.format('%s (%d levels)', text(campaign.GetId()), campaign.EnumLevels()))
  end
end

-- The level editor as the screen: its message windows and calls into Lua come from
-- scripts/level_editor_windows.lua; Escape in it ("q5_le_window.on_quit") brings the main menu back,
-- and the editor, leaving the screen, stores what it shows and writes the campaigns.
function menus.show_level_editor()
  dofile('scripts/level_editor_windows.lua')
  q5_le_window = q5_le_window or {}
  q5_le_window.on_quit = function()
    menus.show_main()
    -- The script's reference goes now: the editor goes with the screen at the next frame.
    collectgarbage('collect')
  end
  app.SetMainWindow(q5.le.CLevelEditorMainWindow())
  running = nil
  shown = {}
  report('screen level_editor')
end

-- Games -----------------------------------------------------------------------------------------

-- Starts the campaign of that GUID at a level with the player's values; false when it cannot.
function menus.start_game(guid, level, score, gems, lives)
  local window = q5.CGameWindow()
  -- The game window made the table "game"; it calls game.update once a second of play, where
  -- the demo has nothing to do.
  if game then game.update = game.update or function() end end
  -- InitGame gives nothing back; a game that started holds the campaign.
  window.InitGame(guid, level, score, gems, lives)
  if text(window.GetCampaignGUID()) ~= guid then
    report('the game did not start')
    return false
  end
  app.SetMainWindow(window)
  running = window
  shown = {}
  report(string.format('game %s level %d', guid, level))
  return true
end

-- Plays at the difficulty of that name ("Easy" ... "Expert"); false for any other name.
local function set_difficulty(name)
  for index, known in ipairs(DIFFICULTY_NAMES) do
    if known == name then
      q5.g_Difficulty.Instance().SetDifficultyLevel(index - 1)
      return true
    end
  end
  return false
end

-- Whether the time a is later than b (to the second).
local function later(a, b)
  for _, field in ipairs({'wYear', 'wMonth', 'wDay', 'wHour', 'wMinute', 'wSecond'}) do
    if a[field] ~= b[field] then return a[field] > b[field] end
  end
  return false
end

-- The difficulty the profile plays at: the one of its last game, or (when a won campaign cleared
-- that) the one of its latest recorded game; nil for a profile that has played no game.
local function profile_difficulty(profile)
  local last = text(profile.GetLastPlayedDifficultyLevelId())
  if last ~= '' then return last end
  local name, time = nil, nil
  for c = 0, profile.EnumCampaigns() - 1 do
    local campaign = profile.GetCampaign(c)
    for d = 0, campaign.EnumDifficultyLevels() - 1 do
      local record = campaign.GetDifficultyLevel(d)
      -- Of games recorded in one second, the last listed (records are added as games are played).
      if not time or not later(time, record.LastGD) then name, time = text(record.Id), record.LastGD end
    end
  end
  return name
end

-- A new game on the campaign at that place of the campaign list, at the current profile's
-- difficulty: the one it chose, or "Normal" until it has played (then the game asks once).
function menus.start_campaign(index)
  local campaigns = q5.le.g_Campaigns.Instance()
  if index < 0 or index >= campaigns.EnumCampaigns() then return end
  local guid = text(campaigns.GetCampaign(index).GetGUIDStr())
  local profile = profiles().GetCurrentProfile()
  if not (profile and set_difficulty(profile_difficulty(profile))) then set_difficulty('Normal') end
  -- A new game may ask once for the difficulty, after the level the constants name.
  if menus.start_game(guid, 0, 0, 0, START_LIVES) then running.SetShowDifDialog(true) end
end

-- The current profile's saved place: campaign GUID, level, score, gems, lives and the name of its
-- difficulty; nil when none. Lives below 0 mark a lost game, which cannot go on.
function menus.saved_game()
  local profile = profiles().GetCurrentProfile()
  if not profile then return nil end
  local guid = text(profile.GetLastPlayedCampaignGUID())
  local name = text(profile.GetLastPlayedDifficultyLevelId())
  local campaign = guid ~= '' and profile.GetCampaignByGUID(guid)
  local difficulty = campaign and campaign.GetDifficultyLevel(name)
  if not difficulty then return nil end
  return guid, difficulty.CurrentLevel, difficulty.PointNumber, difficulty.GemsColected, difficulty.LifesCount, name
end

-- Actions ---------------------------------------------------------------------------------------

local actions = {}

actions.menu_main = {
  -- The first start makes a profile of the default name, so a game starts at once.
  start = function()
    if not profiles().GetCurrentProfile() then
      profiles().CreateProfile(DEFAULT_PROFILE, true)
      profiles().Save()
    end
    menus.show_campaigns()
  end,
  -- A saved game goes on at its own difficulty, and asks for the difficulty as a new one does:
  -- the question comes after the level the constants name, once per profile, so a game left
  -- before it still gets it.
  continue = function()
    local guid, level, score, gems, lives, difficulty = menus.saved_game()
    if not guid or lives < 0 then return end
    set_difficulty(difficulty)
    if menus.start_game(guid, level, score, gems, lives) then running.SetShowDifDialog(true) end
  end,
  profiles = function() menus.show_profiles() end,
  options = function() menus.show_options() end,
  records = function() menus.show_records() end,
  credits = function() menus.show_credits() end,
  level_editor = function() menus.show_level_editor() end,
  exit = function() app.Shutdown() end,
}

actions.menu_profiles = {
  new = function(window)
    local name = text(child(window, 'profile_name', wz.gui.CEditWidget).GetText())
    if name == '' or profiles().GetProfile(name) then return end
    profiles().CreateProfile(name, true)
    profiles().Save()
    menus.show_profiles()
  end,
  select = function(window)
    local line = child(window, 'profile_list', wz.gui.CListWidget).GetSelectedLine()
    if line < 0 then return end
    profiles().SetCurrentProfile(line)
    profiles().Save()
    menus.show_main()
  end,
  delete = function(window)
    local list = child(window, 'profile_list', wz.gui.CListWidget)
    local line = list.GetSelectedLine()
    if line < 0 then return end
    profiles().DeleteProfile(text(list.GetLine(line)))
    -- Another profile takes the place of a deleted current one.
    if not profiles().GetCurrentProfile() and profiles().EnumProfiles() > 0 then profiles().SetCurrentProfile(0) end
    profiles().Save()
    options().Save()
    menus.show_profiles()
  end,
  back = function() menus.show_main() end,
}

-- The options take effect at once, and go at once into the current profile's record, which the
-- program's exit saves: a change is kept even when the window closes on this screen. Leaving the
-- screen writes the file.
local function option_changed(window, sender)
  local o = options()
  local id = text(sender.GetId())
  if id == 'full_screen' then
    o.SetFullScreenMode(__cast(sender, wz.gui.CCheckboxWidget).IsChecked())
    o.ApplyOptionsChanges()
    menus.fill_options(window)
  elseif id == 'sound_volume' then
    o.SetSoundVolume(__cast(sender, wz.gui.CSliderWidget).GetValue() * VOLUME_SCALE)
    o.ApplyOptionsChanges()
  elseif id == 'music_volume' then
    o.SetMusicVolume(__cast(sender, wz.gui.CSliderWidget).GetValue() * VOLUME_SCALE)
    o.ApplyMusicChanges()
  elseif id == 'hud_transparency' then
    o.SetTransparencyHUD(__cast(sender, wz.gui.CSliderWidget).GetValue() * HUD_SCALE)
    o.ApplyOptionsChanges()
  end
  o.UpdateLocalSettings()
end

local function leave_options(window)
  -- The current profile's set goes into its record, which Save writes.
  options().UpdateLocalSettings()
  options().Save()
  if running then
    running.RemoveChildWindow()
    shown.menu_options = nil
    show_over_game(running, 'menu_pause')
  else
    menus.show_main()
  end
end

actions.menu_options = {
  check_changed = option_changed,
  value_changed = option_changed,
  back = leave_options,
}

actions.menu_records = {back = function() menus.show_main() end}
actions.menu_credits = {back = function() menus.show_main() end}

actions.menu_campaigns = {
  line_selected = function(window, sender)
    menus.start_campaign(__cast(sender, wz.gui.CListWidget).GetSelectedLine())
  end,
  back = function() menus.show_main() end,
}

-- Leaves the window shown over the game and lets the game go on.
local function resume(window)
  shown[text(window.GetId())] = nil
  running.RemoveChildWindow()
  running.PauseGame(false)
end

actions.menu_pause = {
  resume = resume,
  options = function()
    running.RemoveChildWindow()
    shown.menu_pause = nil
    local over = show_over_game(running, 'menu_options')
    if over then menus.fill_options(over) end
  end,
  menu = function() menus.show_main() end,
}

actions.menu_difficulty = {}
for level, id in ipairs(DIFFICULTIES) do
  actions.menu_difficulty[id] = function(window)
    q5.g_Difficulty.Instance().SetDifficultyLevel(level - 1)
    resume(window)
  end
end

actions.menu_win = {menu = function() menus.show_main() end}
actions.menu_lose = {menu = function() menus.show_main() end}

-- Every child action of the menu windows: a pressed button by its id, other actions by name.
function menus.on_action(window, action, sender)
  local table = actions[text(window.GetId())]
  if not table then return end
  local name = text(action)
  -- Escape leaves a screen as its Back button does (windows over the game get it without a sender).
  if name == 'key_down_escape' then
    if table.back then table.back(window, sender) end
    return
  end
  if not sender then return end
  local handler = name == 'pressed' and table[text(sender.GetId())] or table[name]
  if handler then handler(window, sender) end
end

-- The game window's hooks -----------------------------------------------------------------------

-- Esc or a lost focus in the game: the game is paused; the pause menu comes over it.
function game_window.start_game_menu_script(window)
  if running then show_over_game(window, 'menu_pause') end
end

-- The level asks which difficulty to play at; the game is paused until one is chosen.
function game_window.start_dificulty_menu_script(window)
  if running then show_over_game(window, 'menu_difficulty') end
end

function game_window.win_game_script(window, name, gems, score)
  local over = show_over_game(window, 'menu_win')
  if over then
    set_label(over, 'result', string.format('%s won the campaign: %d points, %d gems', text(name), score, gems))
  end
end

function game_window.lose_game_script(window)
  local over = show_over_game(window, 'menu_lose')
  if over then set_label(over, 'result', 'No lives left') end
end

-- Cheat keys (with "cheats" on) of the running game: a life more, and the level won at once
-- (the other keys apply bonus effects through scripts/cheats.lua and demo_apply_bonus of
-- scripts/bonuses.lua).
bonus = bonus or {}

function bonus.extra_life()
  local level = game and game.g_Level
  if level then
    local player = level.GetPlayer()
    player.SetLives(player.GetLives() + 1)
  end
end

function bonus.warp_level()
  local level = game and game.g_Level
  if level then level.SetComplete() end
end

-- Play tests: the rating of a finished level is not asked; the level goes on.
function game_window.level_rating(window) end

-- Play tests: the records stay in "stat.txt" until someone sends them.
function game_window.need_send_statistics(window)
  report(string.format('%d statistics records wait to be sent', q5.g_Statistics.Instance().GetCountNoSendedRecords()))
end

-- The statistics of the play test, a line per record appended to "stat.txt".
function game_window.save_statistics()
  local file = io.open('stat.txt', 'a')
  if not file then
    report('stat.txt cannot be written')
    return
  end
  local it = q5.g_Statistics.Instance().GetRecords()
  while not it.IsEnd() do
    local r = it.Get()
    file:write(string.format('%s;%s;%s;%s;%d;%d;%d;%d;%d;%d;%d;%d;%d;%d\n', text(r.PlayerName), text(r.PlayerGUID),
                             text(r.Difficulty), text(r.CampaignName), r.LevelNumber, r.LevelTime, r.LivesStart,
                             r.LivesEnd, r.ScoresStart, r.ScoresEnd, r.GemsStart, r.GemsEnd, r.StopReason, r.Rating))
    it.Next()
  end
  file:close()
end

-- Ctrl+Alt+U (with "cheats" on) asks for the new-version check. The demo data names no place to
-- look for versions, so the key says so on the shown screen's information line.
update_game = update_game or {}

function update_game.try(window)
  local line = window and child(window, 'information_value', wz.gui.CLabelWidget)
  if line then
    -- Over whatever message was fading there, fully shown until the next one.
    line.RemoveAllEffects()
    line.SetText('No update source is set')
    local color = wz.graphics.Color(line.GetColor())
    color.Alpha = 255
    line.SetColor(color)
  end
  report('update: no update source is set')
end

-- The bonus hint -------------------------------------------------------------------------------

help_window = help_window or {}

-- The title of a bonus without a name: its id in words ("demo_countdown" is "Demo countdown").
local function title_from_id(id)
  local words = text(id):gsub('_+', ' '):gsub('^%s+', ''):gsub('%s+$', '')
  if words == '' then return 'Bonus' end
  return words:sub(1, 1):upper() .. words:sub(2)
end

-- The game asks for the hint beside a bonus seen for the first time: the bubble window it made is
-- loaded from the layout "menu_bonus_help" and shows the bonus's name from the "Bonuses" table
-- (its id in words when it has none), and the hint is reported. Nil, and nothing shown, without
-- the layout.
function help_window.fill_bonus_info_window(window, id)
  local settings = app.GetSettings()
  local gui = settings.GetChildRef('GUI', false)
  local element = gui and gui.GetChildByAttributeRef('window', 'id', 'menu_bonus_help', false)
  if not element then
    report('no window "menu_bonus_help" in the GUI settings')
    return nil
  end
  window.Load(element, settings.GetChild('GUITemplates', false))
  local bonuses = settings.GetChildRef('Bonuses', false)
  local bonus = bonuses and bonuses.GetChildByAttributeRef('bonus', 'id', id, false)
  local name = bonus and bonus.IsValue('bonus_name') and text(bonus.GetValue('bonus_name')) or ''
  if name == '' then name = title_from_id(id) end
  set_label(window, 'bonus_name', name)
  report('hint ' .. text(id))
  return window
end
