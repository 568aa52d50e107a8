// Content a reader does not know (a newer version's file, or one edited by hand), well-formed:
// each reader of a file the program writes back, given its file with unknown attributes and
// elements (for the brick templates, on every element kind they write, and effects of kinds or
// definitions this version does not know; roots of other names), saves a file that still holds
// them, with their values, and nothing of the known content less; or, where a reader does not
// carry it (the background editor, the brick templates), the file is kept aside byte for byte
// before the save, which then holds nothing made of what was not read. A level's effect elements
// are taken in, or the level is left unread. A counter of the campaign index that is no whole
// number from 1 up is not written over, the index is kept aside as damaged.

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
#include "game/data/LevelData.h"
#include "game/effects/BaseEffectData.h"
#include "framework/core/XmlWriter.h"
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

// A background element as the editor writes it, with `more` attributes, `paths` and `objects`
// inside its two children, and `after` following them.
std::string Background(const std::string& name, const std::string& more, const std::string& paths,
                       const std::string& objects, const std::string& after = "") {
  return "\t<background name=\"" + name + "\" setting=\"s\"" + more + ">\r\n\t<paths>\r\n" + paths +
         "\t</paths>\r\n\t<objects>\r\n" + objects + "\t</objects>\r\n" + after + "\t</background>\r\n";
}

// An image object as the editor writes it, with `more` attributes.
std::string ImageObject(const std::string& more = "") {
  return "\t\t\t<image  name=\"i\"  res_id=\"red\"  description=\"\"  maintain_ratio=\"0\"  additive=\"0\"  "
         "fix_emiter=\"0\"  no_drag=\"0\"  begin_time=\"0\"  path=\"0\"  snap=\"0\" " +
         more + ">\r\n\t\t\t\t<animation  behavior=\"loop\" >\r\n\t\t\t\t\t<state  time=\"0\"  x=\"10\"  y=\"20\" />\r\n"
                "\t\t\t\t</animation>\r\n\t\t\t</image>\r\n";
}

// A path of two points as the editor writes it; `before` stands before its first point, and the
// first point's handles are written in the order `handles` gives.
std::string PathElement(const std::string& before = "", bool secondFirst = false) {
  const std::string first = "\t\t\t\t<first  x=\"11\"  y=\"12\" />\r\n";
  const std::string second = "\t\t\t\t<second  x=\"13\"  y=\"14\" />\r\n";
  return "\t\t<path  id=\"1\"  name=\"p\"  lock=\"false\"  even_distribution=\"false\" >\r\n" + before +
         "\t\t\t<point  x=\"1\"  y=\"2\"  line=\"0\" >\r\n" + (secondFirst ? second + first : first + second) +
         "\t\t\t</point>\r\n\t\t\t<point  x=\"50\"  y=\"60\"  line=\"0\" >\r\n"
         "\t\t\t\t<first  x=\"40\"  y=\"50\" />\r\n\t\t\t\t<second  x=\"60\"  y=\"70\" />\r\n\t\t\t</point>\r\n"
         "\t\t</path>\r\n";
}

std::string BackgroundsFile(const std::string& backgrounds, const std::string& rootMore = "") {
  return "<?xml version=\"1.0\"?>\r\n<Backgrounds" + rootMore + ">\r\n" + backgrounds + "</Backgrounds>\r\n";
}

// Each row a backgrounds file with what the editor does not take in. Judged against a strict
// parse of the file: either the editor carries it all (the save holds every element and
// attribute, with its value, as often as the file), or it keeps the file aside byte for byte
// before the save, which then holds nothing the file did not (no element more often, no value
// the file did not give). A second read and save of a carried file writes the same bytes.
TEST_F(UnknownContent, TheBackgroundEditorWritesBackWhatItDoesNotKnowOrKeepsTheFileAside) {
  const struct {
    const char* what;
    std::string text;
    bool keptAside;
  } rows[] = {
      {"attributes and elements of the root and of a background",
       BackgroundsFile(Background("a", " unknown_mood=\"calm &amp; still\"", "", ImageObject(),
                                  "\t<unknown_layer depth=\"3\"><unknown_part/></unknown_layer>\r\n") +
                           "\t<unknown_between id=\"x\"/>\r\n" + Background("b", "", "", "") +
                           "\t<unknown_after><unknown_child a=\"1\"/></unknown_after>\r\n",
                       " unknown_version=\"9\""),
       false},
      {"a background with neither paths nor objects",
       BackgroundsFile("\t<background name=\"c\" setting=\"s\">\r\n\t<unknown_first x=\"1\"/>\r\n\t<unknown_second/>\r\n"
                       "\t</background>\r\n"),
       false},
      {"an object's layer attribute", BackgroundsFile(Background("a", "", "", ImageObject(" layer=\"2\" "))), false},
      {"a point whose second handle stands before its first",
       BackgroundsFile(Background("a", "", PathElement("", true), "")), false},
      {"an element without attributes among the objects",
       BackgroundsFile(Background("a", "", "", ImageObject() + "\t\t\t<unknown_sprite/>\r\n")), true},
      {"an element with only a resource id among the objects",
       BackgroundsFile(Background("a", "", "", "\t\t\t<unknown_sprite res_id=\"red\"/>\r\n" + ImageObject())), true},
      {"an element without attributes among the paths",
       BackgroundsFile(Background("a", "", "\t\t<unknown_track/>\r\n" + PathElement(), "")), true},
      {"an element with a path's attributes among the paths",
       BackgroundsFile(Background("a", "", PathElement() + "\t\t<unknown_track  id=\"7\"  name=\"t\"  lock=\"true\" />\r\n",
                                  "")),
       true},
      {"an element in a path before its points",
       BackgroundsFile(Background("a", "", PathElement("\t\t\t<unknown_mark/>\r\n"), "")), true},
  };
  const std::string path = folder / "backgrounds.xml";
  const std::string kept = path + ".damaged-1";
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ":\n" + row.text);
    wz::core::ClearDamagedFiles();
    fs::remove(kept);
    q5::test::WriteBytes(path, row.text);
    q5::bge::CBackgroundsFile file(path);
    std::vector<q5::bge::CBackgroundWidgetPtrT> canvases;
    bool keptAside = false;
    {
      wz::core::CSettingsReadRecord record;
      for (const wz::core::CSettingsGroup* element : file.Read()) {
        canvases.push_back(NewCanvas(element->GetValue(L"name")));
        canvases.back()->ReadBackgroundXml(*element);
      }
      keptAside = file.KeepWhatWasPassedOver(record);
    }
    EXPECT_EQ(keptAside, row.keptAside) << wz::misc::WideToUtf8(file.GetDamage());
    std::vector<std::string> texts;
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases)
      texts.push_back(q5::bge::CBackgroundsFile::ElementText(*canvas));
    ASSERT_TRUE(file.Write(texts));
    const std::string saved = q5::test::ReadBytes(path);
    if (keptAside) {
      EXPECT_EQ(q5::test::ReadBytes(kept), row.text);
      EXPECT_NE(file.GetDamage().find(L"which the background editor does not take in"), std::wstring::npos);
      EXPECT_EQ(wz::test::MadeUpInSave(row.text, saved), "") << saved;
    } else {
      EXPECT_FALSE(fs::exists(kept));
      EXPECT_EQ(wz::test::LostInSave(row.text, saved), "") << saved;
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
    }
    for (const q5::bge::CBackgroundWidgetPtrT& canvas : canvases) owner->RemoveWidget(canvas.get());
  }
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
// (around the root, among the root's elements, inside an element it carries; comments and
// instructions anywhere) the save holds it where it stood; character data where the canvases
// take an element in (a background, its paths and objects) keeps the file aside as it was, and
// the save holds no text the file did not.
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
      {"a comment inside a background", file("", "", "\t<!-- mine -->\r\n", "", ""), false},
      {"a comment of two lines and an instruction inside a background",
       file("", "", "\t<!-- mine\r\n\t<paths/> -->\r\n\t<?tool keep?>\r\n", "", ""), false},
      {"comments everywhere",
       file("<!-- before -->\r\n", "\t<!-- among -->\r\n", "\t<!-- inside -->\r\n", "<!-- unknown -->",
            "<!-- after -->\r\n"),
       false},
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
// root, CDATA holding markup among the backgrounds, names written as references.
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
      {"names given by a character reference and a declared entity",
       "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Backgrounds [\r\n<!ENTITY second \"b\">\r\n]>\r\n<Backgrounds>\r\n" +
           named("&#97;") + named("&second;") + "</Backgrounds>\r\n"},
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
      {"a gem effect this version does not define", file("", "", "", "gem_effect=\"unknown_gem\"", "")},
      {"a gem reference whose own values differ from its definition's",
       file("", "", "", "", "<predefined_effect id=\"gem_def\" pre_draw=\"false\" texture=\"unknown_texture\" />\n")},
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

// A templates file holding an element of another name where settings or templates stand is
// kept aside by the first save, byte for byte; the save writes what was read, and no setting or
// template made of that element.
TEST_F(UnknownTemplateContent, AKeptAsideTemplatesFileIsSavedWithOnlyWhatWasRead) {
  const std::string brick =
      "<brick_template id=\"a1\" shape=\"0\" size=\"10 5\" max_hp=\"2\" mass=\"1\" angle=\"0\" score=\"7\" "
      "flag=\"0\" light_k=\"1\" physical_state=\"0\" move_restraint=\"0 0\" hp_from_hard_side=\"1\" feed_back=\"\" "
      "destruction_effect=\"\" sound=\"\" invulnerable_sound=\"\" >\n<image hp=\"1\" image_id=\"x\" rect=\"0 0 0 0\" "
      "color=\"-1\" />\n</brick_template>\n";
  const auto file = [&](const std::string& inTemplates, const std::string& afterSetting) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings >\n<setting id=\"A\" >\n<BrickTemplates >\n" + brick +
           inTemplates + "</BrickTemplates>\n</setting>\n" + afterSetting + "</Q5Settings>\n";
  };
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"an element after the first setting", file("", "<unknown_group g=\"1\"/>\n")},
      {"an element among the templates", file("<unknown_brick/>\n", "")},
      {"an element with a template's attributes among the templates",
       file("<unknown_brick id=\"a2\" shape=\"0\" size=\"10 5\" max_hp=\"2\"/>\n", "")},
  };
  const std::string path = "properties/settings.xml";
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    wz::core::ClearDamagedFiles();
    fs::remove(path + ".damaged-1");
    q5::test::WriteBytes(path, row.text);
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"a1"), nullptr);
    EXPECT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
    ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
    EXPECT_EQ(q5::test::ReadBytes(path + ".damaged-1"), row.text);
    const std::string saved = q5::test::ReadBytes(path);
    EXPECT_EQ(wz::test::MadeUpInSave(row.text, saved), "") << saved;
    EXPECT_NE(saved.find("<brick_template id=\"a1\""), std::string::npos) << saved;
  }
}

// A level's effect elements as the level editor writes them, or as a hand or another version
// leaves them, and a path without points: either the level is taken in, and its save holds every
// element and attribute (with its value) the level held, or it is left unread (its campaign then
// carries its entry over unchanged). A gem reference, as the editor writes it or with its own
// values, and a reference to a definition this version lacks are taken in.
TEST_F(UnknownTemplateContent, ALevelsEffectsAndPathsComeBackWholeOrTheLevelIsLeftUnread) {
  // A level of one brick as the editor writes it, with `effect` among the brick's children.
  const auto level = [](const std::string& effect) {
    q5::le::CLevelContent content;
    content.layers.emplace_back();
    content.layers.back().id = L"main";
    content.layers.back().bricks.emplace_back();
    content.layers.back().bricks.back().Id = L"b1";
    std::string text = content.SaveDocument();
    const std::size_t end = text.find("</brick>");
    const std::size_t open = text.find("<brick ");
    EXPECT_NE(open, std::string::npos) << text;
    if (end != std::string::npos) return text.insert(end, effect);
    const std::size_t close = text.find("/>", open);
    return text.replace(close, 2, ">\n" + effect + "</brick>");
  };
  const auto editorWritten = [](const wchar_t* id) {
    wz::core::CSettingsGroup reference(L"predefined_effect");
    reference.AddAttribute(L"id", id);
    wz::misc::CXmlWriter writer(false);
    {
      wz::misc::CXmlElement owner(&writer, "owner");
      q5::CBaseEffectData::CreateFromXml(reference)->Save(&owner);
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::string text;
    if (writer.CopyToBuffer(buffer, size)) text.assign(buffer, size);
    std::free(buffer);
    const std::size_t start = text.find("<predefined_effect");
    return text.substr(start, text.find("/>", start) + 3 - start);
  };
  const struct {
    const char* what;
    std::string text;
    bool takenIn;
  } rows[] = {
      {"a gem reference as the editor writes it", level(editorWritten(L"gem_def")), true},
      {"a particle reference as the editor writes it", level(editorWritten(L"sparks_def")), true},
      {"a gem reference whose own values differ from its definition's",
       level("<predefined_effect id=\"gem_def\" pre_draw=\"false\" texture=\"unknown_texture\" />\n"), true},
      {"a reference to a definition this version lacks",
       level("<predefined_effect id=\"unknown_definition\" unknown_x=\"1\" />\n"), true},
      {"a path without points",
       [&level] {
         std::string text = level("");
         return text.insert(text.rfind("</level>"),
                            "<path id=\"9\" name=\"p\" lock=\"false\" even_distribution=\"false\" />\n");
       }(),
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ":\n" + row.text);
    q5::le::CLevelContent content;
    std::wstring passed;
    const std::wstring damage = q5::le::ReadLevelDocument(row.text.data(), row.text.size(), content, true, &passed);
    EXPECT_EQ(damage.empty(), row.takenIn) << wz::misc::WideToUtf8(damage);
    if (!damage.empty()) continue;
    const std::string saved = content.SaveDocument();
    EXPECT_EQ(wz::test::LostInSave(row.text, saved), "") << saved;
    q5::le::CLevelContent again;
    ASSERT_EQ(q5::le::ReadLevelDocument(saved.data(), saved.size(), again, true), L"");
    EXPECT_EQ(again.SaveDocument(), saved);
  }
}

// A campaign header or a level entry whose root has another name (a newer version's, or a hand's)
// is read as the program reads its own, and its save writes it back under that name.
TEST_F(UnknownFileContent, RootsOfAnotherNameAreWrittenBackUnderTheirNames) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<unknown_campaign id=\"c\" guid=\"g\" "
                             "freelevelfile=\"3\" >\n<level id=\"a\" name=\"A\" background=\"x\" file=\"1\" />\n"
                             "<level id=\"b\" name=\"B\" background=\"y\" file=\"2\" />\n</unknown_campaign>\n";
  const std::string level = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<unknown_level script=\"one\" >\n"
                            "<layer id=\"main\" />\n</unknown_level>\n";
  const std::string archive = "properties/campaigns/000001.zcp";
  q5::test::WriteBytes(archive, q5::test::ArchiveBytes({{L"1", level},
                                                        {L"2", q5::test::LevelDocument("two")},
                                                        {L"header", header}}));
  q5::le::CCampaign campaign;
  ASSERT_TRUE(campaign.Load(wz::misc::Utf8ToWide(archive), true));
  ASSERT_EQ(campaign.EnumLevels(), 2u);
  ASSERT_TRUE(campaign.GetLevel(0)->IsLoaded());
  EXPECT_EQ(campaign.GetLevel(0)->GetContent().layers.size(), 1u);
  ASSERT_TRUE(campaign.Save(true));
  std::map<std::wstring, std::string> saved = q5::test::ReadArchive(archive);
  const struct {
    const char* what;
    std::string text;
    std::string saved;
  } rows[] = {
      {"a campaign header", header, saved[L"header"]},
      {"a level entry", level, saved[L"1"]},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Missing(row.text, row.saved), "") << row.saved;
  }
  // A copy (as the editor makes one) writes them the same.
  q5::le::CCampaign copy(campaign);
  ASSERT_TRUE(copy.Save(true));
  EXPECT_EQ(q5::test::ReadArchive(archive), saved);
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
