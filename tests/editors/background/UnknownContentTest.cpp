// Content a reader does not know (a newer version's file, or one edited by hand), well-formed:
// each reader of a file the program writes back, given its file with unknown attributes and
// elements (for the brick templates, on every element kind they write, and effects of kinds or
// definitions this version does not know), saves a file that still holds them, with their
// values, and nothing of the known content less; a counter of the campaign index that is no whole number from 1 up is not written
// over, the index is kept aside as damaged.

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editors/background/BackgroundsFile.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/editors/background/CanvasRig.h"
#include "tests/editors/background/UserFileText.h"
#include "tests/effects/EffectRig.h"

namespace {

namespace fs = std::filesystem;

// How often each element and each attribute with its value stands in the text.
wz::test::XmlHoldings Held(const std::string& text) {
  wz::test::XmlHoldings held;
  EXPECT_TRUE(wz::test::CountXmlHoldings(text, true, held)) << "not well-formed:\n" << text;
  return held;
}

// The elements and attributes (with their values) of `text` whose names hold "unknown", missing
// from `saved` or standing there less often; and whether `saved` holds as many elements of each
// kind as `text`.
std::string Missing(const std::string& text, const std::string& saved) {
  std::map<std::string, int> before = Held(text);
  std::map<std::string, int> after = Held(saved);
  std::string missing;
  for (const auto& [what, count] : before) {
    const bool unknown = what.find("unknown") != std::string::npos;
    const bool element = what.find(" @") == std::string::npos;
    if ((unknown || element) && after[what] != count)
      missing += what + " (" + std::to_string(count) + " -> " + std::to_string(after[what]) + ")\n";
  }
  return missing;
}

// ---- the backgrounds --------------------------------------------------------------------------

class UnknownContent : public wz::test::CanvasRig {
 public:
  q5::bge::CBackgroundWidgetPtrT Canvas(const std::wstring& name) { return NewCanvas(name); }
  void Drop(const std::vector<q5::bge::CBackgroundWidgetPtrT>& canvases) {
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases) owner->RemoveWidget(canvas.get());
  }

 protected:
  void TearDown() override {
    wz::core::ClearDamagedFiles();
    CanvasRig::TearDown();
  }
  wz::test::TempFolder folder;
};

TEST_F(UnknownContent, TheBackgroundEditorWritesBackWhatItDoesNotKnow) {
  const std::string background = [](const char* name, const char* more, const char* inside) {
    return std::string("\t<background name=\"") + name + "\" setting=\"s\"" + more + ">\r\n\t<paths>\r\n\t</paths>\r\n" +
           "\t<objects>\r\n\t\t\t<image  name=\"i\"  res_id=\"red\"  description=\"\"  maintain_ratio=\"0\"  "
           "additive=\"0\"  fix_emiter=\"0\"  no_drag=\"0\"  begin_time=\"0\"  path=\"0\"  snap=\"0\" >\r\n"
           "\t\t\t\t<animation  behavior=\"loop\" >\r\n\t\t\t\t\t<state  time=\"0\"  x=\"10\"  y=\"20\" />\r\n"
           "\t\t\t\t</animation>\r\n\t\t\t</image>\r\n\t</objects>\r\n" +
           inside + "\t</background>\r\n";
  }("a", " unknown_mood=\"calm &amp; still\"", "\t<unknown_layer depth=\"3\"><unknown_part/></unknown_layer>\r\n");
  const std::string second = "\t<background name=\"b\" setting=\"t\">\r\n\t<paths>\r\n\t</paths>\r\n\t<objects>\r\n"
                             "\t</objects>\r\n\t</background>\r\n";
  const std::string text = "<?xml version=\"1.0\"?>\r\n<Backgrounds unknown_version=\"9\">\r\n" + background +
                           "\t<unknown_between id=\"x\"/>\r\n" + second +
                           "\t<unknown_after><unknown_child a=\"1\"/></unknown_after>\r\n</Backgrounds>\r\n";
  const std::string path = folder / "backgrounds.xml";
  q5::test::WriteBytes(path, text);
  q5::bge::CBackgroundsFile file(path);
  std::vector<std::string> texts;
  std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
  {
    wz::core::CSettingsReadRecord record;
    for (const wz::core::CSettingsGroup* element : file.Read()) {
      canvases.push_back(NewCanvas(element->GetValue(L"name")));
      canvases.back()->ReadBackgroundXml(*element);
    }
    // All of it is either taken in or carried: nothing to keep aside.
    EXPECT_FALSE(file.KeepWhatWasPassedOver(record)) << wz::misc::WideToUtf8(file.GetDamage());
  }
  // The element after the last background is no background.
  ASSERT_EQ(canvases.size(), 2u);
  EXPECT_EQ(canvases[1]->GetName(), L"b");
  for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases)
    texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
  ASSERT_TRUE(file.Write(texts));
  const std::string saved = q5::test::ReadBytes(path);
  EXPECT_EQ(Missing(text, saved), "") << saved;
  EXPECT_FALSE(fs::exists(path + ".damaged-1"));
  // Read and written again: the same file.
  q5::bge::CBackgroundsFile again(path);
  texts.clear();
  for (const wz::core::CSettingsGroup* element : again.Read()) {
    canvases.push_back(NewCanvas(element->GetValue(L"name")));
    canvases.back()->ReadBackgroundXml(*element);
    texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvases.back()));
  }
  ASSERT_TRUE(again.Write(texts));
  EXPECT_EQ(q5::test::ReadBytes(path), saved);
  for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases) owner->RemoveWidget(canvas.get());
}

// The background editor's reading and save, as the editor does them: the file read, a canvas per
// background reading its element under a read record, then the save of what the canvases hold.
// Whether the file was kept aside as passed over; `saved` is the file after the save.
struct EditorSave {
  bool keptAside = false;
  std::string saved;
};

EditorSave SaveWithTheEditor(UnknownContent& rig, const std::string& path) {
  EditorSave result;
  q5::bge::CBackgroundsFile file(path);
  std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
  {
    wz::core::CSettingsReadRecord record;
    for (const wz::core::CSettingsGroup* element : file.Read()) {
      canvases.push_back(rig.Canvas(element->GetValue(L"name")));
      canvases.back()->ReadBackgroundXml(*element);
    }
    result.keptAside = file.KeepWhatWasPassedOver(record);
  }
  std::vector<std::string> texts;
  for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases)
    texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
  EXPECT_TRUE(file.Write(texts));
  result.saved = q5::test::ReadBytes(path);
  rig.Drop(canvases);
  return result;
}

// Text a hand or another version put in the file: where the editor writes back what stood there
// (around the root, among the root's elements, inside an element it carries) the save holds it
// where it stood; where the canvases take an element in (a background, its paths and objects), the
// file is kept aside as it was, and the save holds no text the file did not.
TEST_F(UnknownContent, TheBackgroundEditorCarriesTextOrKeepsTheFileAside) {
  const auto file = [](const std::string& before, const std::string& inRoot, const std::string& inBackground,
                       const std::string& inUnknown, const std::string& after) {
    return "<?xml version=\"1.0\"?>\r\n" + before + "<Backgrounds>\r\n" + inRoot +
           "\t<background name=\"a\" setting=\"s\">\r\n" + inBackground +
           "\t<paths>\r\n\t</paths>\r\n\t<objects>\r\n\t</objects>\r\n"
           "\t<unknown_part>" + inUnknown + "<unknown_child/></unknown_part>\r\n\t</background>\r\n" + inRoot +
           "\t<unknown_between/>\r\n" + inRoot + "</Backgrounds>\r\n" + after;
  };
  const struct {
    const char* what;
    std::string text;
    bool keptAside;
  } rows[] = {
      {"a comment and an instruction before the root, a comment after it",
       file("<!-- written by hand -->\r\n<?tool version=\"2\"?>\r\n", "", "", "", "<!-- the end -->\r\n"), false},
      {"a document type with an entity",
       file("<!DOCTYPE Backgrounds [\r\n<!ENTITY who \"Ann\">\r\n]>\r\n", "", "", "&who;", ""), false},
      {"comments, text and CDATA among the root's elements",
       file("", "\t<!-- a & b -->\r\n\tsome text &amp; more\r\n\t<![CDATA[ <b> & </b> ]]>\r\n", "", "", ""), false},
      {"text inside an element the editor does not know",
       file("", "", "", "hello <!--x--> <?pi y?> <![CDATA[<z>]]> world", ""), false},
      {"a comment inside a background", file("", "", "\t<!-- mine -->\r\n", "", ""), true},
      {"text inside a background", file("", "", "\tnotes\r\n", "", ""), true},
  };
  const std::string path = folder / "backgrounds.xml";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    wz::core::ClearDamagedFiles();
    fs::remove(path + ".damaged-1");
    q5::test::WriteBytes(path, row.text);
    const EditorSave save = SaveWithTheEditor(*this, path);
    EXPECT_EQ(save.keptAside, row.keptAside);
    wz::test::XmlHoldings before;
    wz::test::XmlHoldings after;
    ASSERT_TRUE(wz::test::CountXmlTexts(row.text, before));
    ASSERT_TRUE(wz::test::CountXmlTexts(save.saved, after)) << save.saved;
    if (row.keptAside) {
      EXPECT_EQ(q5::test::ReadBytes(path + ".damaged-1"), row.text);
      for (const auto& [text, count] : after) EXPECT_LE(count, before[text]) << text;
      continue;
    }
    EXPECT_EQ(after, before) << save.saved;
    EXPECT_EQ(Missing(row.text, save.saved), "") << save.saved;
    EXPECT_FALSE(fs::exists(path + ".damaged-1"));
    // Read and written again: the same file.
    EXPECT_EQ(SaveWithTheEditor(*this, path).saved, save.saved);
  }
}

// A value the editor carries back holding what XML escapes reads back as it was, by the editor and
// by the game, wherever it stands.
TEST_F(UnknownContent, ACarriedValueIsWrittenEscaped) {
  const std::string value = "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;";
  const std::wstring read = L"a&b <c> \"d\" 'e'";
  const std::string text = "<?xml version=\"1.0\"?>\r\n<Backgrounds unknown_root=\"" + value + "\">\r\n"
                           "\t<background name=\"a\" setting=\"s\" unknown_mood=\"" + value + "\">\r\n"
                           "\t<paths>\r\n\t</paths>\r\n\t<objects>\r\n\t</objects>\r\n"
                           "\t<unknown_part unknown_in=\"" + value + "\"/>\r\n\t</background>\r\n"
                           "\t<unknown_between unknown_at=\"" + value + "\"/>\r\n</Backgrounds>\r\n";
  const std::string path = folder / "backgrounds.xml";
  q5::test::WriteBytes(path, text);
  const EditorSave save = SaveWithTheEditor(*this, path);
  ASSERT_FALSE(save.keptAside);
  wz::core::CSettings editor;
  ASSERT_EQ(wz::core::ParseUserXml(editor, save.saved.data(), save.saved.size(), wz::core::XmlDeclaration::Required),
            L"")
      << save.saved;
  wz::core::CSettings game;
  ASSERT_TRUE(game.LoadXml(wz::misc::Utf8ToWide(path)));
  for (const wz::core::CSettings* tree : {&editor, &game}) {
    const wz::core::CSettingsGroup& root = tree->GetChild(L"Backgrounds");
    EXPECT_EQ(root.GetValue(L"unknown_root"), read);
    EXPECT_EQ(root.GetChild(L"background").GetValue(L"unknown_mood"), read);
    EXPECT_EQ(root.GetChild(L"background").GetChild(L"unknown_part").GetValue(L"unknown_in"), read);
    EXPECT_EQ(root.GetChild(L"unknown_between").GetValue(L"unknown_at"), read);
  }
}

// What the editor reads whole the game reads the same: a document type, an instruction before the
// root, CDATA holding markup among the backgrounds.
TEST_F(UnknownContent, TheGameReadsTheBackgroundsTheEditorReads) {
  const std::string background = "\t<background name=\"@\" setting=\"s\">\r\n\t<paths>\r\n\t</paths>\r\n"
                                 "\t<objects>\r\n\t</objects>\r\n\t</background>\r\n";
  const auto named = [&background](const char* name) {
    std::string text = background;
    text.replace(text.find('@'), 1, name);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"a document type", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Backgrounds [\r\n<!ELEMENT Backgrounds ANY>\r\n]>\r\n"
                          "<Backgrounds>\r\n" + named("a") + named("b") + "</Backgrounds>\r\n"},
      {"an instruction before the root",
       "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet href=\"b.css\"?>\r\n<Backgrounds>\r\n" + named("a") +
           named("b") + "</Backgrounds>\r\n"},
      {"CDATA holding markup", "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n" + named("a") +
                                   "\t<![CDATA[ <background name=\"x\"> ]]>\r\n" + named("b") + "</Backgrounds>\r\n"},
  };
  const std::string path = folder / "backgrounds.xml";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    q5::test::WriteBytes(path, row.text);
    q5::bge::CBackgroundsFile file(path);
    std::vector<std::wstring> editor;
    for (const wz::core::CSettingsGroup* element : file.Read()) editor.push_back(element->GetValue(L"name"));
    EXPECT_EQ(editor, (std::vector<std::wstring>{L"a", L"b"}));
    wz::core::CSettings game;
    ASSERT_TRUE(game.LoadXml(wz::misc::Utf8ToWide(path)));
    std::vector<std::wstring> played;
    for (const wz::core::SettingsGroupPtrT& element : game.GetChild(L"Backgrounds").GetChildren())
      if (element->GetId() == L"background") played.push_back(element->GetValue(L"name"));
    EXPECT_EQ(played, editor);
  }
}

// ---- the brick templates, a campaign's header and the campaign index ---------------------------

class UnknownFileContent : public q5::test::GameFolderTest {
 protected:
  void TearDown() override {
    wz::core::ClearDamagedFiles();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    GameFolderTest::TearDown();
  }
};

// The brick templates read effect definitions from the program's settings.
class UnknownTemplateContent : public UnknownFileContent {
 protected:
  void SetUp() override {
    UnknownFileContent::SetUp();
    ASSERT_TRUE(rig.LoadSettings("<Effects><effect id=\"gem_def\" type=\"gem_brick_effect\" pre_draw=\"true\" "
                                 "texture=\"gem\"/><effect id=\"sparks_def\" type=\"particle_effect\"/></Effects>"));
  }
  q5::test::EffectRig rig;
};

TEST_F(UnknownTemplateContent, TheBrickTemplatesKeepUnknownContent) {
  const auto file = [](const char* rootMore, const char* settingMore, const char* templatesMore, const char* more,
                       const char* children, const char* before = "", const char* inSetting = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings ") + rootMore + ">\n" + before +
           "<setting id=\"A\" " + settingMore + ">\n<BrickTemplates " + templatesMore + ">\n" +
           "<brick_template id=\"a1\" shape=\"0\" size=\"10 5\" max_hp=\"2\" mass=\"1\" angle=\"0\" score=\"7\" "
           "flag=\"0\" light_k=\"1\" physical_state=\"0\" move_restraint=\"0 0\" hp_from_hard_side=\"1\" feed_back=\"\" "
           "destruction_effect=\"\" sound=\"\" invulnerable_sound=\"\" " +
           more + ">\n<image hp=\"1\" image_id=\"x\" rect=\"0 0 0 0\" color=\"-1\" />\n" + children +
           "</brick_template>\n</BrickTemplates>\n" + inSetting + "</setting>\n</Q5Settings>\n";
  };
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"attributes of the root, a setting, its templates and a template",
       file("unknown_format=\"2\"", "unknown_owner=\"me\"", "unknown_sorted=\"yes\"", "unknown_glow=\"&lt;bright&gt;\"",
            "")},
      {"an attribute of an image",
       file("", "", "", "", "<image hp=\"2\" image_id=\"y\" rect=\"0 0 0 0\" color=\"-1\" unknown_blend=\"a &amp; b\"/>\n")},
      {"an element in an image",
       file("", "", "", "",
            "<image hp=\"2\" image_id=\"y\"><unknown_frame n=\"2\"><unknown_part/></unknown_frame></image>\n")},
      {"an attribute of a phasing effect",
       file("", "", "", "", "<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"300\" unknown_curve=\"ease\"/>\n")},
      {"an attribute of a light effect",
       file("", "", "", "", "<effect id=\"l\" type=\"light_effect\" big_radius=\"80\" unknown_flicker=\"0.5\"/>\n")},
      {"an attribute of a float effect",
       file("", "", "", "", "<effect id=\"f\" type=\"float_effect\" period=\"900\" unknown_axis=\"y\"/>\n")},
      {"an attribute of a gem effect",
       file("", "", "", "", "<predefined_effect id=\"gem_def\" unknown_shine=\"2\"/>\n")},
      {"an attribute of a particle effect",
       file("", "", "", "", "<predefined_effect id=\"sparks_def\" unknown_rate=\"fast\"/>\n")},
      {"an element in an effect",
       file("", "", "", "",
            "<effect id=\"p\" type=\"phasing_effect\"><unknown_step at=\"1\"><unknown_part/></unknown_step></effect>\n")},
      {"an effect of a kind this version does not know",
       file("", "", "", "", "<effect id=\"u\" type=\"unknown_kind\" unknown_power=\"3\"><unknown_part/></effect>\n")},
      {"a predefined effect this version does not define",
       file("", "", "", "", "<predefined_effect id=\"unknown_definition\" unknown_x=\"1\"/>\n")},
      {"an element in a template",
       file("", "", "", "", "<unknown_sounds a=\"1\"><unknown_sound id=\"s\"/></unknown_sounds>\n")},
      {"an element before the settings",
       file("", "", "", "", "", "<unknown_meta v=\"1\"><unknown_note/></unknown_meta>\n")},
      {"an element in a setting",
       file("", "", "", "", "", "", "<unknown_group g=\"1\"><unknown_member/></unknown_group>\n")},
  };
  const std::string path = "properties/settings.xml";
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  // One row's failure stops that row only.
  const auto check = [&](const std::string& text) {
    q5::test::WriteBytes(path, text);
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"a1"), nullptr);
    ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
    const std::string saved = q5::test::ReadBytes(path);
    EXPECT_EQ(Missing(text, saved), "") << saved;
    EXPECT_FALSE(fs::exists(path + ".damaged-1"));
    EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
    // A copy of the template (as the editor saves one) keeps it too, and so does a second round.
    ASSERT_EQ(registry.GetSettings().size(), 1u);
    q5::CBrickTemplatePtrT& held = registry.GetSettings().front().templates.at(L"a1");
    held = held->Clone();
    ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
    EXPECT_EQ(q5::test::ReadBytes(path), saved);
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
    EXPECT_EQ(q5::test::ReadBytes(path), saved);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    check(row.text);
  }
}

TEST_F(UnknownFileContent, ACampaignHeaderKeepsUnknownAttributesAndElementsWhereTheyStood) {
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign ulevelid=\"3\" id=\"c\" guid=\"g\" freelevelfile=\"3\" "
      "unknown_author=\"Ann &amp; Bo\" >\n<unknown_intro text=\"hi\"><unknown_page n=\"1\"/></unknown_intro>\n"
      "<level id=\"a\" name=\"A\" background=\"x\" file=\"1\" unknown_par=\"12\" >\n<unknown_hint t=\"left\"/>\n"
      "</level>\n<unknown_between/>\n<level id=\"b\" name=\"B\" background=\"y\" file=\"2\" />\n"
      "<unknown_outro/>\n</campaign>\n";
  const std::string archive = "properties/campaigns/000001.zcp";
  q5::test::WriteBytes(archive, q5::test::ArchiveBytes({{L"1", q5::test::LevelDocument("one")},
                                                        {L"2", q5::test::LevelDocument("two")},
                                                        {L"header", header}}));
  q5::le::CCampaign campaign;
  ASSERT_TRUE(campaign.Load(wz::misc::Utf8ToWide(archive), false));
  ASSERT_EQ(campaign.EnumLevels(), 2u);
  // Saved, then its copy (as the editor makes one) saved again.
  ASSERT_TRUE(campaign.Save(true));
  std::string saved = q5::test::ReadArchive(archive)[L"header"];
  EXPECT_EQ(Missing(header, saved), "") << saved;
  // Where they stood: the intro before the first level, one element between the levels, one after.
  EXPECT_LT(saved.find("<unknown_intro"), saved.find("<level id=\"a\""));
  EXPECT_LT(saved.find("<level id=\"a\""), saved.find("<unknown_between"));
  EXPECT_LT(saved.find("<unknown_between"), saved.find("<level id=\"b\""));
  EXPECT_LT(saved.find("<level id=\"b\""), saved.find("<unknown_outro"));
  q5::le::CCampaign copy(campaign);
  ASSERT_TRUE(copy.Save(true));
  EXPECT_EQ(q5::test::ReadArchive(archive)[L"header"], saved);
}

TEST_F(UnknownFileContent, TheCampaignIndexKeepsUnknownAttributesAndIsKeptAsideForABadCounter) {
  const struct {
    const char* what;
    std::string text;
    bool damaged;
  } rows[] = {
      {"an unknown attribute",
       "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"12\" uidfilename=\"34\" unknown_last=\"a&lt;b\">\r\n"
       "</CampaignsInfo>\r\n",
       false},
      {"a counter that is no number", "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"lots\" uidfilename=\"34\"/>",
       true},
      {"a counter of 0", "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"12\" uidfilename=\"0\"/>", true},
      {"a counter with a fraction", "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"1.5\" uidfilename=\"3\"/>",
       true},
      {"an element inside",
       "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"12\" uidfilename=\"34\"><unknown_list/></CampaignsInfo>",
       true},
  };
  const std::string path = "properties/campaigns/misc.xml";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    wz::core::ClearDamagedFiles();
    fs::remove(path + ".damaged-1");
    q5::test::WriteBytes(path, row.text);
    q5::le::CCampaigns campaigns;
    campaigns.Load();
    const std::vector<wz::core::DamagedFile> reports = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(reports.size(), row.damaged ? 1u : 0u);
    ASSERT_TRUE(campaigns.SaveInfo());
    const std::string saved = q5::test::ReadBytes(path);
    if (!row.damaged) {
      EXPECT_EQ(Missing(row.text, saved), "") << saved;
      EXPECT_NE(saved.find("ucampaignid=\"12\" uidfilename=\"34\""), std::string::npos) << saved;
      continue;
    }
    // Kept byte for byte before the fresh index was written.
    EXPECT_EQ(q5::test::ReadBytes(path + ".damaged-1"), row.text);
    EXPECT_EQ(wz::misc::WideToUtf8(reports[0].keptAs),
              fs::absolute(path + ".damaged-1").lexically_normal().string());
  }
}

}  // namespace
