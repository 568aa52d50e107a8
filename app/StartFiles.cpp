#include "app/StartFiles.h"

#include <set>
#include <string>

#include "app/Q5App.h"
#include "editors/brick/MainWindow.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/ImageCodecs.h"
#include "game/data/Campaign.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "script/Lua.h"

namespace q5 {

namespace {

using wz::core::CSettings;
using wz::core::CSettingsGroup;

// Larger property or font files than this are not the game's.
constexpr std::uint64_t kMaxSettingsFile = std::uint64_t(64) << 20;

std::string Native(const std::wstring& path) { return wz::os::NativePath(wz::misc::WideToAnsi(path)); }

// Why a file cannot be used at all: missing, a folder, or unreadable; empty when its bytes came.
std::wstring ReadProblem(const std::wstring& path, std::string& bytes) {
  const std::string native = Native(path);
  if (!wz::os::PathExists(native)) return L"is missing";
  if (wz::os::IsFolder(native)) return L"is a folder, not a file";
  if (!wz::os::ReadWholeFile(native, bytes, kMaxSettingsFile)) return L"cannot be read";
  if (bytes.empty()) return L"is empty";
  return std::wstring();
}

// Parses a settings file into `target`; the problem when it does not read whole. A file the
// scanner had to pass over in places still delivered every element, as the program reads it.
std::wstring ParseProblem(const std::wstring& path, CSettingsGroup& target) {
  std::string bytes;
  std::wstring problem = ReadProblem(path, bytes);
  if (!problem.empty()) return problem;
  int scan = wz::core::kXmlScanFailed;
  if (!wz::core::ParseXmlBuffer(target, bytes.data(), bytes.size(), wz::core::XmlDeclaration::Required, &scan))
    return L"is damaged: it is not an XML file the game can read";
  if (scan == wz::core::kXmlScanStopped) return L"is damaged: it stops at a stray \"/\" inside a tag";
  if (scan == wz::core::kXmlScanUnclosed) return L"is damaged: it ends before its elements close, as if cut short";
  return std::wstring();
}

// The image element of that id in the resource groups of the settings, depth first.
const CSettingsGroup* FindImage(const CSettings& settings, const std::wstring& id) {
  for (const auto& group : settings.GetChildren()) {
    if (group->GetId() != L"Resources") continue;
    if (const CSettingsGroup* image = group->GetChildByAttributeRef(L"image", L"id", id, true)) return image;
  }
  return nullptr;
}

// The picture files of an image element: its "file", or the "path" of each "file" child.
std::vector<std::wstring> ImageFiles(const CSettingsGroup& image) {
  if (!image.GetValue(L"file").empty()) return {image.GetValue(L"file")};
  std::vector<std::wstring> files;
  for (const auto& child : image.GetChildren())
    if (child->GetId() == L"file" && !child->GetValue(L"path").empty()) files.push_back(child->GetValue(L"path"));
  return files;
}

void CheckPicture(const std::wstring& path, std::vector<StartFileProblem>& problems) {
  std::string bytes;
  const std::wstring problem = ReadProblem(path, bytes);
  if (!problem.empty()) {
    problems.push_back({path, problem});
    return;
  }
  wz::graphics::ImageData image;
  if (!wz::graphics::LoadImageFile(wz::misc::AnsiToWide(Native(path)), false, image))
    problems.push_back({path, L"is damaged: it is not a picture the game can read"});
}

// Every font of the "Fonts" group: its description file reads as a font, and its glyph picture
// is described by a resource file and decodes.
void CheckFonts(const CSettings& settings, const std::wstring& fontsFile, std::vector<StartFileProblem>& problems) {
  const CSettingsGroup* fonts = settings.GetChildRef(L"Fonts");
  const CSettingsGroup& none = CSettingsGroup::GetEmptyGroup();
  int count = 0;
  // Fonts share files (one glyph set at several colours): each is looked at once.
  std::set<std::wstring> checked;
  for (const auto& entry : (fonts ? *fonts : none).GetChildren()) {
    if (entry->GetId() != L"font") continue;
    ++count;
    const std::wstring& id = entry->GetValue(L"id");
    const std::wstring& file = entry->GetValue(L"file");
    if (file.empty()) {
      problems.push_back({fontsFile, L"names the font \"" + id + L"\" without its description file"});
    } else if (checked.insert(file).second) {
      CSettings description;
      const std::wstring problem = ParseProblem(file, description);
      wz::graphics::CFont font;
      font.SetName(id);
      if (!problem.empty())
        problems.push_back({file, problem});
      else if (!font.LoadProperties(description))
        problems.push_back({file, L"is damaged: it is not a font description the game can read"});
    }
    const std::wstring& imageId = entry->GetValue(L"image");
    const CSettingsGroup* image = FindImage(settings, imageId);
    const std::vector<std::wstring> pictures = image ? ImageFiles(*image) : std::vector<std::wstring>();
    if (pictures.empty()) {
      problems.push_back({fontsFile, L"names the glyph picture \"" + imageId + L"\" of the font \"" + id +
                                         L"\", which no resource file describes"});
      continue;
    }
    for (const std::wstring& picture : pictures)
      if (checked.insert(picture).second) CheckPicture(picture, problems);
  }
  if (count == 0) problems.push_back({fontsFile, L"names no font"});
}

// Where the box says a window is needed.
const wchar_t* NeededBy(LayoutFor shows) {
  switch (shows) {
    case LayoutFor::Game:
      return L"the game is played through";
    case LayoutFor::LevelEditor:
      return L"the level editor is shown in";
    case LayoutFor::BrickTemplateEditor:
      return L"the brick-template editor is shown in";
    case LayoutFor::BackgroundEditor:
      return L"the background editor is shown in";
  }
  return L"";
}

// The layouts of kRequiredLayouts the mode needs that the "GUI" group of the settings lacks, named
// against the file that should hold them.
void CheckLayouts(const CSettings& settings, bool backgroundEditor, const std::wstring& guiFile,
                  std::vector<StartFileProblem>& problems) {
  const CSettingsGroup* gui = settings.GetChildRef(L"GUI");
  for (const RequiredLayout& layout : kRequiredLayouts) {
    if ((layout.shows == LayoutFor::BackgroundEditor) != backgroundEditor) continue;
    const bool byName = layout.id[0] == L'\0';
    const bool found = gui && (byName ? gui->GetChildRef(layout.element, true) != nullptr
                                      : gui->GetChildByAttributeRef(layout.element, L"id", layout.id, false) != nullptr);
    if (!found)
      problems.push_back({guiFile, (byName ? std::wstring(L"lacks the element \"") + layout.element
                                           : std::wstring(L"lacks the window \"") + layout.id) +
                                       L"\", which " + NeededBy(layout.shows)});
  }
}

// What the game cannot play a level without: the constants, and the templates of the board and
// the balls.
void CheckPlayElements(const CSettings& settings, std::vector<StartFileProblem>& problems) {
  const CSettingsGroup* templates = settings.GetChildRef(L"Templates");
  for (const RequiredTemplate& required : kRequiredTemplates)
    if (!templates || !templates->GetChildByAttributeRef(required.element, L"id", required.id, false))
      problems.push_back({L"properties/Templates.xml", std::wstring(L"lacks the ") + required.element + L" \"" +
                                                           required.id + L"\", which " + required.makes +
                                                           L" is made from"});
  if (!settings.GetChildRef(L"Constants"))
    problems.push_back({L"properties/constants.xml", L"holds no \"Constants\" element, which play is set up from"});
}

}  // namespace

const RequiredLayout kRequiredLayouts[14] = {
    {L"q5_game_window", L"", LayoutFor::Game},
    {L"window", L"menu_main", LayoutFor::Game},
    {L"window", L"menu_profiles", LayoutFor::Game},
    {L"window", L"menu_options", LayoutFor::Game},
    {L"window", L"menu_records", LayoutFor::Game},
    {L"window", L"menu_credits", LayoutFor::Game},
    {L"window", L"menu_campaigns", LayoutFor::Game},
    {L"window", L"menu_difficulty", LayoutFor::Game},
    {L"window", L"menu_pause", LayoutFor::Game},
    {L"window", L"menu_win", LayoutFor::Game},
    {L"window", L"menu_lose", LayoutFor::Game},
    {L"q5_le_window", L"", LayoutFor::LevelEditor},
    {L"window", be::CMainWindow::kWindowId, LayoutFor::BrickTemplateEditor},
    {L"window", L"bge_main_window", LayoutFor::BackgroundEditor},
};

const RequiredTemplate kRequiredTemplates[2] = {
    {L"board_template", le::CCampaign::kDefaultBoardTemplateId, L"the board"},
    {L"ball_template", le::CCampaign::kDefaultBallTemplateId, L"every ball"},
};

const wchar_t* const kPlayFiles[4] = {L"properties/constants.xml", L"properties/Templates.xml",
                                      L"properties/ball_resources.xml", L"properties/board_resources.xml"};

std::vector<StartFileProblem> FindStartFileProblems(bool backgroundEditor) {
  std::vector<StartFileProblem> problems;
  CSettings settings;
  std::wstring fontsFile;
  for (const CQ5App::PropertyFile& file : CQ5App::kPropertyFiles) {
    // A file the program can go without is read as it reads it: what it delivers counts.
    const std::wstring problem = ParseProblem(file.path, settings);
    bool required = file.required;
    for (const wchar_t* play : kPlayFiles) required = required || (!backgroundEditor && file.path == std::wstring(play));
    if (required && !problem.empty()) problems.push_back({file.path, problem});
    if (fontsFile.empty() && settings.GetChildRef(L"Fonts")) fontsFile = file.path;
  }
  // Without any font group the fonts are the required file's that should have held them.
  if (fontsFile.empty()) fontsFile = CQ5App::kFontsFile;
  // The fonts name their pictures through the required files, and only whole files can be asked
  // for the elements they hold: with one of those broken, what is lacking would only follow from it.
  if (problems.empty()) {
    CheckFonts(settings, fontsFile, problems);
    CheckLayouts(settings, backgroundEditor, L"properties/gui.xml", problems);
    if (!backgroundEditor) CheckPlayElements(settings, problems);
  }
  const std::wstring script = backgroundEditor ? CQ5App::kEditorMainScript : CQ5App::kGameMainScript;
  std::string bytes;
  std::wstring problem = ReadProblem(script, bytes);
  if (problem.empty()) {
    // A host of its own, never run: only the compiler's verdict is wanted.
    wz::lua::CLua compiler(std::wstring(), false);
    std::string error;
    if (!compiler.CompileFile(script, error)) problem = L"does not compile: " + wz::misc::AnsiToWide(error);
  }
  if (!problem.empty()) problems.push_back({script, problem});
  return problems;
}

std::wstring DescribeStartFileProblems(const std::vector<StartFileProblem>& problems, const std::wstring& gameFolder) {
  std::wstring text = problems.size() == 1 ? L"The game cannot start: a file of its game folder is missing or damaged.\n\n"
                                           : L"The game cannot start: files of its game folder are missing or damaged.\n\n";
  for (const StartFileProblem& problem : problems) {
    std::wstring path = problem.path;
    for (wchar_t& c : path)
      if (c == L'\\') c = L'/';
    text += (gameFolder.empty() ? path : gameFolder + L"/" + path) + L" " + problem.reason + L".\n";
  }
  text += L"\nPut the game folder back as it was shipped (or install the game again), then start it again.";
  return text;
}

}  // namespace q5
