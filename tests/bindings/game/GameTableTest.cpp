// The table "q5" on the host "main" of the game's application running offscreen, as the program
// builds it: the player data (options, profiles, difficulty, records, statistics, music), the
// free functions and singletons, every bound name with its result, the engine's refusals, hostile
// arguments in every position, and values whose object left its list (a deleted profile, records
// dropped from their list).

#include "tests/bindings/game/GameTableRig.h"

namespace wz::test {

// Builds the cases as data. A group pairs a path in the script table with its rows; a row holds a
// script, the text its result must have and, where a refusal is expected, words of the report that
// goes with it. Some rows that assign a bad value have no return and set O to a function that
// reads the member again. The expected text is then that reading: Width was built as 1, is given
// 'x', and must still read 1. EveryBoundNameHasARow takes the same groups, so a newly bound name
// of these classes needs a row here.
std::vector<BindingGroup> PlayerDataRows() {
  // The rows share one host and run in order, so a row may lean on what earlier ones left.
  // LastGD.wYear reads 2012 in the row that assigns nil because a row two places above stored it.
  // AddRecord with a score of 1 gets place 1 because the row before it cleared the list, which had
  // held a 500. The profile rows end with two profiles and Bob current, Ann at index 0 and Bob at
  // index 1, and later groups count on that. Moving, removing or inserting a row can therefore
  // change the result of another one far below it.
  return {
      {"q5",
       {
           {"return q5.StringToInt('12abc')", "12"},
           {"return q5.StringToInt('abc')", "0"},
           {"return q5.StringToInt(std.wstring('  -7'))", "-7"},
           {"return q5.StringToInt(nil)", "0"},
           {"return q5.StringToInt(12)", "nil", kNoMatch},
           {"return q5.StringToFloat('2.5x')", "2.5"},
           {"return q5.StringToFloat('x')", "0"},
           {"local v = q5.StringToFloatVector('1.5') return v.X .. ' ' .. v.Y", "1.5 0"},
           {"local v = q5.StringToIntVector('0x10 7') return v.X .. ' ' .. v.Y", "16 7"},
           {"local t = q5.StringToTime('2010 10 14 12 30 5') return string.format('%d %d %d %02d:%02d:%02d %d %d', "
            "t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wDayOfWeek, t.wMilliseconds)",
            "2010 10 14 12:30:05 0 0"},
           {"local t = q5.GetCurrTime() return t.wYear >= 2020 and t.wMonth >= 1 and t.wDay >= 1", "true"},
           // The dialog runs over the main window; its update hook ends it with the stored number.
           {"DLG_RESULT = 7 local parent = wz.gui.CWindow() parent.SetSize(300, 200) "
            "wz.core.g_Application.SetMainWindow(parent) local result = q5.ModalWindow('dlg', parent) "
            "wz.core.g_Application.SetMainWindow(nil) return result",
            "7"},
           {"return q5.ModalWindow('dlg', nil)", "0"},
           {"return q5.ModalWindow('dlg', 5)", "nil", kNoMatch},
           {"return T.IsMainHost(q5.g_MainLua)", "true"},
           {"return __get_typeex(q5.g_MainLua)", "wz.lua.CLua"},
           {"return q5.GetElapsedTime() >= 0", "true"},
           {"return q5.Error('from a row')", "nil"},
           {"return type(q5.CBrick)", "table"},
       }},
      {"q5.g_ProfileManager", {{"return T.IsProfileManager(q5.g_ProfileManager.Instance())", "true"}}},
      {"q5.g_Difficulty", {{"return q5.g_Difficulty.Instance().GetDifficultyLevel()", "1"}}},
      {"q5.g_GameOptions",
       {{"local a = q5.g_GameOptions.Instance() local b = q5.g_GameOptions.Instance() "
         "local same = T.IsOptions(a) and T.IsOptions(b) a = nil collectgarbage() collectgarbage() "
         "return tostring(same) .. ' ' .. tostring(T.IsOptions(b)) .. ' ' .. __get_typeex(b)",
         "true true q5.CGameOptions"}}},
      {"q5.g_RecordTable", {{"return q5.g_RecordTable.Instance().GetLastRecordPos('Local', 'Easy')", "-1"}}},
      {"q5.g_Statistics", {{"return q5.g_Statistics.Instance().GetCurrentRecord()", "nil"}}},
      {"q5.g_MusicPlayer",
       {{"q5.g_MusicPlayer.Instance().PlayWithoutSlide('music/menu.ogg') return T.Playing('music/menu.ogg')",
         "true"}}},
      {"q5.CMusicPlayer",
       {
           {"local m = q5.g_MusicPlayer.Instance() m.PlayWithoutSlide(std.wstring('music/menu.ogg')) "
            "m.StopWithoutSlide() return T.Playing('music/menu.ogg')",
            "false"},
           {"q5.g_MusicPlayer.Instance().PlayWithoutSlide('music/none.ogg') return T.Playing('none.ogg')", "false"},
           {"return q5.g_MusicPlayer.Instance().PlayWithoutSlide(3)", "nil", kNoMatch},
           {"return q5.g_MusicPlayer.Instance():StopWithoutSlide()", "nil", kNoMatch},
       }},
      {"q5.CDifficulty",
       {
           {"return q5.CDifficulty.DifficultyEasy", "0"},
           {"return q5.CDifficulty.DifficultyNormal", "1"},
           {"return q5.CDifficulty.DifficultyHard", "2"},
           {"return q5.CDifficulty.DifficultyExpert", "3"},
           // The constructor makes a separate object: the program's level stays.
           {"local d = q5.CDifficulty() d.SetDifficultyLevel(3) "
            "return d.GetDifficultyLevel() .. ' ' .. q5.g_Difficulty.Instance().GetDifficultyLevel()",
            "3 1"},
           {"local d = q5.g_Difficulty.Instance() d.SetDifficultyLevel(2) local v = d.GetDifficultyLevel() "
            "d.SetDifficultyLevel(1) return v",
            "2"},
           {"return q5.g_Difficulty.Instance().DifficultyHard", "2"},
           {"return q5.CDifficulty(1)", "nil", kNoMatch},
           {"return q5.g_Difficulty.Instance().SetDifficultyLevel('x')", "nil", kNoMatch},
           {"return __const(q5.g_Difficulty.Instance()).GetDifficultyLevel()", "nil", kNoMatch},
       }},
      {"q5.ScreenModeInfo",
       {
           {"local m = q5.ScreenModeInfo(true, true, 1024, 768) "
            "return tostring(m.FullScreen) .. ' ' .. tostring(m.Bpp) .. ' ' .. m.Width .. ' ' .. m.Height",
            "true true 1024 768"},
           {"local m = q5.ScreenModeInfo(false, false, 1, 2) O = function() return m.Width end m.Width = 'x'", "1",
            kNoConvert},
           {"local m = q5.ScreenModeInfo(false, false, 1, 2) m.Height = 2.9 return m.Height", "2"},
           {"return q5.ScreenModeInfo(1, 2)", "nil", kNoMatch},
       }},
      {"q5.CGameOptions",
       {
           {"return q5.CGameOptions.BackTypeNone", "0"},
           {"return q5.CGameOptions.BackTypeStill", "1"},
           {"return q5.CGameOptions.BackTypeAnimated", "2"},
           {"return q5.CGameOptions.GraphQualityTypeLow", "0"},
           {"return q5.CGameOptions.GraphQualityTypeMedium", "1"},
           {"return q5.CGameOptions.GraphQualityTypeHigh", "2"},
           {"OPT.SetCustomCursors(true) local on = OPT.GetCustomCursors() OPT.SetCustomCursors(false) "
            "return tostring(on) .. ' ' .. tostring(OPT.GetCustomCursors())",
            "true false"},
           {"OPT.SetTransparencyHUD(0.5) return OPT.GetTransparencyHUD()", "0.5"},
           {"OPT.SetSoundVolume(0.25) return OPT.GetSoundVolume()", "0.25"},
           {"OPT.SetMusicVolume(0.75) return OPT.GetMusicVolume()", "0.75"},
           {"OPT.SetShowHint(true) return OPT.GetShowHint()", "true"},
           {"OPT.SetUseIESettings(false) return OPT.GetUseIESettings()", "false"},
           // A quality level the defaults hold sets the graphics switches; one they lack changes nothing.
           {"OPT.SetGraphQuality(q5.CGameOptions.GraphQualityTypeHigh) OPT.SetGraphQuality(7) "
            "return OPT.GetGraphQuality() .. ' ' .. tostring(OPT.GetLight()) .. ' ' .. tostring(OPT.GetShowShadows()) "
            ".. ' ' .. OPT.GetBackType()",
            "2 true true 2"},
           // A windowed mode clears the full-screen flag and reads back as the windowed mode.
           {"OPT.SetFullScreenMode(true) local ok = OPT.SetScreenMode(q5.ScreenModeInfo(false, true, 800, 600)) "
            "local m = OPT.GetScreenMode() return tostring(ok) .. ' ' .. tostring(OPT.GetFullScreenMode()) .. ' ' "
            ".. m.Width .. 'x' .. m.Height .. ' ' .. tostring(m.FullScreen)",
            "true false 800x600 false"},
           {"OPT.SetScreenMode(q5.ScreenModeInfo(true, true, 640, 480)) local m = OPT.GetScreenMode() "
            "OPT.SetFullScreenMode(false) return m.Width .. ' ' .. tostring(m.FullScreen)",
            "640 true"},
           {"return type(OPT.ApplyOptionsChanges())", "boolean"},
           {"OPT.SetMusicVolume(0.5) OPT.ApplyMusicChanges() return OPT.GetMusicVolume()", "0.5"},
           {"OPT.SetCustomCursors(false) OPT.Save() local a = T.SavedOptions() OPT.SetCustomCursors(true) OPT.Save() "
            "local b = T.SavedOptions() OPT.SetCustomCursors(false) return #a > 0 and a ~= b",
            "true"},
           // Restoring takes back the copies the options keep of what was last saved.
           {"OPT.SetSoundVolume(0.5) OPT.Save() OPT.SetSoundVolume(0.75) OPT.RestoreOptions() "
            "return OPT.GetSoundVolume()",
            "0.5"},
           {"OPT.SetFullScreenMode(false) OPT.Save() OPT.SetFullScreenMode(true) OPT.RestoreResolution() "
            "return OPT.GetFullScreenMode()",
            "false"},
           {"OPT.UpdateLocalSettings() return OPT.GetSoundVolume() >= 0", "true"},
           {"return __get_typeex(OPT.GetUpdateOptions())", "q5.CGameOptions.UpdateOptions"},
           {"return __get_typeex(OPT.GetSendingOptions())", "q5.CGameOptions.SendingOptions"},
           {"return __get_typeex(OPT.GetDownloadOptions())", "q5.CGameOptions.DownloadOptions"},
           {"return OPT.SetSoundVolume('loud')", "nil", kNoMatch},
           {"return OPT.SetScreenMode(nil)", "nil", kNoMatch},
           {"return OPT.SetScreenMode(q5.CDifficulty())", "nil", kNoMatch},
           {"return __const(q5.g_GameOptions.Instance()).SetSoundVolume(1)", "nil", kNoMatch},
           {"return __const(q5.g_GameOptions.Instance()).GetSoundVolume() >= 0", "true"},
           {"return OPT.Unknown", "nil", kUnknown},
           {"return q5.CGameOptions()", "nil", "attempt to call"},
       }},
      {"q5.CGameOptions.UpdateOptions",
       {
           {"return q5.CGameOptions.UpdateOptions.Allowed", "0"},
           {"return q5.CGameOptions.UpdateOptions.Denied", "1"},
           {"return q5.CGameOptions.UpdateOptions.RemindLater", "2"},
           {"local u = OPT.GetUpdateOptions() u.AvailableNewVersion = 0.5 local a = u.AvailableNewVersion "
            "u.AvailableNewVersion = 2 return tostring(a) .. ' ' .. tostring(u.AvailableNewVersion)",
            "false true"},
           // The member is a copy of the time: the script's time stays its own.
           {"local u = OPT.GetUpdateOptions() local t = wz.gui.Time() t.wYear = 2011 u.LastAttemptTime = t "
            "t.wYear = 1999 return u.LastAttemptTime.wYear",
            "2011"},
           {"local u = OPT.GetUpdateOptions() u.LastAttemptResult = q5.CGameOptions.UpdateOptions.RemindLater "
            "return OPT.GetUpdateOptions().LastAttemptResult",
            "2"},
           {"local u = OPT.GetUpdateOptions() u.VersionInfo.CriticalChanges = true "
            "return OPT.GetUpdateOptions().VersionInfo.CriticalChanges",
            "true"},
           {"return __get_typeex(__const(OPT.GetUpdateOptions()).VersionInfo)",
            "q5.CGameOptions.UpdateOptions.NewVersionInfo const"},
           {"__const(OPT.GetUpdateOptions()).VersionInfo.CriticalChanges = false", "nil", kConstMember},
           {"local u = OPT.GetUpdateOptions() u.LastAttemptResult = 1 O = function() return u.LastAttemptResult end "
            "u.LastAttemptResult = nil",
            "1", kNoConvert},
           {"OPT.GetUpdateOptions().Allowed = 1", "nil", kUnknown},
       }},
      {"q5.CGameOptions.UpdateOptions.NewVersionInfo",
       {
           {"return type(q5.CGameOptions.UpdateOptions.NewVersionInfo)", "table"},
           {"local v = OPT.GetUpdateOptions().VersionInfo v.Version = wz.misc.IntVector(1, 5) "
            "local w = OPT.GetUpdateOptions().VersionInfo.Version return w.X .. '.' .. w.Y",
            "1.5"},
           {"local v = OPT.GetUpdateOptions().VersionInfo v.CriticalChanges = false return v.CriticalChanges",
            "false"},
           {"OPT.GetUpdateOptions().VersionInfo.Version = 3", "nil", kNoConvert},
       }},
      {"q5.CGameOptions.SendingOptions",
       {
           {"local s = OPT.GetSendingOptions() local before = s.IsSendedCampaign(4294967295) "
            "s.AddSendedCampaign(-1) return tostring(before) .. ' ' .. tostring(s.IsSendedCampaign(4294967295))",
            "false true"},
           {"return OPT.GetSendingOptions().AddSendedCampaign('x')", "nil", kNoMatch},
       }},
      {"q5.CGameOptions.DownloadOptions",
       {
           {"local d = OPT.GetDownloadOptions() local first = d.AddViewedCampaign('{a}') "
            "local again = d.AddViewedCampaign('{a}') return tostring(first) .. ' ' .. again.GUIDStr.c_str()",
            "nil {a}"},
           {"return OPT.GetDownloadOptions().AddViewedCampaign(nil)", "nil"},
           {"return OPT.GetDownloadOptions().AddViewedCampaign({})", "nil", kNoMatch},
       }},
      {"q5.CGameOptions.DownloadOptions.ViewedCampaign",
       {
           {"local d = OPT.GetDownloadOptions() d.AddViewedCampaign('{v}') local v = d.AddViewedCampaign('{v}') "
            "v.GUIDStr = '{w}' return d.AddViewedCampaign('{w}').GUIDStr.c_str()",
            "{w}"},
           {"local d = OPT.GetDownloadOptions() d.AddViewedCampaign('{t}') "
            "return d.AddViewedCampaign('{t}').ViewTime.wYear >= 2020",
            "true"},
           {"local d = OPT.GetDownloadOptions() d.AddViewedCampaign('{u}') local v = d.AddViewedCampaign('{u}') "
            "O = function() return v.GUIDStr.c_str() end v.ViewTime = 5",
            "{u}", kNoConvert},
       }},
      {"q5.CProfileManager",
       {
           {"return PM.EnumProfiles()", "2"},
           {"return PM.GetProfile(PM.EnumProfiles())", "nil"},
           {"return PM.GetProfile(0).GetName().c_str()", "Ann"},
           {"return PM.GetProfile('Bob').GetName().c_str()", "Bob"},
           {"return PM.GetProfile('nobody')", "nil"},
           {"return __get_typeex(PM.GetProfile(0))", "q5.CProfile const"},
           {"return PM.GetCurrentProfile().GetName().c_str()", "Bob"},
           {"PM.SetCurrentProfile('Ann') return PM.GetCurrentProfile().GetName().c_str()", "Ann"},
           {"PM.SetCurrentProfile(1) return PM.GetCurrentProfile().GetName().c_str()", "Bob"},
           {"local p = PM.CreateProfile('Cid', true) local made = p.GetName().c_str() .. ' ' .. PM.EnumProfiles() .. "
            "' ' .. PM.GetCurrentProfile().GetName().c_str() PM.DeleteProfile('Cid') PM.SetCurrentProfile('Bob') "
            "return made",
            "Cid 3 Cid"},
           {"PM.CreateProfile('Dee', false) PM.DeleteProfile('Dee') return T.Profiles()", "2"},
           // Deleting the current profile leaves none current.
           {"PM.CreateProfile('Fay', true) PM.DeleteProfile('Fay') local now = tostring(PM.GetCurrentProfile()) "
            "PM.SetCurrentProfile('Bob') return now .. ' ' .. T.Profiles()",
            "nil 2"},
           {"PM.Save() return PM.EnumProfiles()", "2"},
           {"return __const(q5.g_ProfileManager.Instance()).EnumProfiles()", "2"},
           {"return PM.GetProfile(-1)", "nil"},
           {"return PM.GetProfile({})", "nil", kNoMatch},
           {"return PM.CreateProfile('x')", "nil", kNoMatch},
           {"return __const(q5.g_ProfileManager.Instance()).CreateProfile('x', true)", "nil", kNoMatch},
           {"return q5.CProfileManager()", "nil", "attempt to call"},
       }},
      {"q5.CProfile",
       {
           {"local p = q5.CProfile() return p.GetName().c_str() .. '|' .. p.GetGUID().c_str() .. '|' .. "
            "tostring(p.IsShow()) .. '|' .. p.EnumCampaigns()",
            "||true|0"},
           {"local p = PM.GetCurrentProfile() p.SetName('Bo') local name = PM.GetProfile(1).GetName().c_str() "
            "p.SetName('Bob') return name",
            "Bo"},
           {"return PM.GetCurrentProfile().GetGUID().length() > 0", "true"},
           {"return PM.GetCurrentProfile().EnumCampaigns()", "1"},
           {"local p = PM.GetCurrentProfile() return p.GetLastPlayedCampaignId().c_str() .. '|' .. "
            "p.GetLastPlayedCampaignGUID().c_str() .. '|' .. p.GetLastPlayedDifficultyLevelId().c_str()",
            "||"},
           {"local p = PM.GetCurrentProfile() return p.GetCampaign(p.EnumCampaigns())", "nil"},
           {"return PM.GetCurrentProfile().GetCampaign(0).Id.c_str()", "demo"},
           {"return PM.GetCurrentProfile().GetCampaign('demo').Rating", "2.5"},
           {"return PM.GetCurrentProfile().GetCampaign('none')", "nil"},
           {"return PM.GetCurrentProfile().GetCampaignByGUID('{guid}').Id.c_str()", "demo"},
           {"return PM.GetCurrentProfile().GetCampaignByGUID('{none}')", "nil"},
           {"local p = PM.GetCurrentProfile() p.AddCampaign(q5.CampaignInfo('more', -1, '{m}')) "
            "return p.EnumCampaigns() .. ' ' .. p.GetCampaign(1).GUIDStr.c_str()",
            "2 {m}"},
           {"local p = PM.GetCurrentProfile() p.SetShow(false) return p.IsShow()", "false"},
           // By id the record is the profile's own and takes a write; by index it is const.
           {"PM.GetCurrentProfile().GetCampaign('demo').Rating = 4 "
            "return PM.GetCurrentProfile().GetCampaign(0).Rating",
            "4"},
           {"PM.GetCurrentProfile().GetCampaign(0).Rating = 1", "nil",
            "MetaOperatorNewIndex: can't assign a value to a member 'Rating' of a const object.\n"},
           {"return PM.GetProfile(0).SetName('x')", "nil", kNoMatch},
           {"return PM.GetCurrentProfile().AddCampaign(nil)", "nil", kNoMatch},
           {"return PM.GetCurrentProfile().AddCampaign(q5.ScreenModeInfo(true, true, 1, 1))", "nil", kNoMatch},
           {"return PM.GetCurrentProfile().SetName(PM)", "nil", kNoMatch},
       }},
      {"q5.CampaignInfo",
       {
           {"local c = q5.CampaignInfo('id', 1.5, std.wstring('{g}')) "
            "return c.Id.c_str() .. ' ' .. c.Rating .. ' ' .. c.GUIDStr.c_str() .. ' ' .. c.EnumDifficultyLevels()",
            "id 1.5 {g} 0"},
           {"local c = PM.GetCurrentProfile().GetCampaign('demo') return c.EnumDifficultyLevels()", "1"},
           {"local c = PM.GetCurrentProfile().GetCampaign('demo') return c.GetDifficultyLevel(c.EnumDifficultyLevels())",
            "nil"},
           {"return PM.GetCurrentProfile().GetCampaign('demo').GetDifficultyLevel('Easy').PointNumber", "700"},
           {"return PM.GetCurrentProfile().GetCampaign('demo').GetDifficultyLevel('Hard')", "nil"},
           {"return __get_typeex(PM.GetCurrentProfile().GetCampaign(0).GetDifficultyLevel(0))",
            "q5.DifficultyLevelInfo const"},
           {"local c = q5.CampaignInfo('a', 0, 'b') c.Id = 'c' c.GUIDStr = std.wstring('d') c.Rating = true "
            "return c.Id.c_str() .. c.GUIDStr.c_str() .. c.Rating",
            "cd1"},
           {"local c = q5.CampaignInfo('a', 0.5, 'b') O = function() return c.Rating end c.Rating = 'x'", "0.5",
            kNoConvert},
           {"return q5.CampaignInfo('a')", "nil", kNoMatch},
           {"return q5.CampaignInfo()", "nil", kNoMatch},
       }},
      {"q5.DifficultyLevelInfo",
       {
           {"local d = PM.GetCurrentProfile().GetCampaign('demo').GetDifficultyLevel('Easy') "
            "d.TotalLevelsFinished = 3 d.GemsColected = 4 d.LifesCount = 5 d.PointNumber = 6 d.CurrentLevel = 7 "
            "d.Id = 'Easy' "
            "local e = PM.GetCurrentProfile().GetCampaign(0).GetDifficultyLevel(0) return e.Id.c_str() .. "
            "e.TotalLevelsFinished .. e.GemsColected .. e.LifesCount .. e.PointNumber .. e.CurrentLevel",
            "Easy34567"},
           // LastGD takes a copy: the script's time stays independent.
           {"local d = PM.GetCurrentProfile().GetCampaign('demo').GetDifficultyLevel('Easy') local t = wz.gui.Time() "
            "t.wYear = 2012 d.LastGD = t t.wYear = 1 return d.LastGD.wYear .. ' ' .. t.wYear",
            "2012 1"},
           {"PM.GetCurrentProfile().GetCampaign(0).GetDifficultyLevel(0).PointNumber = 1", "nil", kConstMember},
           {"local d = PM.GetCurrentProfile().GetCampaign('demo').GetDifficultyLevel('Easy') "
            "O = function() return d.LastGD.wYear end d.LastGD = nil",
            "2012", kNoConvert},
           {"return q5.DifficultyLevelInfo()", "nil", "attempt to call"},
       }},
      {"q5.RecordInfo",
       {
           {"local r = RT.GetRecords('Local', 'Easy').Get() r.Name = 'Top' r.Score = 9 r.Gems = 8 r.CampName = 'c' "
            "local s = RT.GetRecords('Local', 'Easy').Get() return s.Name.c_str() .. s.Score .. s.Gems .. "
            "s.CampName.c_str()",
            "Top98c"},
           {"local r = RT.GetRecords('Local', 'Easy').Get() r.Score = 0 O = function() return r.Score end r.Score = {}", "0",
            kNoConvert},
           {"return q5.RecordInfo()", "nil", "attempt to call"},
       }},
      {"q5.CRecordTable",
       {
           {"return RT.GetRecords('nope', 'Easy').IsEnd()", "true"},
           {"return RT.GetRecords('Local', 'nope').IsEnd()", "true"},
           {"return RT.GetLastRecordPos('nope', 'Easy')", "-1"},
           {"return RT.AddRecord(PM.GetCurrentProfile(), 'Easy', 500, 3, 'demo') .. ' ' .. "
            "RT.GetLastRecordPos('Local', 'Easy') .. ' ' .. RT.GetRecords('Local', 'Easy').Get().Name.c_str()",
            "1 1 Bob"},
           {"RT.AddRecord(PM.GetCurrentProfile(), 'Easy', 500, 3, 'demo') RT.ClearTable('Local', 'Easy') "
            "return RT.GetRecords('Local', 'Easy').Get().Score .. ' ' .. RT.GetLastRecordPos('Local', 'Easy')",
            "0 -1"},
           {"return RT.AddRecord(q5.CProfile(), std.wstring('Easy'), 1, 0, std.wstring(''))", "1"},
           {"return RT.AddRecord(nil, 'Easy', 1, 0, '')", "nil", kNoMatch},
           {"return RT.AddRecord(PM, 'Easy', 1, 0, '')", "nil", kNoMatch},
           {"return RT.GetRecords('Local')", "nil", kNoMatch},
           {"return RT.ClearTable(1, 2)", "nil", kNoMatch},
           {"return q5.CRecordTable()", "nil", "attempt to call"},
       }},
      {"q5.CStatistics",
       {
           {"return q5.CStatistics.Unknown", "0"},
           {"return q5.CStatistics.LevelComplete", "1"},
           {"return q5.CStatistics.LevelCompleteWarpLevel", "2"},
           {"return q5.CStatistics.AbortByMainMenu", "3"},
           {"return q5.CStatistics.AbortByCloseButton", "4"},
           {"return q5.CStatistics.LostAllLives", "5"},
           {"return ST.GetCurrentRecord()", "nil"},
           {"ST.AddRecord(T.Player()) return ST.GetCurrentRecord().PlayerName.c_str()", "Bob"},
           {"T.AddStatistics(2) local n, it = 0, ST.GetRecords() while not it.IsEnd() do n = n + 1 it.Next() end "
            "ST.Clear() return n .. ' ' .. tostring(ST.GetRecords().IsEnd())",
            "2 true"},
           {"return ST.GetCountNoSendedRecords()", "0"},
           {"ST.Save() return SAVED", "1"},
           {"return ST.AddRecord(nil)", "nil"},
           {"return ST.AddRecord(PM)", "nil", kNoMatch},
           {"return ST.Unknown", "0"},
           // The stop reasons read through an object are the class table's.
           {"return ST.AbortByCloseButton == q5.CStatistics.AbortByCloseButton", "true"},
           {"ST.Unknown = 3", "nil", kUnknown},
           {"return __const(q5.g_Statistics.Instance()).Clear()", "nil", kNoMatch},
           {"return q5.CStatistics()", "nil", "attempt to call"},
       }},
      {"q5.CStatistics.Record",
       {
           {"T.AddStatistics(1) local r = ST.GetCurrentRecord() r.PlayerName = 'p' r.PlayerGUID = 'g' r.Difficulty = 2 "
            "r.CampaignName = 'c' r.LevelNumber = -1 r.LevelTime = 9 r.LivesStart = 1 r.LivesEnd = 2 r.ScoresStart = 3 "
            "r.ScoresEnd = 4 r.GemsStart = 5 r.GemsEnd = 6 r.StopReason = q5.CStatistics.LostAllLives r.Rating = 7 "
            "r.Opinion = 'ok' local s = ST.GetRecords().Get() return s.PlayerName.c_str() .. s.PlayerGUID.c_str() .. "
            "s.Difficulty .. s.CampaignName.c_str() .. ' ' .. string.format('%.0f', s.LevelNumber) .. ' ' .. "
            "s.LevelTime .. s.LivesStart .. s.LivesEnd .. s.ScoresStart .. s.ScoresEnd .. s.GemsStart .. s.GemsEnd .. "
            "s.StopReason .. s.Rating .. s.Opinion.c_str()",
            "pg2c 4294967295 912345657ok"},
           {"T.AddStatistics(1) local r = ST.GetCurrentRecord() O = function() return r.LivesEnd end r.LivesEnd = 'x'",
            "0", kNoConvert},
           {"T.AddStatistics(1) __const(ST.GetRecords()).Get().Rating = 1", "nil", kConstMember},
           {"return q5.CStatistics.Record()", "nil", "attempt to call"},
       }},
      {"q5.CStatistics.IterRecordsT",
       {
           // A walk of three records ends after the third Next; the non-const Get edits the record.
           {"ST.Clear() T.AddStatistics(3) local it, seen = ST.GetRecords(), '' while not it.IsEnd() do "
            "seen = seen .. it.Get().LivesStart it.Get().Rating = 9 it.Next() end "
            "return seen .. ' ' .. ST.GetCurrentRecord().Rating",
            "345 9"},
           {"T.AddStatistics(1) return __get_typeex(__const(ST.GetRecords()).Get())",
            "q5.CStatistics.Record const"},
           {"ST.Clear() return ST.GetRecords().Get()", "nil", "the end position has no element"},
           {"ST.Clear() local it = ST.GetRecords() it.Next() return 1", "nil", "the end position has no element"},
           {"return q5.CStatistics.IterRecordsT()", "nil", "attempt to call"},
       }},
  };
}

// The unnamed iterator classes' rows, under their paths in the table.
namespace {

// Takes both paths as arguments because the iterator classes have no fixed name to write in a
// literal; the callers look them up with ClassPath first. The group for the const iterator is
// returned without rows and must stay last, with the plain iterator's group just before it:
// EveryBoundNameHasARow finds the two by their distance from the end and copies the rows across.
std::vector<BindingGroup> RecordIteratorRows(const std::string& iterator, const std::string& constIterator) {
  // The first row counts 10 because the Local list for Easy holds ten places even when nobody has
  // played. The second writes Gems through one iterator and reads 4 through a fresh one, which
  // shows that Get hands out the record in the list and not a copy. An unknown table name gives an
  // iterator with no list behind it: IsEnd is true for it, yet Get and Next report a different
  // error from the one for a real list walked to its end.
  return {
      {iterator,
       {
           {"local it, n = RT.GetRecords('Local', 'Easy'), 0 while not it.IsEnd() do n = n + 1 it.Next() end return n",
            "10"},
           {"local it = RT.GetRecords('Local', 'Easy') it.Get().Gems = 4 return RT.GetRecords('Local', 'Easy').Get().Gems",
            "4"},
           {"return RT.GetRecords('nope', 'Easy').Get()", "nil", "the iterator belongs to no list"},
           {"local it = RT.GetRecords('nope', 'Easy') it.Next() return 1", "nil", "the iterator belongs to no list"},
       }},
      {constIterator, {}},
  };
}

// Turns a C++ type into the path under which scripts would find its class, by asking the live
// host, so that tests need not repeat a generated name. The host must already have its classes
// registered when this is called, or the lookup finds nothing.
std::string ClassPath(wz::lua::CLua& lua, const char* type) {
  // The lookup gives a null pointer for a type the host doesn't know, which is why the next line
  // tests it before asking for the name.
  sbind::impl::GenericClass* cls = lua.FindClassByType(type);
  // Both branches become a std::string, so the characters are copied before any temporary name
  // object goes away. The marker text for an unknown type can't be mistaken for a path, and
  // EveryBoundNameHasARow compares against it to stop early.
  return cls ? cls->GetFullName().c_str() : std::string("<none>");
}

}  // namespace

// Hands over all groups in one call, since splitting or reordering them would break the rows that
// build on earlier ones. When the long statistics row fails, read its digits by field: 912345657
// is LevelTime 9, the lives, scores and gems at start and end as 1 to 6, StopReason 5 for
// LostAllLives, and Rating 7. LevelNumber was given -1 and reads 4294967295, as the field is
// unsigned and 32 bits wide.
TEST_F(Q5GameTable, EveryRowGivesItsValueAndReport) { ExpectRows(PlayerDataRows()); }

// Covers the iterator over the record lists apart from the main table, because its path is known
// only once the host is up. The list holds ten records, so the two kinds of refusal at the end can
// be told apart by count: after ten calls of Next the iterator stands at the end and Get is
// refused, while in the second script the eleventh Next itself is refused.
TEST_F(Q5GameTable, TheRecordIteratorsWalkAndRefuseTheirEnd) {
  using It = q5::CRecordTable::CObjectIterator<q5::RecordInfo>;
  // The type given here must be the very instantiation the binding registered; another element
  // type would have its own identity and come back as the marker for an unknown class.
  const std::string path = ClassPath(*lua, sbind::impl::TypeOf<It>());
  // The second path isn't needed here: the group that would carry it has no rows, so there is
  // nothing to run under it.
  ExpectRows(RecordIteratorRows(path, ""));
  // Walked to its end, Get and Next are refused; the next line runs.
  ExpectRows({{path,
               {{"local it = RT.GetRecords('Local', 'Easy') for i = 1, 10 do it.Next() end return it.Get()", "nil",
                 "the end position has no element"},
                {"local it = RT.GetRecords('Local', 'Easy') for i = 1, 11 do it.Next() end return 1", "nil",
                 "the end position has no element"}}}});
}

// Compares the names the host has bound under the table with the names the rows speak of, so that
// a binding added without a test makes this one fail. The rows are gathered here as a list of what
// is covered; their results are checked where they are passed to ExpectRows. Names tested in other
// places go into a separate set, which must stay as small as possible, because whatever is in it
// is no longer asked for here.
TEST_F(Q5GameTable, EveryBoundNameHasARow) {
  using It = q5::CRecordTable::CObjectIterator<q5::RecordInfo>;
  using ConstIt = wz::misc::CConstGenericIterator<q5::CRecordTable::Records>;
  // Starts from a copy of this file's own groups, which the steps below extend. The order of the
  // first groups is free, but the two iterator groups have to be the last ones at the moment their
  // rows are copied.
  std::vector<BindingGroup> groups = PlayerDataRows();
  // The parts come from an initializer list, whose elements are const, so the loop takes each one
  // by value and then copies its groups to the end. The cost is small and paid once. A further set
  // of rows for this table has to be added to this list, or its names count as uncovered.
  for (std::vector<BindingGroup> part : {EffectRows(), LevelEditorRows(), WindowRows()})
    groups.insert(groups.end(), part.begin(), part.end());
  // The two iterator types are looked up separately, since they are registered as two classes with
  // two paths even though scripts see the same method names on both.
  const std::string iterator = ClassPath(*lua, sbind::impl::TypeOf<It>());
  const std::string constIterator = ClassPath(*lua, sbind::impl::TypeOf<ConstIt>());
  // A failed lookup ends the test at once. Going on would file the iterator rows under the marker
  // text, and the real names would then be reported as uncovered, which hides the true cause.
  ASSERT_NE(iterator, "<none>");
  // The const iterator needs its own check, because a missing registration of this class wouldn't
  // show in any script: no row can obtain such an object.
  ASSERT_NE(constIterator, "<none>");
  // Adds the plain iterator's group and then the const one, in that order. The copy loop that
  // follows relies on it: size minus 2 is the plain group and back is the empty const group. It
  // walks the rows of one group while adding to another, and the outer vector doesn't grow
  // meanwhile, so its references stay valid. Nothing may be appended between this loop and that
  // one.
  for (BindingGroup& group : RecordIteratorRows(iterator, constIterator)) groups.push_back(group);
  // The const iterator is handed out by no operation: its rows name its methods on the one a
  // script can reach, whose names it shares.
  for (const BindingRow& row : groups[groups.size() - 2].rows) groups.back().rows.push_back(row);
  // Adds groups for names that window classes take over from their bases, built from a description
  // of the inheritance instead of being written out by hand. This has to come after the iterator
  // rows were copied, because it moves the end of the vector.
  for (BindingGroup& group : InheritedRows(WindowInheritance())) groups.push_back(group);
  // The second description is kept apart from the first and goes through the same function, so
  // both kinds of inherited names end up as ordinary groups in the list.
  for (BindingGroup& group : InheritedRows(WindowPointerInheritance())) groups.push_back(group);
  // The level module's names are its own tests'; here they only have to be there (below).
  std::set<std::string> elsewhere;
  // The level module lists its names without a host prefix, while the names compared here start
  // with the table's own, so the prefix is put in front: CBrick would become q5.CBrick. Without it
  // the entries would match nothing and the level classes would be reported as lacking rows.
  for (const std::string& name : LevelModuleNames()) elsewhere.insert("q5." + name);
  // The application class's inherited names are the core table's; its own are checked alone.
  elsewhere.insert("q5.CQ5App");
  // Everything must be collected before this call, as it is the single check of the test besides
  // the two lookups. A failure here calls for a new row in the fitting group; adding the name to
  // the other set is right only if a different test really covers it.
  ExpectEveryNameCovered("q5", groups, elsewhere);
}

// The level module is merged into "q5" whole: each of its classes and functions is under "q5"
// with the names it has in a level host.
TEST_F(Q5GameTable, TheLevelModuleIsMergedWhole) {
  // The names come from the same helper that EveryBoundNameHasARow uses to excuse them. That test
  // accepts these names without a row, and this one proves that they are there.
  const std::set<std::string> level = LevelModuleNames();
  // Guards against an empty or nearly empty list, with which the loop below would check next to
  // nothing and still pass. The bound is a rough floor and not the exact count, so adding or
  // removing a few names in the module doesn't disturb it.
  ASSERT_GT(level.size(), 10u);
  // Read once before the loop, since the bound names don't change while it runs and each level
  // name is compared against the whole set.
  const std::set<std::string> main = BoundNames("q5");
  // Uses checks that don't stop the loop, so one run lists all missing names and not just the
  // first.
  for (const std::string& name : level) {
    // Puts the name into the failure message; the check itself would only say that a condition was
    // false.
    SCOPED_TRACE(name);
    // A name counts as present in either of two forms. A function or constant is listed under
    // exactly its full name, while a class may show up only through its members, as
    // q5.CBrick.ShapeCircle does for CBrick. The set lookup is tried first because it is cheap;
    // the scan over all names runs only if it fails. Should both fail, the script below is asked
    // for the type of the entry, which is the last chance for a class without members.
    const bool present = main.count("q5." + name) != 0 ||
                         std::any_of(main.begin(), main.end(), [&name](const std::string& full) {
                           // The length is that of the name plus four: three characters for the
                           // prefix and one for the dot after the name. For CBrick, ten characters
                           // are compared with "q5.CBrick.". The closing dot matters, as without
                           // it a longer name that merely begins with CBrick would count as a
                           // member. A full name shorter than that is compared as far as it goes
                           // and comes out unequal.
                           return full.compare(0, name.size() + 4, "q5." + name + ".") == 0;
                         });
    // A class that declares no name of its own is its table.
    EXPECT_TRUE(present || Eval("return type(q5['" + name + "'])") == "table");
  }
  // The loop proves that names exist but not that they carry the right values, so one constant of
  // a merged class is read as a sample.
  EXPECT_EQ(Eval("return q5.CBrick.ShapeCircle"), "3");
}

// Every method of each class with hostile values in every position: no call may crash or leave
// the host unable to run the next line. The options, with the most methods, are a test of their own.
class Q5PlayerDataSweep : public Q5GameTable {
 protected:
  // Runs one of two halves, chosen by the flag, after the same preparation. The assertions in here
  // leave only this function when they fail, so a test that calls it should do nothing afterwards
  // that depends on its success. The calls made here may fail as scripts; what counts is that the
  // host still answers after them.
  void Sweep(bool options) {
    // Prepares the values that can't be written as a plain expression. DEADP is taken before Ann
    // is deleted, so it refers to a profile that is gone, and OLDIT is taken before the list is
    // cleared, so its position has left the list. Swapping either pair would leave nil or a valid
    // iterator and the sweep would lose these cases. The two statistics records give the record
    // iterator something to stand on.
    ASSERT_TRUE(Run("T.AddStatistics(2) DEADP = PM.GetProfile('Ann') PM.DeleteProfile('Ann') "
                    "OLDIT = RT.GetRecords('Local', 'Easy') RT.ClearTable('Local', 'Easy')"));
    // Drops whatever the preparation reported, so that the sweep starts with no reports waiting.
    TakeReports();
    // These are pieces of script, not values: they are pasted into calls, so an entry such as
    // q5.CProfile() makes a new object each time it is used. They cover text, nil, a negative
    // number, a plain table, an object of another class, a const object, a temporary one, a
    // deleted one and a stale iterator. A name used here must be a global of the host, since a
    // local of the preparing script would be gone.
    const std::vector<std::string> hostile = {"'text'", "nil", "-1", "{}", "PM", "__const(PM.GetCurrentProfile())",
                                              "q5.CProfile()", "DEADP", "OLDIT"};
    // Pairs a class with a script expression that yields an object of it. Profiles, campaign
    // records and difficulties are built fresh, which keeps odd values out of the shared ones,
    // while classes that scripts can't construct are reached through their singleton or owner. A
    // class left out of this list isn't swept as the receiver of calls.
    const struct {
      // The path is used to find the methods of the class and also labels a failure, so it must be
      // the full name, nested classes included.
      const char* path;
      // Must give an object that is alive whenever it is evaluated; otherwise the calls would be
      // turned away because of the receiver and their arguments would go untested.
      const char* make;
    } classes[] = {
        {"q5.CProfileManager", "PM"},
        {"q5.CProfile", "q5.CProfile()"},
        {"q5.CampaignInfo", "q5.CampaignInfo('a', 1, 'b')"},
        {"q5.CDifficulty", "q5.CDifficulty()"},
        {"q5.CGameOptions.SendingOptions", "OPT.GetSendingOptions()"},
        {"q5.CGameOptions.DownloadOptions", "OPT.GetDownloadOptions()"},
        {"q5.CRecordTable", "RT"},
        {"q5.CStatistics", "ST"},
        {"q5.CStatistics.IterRecordsT", "ST.GetRecords()"},
        {"q5.CMusicPlayer", "q5.g_MusicPlayer.Instance()"},
    };
    // The options take the same preparation but none of the steps further down, so the two tests
    // don't repeat each other's work.
    if (options) {
      // A result of zero fails the test, so a misspelt path that yields nothing to call can't pass
      // for a successful sweep.
      EXPECT_GT(SweepHostileArguments("q5.CGameOptions", "OPT", hostile), 0);
      return;
    }
    // The classes are taken in turn on the same host, so later ones also meet the state that
    // earlier calls left behind.
    for (const auto& c : classes) {
      SCOPED_TRACE(c.path);
      EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0);
      // Collects while the label of the current class is still in force, so that trouble in
      // destroying the objects it left is reported against that class and not a later one. Lua
      // runs the finalizers of userdata in one cycle and frees their memory in a following one,
      // hence two calls.
      ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
    }
    // Free functions and constructors have no object to be called on, so they get a loop of their
    // own. Nine values with seven functions make 63 calls with a single argument each. For
    // CampaignInfo, which wants three arguments, and ScreenModeInfo, which wants four, this also
    // tries too short a list.
    for (const std::string& value : hostile) {
      for (const char* function : {"q5.StringToInt", "q5.StringToTime", "q5.ModalWindow", "q5.CampaignInfo",
                                   "q5.ScreenModeInfo", "q5.CProfile", "q5.CDifficulty"}) {
        // Builds one line such as local o = q5.StringToInt({}). The outcome is ignored on purpose,
        // because both a value and a refusal are acceptable here. Storing the result in a local
        // lets objects from the constructors become garbage as soon as the line ends.
        lua->Run(std::string("local o = ") + function + "(" + value + ")");
        // Refusals are expected in this loop, so their reports are taken away before the next line
        // is checked and don't pile up over the calls.
        TakeReports();
        // The proof that the call did no lasting harm: a simple sum must still come out right. It
        // is asked after each call, so a failure points at the call just made.
        EXPECT_EQ(Eval("return 1 + 1"), "2");
      }
    }
  }
};

// Covers the ten listed classes and then the free functions and constructors. The fixture is built
// anew for this test, so the deletion of Ann in the preparation isn't felt by the others.
TEST_F(Q5PlayerDataSweep, HostileArgumentsNeverBreakThePlayerData) { Sweep(false); }

// Has its own fixture and repeats the preparation, since the deleted profile and the stale
// iterator are needed as arguments here too.
TEST_F(Q5PlayerDataSweep, HostileArgumentsNeverBreakTheOptions) { Sweep(true); }

// A profile deleted while a script holds it, and the records reached from it, are refused from
// then on; the other profiles stay valid.
TEST_F(Q5GameTable, ADeletedProfileIsRefusedNeverUsed) {
  // Takes the values as globals so that they outlive this script and can be tried line by line
  // afterwards. ANN and ANN2 reach the same profile by name and by index, to show that deletion
  // ends both. BOB, CAMP and LEVEL form a chain from the profile to its campaign and on to a
  // difficulty record.
  ASSERT_TRUE(Run("ANN = PM.GetProfile('Ann') ANN2 = PM.GetProfile(0) BOB = PM.GetCurrentProfile() "
                  "CAMP = BOB.GetCampaign('demo') LEVEL = CAMP.GetDifficultyLevel('Easy')"));
  // The order of these rows is the test. Ann goes first, leaving Bob alone at index 0. Eve is then
  // created while ANN is still held, so a value that merely remembered a place could come back to
  // life as Eve. Deleting Bob next must end CAMP and LEVEL, which were reached through him, and
  // leaves Eve at index 0. A dead value used as the object of a call reports a null object, but
  // passed as an argument, as to AddRecord, it simply fits no overload.
  ExpectRows({{"q5.CProfileManager",
               {
                   {"PM.DeleteProfile('Ann') return BOB.GetName().c_str()", "Bob"},
                   {"return ANN.GetName()", "nil", kNullObject},
                   {"return ANN2.EnumCampaigns()", "nil", kNullObject},
                   {"return RT.AddRecord(ANN, 'Easy', 1, 1, '')", "nil", kNoMatch},
                   {"return PM.EnumProfiles() .. ' ' .. PM.GetProfile(0).GetName().c_str()", "1 Bob"},
                   // A new profile at the freed place is not the deleted one's value.
                   {"PM.CreateProfile('Eve', false) return ANN.GetName()", "nil", kNullObject},
                   {"PM.DeleteProfile('Bob') return CAMP.Rating", "nil", kNullObject},
                   {"return LEVEL.PointNumber", "nil", kNullObject},
                   {"LEVEL.PointNumber = 1", "nil", kNullObject},
                   {"return PM.GetProfile(0).GetName().c_str()", "Eve"},
               }}});
  // Nothing holds the ended anchors any more: they go with their values.
  ASSERT_TRUE(Run("ANN, ANN2, BOB, CAMP, LEVEL = nil collectgarbage() collectgarbage()"));
  // The globals must be cleared first, as a single one left would keep its value alive. Assigning
  // one nil to five names clears them all, because Lua fills missing values with nil. A count
  // above zero means that something still holds on to a deleted profile or its records.
  EXPECT_EQ(Eval("return T.Anchors()"), "0");
}

// Records dropped from their list end the values scripts hold of them; iterators whose position
// left the list are refused.
TEST_F(Q5GameTable, DroppedRecordsAndStaleIteratorsAreRefused) {
  // Tells records and positions apart. After the clearing, REC is dead and IT stands nowhere, yet
  // IsEnd still says false, so that answer is no promise that Get will work. In the next part nine
  // steps lead from the first to the tenth record, LAST. A score of 10 enters above the zeros,
  // pushes LAST out and moves FIRST to second place, where it stays valid with its score of 0
  // while Bob leads. The statistics rows repeat this for Clear and for an unfinished record.
  ExpectRows({{"q5.CRecordTable",
               {
                   {"IT = RT.GetRecords('Local', 'Easy') REC = IT.Get() RT.ClearTable('Local', 'Easy') "
                    "return REC.Name",
                    "nil", kNullObject},
                   {"return IT.Get()", "nil", "the position is not in its list"},
                   {"IT.Next() return 1", "nil", "the position is not in its list"},
                   {"return IT.IsEnd()", "false"},
                   // The last place falls out of the list when a better score enters.
                   {"local it = RT.GetRecords('Local', 'Easy') for i = 1, 9 do it.Next() end LAST = it.Get() "
                    "FIRST = RT.GetRecords('Local', 'Easy').Get() RT.AddRecord(PM.GetCurrentProfile(), 'Easy', 10, 0, '') "
                    "return FIRST.Score .. ' ' .. RT.GetRecords('Local', 'Easy').Get().Name.c_str()",
                    "0 Bob"},
                   {"return LAST.Score", "nil", kNullObject},
               }},
              {"q5.CStatistics",
               {
                   {"T.AddStatistics(2) SIT = ST.GetRecords() SREC = ST.GetCurrentRecord() ST.Clear() "
                    "return SREC.LivesEnd",
                    "nil", kNullObject},
                   {"return SIT.Get()", "nil", "the position is not in its list"},
                   // An unfinished record is dropped by the next AddRecord.
                   {"ST.AddRecord(T.Player()) UNFINISHED = ST.GetCurrentRecord() ST.AddRecord(T.Player()) "
                    "return UNFINISHED.Rating",
                    "nil", kNullObject},
               }}});
}

// Finite but huge numbers and NaN, as text and as numbers, through the q5 functions and the
// options: every result is defined (the texts' integers keep their low 32 bits as the C library's
// do), and a NaN volume reaches the sound as silence rather than as an undefined conversion.
TEST_F(Q5GameTable, HugeNumbersAndNaNGiveDefinedResults) {
  // Some results worked out: 2147483648 is 2^31, whose low 32 bits read as a signed number give
  // -2147483648, and -2147483649 wraps to 2147483647. The 26 nines exceed 64 bits, stop at the
  // largest value there, and its low half is -1. Integer reading ends at the e of 1e38, which
  // gives 1 and leaves the following fields at 0. A float holds 1e38 only approximately, hence the
  // tolerance of 1e-6. For the sound, NaN and -1e38 end at 0, while 1e38 and 2^31 end at 100.
  ExpectRows({{"q5",
               {
                   {"return q5.StringToInt('2147483647')", "2147483647"},
                   {"return q5.StringToInt('2147483648')", "-2147483648"},
                   {"return q5.StringToInt('-2147483648')", "-2147483648"},
                   {"return q5.StringToInt('-2147483649')", "2147483647"},
                   {"return q5.StringToInt('1e38')", "1"},
                   {"return q5.StringToInt('99999999999999999999999999')", "-1"},
                   {"return q5.StringToInt(tostring(0/0))", "0"},
                   {"return q5.StringToInt(string.format('%.0f', 2^31))", "-2147483648"},
                   {"local v = q5.StringToIntVector('2147483648 -2147483649') return v.X .. ' ' .. v.Y",
                    "-2147483648 2147483647"},
                   {"local v = q5.StringToIntVector('1e38 7') return v.X .. ' ' .. v.Y", "1 0"},
                   {"return q5.StringToFloat('1e38') == 1e38", "false"},
                   {"return math.abs(q5.StringToFloat('1e38') / 1e38 - 1) < 1e-6", "true"},
                   {"local x = q5.StringToFloat('nan') return x ~= x", "true"},
                   {"local v = q5.StringToFloatVector('-1e38 1e38') return v.X < -9e37 and v.Y > 9e37", "true"},
                   {"local t = q5.StringToTime('2147483648 1e38 -2147483649 99999999999 0 0') "
                    "return t.wYear .. ' ' .. t.wMonth .. ' ' .. t.wDay .. ' ' .. t.wHour .. ' ' .. t.wMinute",
                    "-2147483648 1 0 0 0"},
               }},
              {"q5.CGameOptions",
               {
                   {"OPT.SetSoundVolume(1e38) return OPT.GetSoundVolume() > 9e37", "true"},
                   {"OPT.SetMusicVolume(-2^31) return OPT.GetMusicVolume()", "-2147483648"},
                   {"OPT.SetTransparencyHUD(0/0) local v = OPT.GetTransparencyHUD() return v ~= v", "true"},
                   // The options hold what they were given; the sound takes it within its range.
                   {"q5.g_MusicPlayer.Instance().PlayWithoutSlide('music/menu.ogg') OPT.SetMusicVolume(0/0) "
                    "OPT.SetSoundVolume(1e38) OPT.ApplyMusicChanges() "
                    "local a = wz.core.g_Application.GetAudioManager() "
                    "return a.GetGroupVolume('music') .. ' ' .. a.GetGroupVolume('sound')",
                    "0 100"},
                   {"OPT.SetMusicVolume(-1e38) OPT.SetSoundVolume(2^31) OPT.ApplyMusicChanges() "
                    "local a = wz.core.g_Application.GetAudioManager() "
                    "return a.GetGroupVolume('music') .. ' ' .. a.GetGroupVolume('sound')",
                    "0 100"},
               }},
              {"q5.CDifficulty",
               {
                   {"local d = q5.CDifficulty() d.SetDifficultyLevel(2^31) return d.GetDifficultyLevel()",
                    "-2147483648"},
                   {"local d = q5.CDifficulty() d.SetDifficultyLevel(1e38) return d.GetDifficultyLevel()", "0"},
                   {"local d = q5.CDifficulty() d.SetDifficultyLevel(0/0) return d.GetDifficultyLevel()", "0"},
               }}});
}

// A hundred times the demo's counts, walked the way the menus walk them: 200 profiles, 10,000
// statistics records, a campaign list of 300.
TEST_F(Q5GameTable, AHundredTimesTheDemosCountsAreWalked) {
  // The expected totals follow from the setup. 200 new profiles join Ann and Bob to make 202, and
  // deleting them while P100 is held brings back 2. The statistics records start with 3 lives and
  // go up by one, so 10,000 of them sum to (3 + 10002) * 10000 / 2 = 50025000. Twenty further
  // calls of AddRecord add just one record, 10001 in all, since each drops the unfinished one
  // before it; the first record is untouched and still reads 3. For the campaigns, each of the 300
  // must also be found again by its GUID.
  ExpectRows({{"q5.CProfileManager",
               {
                   {"for i = 1, 200 do PM.CreateProfile('P' .. i, false) end local names = 0 "
                    "for i = 0, PM.EnumProfiles() - 1 do if PM.GetProfile(i).GetName().c_str() ~= '' then "
                    "names = names + 1 end end return PM.EnumProfiles() .. ' ' .. names",
                    "202 202"},
                   {"local held = PM.GetProfile('P100') for i = 1, 200 do PM.DeleteProfile('P' .. i) end "
                    "return PM.EnumProfiles()",
                    "2"},
               }},
              {"q5.CStatistics",
               {
                   {"T.AddStatistics(10000) local n, lives = 0, 0 local it = ST.GetRecords() "
                    "while not it.IsEnd() do n = n + 1 lives = lives + it.Get().LivesStart it.Next() end "
                    "return n .. ' ' .. lives",
                    "10000 50025000"},
                   // Adding through the script checks the whole list for dropped records once.
                   {"local first = ST.GetRecords().Get() for i = 1, 20 do ST.AddRecord(T.Player()) end "
                    "local n = 0 local it = ST.GetRecords() while not it.IsEnd() do n = n + 1 it.Next() end "
                    "return n .. ' ' .. first.LivesStart",
                    "10001 3"},
               }},
              {"q5.le.CCampaigns",
               {
                   {"local s = q5.le.g_Campaigns.Instance() for i = 1, 300 do local c = q5.le.CCampaign() "
                    "c.SetId('C' .. i) c.SetGUIDStr('{' .. i .. '}') s.AddCampaign(c, false) end "
                    "local found = 0 for i = 0, s.EnumCampaigns() - 1 do local c = s.GetCampaign(i) "
                    "if s.GetCampaignByGUID(c.GetGUIDStr()) and c.EnumLevels() == 0 then found = found + 1 end end "
                    "return s.EnumCampaigns() .. ' ' .. found",
                    "300 300"},
               }}});
}

}  // namespace wz::test
