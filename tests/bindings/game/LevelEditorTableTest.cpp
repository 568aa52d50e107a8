// The level editor's table "q5.le" on the game's "main" host: campaigns, the campaign collection
// and its singleton, the level record's brick; every bound name with its result, the refusals, and
// campaigns removed from their collection while a script holds them.

#include "tests/bindings/game/GameTableRig.h"

#include "game/data/Campaign.h"
#include "tests/data/CampaignSupport.h"

namespace wz::test {

namespace {

// Checks the level editor's script bindings by running small Lua chunks on the game's main host
// and comparing the text each gives, and for refused calls the report too, with the expected
// strings. One table of rows covers the bound names one at a time; the later tests follow
// campaigns through removal, cache clearing, archive loading and bad arguments. Those tests keep
// handles in Lua globals that later rows read, so the order of their rows matters. A few C++
// helpers, registered as the namespace LE, answer what the scripts ask of the C++ side.
bool IsCampaigns(const q5::le::CCampaigns* campaigns) { return campaigns == &q5::le::CCampaigns::Instance(); }
// Reads the template name in C++, so the row with 'slab' proves what the campaign stored and not
// what a script getter returns. Each wide character is cut to one char, which holds for ASCII
// names like the one used; the campaign must not be null.
sbind::Text BonusBrickTemplate(const q5::le::CCampaign* campaign) {
  const std::wstring& name = campaign->GetBonusBrickTemplate();
  return {std::string(name.begin(), name.end())};
}

// The report expected when a value has no conversion to the brick property's type: a string or nil
// for Hp, a table for Flags.
const char kBrickConvert[] = "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n";

}  // namespace

// Builds the groups, each under the path of the bound name it covers. A row holds a chunk, the
// text its result must give and, for a refusal, the report. The prefixes below are pasted in front
// of the chunk, so a row starts from objects of its own.
std::vector<BindingGroup> LevelEditorRows() {
  // A new campaign in c. Its flags start at 3, so RemFlags(2), AddFlags(2) and RemFlags(2) give 1,
  // 3 and 1, which the flags row joins to "131".
  const std::string fresh = "local c = q5.le.CCampaign() ";
  // A collection s holding one campaign with the GUID {a}. The GUID is set before AddCampaign
  // because the collection stores a copy; set afterwards, it would not reach the stored campaign.
  // The second argument is required: the row that leaves it out expects kNoMatch.
  const std::string list = "local s = q5.le.CCampaigns() local c = q5.le.CCampaign() c.SetGUIDStr('{a}') "
                           "s.AddCampaign(c, false) ";
  // A brick in b whose Hp starts at 2 and Flags at 0. Numbers are converted to the property's
  // type: 3.9 and -3.9 become 3 and -3, cut towards zero, true becomes 1, and -1 in Flags reads
  // back as 4294967295, the unsigned 32-bit value.
  const std::string brick = "local b = T.MakeBrick() ";
  // A chunk stopped by a refused assignment has no result of its own. Such brick rows first set
  // the global O to a function that reads the property, and their expected text is the value it
  // still has, such as 2 for Hp after 'x' was refused.
  return {
      {"q5.le.CCampaign",
       {
           {"local C = q5.le.CCampaign return C.FlagPlayerRatingAviable .. C.FlagEditable .. C.FlagCanNotBeDelete",
            "124"},
           {fresh + "return c.GetFlags() .. ' ' .. c.EnumLevels() .. ' ' .. c.GetAverageRating()", "3 0 -1"},
           {fresh + "c.RemFlags(2) local before = c.GetFlags() c.AddFlags(2) local mid = c.GetFlags() c.RemFlags(2) "
                    "return before .. mid .. c.GetFlags()",
            "131"},
           {fresh + "c.SetMinVersion(1, 5) local v = c.GetMinVersion() return v.X .. ' ' .. v.Y", "1 5"},
           {fresh + "c.GetMinVersion().X = 3", "nil", kConstMember},
           {fresh + "c.SetId('first') local id = c.GetId() c.SetId('second') return id.c_str() .. ' ' .. "
                    "c.GetId().c_str() .. ' ' .. __get_typeex(id)",
            "first second std.wstring owned"},
           {fresh + "c.SetAverageRating(4.5) return c.GetAverageRating()", "4.5"},
           {fresh + "c.SetGUIDStr(std.wstring('{g}')) return c.GetGUIDStr().c_str()", "{g}"},
           {fresh + "local t = wz.gui.Time() t.wYear = 2010 c.SetLastUpdate(t) t.wYear = 1 "
                    "return c.GetLastUpdate().wYear .. ' ' .. __get_typeex(c.GetLastUpdate())",
            "2010 wz.gui.Time owned"},
           // The modifiable path is the campaign's own; the const one reads it.
           {fresh + "c.SetFilePath('a.zcp') c.GetFilePath().append('x') "
                    "return __const(c).GetFilePath().c_str() .. ' ' .. __get_typeex(__const(c).GetFilePath())",
            "a.zcpx std.wstring const"},
           {fresh + "c.SetBonusBrickTemplate('slab') return LE.BonusBrickTemplate(c)", "slab"},
           {fresh + "return __get_typeex(c.GetLevelThumbnail(0))", "wz.graphics.CAnimatedTexture"},
           {fresh + "c.LoadLevelsThumbnails() return c.EnumLevels()", "0"},
           // Saved with force, it loads back into another campaign.
           {fresh + "c.SetGUIDStr('{saved}') c.SetFilePath('saved.zcp') c.Save(true) "
                    "local d = q5.le.CCampaign() return tostring(d.Load('saved.zcp', true)) .. ' ' .. "
                    "d.GetGUIDStr().c_str() .. ' ' .. tostring(d.Load('none.zcp', false))",
            "true {saved} false"},
           {fresh + "return c.SetMinVersion('a', 1)", "nil", kNoMatch},
           {fresh + "return c.AddFlags(nil)", "nil", kNoMatch},
           {fresh + "return __const(c).SetId('x')", "nil", kNoMatch},
           {fresh + "return c.SetLastUpdate(5)", "nil", kNoMatch},
           {fresh + "return c.Load()", "nil", kNoMatch},
       }},
      {"q5.le.CCampaigns",
       {
           {"return q5.le.CCampaigns().EnumCampaigns()", "0"},
           // The collection keeps a copy: later changes of the script's campaign stay its own.
           {list + "c.SetId('changed') return s.EnumCampaigns() .. ' [' .. s.GetCampaign(0).GetId().c_str() .. ']'",
            "1 []"},
           {list + "s.AddCampaign(s.GetCampaign(0), false) return s.EnumCampaigns()", "1"},
           {list + "return s.GetCampaign(s.EnumCampaigns())", "nil"},
           {list + "return s.GetCampaignByGUID('{a}').GetGUIDStr().c_str() .. ' ' .. tostring(s.GetCampaignByGUID('{b}'))",
            "{a} nil"},
           {list + "return s.GetCampaign(0).GetFilePath().c_str():find('%.zcp$') ~= nil", "true"},
           {list + "s.RemoveCampaign(c) return s.EnumCampaigns()", "0"},
           {list + "s.RemoveCampaign(c.GetGUIDStr()) return s.EnumCampaigns()", "0"},
           {list + "s.RemoveCampaign('{none}') return s.EnumCampaigns()", "1"},
           {"local s = q5.le.CCampaigns() local p = s.MakeFilePath() return p.c_str():find('properties') ~= nil and "
            "p.c_str():find('%.zcp$') ~= nil and s.MakeFilePath().c_str() ~= p.c_str()",
            "true"},
           {"local s = q5.le.CCampaigns() s.Load() s.Save() return s.EnumCampaigns() .. ' ' .. "
            "tostring(T.Exists('properties/campaigns/misc.xml'))",
            "0 true"},
           {list + "s.ClearCache() return s.EnumCampaigns()", "1"},
           {"return __const(q5.le.CCampaigns()).EnumCampaigns()", "0"},
           {list + "return s.AddCampaign(c)", "nil", kNoMatch},
           {list + "return s.RemoveCampaign(5)", "nil", kNoMatch},
           {list + "return s.GetCampaign('x')", "nil", kNoMatch},
           {list + "return __const(s).RemoveCampaign(c)", "nil", kNoMatch},
       }},
      {"q5.le.g_Campaigns",
       {{"local a = q5.le.g_Campaigns.Instance() local b = q5.le.g_Campaigns.Instance() a = nil collectgarbage() "
         "collectgarbage() return tostring(LE.IsCampaigns(b)) .. ' ' .. __get_typeex(b)",
         "true q5.le.CCampaigns"}}},
      {"q5.le.Brick",
       {
           {brick + "b.Hp = 3.9 local a = b.Hp b.Hp = -3.9 local c = b.Hp b.Hp = true return a .. ' ' .. c .. ' ' .. b.Hp",
            "3 -3 1"},
           {brick + "O = function() return b.Hp end b.Hp = 'x'", "2", kBrickConvert},
           {brick + "O = function() return b.Hp end b.Hp = nil", "2", kBrickConvert},
           {brick + "b.Flags = -1 return string.format('%.0f', b.Flags)", "4294967295"},
           {brick + "O = function() return b.Flags end b.Flags = {}", "0", kBrickConvert},
           {brick + "O = function() return b.PhysicalState end b.PhysicalState = 1", "0",
            "MemberClass::PerformNewIndexOperator: left value has no assign operator.\n"},
           {brick + "b.Pos.X = 5 b.Size = wz.misc.FloatVector(8, 4) return b.Pos.X .. ' ' .. b.Size.Y", "5 4"},
           {brick + "b.Id = 'named' b.Angle = 0.5 b.Mass = 3 b.Score = 9 b.LightK = 0.25 b.Color.Red = 7 "
                    "return table.concat({b.Id.c_str(), b.Angle, b.Mass, b.Score, b.LightK, b.Color.Red}, ' ')",
            "named 0.5 3 9 0.25 7"},
           // The template gives its values; the record's template reads as a const template.
           {brick + "b.SetTemplate(T.CircleTemplate()) return table.concat({b.Template.GetId().c_str(), b.Hp, "
                    "b.Score, b.Mass, b.PhysicalState, __get_typeex(b.Template)}, ' ')",
            "round 5 70 2.5 2 q5.CBrickTemplate const owned"},
           {brick + "return b.Template", "nil"},
           {brick + "b.Template = T.CircleTemplate()", "nil", "can't assign - no setter available"},
           {brick + "return b.SetTemplate(nil)", "nil", kNoMatch},
           {brick + "return b.SetTemplate(q5.le.CCampaign())", "nil", kNoMatch},
           {brick + "__const(b).Hp = 1", "nil", kConstMember},
       }},
  };
}

// Adds the LE helpers to the game's script host. Tests that need no helper use this fixture as
// well, for the host, the application and the work folder of its base.
class Q5LevelEditorTable : public Q5GameTable {
 protected:
  void SetUp() override {
    Q5GameTable::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so without this check the
    // registration would go on with a host that may not have been made.
    if (HasFatalFailure()) return;
    // IsCampaigns compares addresses, which tells the real singleton from another collection with
    // the same content; the script side could not show that difference.
    lua->Register(sbind::CreateNamespace("LE")
                      ->AddFunction(sbind::NewFunctionClass("IsCampaigns", &IsCampaigns))
                      ->AddFunction(sbind::NewFunctionClass("BonusBrickTemplate", &BonusBrickTemplate)));
  }
};

// Rows that read files make them first: the campaign saved as saved.zcp is loaded back within the
// same chunk, and misc.xml is looked for after Save in its own chunk.
TEST_F(Q5LevelEditorTable, EveryRowGivesItsValueAndReport) { ExpectRows(LevelEditorRows()); }

// A campaign removed from its collection while a script holds it is refused from then on, with
// what was reached from it; the collection's others stay valid while it grows.
TEST_F(Q5LevelEditorTable, ARemovedCampaignIsRefusedNeverUsed) {
  // Puts {1}, {2} and {3} into the singleton and keeps handles in globals, so that they outlive
  // this chunk. FIRST is found by index and SECOND by GUID; PATH and THUMB are reached through
  // SECOND and must end with it.
  ASSERT_TRUE(Run("S = q5.le.g_Campaigns.Instance() "
                  "for i = 1, 3 do local c = q5.le.CCampaign() c.SetGUIDStr('{' .. i .. '}') S.AddCampaign(c, false) end "
                  "FIRST = S.GetCampaign(0) SECOND = S.GetCampaignByGUID('{2}') PATH = SECOND.GetFilePath() "
                  "THUMB = SECOND.GetLevelThumbnail(0)"));
  // The rows build on each other. The first grows the collection from 3 to 60 campaigns, which
  // would expose handles that depend on where the elements are stored. Removing SECOND and then
  // FIRST leaves 58, with {3} at index 0. A method called on a removed campaign reports
  // kNullObject, while passing it as an argument reports kNoMatch.
  ExpectRows({{"q5.le.CCampaigns",
               {
                   {"for i = 4, 60 do local c = q5.le.CCampaign() c.SetGUIDStr('{' .. i .. '}') S.AddCampaign(c, false) end "
                    "return FIRST.GetGUIDStr().c_str() .. ' ' .. SECOND.GetGUIDStr().c_str()",
                    "{1} {2}"},
                   {"S.RemoveCampaign(SECOND) return FIRST.GetGUIDStr().c_str()", "{1}"},
                   {"return SECOND.GetGUIDStr()", "nil", kNullObject},
                   {"return PATH.c_str()", "nil", kNullObject},
                   {"return THUMB.GetWidth()", "nil", kNullObject},
                   {"return S.RemoveCampaign(SECOND)", "nil", kNoMatch},
                   {"S.RemoveCampaign(FIRST.GetGUIDStr()) return FIRST.GetFlags()", "nil", kNullObject},
                   {"return S.EnumCampaigns() .. ' ' .. S.GetCampaign(0).GetGUIDStr().c_str()", "58 {3}"},
               }}});
}

// A campaign's thumbnails end when the campaign's collection drops its caches.
TEST_F(Q5LevelEditorTable, ThumbnailsEndWithTheCache) {
  // S and THUMB carry over from the first row to the next two. A width of 0 is the answer of a
  // live thumbnail, here of a campaign without levels, while nil with kNullObject is that of an
  // ended one. ClearCache leaves the campaign in place, so a thumbnail asked for afterwards works
  // again.
  ExpectRows({{"q5.le.CCampaigns",
               {
                   {"S = q5.le.CCampaigns() local c = q5.le.CCampaign() c.SetGUIDStr('{t}') S.AddCampaign(c, false) "
                    "THUMB = S.GetCampaign(0).GetLevelThumbnail(0) return THUMB.GetWidth()",
                    "0"},
                   {"S.ClearCache() return THUMB.GetWidth()", "nil", kNullObject},
                   {"return S.GetCampaign(0).GetLevelThumbnail(0).GetWidth()", "0"},
                   // A script's own campaign keeps living while a thumbnail of it does.
                   {"local c = q5.le.CCampaign() c.SetId('own') OWN = c.GetLevelThumbnail(0) c = nil collectgarbage() "
                    "collectgarbage() return OWN.GetWidth()",
                    "0"},
               }}});
}

// Removing a campaign deletes its archive only inside the campaign folders.
TEST_F(Q5LevelEditorTable, RemovingACampaignDeletesOnlyArchivesOfTheCampaignFolders) {
  // The file has to exist beforehand, or its survival could not be seen. The script's relative
  // name 'outside.zcp' is expected to find it in the work folder.
  WriteFile(work.Path() / "outside.zcp", "not to be deleted");
  // In the second row the path comes from the stored copy, since the script's c was never given
  // one, and is taken before the removal ends that copy. The value of saved shows that the archive
  // was there, so the later false means it was deleted. RemoveCampaign(c) finds the stored
  // campaign although c is a separate object.
  ExpectRows({{"q5.le.CCampaigns",
               {
                   {"local s = q5.le.CCampaigns() local c = q5.le.CCampaign() c.SetGUIDStr('{o}') "
                    "c.SetFilePath('outside.zcp') s.AddCampaign(c, false) s.RemoveCampaign('{o}') "
                    "return s.EnumCampaigns() .. ' ' .. tostring(T.Exists('outside.zcp'))",
                    "0 true"},
                   {"local s = q5.le.CCampaigns() local c = q5.le.CCampaign() c.SetGUIDStr('{i}') s.AddCampaign(c, true) "
                    "local path = s.GetCampaign(0).GetFilePath().c_str() local saved = T.Exists(path) "
                    "s.RemoveCampaign(c) return tostring(saved) .. ' ' .. tostring(T.Exists(path))",
                    "true false"},
               }}});
}

// A campaign archive whose header does not read whole loads nothing into the script's campaign:
// Load gives false, and no level nor any value of the header is taken.
TEST_F(Q5LevelEditorTable, AnArchiveWhoseHeaderDoesNotReadWholeLoadsNothing) {
  // The archive's level entry, stored under the name "1" that the header's file attribute refers
  // to.
  const std::string level = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<level script=\"one\" >\n</level>\n";
  // Left without its closing tag, so each row decides how the header ends. The one level in it is
  // complete, which gives a cut header something readable that must still not be taken.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign ulevelid=\"3\" id=\"c\" "
                           "flags=\"3\" guid=\"{g}\" freelevelfile=\"3\" >\n<level id=\"a\" name=\"A\" "
                           "background=\"x\" file=\"1\" />\n";
  // The expected text is the result of Load, the number of levels and whether the GUID was taken:
  // "true 1 true" for the whole header, "false 0 false" for the cut ones.
  const struct {
    const char* name;
    std::string header;
    const char* expected;
  } rows[] = {
      {"a whole header", head + "</campaign>\n", "true 1 true"},
      {"a header cut after its first level", head, "false 0 false"},
      {"a header cut inside a tag", head + "<level id=\"b", "false 0 false"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, with the level entry intact, so the header is the only difference
    // between the rows.
    q5::test::WriteBytes((work.Path() / "header.zcp").string(),
                         q5::test::ArchiveBytes({{L"1", level}, {L"header", row.header}}));
    // A new campaign for each row, so no level or GUID can be left from the row before.
    EXPECT_EQ(Eval("local c = q5.le.CCampaign() return tostring(c.Load('header.zcp', true)) .. ' ' .. c.EnumLevels() "
                   ".. ' ' .. tostring(c.GetGUIDStr().c_str() == '{g}')"),
              row.expected);
    // Loading must leave the archive on disk as it was, also when it is refused. The comparison
    // relies on ArchiveBytes giving the same bytes for the same entries.
    EXPECT_EQ(q5::test::ReadBytes((work.Path() / "header.zcp").string()),
              q5::test::ArchiveBytes({{L"1", level}, {L"header", row.header}}));
  }
}

TEST_F(Q5LevelEditorTable, HostileArgumentsNeverBreakTheEditorTable) {
  // GONE is a handle whose campaign has been removed, and KEPT a live one that the list below
  // passes as const. Both are globals because the sweep's chunks name them.
  ASSERT_TRUE(Run("S = q5.le.CCampaigns() local c = q5.le.CCampaign() c.SetGUIDStr('{h}') S.AddCampaign(c, false) "
                  "GONE = S.GetCampaign(0) S.RemoveCampaign('{h}') KEPT = q5.le.CCampaign()"));
  TakeReports();
  // Lua expressions, not values. Beside wrong types there are real bound objects, some of which
  // fit a method, such as a template for SetTemplate or a time for SetLastUpdate, so that calls
  // also get past the argument check.
  const std::vector<std::string> hostile = {"'text'", "nil",           "-1",           "{}",
                                            "GONE",   "__const(KEPT)", "T.MakeBrick()", "T.CircleTemplate()",
                                            "wz.gui.Time()"};
  // The path names the class to sweep, and make is the Lua expression that gives an object to call
  // it on.
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"q5.le.CCampaign", "q5.le.CCampaign()"},
      {"q5.le.CCampaigns", "q5.le.CCampaigns()"},
      {"q5.le.Brick", "T.MakeBrick()"},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.path);
    // A result of 0 fails, so a sweep that did nothing cannot pass as a success.
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0);
    // Collects what the sweep left behind while this class is still named in the trace, so damage
    // done by its calls shows here. It runs twice because Lua frees a finalized userdata in a
    // later cycle than the one that calls its finalizer.
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  // The removed campaign's value is refused for every method.
  for (const std::string& method : MethodNames("q5.le.CCampaign")) {
    // The result is ignored because the call is meant to be refused; what counts is that the host
    // still computes 1 + 1 afterwards.
    lua->Run("return GONE." + method + "()");
    TakeReports();
    EXPECT_EQ(Eval("return 1 + 1"), "2");
  }
}

// In the background editor's mode the table does not exist.
TEST_F(Q5LevelEditorTable, TheBackgroundEditorHasNoLevelEditorTable) {
  // Checked first in the usual mode, so the nil below comes from the change of mode and not from a
  // misspelled name.
  EXPECT_EQ(Eval("return type(q5.le)"), "table");
  // Gives the pointer up without deleting it, before the application it came from is destroyed;
  // the new one is taken from GetMainLua in the same way.
  lua.release();
  app.reset();
  app = MakeGameApp(system);
  // Set before Init, so that the application starts up in this mode.
  app->SetMode(q5::IGameApplication::ModeBackgroundEditor);
  ASSERT_TRUE(app->Init());
  lua.reset(app->GetMainLua());
  EXPECT_EQ(Eval("return type(q5.le)"), "nil");
  // The rest of the q5 table is still registered, so just the level editor's part is left out.
  EXPECT_EQ(Eval("return type(q5.CProfile)"), "table");
}

}  // namespace wz::test
