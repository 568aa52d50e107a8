// The brick-template registry over the two settings files in a temporary game folder: the order
// of settings, lookups, duplicate ids, loading twice, saving each setting to its own file, the
// settings root's copies of the files, failed saves, damaged files kept aside before a save and
// unreadable ones never saved over, and the game's own demo setting.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/core/TempFolder.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"


namespace q5 {
namespace {

// The tests write small settings files, load them through the one shared registry and compare its
// list as the compact text Describe makes. The fixture makes a temporary folder the current one,
// so the relative "properties/..." paths stay inside it. The registry outlives each fixture, so a
// test loads its own files before it looks at the list. Save tests then read the files back as raw
// bytes, and often load them again, to show that the list, the files and the settings root still
// agree.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file if it is there. The stream is a temporary that closes at the end of the
// statement, so the whole text is on disk before the next load; binary mode keeps the bytes as
// given, which the byte-for-byte comparisons rely on.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// `extra` goes into the tag as it stands, so a caller passes whole attributes such as score='1'.
// Nothing is escaped: an id must not hold quotes, "<" or "&".
std::string Template(const std::string& id, const std::string& extra = "") {
  return "<brick_template id=\"" + id + "\" " + extra + "/>";
}

// The root name is a parameter so that a test can also build a well-formed file with the wrong
// root, which the registry must treat differently from a damaged one.
std::string SettingsFile(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">\n";
}

// With no templates this still writes an empty BrickTemplates element. Cases about a setting
// without that element, or without an id, spell out their XML by hand.
std::string Setting(const std::string& id, const std::string& templates) {
  return "<setting id=\"" + id + "\"><BrickTemplates>" + templates + "</BrickTemplates></setting>";
}

// The list as "name:user:id,id;" for each setting, in order.
std::string Describe(const CBrickTemplateRegistry& registry) {
  std::string text;
  for (const CBrickTemplateSetting& setting : registry.GetSettings()) {
    text += wz::misc::WideToAnsi(setting.name) + (setting.user ? ":u:" : ":p:");
    // The entries come in the order of the map's keys, not in file order: a setting written as
    // "shared", "b1" is listed as "b1,shared,".
    for (const auto& entry : setting.templates) {
      text += wz::misc::WideToAnsi(entry.first);
      // A template also carries the name of its setting. A mismatch with the setting that holds it
      // shows up in the text, as "a1(setting A)," under B, so each comparison of the list checks
      // that link too.
      if (entry.second->GetSetting() != setting.name) text += "(setting " + wz::misc::WideToAnsi(entry.second->GetSetting()) + ")";
      text += ",";
    }
    text += ";";
  }
  return text;
}

// Gives each test an effect rig, whose settings root receives the copies of the loaded files, and
// an empty game folder as the current one.
class BrickTemplateRegistryTest : public ::testing::Test {
 protected:
  // The effect definitions are loaded before the folder changes, and the folder changes before a
  // test writes a file. getcwd with a null buffer allocates the result itself, hence the free,
  // which accepts null as well.
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time `folder` goes away.
  void TearDown() override {
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }
  void WriteSettings(const std::string& body) { WriteFile("properties/settings.xml", SettingsFile("Q5Settings", body)); }
  void WriteUser(const std::string& body) { WriteFile("properties/usersettings.xml", SettingsFile("UserQ5Settings", body)); }
  // Counts the root's children of that name: 0 when the file was missing or could not be used, 1
  // after a load. A 2 would mean that a reload added a copy instead of replacing the old one.
  int RootChildren(const wchar_t* name) { return rig.GetSettings().EnumChildren(name); }

  test::EffectRig rig;
  wz::test::TempFolder folder;
  // A reference to the program's single registry, not a fresh one. What an earlier test loaded is
  // still in it when the next test begins.
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();

 private:
  std::string m_OldFolder;
};

TEST_F(BrickTemplateRegistryTest, TheProgramsSettingsComeFirstAndWinLookups) {
  // "shared" stands in three settings with the scores 10, 20 and 30, so the score that a lookup
  // returns tells which setting it was found in.
  WriteSettings(Setting("A", Template("a1", "score='1'") + Template("shared", "score='10'")) +
                Setting("B", Template("shared", "score='20'") + Template("b1")));
  WriteUser(Setting("U", Template("shared", "score='30'") + Template("u1")));
  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), "A:p:a1,shared,;B:p:b1,shared,;U:u:shared,u1,;");
  ASSERT_NE(registry.FindBrickTemplate(L"shared"), nullptr);
  // The settings are searched in list order, the program's before the user's, and the first hit
  // wins: A's 10, not B's 20 or U's 30.
  EXPECT_EQ(registry.FindBrickTemplate(L"shared")->GetScore(), 10);
  EXPECT_EQ(registry.FindBrickTemplate(L"shared")->GetSetting(), L"A");
  EXPECT_EQ(registry.FindBrickTemplate(L"u1")->GetSetting(), L"U");
  EXPECT_EQ(registry.FindBrickTemplate(L"nothing"), nullptr);
  EXPECT_EQ(registry.FindBrickTemplate(L""), nullptr);
  EXPECT_EQ(registry.FindSetting(L"B")->name, L"B");
  EXPECT_EQ(registry.FindSetting(L"U")->user, true);
  // Names match exactly, so another case or a trailing space finds nothing. The miss is the list's
  // end iterator, which a caller must compare before using it.
  EXPECT_EQ(registry.FindSetting(L"b"), registry.GetSettings().end());
  EXPECT_EQ(registry.FindSetting(L"B "), registry.GetSettings().end());
  // A template made now belongs to the first setting.
  EXPECT_EQ(CBrickTemplate().GetSetting(), L"A");
  // Each file's root element now stands once in the settings root.
  EXPECT_EQ(RootChildren(L"Q5Settings"), 1);
  EXPECT_EQ(RootChildren(L"UserQ5Settings"), 1);
}

TEST_F(BrickTemplateRegistryTest, LoadingTwiceGivesTheSameList) {
  WriteSettings(Setting("A", Template("a1") + Template("a2")));
  WriteUser(Setting("U", Template("u1")));
  registry.LoadSettingsFiles();
  const std::string first = Describe(registry);
  // A load replaces the list and the root's copies. If it appended, the text would hold A and U
  // twice and the counts below would be 2.
  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), first);
  EXPECT_EQ(RootChildren(L"Q5Settings"), 1);
  EXPECT_EQ(RootChildren(L"UserQ5Settings"), 1);
}

TEST_F(BrickTemplateRegistryTest, ElementsAreReadAsTheFormatSays) {
  // `body` is the content of the program's root element and `expected` the whole list after
  // loading it. No user file is written here, so each setting is marked ":p:".
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"only settings are settings, before and after the first",
       "<other id='before'/>" + Setting("A", Template("a")) + "<group id='G'><BrickTemplates>" + Template("g") +
           "</BrickTemplates></group>",
       "A:p:a,;"},
      {"a setting without BrickTemplates is empty", "<setting id='E'/>" + Setting("F", ""), "E:p:;F:p:;"},
      {"a setting without id has an empty name", "<setting>" + std::string("<BrickTemplates>") + Template("x") +
                                                     "</BrickTemplates></setting>",
       ":p:x,;"},
      {"only the templates of BrickTemplates are templates", Setting("A", "<anything id='y'/>" + Template("x")),
       "A:p:x,;"},
      {"no setting at all", "<other/>", ""},
      {"the first of two ids stays", Setting("A", Template("d", "score='1'") + Template("d", "score='2'")), "A:p:d,;"},
      {"templates are ordered by UTF-16 code units",
       Setting("A", Template("\xef\xbc\xa1") + Template("\xf0\x9f\x98\x80") + Template("z")),
       "A:p:z,\xf0\x9f\x98\x80,\xef\xbc\xa1,;"},
  };
  // In the last case the four-byte UTF-8 id comes before the three-byte one. In UTF-16 it starts
  // with a surrogate, D800 to DBFF, which is below the other id's single unit, while comparing
  // whole code points would swap the two.
  for (const Case& c : cases) {
    WriteSettings(c.body);
    registry.LoadSettingsFiles();
    EXPECT_EQ(Describe(registry), c.expected) << c.name;
  }
  // A repeated id is damage: the first template is used, and the file is kept aside before the
  // first save writes it without the second; the user is told once.
  const std::string repeated = SettingsFile("Q5Settings", Setting("A", Template("d", "score='1'") +
                                                                        Template("d", "score='2'")));
  // The text is held in a variable so that the copy kept aside can be compared with it byte for
  // byte.
  WriteFile("properties/settings.xml", repeated);
  // The loop above has already loaded a file with a repeated id. Clearing its record makes the
  // single report expected below belong to this load.
  wz::core::ClearDamagedFiles();
  registry.LoadSettingsFiles();
  EXPECT_EQ(registry.FindBrickTemplate(L"d")->GetScore(), 1);
  // Taking the reports also empties the list, so each later call returns just what was reported
  // since the one before.
  std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].reason, L"holds the template id \"d\" twice in the setting \"A\"");
  // Loading only notes the damage. The copy is made by the save, the step that would otherwise
  // lose the second template.
  EXPECT_FALSE(std::filesystem::exists("properties/settings.xml.damaged-1"));
  ASSERT_TRUE(registry.SaveSettingsFiles());
  EXPECT_EQ(ReadFile("properties/settings.xml.damaged-1"), repeated);
  told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);  // now naming the copy
  EXPECT_FALSE(told[0].keptAs.empty());
  // The file on disk now holds one "d", so this load finds no damage and the last check for
  // reports comes back empty.
  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), "A:p:d,;");
  EXPECT_EQ(registry.FindBrickTemplate(L"d")->GetScore(), 1);
  EXPECT_EQ(ReadFile("properties/settings.xml").find("score=\"2\""), std::string::npos);
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
  // The record of damaged files is shared by the whole process, so it is cleared again for the
  // tests that follow.
  wz::core::ClearDamagedFiles();
}

TEST_F(BrickTemplateRegistryTest, SavingWritesEachSettingToItsOwnFile) {
  WriteSettings(Setting("A", Template("a1", "max_hp='2'")) + Setting("B", ""));
  WriteUser(Setting("U", Template("u1")));
  registry.LoadSettingsFiles();
  // The editors change the list in place: a new template in U, one moved from A to B.
  CBrickTemplatePtrT added(new CBrickTemplate());
  added->SetId(L"u2");
  // A new template starts out in the first setting, here A, so its own setting name must be
  // changed to match the list it is put in.
  added->SetSetting(L"U");
  // The map key has to be the template's id, since lookups and the order of the list go by the
  // key. The iterator is used unchecked because U was just loaded.
  registry.FindSetting(L"U")->templates[L"u2"] = added;
  // This pointer keeps the template alive between the erase from A and the insert into B.
  CBrickTemplatePtrT moved = registry.FindSetting(L"A")->templates[L"a1"];
  registry.FindSetting(L"A")->templates.erase(L"a1");
  moved->SetSetting(L"B");
  registry.FindSetting(L"B")->templates[L"a1"] = moved;
  // At this point the text is "A:p:;B:p:a1,;U:u:u1,u2,;". It must be the same after the save and
  // again after the reload.
  const std::string before = Describe(registry);
  ASSERT_TRUE(registry.SaveSettingsFiles());
  EXPECT_EQ(Describe(registry), before) << "saving leaves the list";

  const std::string settings = ReadFile("properties/settings.xml");
  // rfind with position 0 asks whether the file starts with this text. The prefix fixes the CRLF
  // line ends, the order of the settings and the self-closing tag for A, which has lost its last
  // template.
  EXPECT_EQ(settings.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Q5Settings >\r\n<setting id=\"A\" >\r\n"
                           "<BrickTemplates />\r\n</setting>\r\n<setting id=\"B\" >\r\n<BrickTemplates >\r\n"
                           "<brick_template id=\"a1\" ",
                           0),
            0u)
      << settings;
  EXPECT_EQ(settings.find("u1"), std::string::npos);
  const std::string user = ReadFile("properties/usersettings.xml");
  EXPECT_NE(user.find("<UserQ5Settings >\r\n<setting id=\"U\" >"), std::string::npos) << user;
  EXPECT_LT(user.find("id=\"u1\""), user.find("id=\"u2\""));
  EXPECT_EQ(user.find("a1"), std::string::npos);

  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), before);
  // 2 can only have come from the file: a missing max_hp reads as 1 and a newly made template has
  // 3.
  EXPECT_EQ(registry.FindBrickTemplate(L"a1")->GetMaxHp(), 2);
}

TEST_F(BrickTemplateRegistryTest, WithoutTheUsersFileSavingWritesAnEmptyRoot) {
  WriteSettings(Setting("A", Template("a1")));
  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), "A:p:a1,;");
  // A missing user file puts nothing into the settings root, yet the save below creates the file
  // with an empty root element.
  EXPECT_EQ(RootChildren(L"UserQ5Settings"), 0);
  ASSERT_TRUE(registry.SaveSettingsFiles());
  EXPECT_EQ(ReadFile("properties/usersettings.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<UserQ5Settings />\r\n");
  // Neither file: nothing at all, and a save writes two empty roots.
  std::filesystem::remove("properties/settings.xml");
  // The save above created this file, so it has to be removed as well to get the state with
  // neither file.
  std::filesystem::remove("properties/usersettings.xml");
  registry.LoadSettingsFiles();
  EXPECT_TRUE(registry.GetSettings().empty());
  EXPECT_EQ(RootChildren(L"Q5Settings"), 0);
  // With no setting loaded there is no first one to belong to, so the name is empty.
  EXPECT_EQ(CBrickTemplate().GetSetting(), L"");
  ASSERT_TRUE(registry.SaveSettingsFiles());
  EXPECT_EQ(ReadFile("properties/settings.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Q5Settings />\r\n");
}

TEST_F(BrickTemplateRegistryTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  WriteSettings(Setting("A", Template("a1")));
  WriteUser(Setting("U", Template("u1")));
  registry.LoadSettingsFiles();
  // Two hundred more templates make the new text far longer than the limit set below, so the write
  // gets under way before it fails.
  for (int i = 0; i < 200; ++i) {
    CBrickTemplatePtrT more(new CBrickTemplate());
    more->SetId(L"more" + std::to_wstring(i));
    registry.FindSetting(L"U")->templates[more->GetId()] = more;
  }
  const std::string old = ReadFile("properties/usersettings.xml");
  // Files may grow no larger than the old one while the save runs: the write fails part way.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write returns an error instead, the case under test.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Leaves 64 bytes beyond the old size. Just the soft limit is lowered, so it can be raised again
  // afterwards.
  small.rlim_cur = old.size() + 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool user = registry.SaveSettingsFile(CBrickTemplateRegistry::kUserSettingsFile,
                                              CBrickTemplateRegistry::kUserSettingsRoot, true);
  // The limit holds for each file the process writes, so it and the signal handler are put back
  // before the first check.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(user);
  // The failed write must leave the earlier text whole, neither cut short nor partly replaced.
  EXPECT_EQ(ReadFile("properties/usersettings.xml"), old);
  // A file that cannot be opened for writing (a folder in its place) fails the pair.
  std::filesystem::remove("properties/usersettings.xml");
  std::filesystem::create_directory("properties/usersettings.xml");
  // One failure makes the result false, but it does not stop the other file from being written, as
  // the last check shows.
  EXPECT_FALSE(registry.SaveSettingsFiles());
  EXPECT_TRUE(std::filesystem::is_directory("properties/usersettings.xml"));
  EXPECT_NE(ReadFile("properties/settings.xml").find("a1"), std::string::npos) << "the other file is still written";
}

TEST_F(BrickTemplateRegistryTest, AFileThatCannotBeReadIsKeptAsideOrNotSavedOver) {
  WriteSettings(Setting("A", Template("a1")));
  const std::string good = SettingsFile("UserQ5Settings", Setting("U", Template("u1") + Template("u2")));
  const std::string emptyRoot = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<UserQ5Settings />\r\n";
  const std::string copy = "properties/usersettings.xml.damaged-1";
  // Saved: written over with no copy. KeptAside: copied first, then written over. Refused: left as
  // it is, and the save returns false.
  enum Outcome { Saved, KeptAside, Refused };
  struct Case {
    const char* name;
    std::string text;
    Outcome outcome;
  } cases[] = {
      // Damaged: the first save copies the file aside, then writes what was read (nothing here).
      {"cut inside a tag", good.substr(0, good.find("u2") + 1), KeptAside},
      {"garbage", "\x01\x02 not xml at all", KeptAside},
      {"nested too deep", [] {
         // A hundred elements opened inside each other, none of them closed.
         std::string deep = "<UserQ5Settings>";
         for (int i = 0; i < 100; ++i) deep += "<a>";
         return deep;
       }(), KeptAside},
      // Whole, but not the user's file: never saved over.
      {"another root element", SettingsFile("Q5Settings", Setting("U", Template("u1"))), Refused},
      {"empty", "", Saved},
  };
  // The program's file stays readable throughout, so "A:p:a1,;" is expected whatever the user's
  // file holds.
  for (const Case& c : cases) {
    WriteFile("properties/usersettings.xml", c.text);
    // Made anew for each case and before the load, so it catches the messages of both the load and
    // the save and none from an earlier case.
    wz::test::LogCapture log;
    registry.LoadSettingsFiles();
    EXPECT_EQ(Describe(registry), "A:p:a1,;") << c.name;
    EXPECT_EQ(RootChildren(L"UserQ5Settings"), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(copy)) << c.name << ": reading copies nothing";
    EXPECT_EQ(registry.SaveSettingsFiles(), c.outcome != Refused) << c.name;
    switch (c.outcome) {
      case KeptAside:
        EXPECT_EQ(ReadFile(copy), c.text) << c.name;
        EXPECT_EQ(ReadFile("properties/usersettings.xml"), emptyRoot) << c.name;
        EXPECT_TRUE(log.ContainsText(L"Brick templates: \"properties/usersettings.xml\" is kept as \"" +
                                     wz::misc::AnsiToWide(std::filesystem::absolute(copy).string()) +
                                     L"\" before it is written over"))
            << c.name;
        // Saved again: the copy is not made twice.
        EXPECT_TRUE(registry.SaveSettingsFiles()) << c.name;
        EXPECT_FALSE(std::filesystem::exists("properties/usersettings.xml.damaged-2")) << c.name;
        EXPECT_EQ(ReadFile(copy), c.text) << c.name;
        // Removed so that the next damaged case gets the name ending in "-1" again and the check
        // after the switch holds for each outcome.
        std::filesystem::remove(copy);
        break;
      case Refused:
        EXPECT_EQ(ReadFile("properties/usersettings.xml"), c.text) << c.name;
        // Two messages are expected: this one says that the file does not have the root element
        // asked for, the next one that the save passed it by.
        EXPECT_TRUE(log.Contains(L"lua", 30,
                                 L"Brick templates: \"properties/usersettings.xml\" cannot be read as "
                                 L"\"UserQ5Settings\"; it will not be saved over"))
            << c.name;
        EXPECT_TRUE(log.Contains(L"lua", 30,
                                 L"Brick templates: \"properties/usersettings.xml\" was not readable when loaded; not "
                                 L"saved over"))
            << c.name;
        break;
      case Saved:
        // An empty file has nothing to lose, so it is written over without a copy.
        EXPECT_EQ(ReadFile("properties/usersettings.xml"), emptyRoot) << c.name;
        break;
    }
    EXPECT_FALSE(std::filesystem::exists(copy)) << c.name;
    // The program's own file is still written.
    EXPECT_NE(ReadFile("properties/settings.xml").find("a1"), std::string::npos) << c.name;
  }
  // Once the file reads again, it is saved as usual.
  WriteFile("properties/usersettings.xml", good);
  // Whether a file may be saved over is decided by the latest load, so the repaired file must be
  // loaded before the save can succeed.
  registry.LoadSettingsFiles();
  EXPECT_EQ(Describe(registry), "A:p:a1,;U:u:u1,u2,;");
  EXPECT_TRUE(registry.SaveSettingsFiles());
}

TEST_F(BrickTemplateRegistryTest, TheDemoSettingHasItsTemplatesAndPictures) {
  const std::filesystem::path data = std::filesystem::path(WZ_DATA_DIR);
  ASSERT_TRUE(std::filesystem::exists(data / "properties/settings.xml")) << data;
  // The game's data comes without a user file, which is why exactly one setting, marked as the
  // program's, is expected below.
  EXPECT_FALSE(std::filesystem::exists(data / "properties/usersettings.xml"));
  test::EffectScene scene;  // a renderer and resource manager; its own folder is the current one
  ASSERT_TRUE(scene.ok);
  // Without the recursive option this copies the files directly in "properties" and no subfolders;
  // the pictures below are copied with theirs.
  std::filesystem::copy(data / "properties", "properties");
  std::filesystem::copy(data / "images", "images", std::filesystem::copy_options::recursive);
  wz::core::CSettings resources;
  ASSERT_TRUE(resources.LoadXml(L"properties/resources.xml"));
  // The resources are loaded before the templates, in the same order as at the game's start.
  scene.manager->LoadResources(resources);

  registry.LoadSettingsFiles();
  ASSERT_EQ(registry.GetSettings().size(), 1u);
  const CBrickTemplateSetting& demo = registry.GetSettings().front();
  EXPECT_EQ(demo.name, L"Demo");
  EXPECT_FALSE(demo.user);
  // `images` is the number of picture steps. The shape numbers follow the ids: 0 for the
  // rectangles, 1 for the triangles and 2 for the circles.
  struct Expect {
    const wchar_t* id;
    int shape, maxHp;
    unsigned flags;
    std::size_t images;
  } expected[] = {
      {L"demo_rect1", 0, 1, 0, 1},    {L"demo_rect2", 0, 2, 0, 2},     {L"demo_rect3", 0, 3, 0, 3},
      {L"demo_triangle", 1, 1, 0, 1}, {L"demo_circle", 2, 1, 0, 1},    {L"demo_immortal", 0, 1, 5, 1},
      {L"demo_explosive", 0, 1, 0, 1}, {L"demo_gem", 0, 1, 0, 1},     {L"demo_phasing", 0, 1, 0, 1},
      {L"demo_hard_side", 0, 3, 2, 3},
      {L"demo_shake", 0, 2, 0, 2},    {L"demo_size", 0, 2, 0, 2},
      {L"demo_lit_rect", 0, 2, 0, 2}, {L"demo_lit_triangle", 1, 1, 0, 1}, {L"demo_lit_circle", 2, 1, 0, 1},
  };
  // The equal count, together with finding each listed id, shows that the setting holds no
  // template missing from this table.
  EXPECT_EQ(demo.templates.size(), std::size(expected));
  for (const Expect& e : expected) {
    CBrickTemplatePtrT t = registry.FindBrickTemplate(e.id);
    ASSERT_NE(t, nullptr) << wz::misc::WideToAnsi(e.id);
    EXPECT_EQ(static_cast<int>(t->GetShape()), e.shape) << wz::misc::WideToAnsi(e.id);
    EXPECT_EQ(t->GetMaxHp(), e.maxHp) << wz::misc::WideToAnsi(e.id);
    EXPECT_EQ(t->GetFlags(), e.flags) << wz::misc::WideToAnsi(e.id);
    ASSERT_EQ(t->GetImages().size(), e.images) << wz::misc::WideToAnsi(e.id);
    // Each number of hit points a brick can have, from 1 to its maximum, must lead to a picture
    // whose texture was really loaded.
    for (int hp = 1; hp <= t->GetMaxHp(); ++hp) {
      const CVisualImage* image = t->GetImageForHp(hp);
      ASSERT_NE(image, nullptr) << wz::misc::WideToAnsi(e.id) << " hp " << hp;
      EXPECT_NE(image->GetImage().GetTexture(), nullptr) << wz::misc::WideToAnsi(image->GetImageId());
    }
  }
  const CBrickTemplatePtrT triangle = registry.FindBrickTemplate(L"demo_triangle");
  // The height is worked out from the width: 50 times the square root of 3, halved, is 43.301. The
  // picture is 44 high, the next whole number.
  EXPECT_NEAR(triangle->GetShapeSize().Y, 43.301f, 1e-3);
  EXPECT_EQ(triangle->GetImage()->GetImage().GetRect(), wz::misc::Rect<float>(0, 0, 50, 44));
  EXPECT_EQ(registry.FindBrickTemplate(L"demo_circle")->GetShapeSize(), wz::misc::Vector<float>(30, 30));
  EXPECT_EQ(registry.FindBrickTemplate(L"demo_explosive")->GetDestroyEffect()->GetId(), L"brick_explosion");
  const CBrickTemplatePtrT gem = registry.FindBrickTemplate(L"demo_gem");
  ASSERT_EQ(gem->GetEffects().size(), 1u);
  EXPECT_EQ(gem->GetEffects()[0]->GetId(), L"brick_gem_predraw_effect");
  // Distinct pictures for the steps of the three-step brick.
  const CBrickTemplatePtrT rect3 = registry.FindBrickTemplate(L"demo_rect3");
  EXPECT_NE(rect3->GetImageForHp(1)->GetImageId(), rect3->GetImageForHp(3)->GetImageId());
}

}  // namespace
}  // namespace q5
