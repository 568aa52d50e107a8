// Every reader of a file the player or an editor makes, fed one small fixed corpus of damage made
// from a good file of its own: cut after every tag (every n-th of a long file), a lost "<", a lost quote and a NUL run on each
// kind of line, a line of NULs, and the first line of each kind doubled and moved two lines down. For each case
// either the reader takes the file as whole, and then a strict XML parser (expat) finds the text
// well-formed and the same elements and attributes in it; or the file is refused and kept byte for
// byte under a new numbered name (a copy kept before stays as it was) when it is read or, for
// the brick templates, by the first write (once, however often the program writes), or left as
// it is where the program never writes it, and what the program writes afterwards never touches
// the kept bytes.

#include <expat.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editors/background/BackgroundsFile.h"
#include "framework/anim/ClipLibrary.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/GameOptions.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/editors/background/UserFileText.h"
#include "tests/effects/EffectRig.h"

namespace {

namespace fs = std::filesystem;
using wz::test::Join;
using wz::test::Lines;
using q5::test::ArchiveBytes;
using q5::test::ReadBytes;
using q5::test::WriteBytes;

// ---- the corpus -------------------------------------------------------------------------------

struct Case {
  std::string name;
  std::string text;
  std::string judged = std::string();  // the same document as an independent parser reads it; empty: `text`
};

// A line's kind: its first tag's opening, e.g. "<state" or "</animation".
std::string Kind(const std::string& line) {
  const std::size_t lt = line.find('<');
  if (lt == std::string::npos) return std::string();
  std::size_t end = lt + 1;
  while (end < line.size() && line[end] != ' ' && line[end] != '>' && line[end] != '\t' && line[end] != '\r' &&
         line[end] != '\n')
    ++end;
  return line.substr(lt, end - lt);
}

std::vector<Case> DamageCases(const std::string& good) {
  std::vector<Case> cases;
  // After every tag; in a file of more than kCuts tags (the records, full of placeholder rows), after
  // every n-th, spread over the whole file.
  constexpr std::size_t kCuts = 60;
  std::vector<std::size_t> ends;
  for (std::size_t at = good.find('>'); at != std::string::npos && at + 1 < good.size(); at = good.find('>', at + 1))
    ends.push_back(at + 1);
  const std::size_t step = (ends.size() + kCuts - 1) / kCuts;
  for (std::size_t i = 0; i < ends.size(); i += step)
    cases.push_back({"cut after byte " + std::to_string(ends[i]), good.substr(0, ends[i])});
  const std::vector<std::string> lines = Lines(good);
  std::set<std::string> kinds;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string kind = Kind(lines[i]);
    if (kind.empty() || !kinds.insert(kind).second) continue;
    const auto changed = [&](const std::string& what, std::string line) {
      std::vector<std::string> copy = lines;
      copy[i] = std::move(line);
      cases.push_back({what + " on the line " + kind, Join(copy)});
    };
    std::string line = lines[i];
    changed("a lost \"<\"", line.substr(0, line.find('<')) + line.substr(line.find('<') + 1));
    if (line.find('"') != std::string::npos) {
      changed("a lost first quote", line.substr(0, line.find('"')) + line.substr(line.find('"') + 1));
      changed("a lost last quote", line.substr(0, line.rfind('"')) + line.substr(line.rfind('"') + 1));
    }
    changed("a NUL run", line.substr(0, line.find('<') + kind.size()) + std::string(6, '\0') +
                             line.substr(line.find('<') + kind.size()));
  }
  {
    std::vector<std::string> copy = lines;
    copy[copy.size() / 2] = std::string(copy[copy.size() / 2].size(), '\0');
    cases.push_back({"a line of NULs", Join(copy)});
  }
  // The first line of each kind doubled, and moved two lines down.
  kinds.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!kinds.insert(Kind(lines[i])).second) continue;
    std::vector<std::string> copy = lines;
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
    cases.push_back({"line " + std::to_string(i + 1) + " doubled", Join(copy)});
    if (i + 2 >= lines.size()) continue;
    copy = lines;
    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(i));
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(i + 2), lines[i]);
    cases.push_back({"line " + std::to_string(i + 1) + " moved two down", Join(copy)});
  }
  return cases;
}

// ---- the strict parse -------------------------------------------------------------------------

// The elements and their attributes, in order, as one text.
struct Strict {
  std::string canonical;
  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    std::string& out = static_cast<Strict*>(data)->canonical;
    out += std::string("<") + name;
    for (int i = 0; attributes[i]; i += 2) out += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
    out += ">";
  }
  static void End(void* data, const XML_Char*) { static_cast<Strict*>(data)->canonical += "</>"; }
};

// False when expat finds the text not well-formed.
bool StrictParse(const std::string& text, std::string& canonical) {
  XML_Parser parser = XML_ParserCreate(nullptr);  // in the encoding the text declares
  Strict strict;
  XML_SetUserData(parser, &strict);
  XML_SetElementHandler(parser, &Strict::Start, &Strict::End);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  canonical = strict.canonical;
  return ok;
}

void Canonical(const wz::core::CSettingsGroup& group, std::string& out) {
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) {
    out += "<" + wz::misc::WideToUtf8(child->GetId());
    for (const wz::core::CSettingsGroup::Attribute& attribute : child->GetAttributes())
      out += " " + wz::misc::WideToUtf8(attribute.name.Get()) + "=" + wz::misc::WideToUtf8(attribute.value.Get());
    out += ">";
    Canonical(*child, out);
    out += "</>";
  }
}

// ---- the readers ------------------------------------------------------------------------------

constexpr const char* kConstants =
    "<Constants><bubble_help><actions><action name=\"first_gem\"/></actions></bubble_help>"
    "<records_table size=\"10\"/><default_options>"
    "<option id=\"screen_width\" value=\"1024\"/><option id=\"screen_height\" value=\"768\"/>"
    "<option id=\"graph_quality\" value=\"1\"/><option id=\"sound_volume\" value=\"0.5\"/>"
    "<option id=\"music_volume\" value=\"0.5\"/><option id=\"show_hint\" value=\"true\"/>"
    "<graph_quality level=\"1\" light=\"true\" back_type=\"1\"/>"
    "</default_options></Constants>";

const char* const kArchive = "properties/campaigns/000001.zcp";

const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign ulevelid=\"3\" id=\"c\" flags=\"3\" guid=\"g\" "
    "freelevelfile=\"3\" >\n<level id=\"a\" name=\"A\" background=\"x\" file=\"1\" />\n"
    "<level id=\"b\" name=\"B\" background=\"y\" file=\"2\" />\n</campaign>\n";

const std::string kLevel =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<level script=\"one\" >\n"
    "\t<layer id=\"a\" >\n\t\t<brick id=\"b\" />\n\t</layer>\n</level>\n";

// How a refused file is kept.
enum class Kept {
  Copy,     // under "<name>.damaged-N" (moved there or copied)
  InPlace,  // the file is left as it is, never written
  BeforeWrite,  // left as it is until the program writes; then under "<name>.damaged-N", and written
  Entry,    // a level entry carried over, byte for byte, inside its archive
};

struct Reader {
  std::string name;
  std::string path;  // the file on disk
  Kept kept;
  std::string good;
  std::function<std::string(const std::string&)> bytes;  // the file's bytes for a text
  std::function<void()> read;                            // as the program reads it
  std::function<bool()> refused;                         // after read: the file was not taken whole
  std::function<void()> save;                            // as the program writes afterwards
};

bool Reported(const std::string& path) {
  return !wz::core::TakeDamagedFileReports([&path](const wz::core::DamagedFile& file) {
            return wz::core::IsFileNamed(file.path, wz::misc::Utf8ToWide(path)) ||
                   wz::misc::WideToUtf8(file.path) == path;
          }).empty();
}

std::string Same(const std::string& text) { return text; }

class UserFileDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(kConstants));
    char* cwd = getcwd(nullptr, 0);
    m_Old = cwd;
    free(cwd);
    ASSERT_EQ(chdir(game.Path().c_str()), 0);
    fs::create_directories("saves");
    fs::create_directories("properties/campaigns");
    fs::create_directories("clips");
  }
  void TearDown() override {
    wz::core::ClearDamagedFiles();
    ASSERT_EQ(chdir(m_Old.c_str()), 0);
  }

  // The player files as the game writes them.
  std::string MakeProfiles() {
    q5::CProfileManager manager;
    manager.SetFolder(L"");
    manager.CreateProfile(L"Bo", true);
    EXPECT_TRUE(manager.Save());
    return ReadBytes("saves/saves.xml");
  }
  std::string MakeRecords() {
    q5::CRecordTable table;
    table.SetFolder(L"");
    table.AddRecord(q5::CProfile(L"Ann"), L"Normal", 900, 3, L"demo");
    EXPECT_TRUE(table.Save());
    return ReadBytes("saves/records.xml");
  }
  std::string MakeOptions() {
    q5::CGameOptions options;
    options.SetFolder(L"");
    options.SetProfile(L"g1");
    options.SetSoundVolume(0.25f);
    options.UpdateLocalSettings();
    EXPECT_TRUE(options.Save());
    return ReadBytes("saves/options.xml");
  }

  std::vector<Reader> Readers() {
    std::vector<Reader> readers;
    const auto reported = [](const std::string& path) { return [path] { return Reported(path); }; };
    readers.push_back({"profiles", "saves/saves.xml", Kept::Copy, MakeProfiles(), Same,
                       [this] {
                         profiles = std::make_unique<q5::CProfileManager>();
                         profiles->SetFolder(L"");
                         profiles->Load();
                       },
                       reported("saves/saves.xml"), [this] { profiles->Save(); }});
    readers.push_back({"records", "saves/records.xml", Kept::Copy, MakeRecords(), Same,
                       [this] {
                         records = std::make_unique<q5::CRecordTable>();
                         records->SetFolder(L"");
                       },
                       reported("saves/records.xml"), [this] { records->Save(); }});
    readers.push_back({"options", "saves/options.xml", Kept::Copy, MakeOptions(), Same,
                       [this] {
                         options = std::make_unique<q5::CGameOptions>();
                         options->SetFolder(L"");
                         options->Load();
                       },
                       reported("saves/options.xml"), [this] { options->Save(); }});
    readers.push_back(
        {"brick templates", "properties/settings.xml", Kept::BeforeWrite,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings >\n\t<setting id=\"A\" >\n\t\t<BrickTemplates >\n"
         "\t\t\t<brick_template id=\"a1\" score=\"7\" />\n\t\t\t<brick_template id=\"a2\" />\n"
         "\t\t</BrickTemplates>\n\t</setting>\n</Q5Settings>\n",
         Same, [] { q5::GetBrickTemplateRegistry().LoadSettingsFiles(); }, reported("properties/settings.xml"),
         [] { q5::GetBrickTemplateRegistry().SaveSettingsFiles(); }});
    readers.push_back(
        {"backgrounds", "properties/backgrounds.xml", Kept::Copy,
         "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n\t<background name=\"b\" setting=\"s\">\r\n\t<paths>\r\n"
         "\t\t<path  id=\"1\"  name=\"p\"  lock=\"false\" >\r\n\t\t\t<point  x=\"1\"  y=\"2\"  line=\"1\" >\r\n"
         "\t\t\t\t<first  x=\"1\"  y=\"2\" />\r\n\t\t\t\t<second  x=\"1\"  y=\"2\" />\r\n\t\t\t</point>\r\n"
         "\t\t</path>\r\n\t</paths>\r\n\t<objects>\r\n\t\t\t<image  name=\"i\"  res_id=\"r\"  path=\"1\" >\r\n"
         "\t\t\t\t<animation  behavior=\"loop\" >\r\n\t\t\t\t\t<state  time=\"0\"  x=\"1\" />\r\n"
         "\t\t\t\t\t<state  time=\"1\"  x=\"2\" />\r\n\t\t\t\t</animation>\r\n\t\t\t</image>\r\n\t</objects>\r\n"
         "\t</background>\r\n</Backgrounds>\r\n",
         Same, [this] { backgrounds.Read(); }, [this] { return backgrounds.IsDamaged() && Reported(backgrounds.GetPath()); },
         [this] { backgrounds.Write({}); }});
    readers.push_back({"a clip file", "clips/a.xml", Kept::InPlace,
                       "<?xml version=\"1.0\"?>\n<Clip id=\"a\" w=\"10\" h=\"10\">\n\t<image id=\"i\" p=\"1 2\">\n"
                       "\t\t<kp t=\"0\" p=\"0 0\"/>\n\t\t<kp t=\"100\" p=\"1 1\"/>\n\t</image>\n</Clip>\n",
                       Same, [] { wz::misc::anim::CClipLibrary::Instance().LoadClips(); }, reported("clips/a.xml"),
                       nullptr});
    readers.push_back({"the clips' grouping file", "clips/groups.xml", Kept::InPlace,
                       "<?xml version=\"1.0\"?>\n<Groups>\n\t<group id=\"g\" name=\"G\">\n\t\t<Clip guid=\"a\"/>\n"
                       "\t</group>\n</Groups>\n",
                       Same, [] { wz::misc::anim::CClipLibrary::Instance().LoadClips(); },
                       reported("clips/groups.xml"), nullptr});
    const auto archive = [](const std::string& header, const std::string& level) {
      return ArchiveBytes({{L"1", level}, {L"2", q5::test::LevelDocument("two")}, {L"header", header}});
    };
    const auto loadCampaigns = [this] {
      campaigns = std::make_unique<q5::le::CCampaigns>();
      campaigns->Load();
    };
    const auto saveCampaigns = [this] {
      for (unsigned i = 0; i < campaigns->EnumCampaigns(); ++i) campaigns->GetCampaign(i)->Save(true);
    };
    readers.push_back({"a campaign header", kArchive, Kept::InPlace, kHeader,
                       [archive](const std::string& text) { return archive(text, kLevel); }, loadCampaigns,
                       reported(kArchive), saveCampaigns});
    readers.push_back({"a level of a campaign", kArchive, Kept::Entry, kLevel,
                       [archive](const std::string& text) { return archive(kHeader, text); },
                       [this, loadCampaigns] {
                         loadCampaigns();
                         ASSERT_EQ(campaigns->EnumCampaigns(), 1u);
                         // What the editor asks before it shows the level, then the reading.
                         levelFoundDamaged = campaigns->GetCampaign(0)->GetLevel(0)->IsDamaged();
                         (void)campaigns->GetCampaign(0)->GetLevel(0)->GetContent();
                       },
                       [this] {
                         const bool refused = !campaigns->GetCampaign(0)->GetLevel(0)->IsLoaded();
                         EXPECT_EQ(levelFoundDamaged, refused);
                         return refused;
                       },
                       saveCampaigns});
    readers.push_back({"the campaign index", "properties/campaigns/misc.xml", Kept::Copy,
                       "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"12\" uidfilename=\"34\">\r\n"
                       "</CampaignsInfo>\r\n",
                       Same, loadCampaigns, reported("properties/campaigns/misc.xml"),
                       [this] { campaigns->SaveInfo(); }});
    return readers;
  }

  // A refused file is kept as it was (under "<name>.damaged-2", a copy kept before as it was, or in
  // place, or as its archive's entry), before and after the program's two saves, which keep nothing
  // more.
  void ExpectKeptAndSaved(const Reader& reader, const std::string& text, const std::string& bytes,
                          const std::string& earlier) {
    const std::string kept = reader.path + ".damaged-2";
    const auto keptAsItWas = [&](bool written) {
      switch (reader.kept) {
        case Kept::Copy:
          EXPECT_EQ(ReadBytes(kept), bytes);
          EXPECT_EQ(ReadBytes(reader.path + ".damaged-1"), earlier);
          break;
        case Kept::BeforeWrite: {
          EXPECT_EQ(ReadBytes(reader.path + ".damaged-1"), earlier);
          if (!written) {
            EXPECT_EQ(ReadBytes(reader.path), bytes);
            EXPECT_FALSE(fs::exists(kept));
            break;
          }
          EXPECT_EQ(ReadBytes(kept), bytes);
          // The path holds the program's save, whole, and (of a well-formed file) nothing made
          // of what was not read.
          const std::string saved = ReadBytes(reader.path);
          wz::core::CSettings tree;
          EXPECT_EQ(wz::core::ParseUserXml(tree, saved.data(), saved.size(), wz::core::XmlDeclaration::Required),
                    L"");
          std::string strict;
          if (StrictParse(text, strict)) {
            EXPECT_EQ(wz::test::ElementsMadeUpInSave(text, saved), "");
          }
          break;
        }
        case Kept::InPlace:
          EXPECT_EQ(ReadBytes(reader.path), bytes);
          EXPECT_FALSE(wz::core::MayWriteUserFile(wz::misc::Utf8ToWide(reader.path)));
          break;
        case Kept::Entry:
          EXPECT_EQ(q5::test::ReadArchive(reader.path)[L"1"], text);
          break;
      }
    };
    keptAsItWas(false);
    if (reader.save) reader.save();
    keptAsItWas(true);
    // Written again: nothing more is kept.
    if (reader.save) reader.save();
    keptAsItWas(true);
    EXPECT_FALSE(fs::exists(reader.path + ".damaged-3"));
  }

  // What the reader's file holds now: the file, or its entry in the archive.
  std::string SavedText(const Reader& reader) {
    if (reader.name == "a campaign header") return q5::test::ReadArchive(reader.path)[L"header"];
    if (reader.kept == Kept::Entry) return q5::test::ReadArchive(reader.path)[L"1"];
    return ReadBytes(reader.path);
  }

  q5::test::EffectRig rig;
  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};
  std::unique_ptr<q5::CProfileManager> profiles;
  std::unique_ptr<q5::CRecordTable> records;
  std::unique_ptr<q5::CGameOptions> options;
  std::unique_ptr<q5::le::CCampaigns> campaigns;
  bool levelFoundDamaged = false;
  q5::bge::CBackgroundsFile backgrounds{"properties/backgrounds.xml"};

 private:
  std::string m_Old;
};

// Every file of the folder whose name starts with the file's name (the file and its copies).
void RemoveWithCopies(const std::string& path) {
  const fs::path file(path);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(file.filename().string(), 0) == 0) fs::remove(entry.path());
}

// Removes the reader's file and the player files its program reads besides, with their kept copies,
// so each case starts from nothing.
void StartWithout(const std::string& path) {
  for (const char* other : {"saves/saves.xml", "saves/records.xml", "saves/options.xml"}) RemoveWithCopies(other);
  RemoveWithCopies(path);
}

TEST_F(UserFileDamage, EveryReaderReadsAFileWholeOrKeepsItAsideUnwritten) {
  const std::string earlier = "a copy kept before";
  for (const Reader& reader : Readers()) {
    int whole = 0;
    int refused = 0;
    for (const Case& c : DamageCases(reader.good)) {
      SCOPED_TRACE(reader.name + ": " + c.name);
      // The other files the reader's program reads stay away.
      StartWithout(reader.path);
      wz::core::ClearDamagedFiles();
      const std::string bytes = reader.bytes(c.text);
      WriteBytes(reader.path, bytes);
      const std::string kept = reader.path + ".damaged-2";
      if (reader.kept == Kept::Copy || reader.kept == Kept::BeforeWrite)
        WriteBytes(reader.path + ".damaged-1", earlier);

      reader.read();
      if (HasFatalFailure()) return;
      if (!reader.refused()) {
        ++whole;
        std::string strict;
        ASSERT_TRUE(StrictParse(c.text, strict)) << "taken as whole, but not well-formed:\n" << c.text;
        wz::core::CSettings ours;
        ASSERT_TRUE(
            wz::core::ParseUserXml(ours, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required).empty());
        std::string canonical;
        Canonical(ours, canonical);
        EXPECT_EQ(canonical, strict);
        EXPECT_FALSE(fs::exists(kept));
        continue;
      }
      ++refused;
      ExpectKeptAndSaved(reader, c.text, bytes, earlier);
    }
    // The corpus makes both outcomes for every reader.
    EXPECT_GT(whole, 0) << reader.name;
    EXPECT_GT(refused, 0) << reader.name;
  }
}

// Texts a hand or another version of the program put into a file, one per case at a line
// boundary spread over the file: character data, a CDATA section holding markup, a comment, a
// processing instruction; and a document type declaring an entity used in the root.
std::vector<Case> TextCases(const std::string& good) {
  const std::vector<std::string> lines = Lines(good);
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"a comment", "<!-- a note -- by hand, line @ -->"},
      {"a processing instruction", "<?tool keep line @?>"},
      {"character data", "a note &amp; more, line @"},
      {"a CDATA section", "<![CDATA[if (a < b && c > d) <tag/> line @]]>"},
  };
  std::vector<Case> cases;
  constexpr std::size_t kBoundaries = 12;
  const std::size_t step = (lines.size() + kBoundaries - 1) / kBoundaries;
  for (std::size_t at = 1; at < lines.size(); at += step) {
    for (const auto& [what, text] : kinds) {
      std::string line = text;
      line.replace(line.find('@'), 1, std::to_string(at));
      std::vector<std::string> copy = lines;
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), line + "\n");
      cases.push_back({what + " before line " + std::to_string(at + 1), Join(copy)});
    }
  }
  std::vector<std::string> copy = lines;
  copy.insert(copy.begin() + 1, "<!DOCTYPE root [\n<!ENTITY who \"Ann &amp; Bo\">\n]>\n");
  copy.insert(copy.begin() + 3, "&who;\n");
  cases.push_back({"a document type with an entity", Join(copy)});
  return cases;
}

// Each text a reader takes in is written back where it stood (the same ancestors, before the same
// element) by the next save, and no text is written that the file did not hold; else the file is
// refused and kept aside as it was, or (a level, which is read and played) its archive is kept
// aside as it was by the save that drops the text, and told. Every reader carries some: what
// stands around the root.
TEST_F(UserFileDamage, EveryReaderCarriesItsTextsOrKeepsTheFileAside) {
  const std::string earlier = "a copy kept before";
  for (const Reader& reader : Readers()) {
    // The clip files are never written; the backgrounds' writer needs the editor's canvases
    // (UnknownContent).
    if (!reader.save || reader.name == "backgrounds") continue;
    int carried = 0;
    for (const Case& c : TextCases(reader.good)) {
      SCOPED_TRACE(reader.name + ": " + c.name);
      StartWithout(reader.path);
      wz::core::ClearDamagedFiles();
      const std::string bytes = reader.bytes(c.text);
      WriteBytes(reader.path, bytes);
      if (reader.kept == Kept::Copy || reader.kept == Kept::BeforeWrite)
        WriteBytes(reader.path + ".damaged-1", earlier);
      reader.read();
      if (HasFatalFailure()) return;
      if (reader.refused()) {
        ExpectKeptAndSaved(reader, c.text, bytes, earlier);
        continue;
      }
      wz::test::XmlHoldings before;
      ASSERT_TRUE(wz::test::CountXmlTexts(c.text, before)) << "taken as whole, but not well-formed:\n" << c.text;
      reader.save();
      const std::string saved = SavedText(reader);
      wz::test::XmlHoldings after;
      ASSERT_TRUE(wz::test::CountXmlTexts(saved, after)) << saved;
      const bool earlierKept = reader.kept == Kept::Copy || reader.kept == Kept::BeforeWrite;
      const std::string kept = reader.path + (earlierKept ? ".damaged-2" : ".damaged-1");
      if (after == before) {
        EXPECT_FALSE(fs::exists(kept));
        ++carried;
        continue;
      }
      // Dropped by the save: kept aside before it, told, and nothing invented.
      EXPECT_EQ(ReadBytes(kept), bytes) << saved;
      EXPECT_TRUE(Reported(reader.path));
      for (const auto& [text, count] : after) EXPECT_LE(count, before[text]) << text;
    }
    EXPECT_GT(carried, 0) << reader.name;
  }
}

// Entities declared by a file expand, all references together, to the file's own size and 8 KiB
// more at most, and are defined in the file itself: past that (nested, or one large entity used a
// few times), or with a reference a reader lacking the outside definition would drop, the file is
// refused and kept aside as it was, nothing of it is read, and no save writes the expansion.
TEST_F(UserFileDamage, EveryReaderRefusesEntitiesPastTheBound) {
  std::string nested = "<!ENTITY e0 \"0123456789\">\n";
  for (int i = 1; i < 10; ++i) {
    nested += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) nested += "&e" + std::to_string(i - 1) + ";";
    nested += "\">\n";
  }
  const struct {
    const char* name;
    std::string doctype;
    std::string use;
  } rows[] = {
      {"nested ten levels deep", "<!DOCTYPE root [\n" + nested + "]>\n", "&e9;"},
      {"one of 3 KB used twenty times", "<!DOCTYPE root [\n<!ENTITY big \"" + std::string(3000, 'x') + "\">\n]>\n",
       [] {
         std::string use;
         for (int i = 0; i < 20; ++i) use += "&big;";
         return use;
       }()},
      {"one of 100 bytes used a thousand times",
       "<!DOCTYPE root [\n<!ENTITY line \"" + std::string(100, 'y') + "\">\n]>\n",
       [] {
         std::string use;
         for (int i = 0; i < 1000; ++i) use += "&line;";
         return use;
       }()},
      {"one defined outside the file", "<!DOCTYPE root SYSTEM \"root.dtd\">\n", "&outside;"},
  };
  const std::string earlier = "a copy kept before";
  for (const Reader& reader : Readers()) {
    if (reader.name == "backgrounds") continue;  // refused like the others, UnknownContent
    for (const auto& row : rows) {
      SCOPED_TRACE(reader.name + ": " + row.name);
      StartWithout(reader.path);
      wz::core::ClearDamagedFiles();
      // The references as the root's first text.
      std::vector<std::string> lines = Lines(reader.good);
      lines.insert(lines.begin() + 2, row.use + "\n");
      lines.insert(lines.begin() + 1, row.doctype);
      const std::string text = Join(lines);
      const std::string bytes = reader.bytes(text);
      WriteBytes(reader.path, bytes);
      if (reader.kept == Kept::Copy || reader.kept == Kept::BeforeWrite)
        WriteBytes(reader.path + ".damaged-1", earlier);
      reader.read();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(reader.refused());
      ExpectKeptAndSaved(reader, text, bytes, earlier);
      // What the program writes there is its own: no expansion in it.
      if (reader.kept != Kept::Entry && reader.kept != Kept::InPlace) {
        EXPECT_LT(SavedText(reader).size(), reader.good.size() + wz::core::kXmlEntityExpansionAllowance);
      }
    }
  }
}

// Hand edits a player or a level maker makes, none of which is damage: a comment at every line
// boundary (inside the root and around it), a comment of two lines, an instruction, a comment
// inside an element written empty, no XML declaration, a declared ISO-8859-1 or US-ASCII, and
// every attribute value written as a declared entity.
std::vector<Case> HandEdits(const std::string& good) {
  const std::vector<std::string> lines = Lines(good);
  const bool declared = good.rfind("<?xml", 0) == 0;
  std::vector<Case> cases;
  const auto inserted = [&lines](std::size_t at, const std::string& text) {
    std::vector<std::string> copy = lines;
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), text);
    return Join(copy);
  };
  // Between two tags: after a line that ends one, before one that starts one. Of a long file (the
  // records, full of placeholder rows) every n-th, spread over the whole file.
  const auto trimmed = [](const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
  };
  std::vector<std::size_t> boundaries;
  for (std::size_t at = declared ? 1 : 0; at <= lines.size(); ++at) {
    const std::string before = at > 0 ? trimmed(lines[at - 1]) : std::string(">");
    const std::string after = at < lines.size() ? trimmed(lines[at]) : std::string("<");
    if (!before.empty() && before.back() == '>' && !after.empty() && after.front() == '<') boundaries.push_back(at);
  }
  constexpr std::size_t kBoundaries = 40;
  const std::size_t step = (boundaries.size() + kBoundaries - 1) / kBoundaries;
  for (std::size_t i = 0; i < boundaries.size(); i += step)
    cases.push_back({"a comment before line " + std::to_string(boundaries[i] + 1),
                     inserted(boundaries[i], "<!-- note " + std::to_string(boundaries[i]) + " -->\n")});
  if ((boundaries.size() - 1) % step != 0)
    cases.push_back({"a comment at the end", inserted(lines.size(), "<!-- the end -->\n")});
  cases.push_back({"a comment of two lines before the last line",
                   inserted(lines.size() - 1, "<!-- one line\n<old attr=\"1\"/> and another -->\n")});
  cases.push_back({"an instruction after the root's start", inserted(declared ? 2 : 1, "<?tool keep?>\n")});
  // The first element written empty after the root's start gets a comment inside.
  const std::size_t root = good.find('>', declared ? good.find("?>") + 2 : 0);
  const std::size_t empty = good.find("/>", root);
  if (empty != std::string::npos) {
    const std::size_t open = good.rfind('<', empty);
    std::size_t nameEnd = open + 1;
    while (nameEnd < good.size() && good[nameEnd] != ' ' && good[nameEnd] != '\t' && good[nameEnd] != '/') ++nameEnd;
    const std::string name = good.substr(open + 1, nameEnd - open - 1);
    cases.push_back({"a comment inside the element " + name + " written empty",
                     good.substr(0, empty) + ">\n<!-- inside " + name + " -->\n</" + name + ">" +
                         good.substr(empty + 2)});
  }
  if (declared) {
    const std::string body = Join(std::vector<std::string>(lines.begin() + 1, lines.end()));
    cases.push_back({"no declaration", body});
    cases.push_back({"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- \xC9lo\xEFse -->\n" + body});
    cases.push_back({"US-ASCII", "<?xml version='1.0' encoding='us-ascii'?>\n<!-- plain -->\n" + body});
    // Declared single-byte encodings an independent parser reads only converted to UTF-8.
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    cases.push_back({"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!-- \xC9lo\xEFse \x80 -->\n" + body,
                     utf8 + "<!-- \xC3\x89lo\xC3\xAFse \xE2\x82\xAC -->\n" + body});
    cases.push_back({"latin1", "<?xml version='1.0' encoding='latin1'?>\n<!-- \xC9lo\xEFse -->\n" + body,
                     utf8 + "<!-- \xC3\x89lo\xC3\xAFse -->\n" + body});
    cases.push_back({"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<!-- \xA4 -->\n" + body,
                     utf8 + "<!-- \xE2\x82\xAC -->\n" + body});
    // Comments and blank lines before the declaration stand after it.
    cases.push_back({"a comment before the declaration", "<!-- mine -->\n" + good, lines[0] + "<!-- mine -->\n" + body});
    cases.push_back({"blank lines and comments before the declaration", "\n\n<!-- one -->\n<!-- two -->\n" + good,
                     lines[0] + "\n\n<!-- one -->\n<!-- two -->\n" + body});
  }
  // Each attribute value as an entity declared with it, in a document type after the declaration.
  const std::size_t start = declared ? good.find("?>") + 2 : 0;
  std::string doctype;
  std::string body;
  std::map<std::string, std::string> names;
  std::size_t at = start;
  for (std::size_t quote = good.find("=\"", at); quote != std::string::npos; quote = good.find("=\"", at)) {
    const std::size_t end = good.find('"', quote + 2);
    const std::string value = good.substr(quote + 2, end - quote - 2);
    const auto named = names.emplace(value, "v" + std::to_string(names.size()));
    if (named.second) doctype += "<!ENTITY " + named.first->second + " \"" + value + "\">\n";
    body += good.substr(at, quote + 2 - at) + "&" + named.first->second + ";\"";
    at = end + 1;
  }
  body += good.substr(at);
  const std::size_t rootStart = body.find('<');
  std::size_t nameEnd = rootStart + 1;
  while (nameEnd < body.size() && body[nameEnd] != ' ' && body[nameEnd] != '>' && body[nameEnd] != '\t') ++nameEnd;
  cases.push_back({"every value an entity", good.substr(0, start) + body.substr(0, rootStart) + "<!DOCTYPE " +
                                                body.substr(rootStart + 1, nameEnd - rootStart - 1) + " [\n" +
                                                doctype + "]>\n" + body.substr(rootStart)});
  return cases;
}

// Each hand edit through each reader and its writer: the file reads whole (no report, nothing
// kept aside) with what a strict parse of it finds, and the writer's save, of the file as read and
// after a change the program makes, holds every element and attribute the edit held, and its texts
// (a comment before the same element), no text it did not, in UTF-8.
TEST_F(UserFileDamage, EveryReaderTakesHandEditsWhole) {
  const std::map<std::string, std::function<void()>> changes = {
      {"profiles", [this] { profiles->CreateProfile(L"Cy", false); }},
      {"records", [this] { records->AddRecord(q5::CProfile(L"Di"), L"Normal", 800, 2, L"demo"); }},
      {"options", [this] { options->SetSoundVolume(0.75f); }},
  };
  for (const Reader& reader : Readers()) {
    // The backgrounds' writer needs the editor's canvases (UnknownContent).
    if (reader.name == "backgrounds") continue;
    for (const Case& c : HandEdits(reader.good)) {
      SCOPED_TRACE(reader.name + ": " + c.name + "\n" + c.text);
      StartWithout(reader.path);
      wz::core::ClearDamagedFiles();
      const std::string bytes = reader.bytes(c.text);
      WriteBytes(reader.path, bytes);
      const std::string& judged = c.judged.empty() ? c.text : c.judged;
      wz::test::XmlHoldings texts;
      std::string strict;
      ASSERT_TRUE(wz::test::CountXmlTexts(judged, texts) && StrictParse(judged, strict)) << "the edit is no XML";
      reader.read();
      if (HasFatalFailure()) return;
      EXPECT_FALSE(reader.refused());
      EXPECT_FALSE(Reported(reader.path));
      wz::core::CSettings ours;
      EXPECT_EQ(wz::core::ParseUserXml(ours, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required), L"");
      std::string canonical;
      Canonical(ours, canonical);
      EXPECT_EQ(canonical, strict);
      if (!reader.save) continue;
      const auto change = changes.find(reader.name);
      for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "saved after a change" : "saved as read");
        if (changed && change == changes.end()) break;
        if (changed) change->second();
        reader.save();
        // A file left as it was is judged as the edit is.
        const std::string written = SavedText(reader);
        const std::string& saved = written == c.text ? judged : written;
        EXPECT_FALSE(Reported(reader.path));
        EXPECT_FALSE(fs::exists(reader.path + ".damaged-1"));
        // Before the change every element and value of the edit is there (beside what the
        // writers write of their own defaults); after it, the program's.
        if (!changed) {
          EXPECT_EQ(wz::test::LostInSave(judged, saved), "") << saved;
        }
        wz::test::XmlHoldings after;
        ASSERT_TRUE(wz::test::CountXmlTexts(saved, after)) << saved;
        if (!changed) {
          EXPECT_EQ(after, texts) << saved;
        } else {
          // The program's change may take out the element a text stood before (a placeholder row
          // of the records): each text stays in its parent.
          const auto inParents = [](const wz::test::XmlHoldings& held) {
            wz::test::XmlHoldings parents;
            for (const auto& [text, count] : held) {
              const std::size_t before = text.find(" | before ");
              parents[text.substr(0, before) + text.substr(text.find(" | ", before + 3))] += count;
            }
            return parents;
          };
          EXPECT_EQ(inParents(after), inParents(texts)) << saved;
        }
        // Written in UTF-8, whatever the edit declared.
        if (written != c.text) {
          for (const char* name : {"ISO-8859-1", "us-ascii", "windows-1252", "latin1", "ISO-8859-15"})
            EXPECT_EQ(saved.find(name), std::string::npos) << saved;
          if (c.name == "ISO-8859-1") {
            EXPECT_NE(saved.find("<!-- \xC3\x89lo\xC3\xAFse -->"), std::string::npos) << saved;
          }
        }
      }
    }
  }
}

// A named pipe at a user file's path, or a link to one: the reader never opens it (which would
// wait for a writer), tells of it, and no save replaces it.
TEST_F(UserFileDamage, AUserFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
  fs::create_directories("elsewhere");
  for (const Reader& reader : Readers()) {
    if (reader.kept == Kept::Entry) continue;  // the campaign header's archive is tried already
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(reader.name + (linked ? ": a link to a named pipe" : ": a named pipe"));
      StartWithout(reader.path);
      fs::remove("elsewhere/pipe");
      wz::core::ClearDamagedFiles();
      const std::string pipe = linked ? "elsewhere/pipe" : reader.path;
      ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
      if (linked) fs::create_symlink(fs::absolute(pipe), reader.path);
      // Should the reader open the pipe, a writer comes after a while, so that the test ends.
      std::mutex lock;
      std::condition_variable changed;
      bool readerDone = false;
      bool hadToOpen = false;
      std::thread writer([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (changed.wait_for(guard, std::chrono::seconds(30), [&] { return readerDone; })) return;
        hadToOpen = true;
        guard.unlock();
        const int fd = open(pipe.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
      });
      reader.read();
      {
        std::lock_guard<std::mutex> guard(lock);
        readerDone = true;
      }
      changed.notify_all();
      writer.join();
      EXPECT_FALSE(hadToOpen) << "the reader waited 30 s on the named pipe";
      EXPECT_TRUE(reader.refused());
      if (reader.save) {
        reader.save();
        reader.save();
      }
      struct stat st;
      ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      ASSERT_EQ(lstat(reader.path.c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), linked);
      fs::remove(reader.path);
    }
  }
}

// A damaged file that cannot be kept aside (every numbered name the keeping would take is taken:
// the highest listed is 999999999, and the hundred after it, too long to be listed, exist) is
// never written over: the program's writes to it are refused, its bytes stay, and the user is told
// (when it is read, or, for the brick templates, which keep it aside at the first write, then).
TEST_F(UserFileDamage, AFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  const struct {
    const char* name;
    std::string path;
    std::function<void()> read;
    std::function<bool()> write;
    bool toldAtWrite = false;
  } rows[] = {
      {"profiles", "saves/saves.xml",
       [this] {
         profiles = std::make_unique<q5::CProfileManager>();
         profiles->SetFolder(L"");
         profiles->Load();
       },
       [this] { return profiles->Save(); }},
      {"options", "saves/options.xml",
       [this] {
         options = std::make_unique<q5::CGameOptions>();
         options->SetFolder(L"");
         options->Load();
       },
       [this] { return options->Save(); }},
      {"records", "saves/records.xml",
       [this] {
         records = std::make_unique<q5::CRecordTable>();
         records->SetFolder(L"");
       },
       [this] { return records->Save(); }},
      {"brick templates", "properties/settings.xml", [] { q5::GetBrickTemplateRegistry().LoadSettingsFiles(); },
       [] { return q5::GetBrickTemplateRegistry().SaveSettingsFiles(); }, true},
      {"backgrounds", "properties/backgrounds.xml", [this] { backgrounds.Read(); },
       [this] { return backgrounds.Write({}); }},
      {"the campaign index", "properties/campaigns/misc.xml",
       [this] {
         campaigns = std::make_unique<q5::le::CCampaigns>();
         campaigns->Load();
       },
       [this] { return campaigns->SaveInfo(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    wz::core::ClearDamagedFiles();
    const std::string damaged = "<?xml version=\"1.0\"?>\r\n<Cut short=\"";
    WriteBytes(row.path, damaged);
    WriteBytes(row.path + ".damaged-999999999", "kept long ago");
    for (int n = 0; n < 100; ++n) WriteBytes(row.path + ".damaged-" + std::to_string(1000000000 + n), "taken");
    row.read();
    if (row.toldAtWrite) {
      ASSERT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
      EXPECT_FALSE(row.write());
    }
    const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].keptAs.empty());
    EXPECT_NE(wz::core::DescribeDamagedFile(told[0]).find(L"could not be kept aside, so it is not saved over"),
              std::wstring::npos);
    EXPECT_FALSE(row.write());
    EXPECT_FALSE(row.write());
    EXPECT_EQ(ReadBytes(row.path), damaged);
    EXPECT_EQ(ReadBytes(row.path + ".damaged-999999999"), "kept long ago");
    EXPECT_FALSE(fs::exists(row.path + ".damaged-1000000100"));
    RemoveWithCopies(row.path);
  }
}

}  // namespace
