// The comments and instructions a player or a level maker writes into a user file, through every
// writer of one (the profiles, options and records, the backgrounds, the campaign index, a
// campaign's header and levels, the brick templates' settings): after the program read the file,
// changed it (renamed, removed, moved or added an element) and saved it, an independent parse
// (expat, straight from the test) finds the file whole, the change in it, and every comment once,
// in the element it stood in and before the same element, whatever the order of the attributes
// and however many stood in an element the program writes empty. Rows for the hand edits that
// broke a save, and a seeded property walk over random edits of each writer's own file.

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editors/background/BackgroundsFile.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/ControlState.h"
#include "game/data/GameOptions.h"
#include "game/data/LevelData.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/level/Path.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/editors/background/CanvasRig.h"

namespace {

namespace fs = std::filesystem;
using q5::test::ReadBytes;
using q5::test::WriteBytes;

// ---- the independent judge ----------------------------------------------------------------------

// An element as the judge names it: its name and its key ("id", else "name", else "guid").
std::string Identity(const XML_Char* name, const XML_Char** attributes) {
  std::string key;
  int rank = 3;
  for (int i = 0; attributes[i]; i += 2) {
    const std::string attribute = attributes[i];
    const int r = attribute == "id" ? 0 : attribute == "name" ? 1 : attribute == "guid" ? 2 : 3;
    if (r < rank) {
      rank = r;
      key = attributes[i + 1];
    }
  }
  return std::string(name) + "[" + key + "]";
}

// Where each comment and instruction stands: the identities of its ancestors ("Profiles[]/profile[Bo]"),
// and the element after it among its siblings ("$" when it stands last).
struct Place {
  std::string parent;
  std::string next;
  bool operator==(const Place& other) const { return parent == other.parent && next == other.next; }
};
using Places = std::map<std::string, std::vector<Place>>;

// False when expat finds the text not well-formed.
bool FindPlaces(const std::string& text, Places& places) {
  struct Walk {
    std::vector<std::string> path;
    std::vector<std::vector<std::string>> waiting{{}};
    bool inDoctype = false;
    Places places;
    std::string Parent() const {
      std::string parent;
      for (const std::string& step : path) parent += (parent.empty() ? "" : "/") + step;
      return parent;
    }
    void Place(const std::string& next) {
      for (const std::string& text : waiting.back()) places[text].push_back({Parent(), next});
      waiting.back().clear();
    }
    static Walk& Of(void* data) { return *static_cast<Walk*>(data); }
    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
      Walk& walk = Of(data);
      const std::string identity = Identity(name, attributes);
      walk.Place(identity);
      walk.path.push_back(identity);
      walk.waiting.emplace_back();
    }
    static void End(void* data, const XML_Char*) {
      Walk& walk = Of(data);
      walk.Place("$");
      walk.path.pop_back();
      walk.waiting.pop_back();
    }
    static void Comment(void* data, const XML_Char* text) {
      if (!Of(data).inDoctype) Of(data).waiting.back().push_back(std::string("comment:") + text);
    }
    static void Instruction(void* data, const XML_Char* target, const XML_Char* text) {
      if (!Of(data).inDoctype)
        Of(data).waiting.back().push_back(std::string("instruction:") + target + (text && *text ? " " : "") + text);
    }
    static void Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { Of(data).inDoctype = true; }
    static void DoctypeEnd(void* data) { Of(data).inDoctype = false; }
  };
  XML_Parser parser = XML_ParserCreate(nullptr);
  Walk walk;
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, &Walk::Start, &Walk::End);
  XML_SetCommentHandler(parser, &Walk::Comment);
  XML_SetProcessingInstructionHandler(parser, &Walk::Instruction);
  XML_SetDoctypeDeclHandler(parser, &Walk::Doctype, &Walk::DoctypeEnd);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  walk.Place("$");
  places = std::move(walk.places);
  return ok;
}

// What the program did to the elements, as the judge must see it: renamed ones (old identity to
// new), removed ones (their comments go with them; those before them go before the next), ones
// whose fate the judge does not follow (placeholder rows a new record may push out: their
// comments may be gone), and what the save must hold to show the change was made.
struct Change {
  std::string what;
  std::map<std::string, std::string> renamed;
  std::set<std::string> removed;
  std::set<std::string> unsure;
  std::vector<std::string> holds;  // texts the saved file holds
  std::vector<std::string> lacks;  // texts it holds no more
};

std::string Mapped(const std::string& identity, const Change& change) {
  const auto found = change.renamed.find(identity);
  return found == change.renamed.end() ? identity : found->second;
}

// Every comment and instruction of `before` (the file as the hand left it) stands in `saved` once, in
// the element it stood in and before the same element (renamed as the program renamed them); none
// whose element the program removed, and none that `before` did not hold. Empty when so; else what
// is wrong, a line each.
std::string Judge(const std::string& before, const std::string& saved, const Change& change) {
  Places read;
  Places written;
  if (!FindPlaces(before, read)) return "the hand's file is not well-formed\n";
  if (!FindPlaces(saved, written)) return "the save is not well-formed\n";
  std::string wrong;
  for (const std::string& text : change.holds)
    if (saved.find(text) == std::string::npos) wrong += "the change is not in the save: " + text + "\n";
  for (const std::string& text : change.lacks)
    if (saved.find(text) != std::string::npos) wrong += "the save still holds " + text + "\n";
  for (const auto& [text, places] : read) {
    const auto found = written.find(text);
    const std::vector<Place> now = found == written.end() ? std::vector<Place>() : found->second;
    if (places.size() != 1) {
      wrong += text + ": stands " + std::to_string(places.size()) + " times in the hand's file\n";
      continue;
    }
    const Place& was = places[0];
    // Its parent, step by step, as the program left it.
    std::string parent;
    bool gone = false;
    bool unsure = false;
    for (std::size_t at = 0; at <= was.parent.size() && !was.parent.empty();) {
      const std::size_t end = std::min(was.parent.find('/', at), was.parent.size());
      const std::string step = was.parent.substr(at, end - at);
      gone = gone || change.removed.count(step);
      unsure = unsure || change.unsure.count(step);
      parent += (parent.empty() ? "" : "/") + Mapped(step, change);
      at = end + 1;
    }
    if (unsure && now.size() <= 1) continue;
    if (gone) {
      if (!now.empty()) wrong += text + ": its element was removed, but it is still there\n";
      continue;
    }
    if (now.size() != 1) {
      wrong += text + ": in " + was.parent + ", written " + std::to_string(now.size()) + " times\n";
      continue;
    }
    // Before an element that moved elsewhere (or whose fate the judge does not follow): wherever
    // that one went, once.
    if (change.unsure.count(was.next)) continue;
    if (now[0].parent != parent) wrong += text + ": was in " + parent + ", now in " + now[0].parent + "\n";
    const bool nextStays = !change.removed.count(was.next) && !change.unsure.count(was.next);
    if (nextStays && now[0].next != Mapped(was.next, change))
      wrong += text + ": stood before " + Mapped(was.next, change) + ", now before " + now[0].next + "\n";
  }
  for (const auto& [text, places] : written)
    if (!read.count(text)) wrong += text + ": written, but the hand's file did not hold it\n";
  return wrong;
}

// ---- hand edits on a writer's own text ----------------------------------------------------------

// The text with `inserted` put right after the first `marker` (after `from`).
std::string InsertAfter(const std::string& text, const std::string& marker, const std::string& inserted,
                        std::size_t from = 0) {
  const std::size_t at = text.find(marker, from);
  EXPECT_NE(at, std::string::npos) << marker << " in\n" << text;
  if (at == std::string::npos) return text;
  return text.substr(0, at + marker.size()) + inserted + text.substr(at + marker.size());
}

// The first element written empty that starts with `start`, opened to hold `inside`.
std::string IntoEmpty(const std::string& text, const std::string& start, const std::string& inside) {
  const std::size_t at = text.find(start);
  const std::size_t close = text.find("/>", at);
  EXPECT_NE(at, std::string::npos) << start;
  if (at == std::string::npos || close == std::string::npos) return text;
  std::size_t nameEnd = at + 1;
  while (nameEnd < text.size() && text[nameEnd] != ' ' && text[nameEnd] != '/' && text[nameEnd] != '\n') ++nameEnd;
  return text.substr(0, close) + ">" + inside + "</" + text.substr(at + 1, nameEnd - at - 1) + ">" +
         text.substr(close + 2);
}

constexpr const char* kConstants =
    "<Constants><bubble_help><actions><action name=\"first_gem\"/><action name=\"fast_ball\"/></actions>"
    "</bubble_help><records_table size=\"10\"/><default_options>"
    "<option id=\"screen_width\" value=\"1024\"/><option id=\"screen_height\" value=\"768\"/>"
    "<option id=\"graph_quality\" value=\"1\"/><option id=\"sound_volume\" value=\"0.5\"/>"
    "<option id=\"music_volume\" value=\"0.5\"/><option id=\"show_hint\" value=\"true\"/>"
    "<graph_quality level=\"1\" light=\"true\" back_type=\"1\"/>"
    "</default_options></Constants>";

const char* const kArchive = "properties/campaigns/000001.zcp";
const char* const kBackgrounds = "properties/backgrounds.xml";

class UserComments : public wz::test::CanvasRig {
 public:
  void SetUp() override {
    CanvasRig::SetUp();
    ASSERT_TRUE(wz::test::ParseXml(services->settings, kConstants));
    char* cwd = getcwd(nullptr, 0);
    m_Old = cwd;
    free(cwd);
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    fs::create_directories("saves");
    fs::create_directories("properties/campaigns");
    wz::core::ClearDamagedFiles();
  }
  void TearDown() override {
    for (const q5::bge::CBackgroundWidgetPtrT& made : canvases) owner->RemoveWidget(made.get());
    canvases.clear();
    wz::core::ClearDamagedFiles();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    EXPECT_EQ(chdir(m_Old.c_str()), 0);
    CanvasRig::TearDown();
  }

  // No report of any file, and no copy kept aside of `path`.
  void ExpectNothingKept(const std::string& path) {
    for (const wz::core::DamagedFile& told : wz::core::TakeDamagedFileReports())
      ADD_FAILURE() << "told: " << wz::misc::WideToUtf8(wz::core::DescribeDamagedFile(told));
    EXPECT_FALSE(fs::exists(path + ".damaged-1"));
  }

  // ---- the writers, each on a file of its own kind -----------------------------------------------

  std::string MakeProfiles() {
    q5::CProfileManager manager;
    manager.SetFolder(L"");
    for (const wchar_t* name : {L"Ann", L"Bo", L"Cy"}) {
      q5::CProfile* profile = manager.CreateProfile(name, std::wstring(name) == L"Bo");
      q5::CampaignInfo* campaign = profile->AddCampaign(q5::CampaignInfo(L"demo", -1.0f, L"c-" + std::wstring(name)));
      for (const wchar_t* difficulty : {L"Easy", L"Hard"}) {
        q5::DifficultyLevelInfo level(difficulty);
        level.TotalLevelsFinished = 2;
        campaign->AddDifficultyLevel(level);
      }
      profile->AddAction(L"first_gem");
    }
    EXPECT_TRUE(manager.Save());
    return ReadBytes("saves/saves.xml");
  }
  std::string MakeOptions() {
    q5::CGameOptions options;
    options.SetFolder(L"");
    for (const wchar_t* guid : {L"g1", L"g2", L"g3"}) {
      options.SetProfile(guid);
      options.SetSoundVolume(0.25f);
      options.UpdateLocalSettings();
    }
    EXPECT_TRUE(options.Save());
    return ReadBytes("saves/options.xml");
  }
  std::string MakeRecords() {
    q5::CRecordTable table;
    table.SetFolder(L"");
    table.AddRecord(q5::CProfile(L"Ann"), L"Normal", 900, 3, L"demo");
    table.AddRecord(q5::CProfile(L"Bo"), L"Normal", 500, 2, L"demo");
    EXPECT_TRUE(table.Save());
    return ReadBytes("saves/records.xml");
  }
  static std::string BackgroundElement(const std::string& name) {
    return "\t<background name=\"" + name + "\" setting=\"s\">\r\n\t<paths>\r\n"
           "\t\t<path  id=\"1\"  name=\"p" + name + "\"  lock=\"false\"  even_distribution=\"false\" >\r\n"
           "\t\t\t<point  x=\"1\"  y=\"2\"  line=\"0\" >\r\n\t\t\t\t<first  x=\"11\"  y=\"12\" />\r\n"
           "\t\t\t\t<second  x=\"13\"  y=\"14\" />\r\n\t\t\t</point>\r\n\t\t</path>\r\n\t</paths>\r\n\t<objects>\r\n"
           "\t\t\t<image  name=\"i" + name + "\"  res_id=\"red\"  description=\"\"  maintain_ratio=\"0\"  additive=\"0\"  "
           "fix_emiter=\"0\"  no_drag=\"0\"  begin_time=\"0\"  path=\"0\"  snap=\"0\" >\r\n"
           "\t\t\t\t<animation  behavior=\"loop\" >\r\n\t\t\t\t\t<state  time=\"0\"  x=\"10\"  y=\"20\" />\r\n"
           "\t\t\t\t\t<state  time=\"1\"  x=\"11\"  y=\"21\" />\r\n\t\t\t\t</animation>\r\n\t\t\t</image>\r\n"
           "\t</objects>\r\n\t</background>\r\n";
  }
  // The backgrounds file as the editor writes it: read by canvases and written by them.
  std::string MakeBackgrounds() {
    WriteBytes(kBackgrounds, "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n" + BackgroundElement("a") +
                                 BackgroundElement("b") + BackgroundElement("c") + "</Backgrounds>\r\n");
    std::vector<std::string> texts;
    q5::bge::CBackgroundsFile file(kBackgrounds);
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : ReadCanvases(file))
      texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
    EXPECT_TRUE(file.Write(texts));
    return ReadBytes(kBackgrounds);
  }
  std::vector<q5::bge::CBackgroundWidgetPtrT> ReadCanvases(q5::bge::CBackgroundsFile& file) {
    std::vector<q5::bge::CBackgroundWidgetPtrT> read;
    wz::core::CSettingsReadRecord record;
    for (const wz::core::CSettingsGroup* element : file.Read()) {
      read.push_back(NewCanvas(element->GetValue(L"name")));
      read.back()->ReadBackgroundXml(*element);
    }
    EXPECT_FALSE(file.KeepWhatWasPassedOver(record)) << wz::misc::WideToUtf8(file.GetDamage());
    canvases.insert(canvases.end(), read.begin(), read.end());
    return read;
  }
  // A campaign of four levels, each with two layers, bricks with two animation states and a path.
  std::string MakeCampaign() {
    q5::le::CCampaign campaign;
    campaign.SetId(L"c");
    campaign.SetFilePath(wz::misc::Utf8ToWide(kArchive));
    for (const wchar_t* id : {L"one", L"two", L"three", L"four"}) {
      q5::le::CLevelData& level = campaign.AddLevel();
      level.SetId(id);
      level.SetName(std::wstring(id) + L" name");
      q5::le::CLevelContent& content = level.GetContent();
      content.script = "s";
      for (const wchar_t* layerId : {L"back", L"front"}) {
        q5::le::Layer layer;
        layer.id = layerId;
        for (const wchar_t* brickId : {L"b1", L"b2"}) {
          q5::le::Brick brick;
          brick.Id = std::wstring(layerId) + L"-" + brickId;
          brick.animation.states.push_back(new q5::le::CControlState());
          brick.animation.states.push_back(new q5::le::CControlState());
          layer.bricks.push_back(brick);
        }
        content.layers.push_back(layer);
      }
    }
    EXPECT_TRUE(campaign.Save(true));
    return ReadBytes(kArchive);
  }
  std::string MakeTemplates() {
    WriteBytes("properties/settings.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings >\n\t<setting id=\"A\" >\n\t\t<BrickTemplates >\n"
               "\t\t\t<brick_template id=\"a1\" score=\"7\" />\n\t\t\t<brick_template id=\"a2\" />\n"
               "\t\t\t<brick_template id=\"a3\" />\n\t\t</BrickTemplates>\n\t</setting>\n\t<setting id=\"B\" >\n"
               "\t\t<BrickTemplates >\n\t\t\t<brick_template id=\"b1\" />\n\t\t</BrickTemplates>\n\t</setting>\n"
               "</Q5Settings>\n");
    q5::GetBrickTemplateRegistry().LoadSettingsFiles();
    EXPECT_TRUE(q5::GetBrickTemplateRegistry().SaveSettingsFiles());
    return ReadBytes("properties/settings.xml");
  }

  std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};

 private:
  std::string m_Old;
};

// ---- the hand edits that broke a save ---------------------------------------------------------

// Two notes beside an option, a comment in a profile whose guid stands before its name, two in a
// record, in a background's animation state and in a path whose name stands before its id: the
// start tells nothing, keeps nothing aside, and the save holds each note once where it stood.
TEST_F(UserComments, HandEditsOfThePlayerFilesAndTheBackgroundsGoBackWhereTheyStood) {
  const struct Row {
    const char* name;
    std::string path;
    std::function<std::string(UserComments&)> make;
    std::function<std::string(const std::string&)> edit;
    std::function<void(UserComments&)> startAndSave;
  } rows[] = {
      {"two notes beside an option", "saves/options.xml", &UserComments::MakeOptions,
       [](const std::string& text) {
         return IntoEmpty(text, "<option id=\"full_screen\"", "<!-- windowed on this laptop --><!-- was true -->");
       },
       [](UserComments&) {
         q5::CGameOptions options;
         options.SetFolder(L"");
         options.Load();
         EXPECT_TRUE(options.Save());
       }},
      {"two notes in a profile's element written empty", "saves/saves.xml", &UserComments::MakeProfiles,
       [](const std::string& text) { return IntoEmpty(text, "<last_game_info", "<!-- one --><?tool two?><!-- three -->"); },
       [](UserComments&) {
         q5::CProfileManager manager;
         manager.SetFolder(L"");
         manager.Load();
         manager.CreateProfile(L"Di", false);
         EXPECT_TRUE(manager.Save());
       }},
      {"a note in a profile whose guid stands before its name", "saves/saves.xml", &UserComments::MakeProfiles,
       [](const std::string& text) {
         std::string edited = text;
         const std::size_t at = edited.find("<profile name=\"Bo\"");
         const std::size_t guid = edited.find("guid=\"", at) + 6;
         const std::size_t end = edited.find('>', at);
         const std::string tag =
             "<profile guid=\"" + edited.substr(guid, edited.find('"', guid) - guid) + "\" name=\"Bo\">";
         edited.replace(at, end + 1 - at, tag);
         return InsertAfter(edited, tag, "\n<!-- Bo is my brother -->");
       },
       [](UserComments&) {
         q5::CProfileManager manager;
         manager.SetFolder(L"");
         manager.Load();
         EXPECT_TRUE(manager.Save());
       }},
      {"two notes in a record", "saves/records.xml", &UserComments::MakeRecords,
       [](const std::string& text) { return IntoEmpty(text, "<record name=\"Ann\"", "<!-- my best --><!-- 2026 -->"); },
       [](UserComments&) {
         q5::CRecordTable table;
         table.SetFolder(L"");
         EXPECT_TRUE(table.Save());
       }},
      {"two notes in an animation state and one in a path whose name stands before its id", kBackgrounds,
       &UserComments::MakeBackgrounds,
       [](const std::string& text) {
         std::string edited = IntoEmpty(text, "<state", "<!-- start --><!-- here -->");
         const std::size_t at = edited.find("<path ");
         const std::size_t end = edited.find('>', at);
         std::string tag = edited.substr(at, end - at);
         const std::size_t id = tag.find(" id=\"1\"");
         tag.erase(id, 7);
         tag.insert(tag.find("lock"), "id=\"1\" ");
         edited.replace(at, end - at, tag);
         return InsertAfter(edited, tag + ">", "\r\n<!-- the first path -->");
       },
       [](UserComments& test) {
         q5::bge::CBackgroundsFile file(kBackgrounds);
         std::vector<std::string> texts;
         for (const q5::bge::CBackgroundWidgetPtrT& canvas : test.ReadCanvases(file))
           texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
         EXPECT_TRUE(file.Write(texts));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string edited = row.edit(row.make(*this));
    WriteBytes(row.path, edited);
    wz::core::ClearDamagedFiles();
    row.startAndSave(*this);
    const std::string saved = ReadBytes(row.path);
    EXPECT_EQ(Judge(edited, saved, Change()), "") << saved;
    ExpectNothingKept(row.path);
  }
}

// Commenting out the two states of a brick's animation, the commonest hand edit of a level, then
// a save of its campaign (a rename is enough): the level reads whole with every brick, the two
// comments once inside the animation.
TEST_F(UserComments, ALevelWithItsAnimationStatesCommentedOutIsSavedWhole) {
  MakeCampaign();
  std::map<std::wstring, std::string> entries = q5::test::ReadArchive(kArchive);
  std::string& level = entries[L"1"];
  const std::size_t anim = level.find("<anim ");
  ASSERT_NE(anim, std::string::npos) << level;
  std::size_t from = anim;
  for (int i = 0; i < 2; ++i) {
    const std::size_t state = level.find("<state ", from);
    const std::size_t end = level.find("/>", state) + 2;
    const std::string which = i == 0 ? "first: " : "second: ";
    level = level.substr(0, state) + "<!-- " + which + level.substr(state, end - state) + " -->" + level.substr(end);
    from = end + 9 + which.size();
  }
  const std::string edited = level;
  q5::test::ArchiveEntries rewritten;
  for (const std::wstring& name : q5::test::DirectoryOrder(kArchive)) rewritten.emplace_back(name, entries[name]);
  WriteBytes(kArchive, q5::test::ArchiveBytes(rewritten));

  q5::le::CCampaigns campaigns;
  campaigns.Load();
  ASSERT_EQ(campaigns.EnumCampaigns(), 1u);
  q5::le::CCampaign& campaign = *campaigns.GetCampaign(0);
  ASSERT_FALSE(campaign.GetLevel(0)->IsDamaged()) << edited;
  ASSERT_FALSE(campaign.GetLevel(0)->GetContent().layers.empty()) << edited;
  const std::size_t bricks = campaign.GetLevel(0)->GetContent().layers[0].bricks.size();
  campaign.SetId(L"renamed");
  ASSERT_TRUE(campaign.Save(true));

  const std::string saved = q5::test::ReadArchive(kArchive)[L"1"];
  EXPECT_EQ(Judge(edited, saved, Change()), "") << saved;
  q5::le::CLevelContent content;
  EXPECT_EQ(q5::le::ReadLevelDocument(saved.data(), saved.size(), content, true), L"") << saved;
  ASSERT_FALSE(content.layers.empty());
  EXPECT_EQ(content.layers[0].bricks.size(), bricks);
  ExpectNothingKept(kArchive);
}

// A level hidden by commenting out its line in the campaign header loses nothing at the next save
// of the campaign: taking the comment away gives the level back whole.
TEST_F(UserComments, ALevelHiddenByACommentInTheHeaderComesBackWhole) {
  MakeCampaign();
  std::map<std::wstring, std::string> entries = q5::test::ReadArchive(kArchive);
  const std::string stored = entries[L"2"];
  std::string& header = entries[L"header"];
  const std::size_t line = header.find("<level id=\"two\"");
  const std::size_t end = header.find("/>", line) + 2;
  const std::string levelLine = header.substr(line, end - line);
  header.replace(line, end - line, "<!-- " + levelLine + " -->");
  q5::test::ArchiveEntries rewritten;
  for (const std::wstring& name : q5::test::DirectoryOrder(kArchive)) rewritten.emplace_back(name, entries[name]);
  WriteBytes(kArchive, q5::test::ArchiveBytes(rewritten));
  {
    q5::le::CCampaigns campaigns;
    campaigns.Load();
    ASSERT_EQ(campaigns.EnumCampaigns(), 1u);
    ASSERT_EQ(campaigns.GetCampaign(0)->EnumLevels(), 3u);
    campaigns.GetCampaign(0)->SetId(L"renamed");
    ASSERT_TRUE(campaigns.GetCampaign(0)->Save(true));
  }
  entries = q5::test::ReadArchive(kArchive);
  EXPECT_EQ(entries[L"2"], stored);
  EXPECT_NE(entries[L"header"].find("<!-- " + levelLine + " -->"), std::string::npos) << entries[L"header"];
  // The comment taken away by hand.
  std::string& saved = entries[L"header"];
  saved.replace(saved.find("<!-- " + levelLine + " -->"), levelLine.size() + 9, levelLine);
  rewritten.clear();
  for (const std::wstring& name : q5::test::DirectoryOrder(kArchive)) rewritten.emplace_back(name, entries[name]);
  WriteBytes(kArchive, q5::test::ArchiveBytes(rewritten));
  q5::le::CCampaigns campaigns;
  campaigns.Load();
  ASSERT_EQ(campaigns.EnumCampaigns(), 1u);
  ASSERT_EQ(campaigns.GetCampaign(0)->EnumLevels(), 4u);
  const q5::le::CLevelData& two = *campaigns.GetCampaign(0)->GetLevel(1);
  EXPECT_EQ(two.GetId(), L"two");
  EXPECT_FALSE(two.IsDamaged());
  ASSERT_EQ(two.GetContent().layers.size(), 2u);
  EXPECT_EQ(two.GetContent().layers[0].bricks.size(), 2u);
}

// A note beside an element the program renames, moves, adds before or removes follows its element:
// a background renamed and one removed, a brick template renamed, a profile renamed, a campaign's
// level renamed, moved up, and one added.
TEST_F(UserComments, NotesFollowTheElementsTheProgramRenamesMovesAndRemoves) {
  const struct Row {
    const char* name;
    std::string path;
    std::function<std::string(UserComments&)> make;
    std::vector<std::pair<std::string, std::string>> notes;  // after the marker, the note
    std::function<Change(UserComments&)> change;             // reads, changes and saves
    std::wstring entry;  // of the archive at `path`, when the file is one
  } rows[] = {
      {"a background renamed, another removed", kBackgrounds, &UserComments::MakeBackgrounds,
       {{"<background name=\"a\" setting=\"s\">", "<!-- inside a -->"},
        {"</background>\r\n", "<!-- before b -->"},
        {"<background name=\"b\" setting=\"s\">", "<!-- inside b -->"},
        {"<background name=\"c\" setting=\"s\">", "<!-- inside c -->"}},
       [](UserComments& test) {
         q5::bge::CBackgroundsFile file(kBackgrounds);
         const std::vector<q5::bge::CBackgroundWidgetPtrT> read = test.ReadCanvases(file);
         read[0]->SetName(L"sunset");
         std::vector<std::wstring> names;
         std::vector<std::string> texts;
         texts.push_back(q5::bge::CBackgroundsFile::ElementText(*read[0]));
         texts.push_back(q5::bge::CBackgroundsFile::ElementText(*read[2]));
         EXPECT_TRUE(file.Write(texts, {{{{L"background", L"a"}}, {{L"background", L"sunset"}}}}));
         Change change;
         change.renamed["background[a]"] = "background[sunset]";
         change.removed.insert("background[b]");
         change.holds.push_back("name=\"sunset\"");
         return change;
       },
       L""},
      {"a brick template renamed", "properties/settings.xml", &UserComments::MakeTemplates,
       {{"<brick_template id=\"a1\" ", "<!-- the red one -->"}},
       [](UserComments&) {
         q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
         registry.LoadSettingsFiles();
         q5::CBrickTemplateSetting& setting = *registry.FindSetting(L"A");
         q5::CBrickTemplatePtrT brick = setting.templates.at(L"a1");
         setting.templates.erase(L"a1");
         brick->SetId(L"red");
         setting.templates.emplace(L"red", brick);
         EXPECT_TRUE(registry.SaveSettingsFiles());
         Change change;
         change.renamed["brick_template[a1]"] = "brick_template[red]";
         change.holds.push_back("id=\"red\"");
         return change;
       },
       L""},
      {"a profile renamed", "saves/saves.xml", &UserComments::MakeProfiles,
       {{"<profile name=\"Bo\" ", "<!-- inside Bo -->"}, {"<campaigns>", "<!-- Bo's campaigns -->"}},
       [](UserComments&) {
         q5::CProfileManager manager;
         manager.SetFolder(L"");
         manager.Load();
         const_cast<q5::CProfile*>(manager.GetProfile(L"Bo"))->SetName(L"Bob");
         EXPECT_TRUE(manager.Save());
         Change change;
         change.renamed["profile[Bo]"] = "profile[Bob]";
         change.holds.push_back("name=\"Bob\"");
         return change;
       },
       L""},
      {"a campaign's levels renamed, moved up and added", kArchive, &UserComments::MakeCampaign,
       {{"<level id=\"one\" ", "<!-- inside one -->"},
        {"/>\n", "<!-- before three -->"},
        {"<level id=\"three\" ", "<!-- inside three -->"},
        {"<level id=\"four\" ", "<!-- inside four -->"}},
       [](UserComments&) {
         q5::le::CCampaigns campaigns;
         campaigns.Load();
         q5::le::CCampaign& campaign = *campaigns.GetCampaign(0);
         campaign.GetLevel(0)->SetId(L"first");
         campaign.MoveLevel(campaign.GetLevel(3), true);
         campaign.AddLevel().SetId(L"five");
         EXPECT_TRUE(campaign.Save(true));
         Change change;
         change.renamed["level[one]"] = "level[first]";
         change.holds.push_back("id=\"five\"");
         return change;
       },
       L"header"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string file = row.make(*this);
    std::string text = row.entry.empty() ? file : q5::test::ReadArchive(row.path)[row.entry];
    for (const auto& [marker, note] : row.notes) {
      // The first marker after the last note put in.
      const std::size_t last = text.rfind("-->");
      const std::size_t from = last == std::string::npos ? 0 : last;
      // Inside an element written empty: opened.
      const std::size_t at = text.find(marker, from);
      ASSERT_NE(at, std::string::npos) << marker;
      // A marker that ends in a blank starts a tag: the note goes after the tag's end.
      const std::size_t close = marker.back() == ' ' ? text.find('>', at) : at + marker.size() - 1;
      if (marker.back() == ' ' && close != std::string::npos && text[close - 1] == '/') {
        std::size_t nameEnd = at + 1;
        while (text[nameEnd] != ' ') ++nameEnd;
        text = text.substr(0, close - 1) + ">" + note + "</" + text.substr(at + 1, nameEnd - at - 1) + ">" +
               text.substr(close + 1);
      } else {
        text = text.substr(0, close + 1) + note + text.substr(close + 1);
      }
    }
    if (row.entry.empty()) {
      WriteBytes(row.path, text);
    } else {
      std::map<std::wstring, std::string> entries = q5::test::ReadArchive(row.path);
      entries[row.entry] = text;
      q5::test::ArchiveEntries rewritten;
      for (const std::wstring& name : q5::test::DirectoryOrder(row.path)) rewritten.emplace_back(name, entries[name]);
      WriteBytes(row.path, q5::test::ArchiveBytes(rewritten));
    }
    wz::core::ClearDamagedFiles();
    const Change change = row.change(*this);
    const std::string saved = row.entry.empty() ? ReadBytes(row.path) : q5::test::ReadArchive(row.path)[row.entry];
    EXPECT_EQ(Judge(text, saved, change), "") << text << "\n----\n" << saved;
    ExpectNothingKept(row.path);
  }
}

// A current profile whose block the player deleted by hand is simply no current profile: nothing
// is told, nothing kept aside, and the other profiles stay.
TEST_F(UserComments, ACurrentProfileDeletedByHandIsNoCurrentProfile) {
  std::string text = MakeProfiles();
  const std::size_t start = text.find("<profile name=\"Bo\"");
  const std::size_t end = text.find("</profile>", start) + std::string("</profile>\n").size();
  ASSERT_NE(text.find("current_profile_name=\"Bo\""), std::string::npos);
  text.erase(start, end - start);
  WriteBytes("saves/saves.xml", text);
  for (int start = 0; start < 2; ++start) {
    q5::CProfileManager manager;
    manager.SetFolder(L"");
    manager.Load();
    EXPECT_EQ(manager.GetCurrentProfile(), nullptr);
    EXPECT_EQ(manager.EnumProfiles(), 2u);
    EXPECT_TRUE(manager.Save());
    ExpectNothingKept("saves/saves.xml");
  }
}

// ---- the property walk ------------------------------------------------------------------------

// A file as a tree of elements and texts, for random edits and written back as a hand would.
struct Node {
  bool element = true;
  std::string name;  // of an element; of a text, its markup
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;
};

bool ParseTree(const std::string& text, Node& document) {
  struct Walk {
    std::vector<Node*> open;
    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
      Walk& walk = *static_cast<Walk*>(data);
      Node& node = walk.open.back()->children.emplace_back();
      node.name = name;
      for (int i = 0; attributes[i]; i += 2) node.attributes.emplace_back(attributes[i], attributes[i + 1]);
      walk.open.push_back(&node);
    }
    static void End(void* data, const XML_Char*) { static_cast<Walk*>(data)->open.pop_back(); }
  };
  Walk walk{{&document}};
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, &Walk::Start, &Walk::End);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      case '\t': out += "&#x9;"; break;
      default: out += c;
    }
  }
  return out;
}

void WriteTree(const Node& node, std::string& out) {
  if (!node.element) {
    out += node.name + "\n";
    return;
  }
  out += "<" + node.name;
  for (const auto& [name, value] : node.attributes) out += " " + name + "=\"" + Escaped(value) + "\"";
  if (node.children.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const Node& child : node.children) WriteTree(child, out);
  out += "</" + node.name + ">\n";
}

// Random comments and instructions at random depths (now and then many in one element, also in
// elements the writers write empty, and around the root), and attributes in another order.
std::string HandEdit(const std::string& text, std::mt19937& random, int& notes) {
  Node document;
  EXPECT_TRUE(ParseTree(text, document)) << text;
  std::vector<Node*> elements;
  // Room for every note an element may get: the pointers stay valid.
  const std::function<void(Node&)> collect = [&](Node& node) {
    if (!node.element) return;
    node.children.reserve(node.children.size() + 256);
    elements.push_back(&node);
    for (Node& child : node.children) collect(child);
  };
  collect(document);
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const auto note = [&]() {
    Node text;
    text.element = false;
    const int n = notes++;
    text.name = n % 4 == 3 ? "<?note " + std::to_string(n) + " by hand?>" : "<!-- note " + std::to_string(n) + " -->";
    return text;
  };
  const std::size_t edits = 3 + pick(6);
  for (std::size_t i = 0; i < edits; ++i) {
    Node& into = *elements[pick(elements.size())];
    // Around the root: before or after it.
    if (&into == &document && !into.children.empty()) {
      std::size_t at = pick(2) == 0 ? 0 : into.children.size();
      into.children.insert(into.children.begin() + static_cast<std::ptrdiff_t>(at), note());
      continue;
    }
    const std::size_t many = pick(5) == 0 ? 2 + pick(12) : 1;
    std::size_t at = pick(into.children.size() + 1);
    for (std::size_t k = 0; k < many; ++k)
      into.children.insert(into.children.begin() + static_cast<std::ptrdiff_t>(at++), note());
  }
  for (Node* element : elements)
    if (pick(3) == 0) std::reverse(element->attributes.begin(), element->attributes.end());
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (const Node& child : document.children) WriteTree(child, out);
  return out;
}

// Each writer of a user file, over rounds of random hand edits of its own file and a random change
// of the program's (a rename, a removal, a move, an addition): the save reads whole, holds the
// change, and every note once where it stood. Seeded (PROPERTY_SEED), PROPERTY_ROUNDS rounds a
// writer.
TEST_F(UserComments, EveryWriterPutsEveryNoteBackOnceWhereItStood) {
  struct Writer {
    const char* name;
    std::string path;
    std::wstring entry;  // of the archive at `path`, when the file is one
    std::function<std::string(UserComments&)> make;
    std::function<Change(UserComments&, std::mt19937&)> change;  // reads, changes, saves
  };
  const auto pick = [](std::mt19937& random, std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::vector<Writer> writers = {
      {"profiles", "saves/saves.xml", L"", &UserComments::MakeProfiles,
       [pick](UserComments&, std::mt19937& random) {
         q5::CProfileManager manager;
         manager.SetFolder(L"");
         manager.Load();
         Change change;
         const std::wstring name = manager.GetProfile(static_cast<unsigned>(pick(random, 3)))->GetName();
         const std::string narrow = wz::misc::WideToUtf8(name);
         switch (pick(random, 3)) {
           case 0:
             const_cast<q5::CProfile*>(manager.GetProfile(name))->SetName(name + L" renamed");
             change.renamed["profile[" + narrow + "]"] = "profile[" + narrow + " renamed]";
             change.holds.push_back("name=\"" + narrow + " renamed\"");
             break;
           case 1:
             manager.DeleteProfile(name);
             change.removed.insert("profile[" + narrow + "]");
             change.lacks.push_back("<profile name=\"" + narrow + "\"");
             break;
           default:
             manager.CreateProfile(L"Newcomer", false);
             change.holds.push_back("name=\"Newcomer\"");
         }
         EXPECT_TRUE(manager.Save());
         return change;
       }},
      {"options", "saves/options.xml", L"", &UserComments::MakeOptions,
       [pick](UserComments&, std::mt19937& random) {
         q5::CGameOptions options;
         options.SetFolder(L"");
         options.Load();
         Change change;
         if (pick(random, 2) == 0) {
           options.RemoveProfileOptions(L"g2");
           change.removed.insert("profile_options[g2]");
           change.lacks.push_back("guid=\"g2\"");
         } else {
           options.SetProfile(L"g3");
           options.SetSoundVolume(0.75f);
           options.UpdateLocalSettings();
           change.holds.push_back("0.750");
         }
         EXPECT_TRUE(options.Save());
         return change;
       }},
      {"records", "saves/records.xml", L"", &UserComments::MakeRecords,
       [](UserComments&, std::mt19937&) {
         q5::CRecordTable table;
         table.SetFolder(L"");
         table.AddRecord(q5::CProfile(L"Cy"), L"Normal", 700, 1, L"demo");
         EXPECT_TRUE(table.Save());
         Change change;
         change.unsure.insert("record[]");  // the placeholder rows: the new record takes one's place
         change.holds.push_back("name=\"Cy\"");
         return change;
       }},
      {"backgrounds", kBackgrounds, L"", &UserComments::MakeBackgrounds,
       [pick](UserComments& test, std::mt19937& random) {
         q5::bge::CBackgroundsFile file(kBackgrounds);
         std::vector<q5::bge::CBackgroundWidgetPtrT> read = test.ReadCanvases(file);
         Change change;
         std::vector<wz::misc::XmlElementMove> renamed;
         const std::size_t which = pick(random, read.size());
         const std::string name = wz::misc::WideToUtf8(read[which]->GetName());
         switch (pick(random, 3)) {
           case 0:
             read[which]->SetName(read[which]->GetName() + L"2");
             renamed.push_back({{{L"background", read[which]->GetNameAsRead()}}, {{L"background", read[which]->GetName()}}});
             change.renamed["background[" + name + "]"] = "background[" + name + "2]";
             change.holds.push_back("name=\"" + name + "2\"");
             break;
           case 1:
             read.erase(read.begin() + static_cast<std::ptrdiff_t>(which));
             change.removed.insert("background[" + name + "]");
             change.lacks.push_back("<background name=\"" + name + "\"");
             break;
           default:
             std::rotate(read.begin(), read.begin() + 1, read.end());
         }
         std::vector<std::string> texts;
         for (const q5::bge::CBackgroundWidgetPtrT& canvas : read)
           texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
         EXPECT_TRUE(file.Write(texts, renamed));
         return change;
       }},
      {"the campaign index", "properties/campaigns/misc.xml", L"",
       [](UserComments&) {
         q5::le::CCampaigns campaigns;
         campaigns.Load();
         EXPECT_TRUE(campaigns.SaveInfo());
         return ReadBytes("properties/campaigns/misc.xml");
       },
       [](UserComments&, std::mt19937&) {
         q5::le::CCampaigns campaigns;
         campaigns.Load();
         campaigns.MakeFilePath();
         EXPECT_TRUE(campaigns.SaveInfo());
         Change change;
         change.holds.push_back("uidfilename=\"2\"");
         return change;
       }},
      {"a campaign header", kArchive, L"header", &UserComments::MakeCampaign,
       [pick](UserComments&, std::mt19937& random) {
         q5::le::CCampaigns campaigns;
         campaigns.Load();
         q5::le::CCampaign& campaign = *campaigns.GetCampaign(0);
         Change change;
         const std::size_t which = pick(random, campaign.EnumLevels());
         q5::le::CLevelData* level = campaign.GetLevel(static_cast<int>(which));
         const std::string id = wz::misc::WideToUtf8(level->GetId());
         switch (pick(random, 4)) {
           case 0:
             level->SetId(level->GetId() + L"-renamed");
             change.renamed["level[" + id + "]"] = "level[" + id + "-renamed]";
             change.holds.push_back("id=\"" + id + "-renamed\"");
             break;
           case 1:
             campaign.RemoveLevel(level);
             change.removed.insert("level[" + id + "]");
             change.lacks.push_back("id=\"" + id + "\"");
             break;
           case 2:
             campaign.MoveLevel(level, true);
             break;
           default:
             campaign.AddLevel().SetId(L"added");
             change.holds.push_back("id=\"added\"");
         }
         EXPECT_TRUE(campaign.Save(true));
         return change;
       }},
      {"a level of a campaign", kArchive, L"1", &UserComments::MakeCampaign,
       [pick](UserComments&, std::mt19937& random) {
         q5::le::CCampaigns campaigns;
         campaigns.Load();
         q5::le::CCampaign& campaign = *campaigns.GetCampaign(0);
         q5::le::CLevelContent& content = campaign.GetLevel(0)->GetContent();
         Change change;
         const std::size_t layer = pick(random, content.layers.size());
         const std::string id = wz::misc::WideToUtf8(content.layers[layer].id);
         switch (pick(random, 3)) {
           case 0:
             content.layers[layer].id += L"-renamed";
             change.unsure.insert("layer[" + id + "]");  // the level editor keeps no trace of a layer's old id
             change.holds.push_back("id=\"" + id + "-renamed\"");
             break;
           case 1:
             content.layers.erase(content.layers.begin() + static_cast<std::ptrdiff_t>(layer));
             change.removed.insert("layer[" + id + "]");
             change.lacks.push_back("<layer id=\"" + id + "\"");
             break;
           default:
             content.layers.insert(content.layers.begin(), q5::le::Layer());
             content.layers.front().id = L"new";
             change.holds.push_back("<layer id=\"new\"");
         }
         campaign.SetModified();
         EXPECT_TRUE(campaign.Save(true));
         return change;
       }},
      {"the brick templates", "properties/settings.xml", L"", &UserComments::MakeTemplates,
       [pick](UserComments&, std::mt19937& random) {
         q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
         registry.LoadSettingsFiles();
         q5::CBrickTemplateSetting& a = *registry.FindSetting(L"A");
         q5::CBrickTemplateSetting& b = *registry.FindSetting(L"B");
         const std::wstring id = L"a" + std::to_wstring(1 + pick(random, 3));
         const std::string narrow = wz::misc::WideToUtf8(id);
         q5::CBrickTemplatePtrT brick = a.templates.at(id);
         Change change;
         a.templates.erase(id);
         switch (pick(random, 3)) {
           case 0:
             brick->SetId(id + L"x");
             a.templates.emplace(id + L"x", brick);
             change.renamed["brick_template[" + narrow + "]"] = "brick_template[" + narrow + "x]";
             change.holds.push_back("id=\"" + narrow + "x\"");
             break;
           case 1:
             change.removed.insert("brick_template[" + narrow + "]");
             change.lacks.push_back("id=\"" + narrow + "\"");
             break;
           default:
             // Moved to the other setting: its notes go along (the judge sees it as removed here;
             // its own notes are looked for there).
             brick->SetSetting(L"B");
             b.templates.emplace(id, brick);
             change.unsure.insert("brick_template[" + narrow + "]");
             change.holds.push_back("id=\"" + narrow + "\"");
         }
         EXPECT_TRUE(registry.SaveSettingsFiles());
         return change;
       }},
  };
  const unsigned seed = std::getenv("PROPERTY_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("PROPERTY_SEED")))
                                                     : 20261218u;
  const int rounds = std::getenv("PROPERTY_ROUNDS") ? std::atoi(std::getenv("PROPERTY_ROUNDS")) : 12;
  std::mt19937 random(seed);
  for (const Writer& writer : writers) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(writer.name) + ", round " + std::to_string(round) + " of seed " + std::to_string(seed));
      for (const char* path : {"saves/saves.xml", "saves/options.xml", "saves/records.xml", kBackgrounds, kArchive,
                               "properties/campaigns/misc.xml", "properties/settings.xml"})
        fs::remove(path);
      wz::core::ClearDamagedFiles();
      writer.make(*this);
      const std::string own = writer.entry.empty() ? ReadBytes(writer.path) : q5::test::ReadArchive(writer.path)[writer.entry];
      int notes = 0;
      const std::string edited = HandEdit(own, random, notes);
      if (writer.entry.empty()) {
        WriteBytes(writer.path, edited);
      } else {
        std::map<std::wstring, std::string> entries = q5::test::ReadArchive(writer.path);
        entries[writer.entry] = edited;
        q5::test::ArchiveEntries rewritten;
        for (const std::wstring& name : q5::test::DirectoryOrder(writer.path)) rewritten.emplace_back(name, entries[name]);
        WriteBytes(writer.path, q5::test::ArchiveBytes(rewritten));
      }
      const Change change = writer.change(*this, random);
      const std::string saved =
          writer.entry.empty() ? ReadBytes(writer.path) : q5::test::ReadArchive(writer.path)[writer.entry];
      const std::string wrong = Judge(edited, saved, change);
      EXPECT_EQ(wrong, "") << edited << "\n---- saved:\n" << saved;
      ExpectNothingKept(writer.path);
      if (!wrong.empty()) return;
    }
  }
}

}  // namespace
