// The brick-template editor used through the X test extension, from the level editor ("q5" on a
// copy of the game folder whose main script runs "scripts/level_editor.lua"): the button
// "Templates" opens it; a new template gets mass 3 and the circle shape, an image step from the
// image window, and is saved; a second new template, which no level uses, is deleted; "Close".
// The level editor's palette then shows the saved template in its first cell; closing the window
// ends the program, which writes "properties/settings.xml": it holds the saved template (mass 3, circle,
// two image steps) and not the deleted one. Exit code 0.
//
//   q5_brick_template_editor_check <q5 program> <game folder> <screenshot file (.png)>
//
// Every step sends its click once and waits for what it must show; a click that shows nothing fails.
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/EditorCheckSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// The level editor (1024 x 768, scripts/demo-data/editor): its template button and palette.
constexpr Point kTemplatesButton{941, 707};
constexpr Box kPalette{730, 412, 994, 472};
// The template editor's window (1000 x 740) centred over it: its widgets at (12, 14) + layout place.
constexpr Point kNew{81, 591};
constexpr Point kSave{208, 591};
constexpr Point kDelete{335, 591};
constexpr Point kClose{335, 627};
constexpr Point kMassEdit{606, 245};
constexpr Point kShapeCombo{606, 110};
constexpr Point kShapeCircle{567, 174};
constexpr Point kAddImage{748, 457};
constexpr Box kEditorWindow{12, 14, 1012, 754};
// The image window over it: its first picture and its OK.
constexpr Point kFirstPicture{358, 277};
constexpr Point kImageOk{453, 554};
constexpr Box kImageWindow{300, 172, 672, 556};

// The demo look's window ground (scripts/demo-data/gui), an edit's dark ground, a blue button.
bool WindowGround(const Rgb& p) { return p.b >= 60 && p.b < 140 && p.r < 60 && p.b > p.r + 30; }
bool EditGround(const Rgb& p) { return p.r < 30 && p.g < 30 && p.b < 50; }
bool ShowsLevelEditor(const Screenshot& s) {
  return !s.rgb.empty() && s.At(900, 300).b > 20 && s.At(300, 400).r < 30 && s.At(300, 400).b < 30;
}
bool ShowsTemplateEditor(const Screenshot& s) {
  return !s.rgb.empty() && WindowGround(s.At(200, 500)) && WindowGround(s.At(600, 700));
}
// The image window's ground lies over the hit-point edit, beside its pictures.
bool ShowsImageWindow(const Screenshot& s) { return !s.rgb.empty() && WindowGround(s.At(606, 279)); }
bool ShowsHitPointEdit(const Screenshot& s) { return !s.rgb.empty() && EditGround(s.At(606, 279)); }
// The list's first cell holds the new template's white picture ("bricks_rect_blank").
bool NewTemplateFirst(const Screenshot& s) {
  return !s.rgb.empty() && CountPixels(s, 22, 128, 82, 170, [](const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }) > 300;
}
// The height row is hidden (a circle or a triangle).
bool HeightHidden(const Screenshot& s) { return !s.rgb.empty() && WindowGround(s.At(606, 178)); }
bool HeightShown(const Screenshot& s) { return !s.rgb.empty() && EditGround(s.At(606, 178)); }

// The start tag of the first template with that attribute text, and its image count.
std::string TemplateWith(const std::string& file, const std::string& attribute, int& images) {
  images = 0;
  for (std::size_t at = file.find("<brick_template "); at != std::string::npos;
       at = file.find("<brick_template ", at + 1)) {
    const std::size_t end = file.find("</brick_template>", at);
    const std::string element = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string tag = element.substr(0, element.find('>'));
    if (tag.find(attribute) == std::string::npos) continue;
    images = static_cast<int>(Count(element, "<image "));
    return tag;
  }
  return std::string();
}

// A copy of the game folder whose main script shows the level editor.
bool CopyData(const fs::path& data, const fs::path& folder) {
  if (!CopyGameFolderFiles(data, folder)) return false;
  const fs::path main = folder / "scripts" / "main.lua";
  std::string script = Slurp(main);
  if (!ReplaceFirst(script, "dofile('scripts/menus.lua')\nmenus.show_main()", "dofile('scripts/level_editor.lua')"))
    return false;
  std::ofstream(main, std::ios::binary) << script;
  return true;
}

class Program : public EditorDriver {
 public:
  using EditorDriver::EditorDriver;

  bool Start(const std::string& program, const std::string& folder) {
    if (!m_Child.StartWithOptions(program, {}, folder)) return false;
    m_Window = WaitForWindow(m_Display, kTitle, m_Child, 120.0);
    if (!m_Window) return false;
    Screenshot shot;
    WaitFor(120.0, [&] { return (Take(shot) && ShowsLevelEditor(shot)) || m_Child.Ended(); });
    if (!ShowsLevelEditor(shot)) return false;
    FakePointerMove(m_Display, m_Window, 300, 400);
    Settled(Box{0, 0, 1024, 768});
    return true;
  }
  // A click that changes the box (a cell, a caption, a hidden row).
  bool ClickChanging(Point at, const Box& box) {
    const Screenshot before = Settled(box, 5.0);
    return ClickOnce(at, [&](const Screenshot& s) {
      return CountChangedPixels(before, s, box.x0, box.y0, box.x1, box.y1) > 20;
    });
  }
  // The pointer moved there and left a moment (a hover the window must see).
  void Rest(Point at) {
    Move(at);
    ProgramPause(200);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, screenshotPath)) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!CopyData(data, folder)) {
    std::fprintf(stderr, "cannot copy %s to %s\n", data.c_str(), folder.c_str());
    return 2;
  }
  Display* display = OpenInputDisplay();
  if (!display) return 2;
  const fs::path file = folder / "properties" / "settings.xml";
  const std::string shipped = Slurp(file);
  const std::size_t shippedTemplates = Count(shipped, "<brick_template ");
  {
    Program q5(display, screenshotPath);
    Check(q5.Start(program, folder.string()), "the level editor shows");
    const Screenshot start = q5.Settled(kPalette);
    Check(SavePng(start, screenshotPath), "the first screenshot is saved as " + screenshotPath);

    Check(q5.ClickOnce(kTemplatesButton, ShowsTemplateEditor), "the template editor opens over the level editor");
    Screenshot shot = q5.Settled(kEditorWindow);
    q5.Save(shot, "opened");

    // A new template: the first cell shows its white picture; a rectangle shows its height.
    q5.Rest(Point{200, 400});
    Check(q5.ClickOnce(kNew, [](const Screenshot& s) { return NewTemplateFirst(s) && HeightShown(s); }),
          "\"New\" adds a template first in the list and selects it");
    q5.Save(q5.Settled(kEditorWindow), "new");
    q5.Type(kMassEdit, "3");
    // The shape's list, then its circle line (the mass, still focused, keeps its text).
    Check(q5.ClickChanging(kShapeCombo, Box{520, 124, 690, 230}), "the shape list opens");
    Check(q5.ClickOnce(kShapeCircle, HeightHidden), "the circle hides the height row");
    Check(q5.ClickOnce(kAddImage, ShowsImageWindow), "the image window opens");
    q5.Save(q5.Settled(kImageWindow), "image window");
    q5.Click(kFirstPicture);
    ProgramPause(300);
    // The window fades out before it is gone.
    Check(q5.ClickOnce(kImageOk, ShowsHitPointEdit, 20.0), "the image is taken");
    // The mass was applied when the image window took the focus.
    shot = q5.Settled(kEditorWindow);
    q5.Save(shot, "edited");
    q5.Click(kSave);
    ProgramPause(500);
    // A second one (a rectangle again), deleted at once.
    Check(q5.ClickOnce(kNew, HeightShown), "a second \"New\" adds another template");
    q5.Settled(kEditorWindow);
    // The saved circle is selected again: its height row hides.
    Check(q5.ClickOnce(kDelete, HeightHidden), "\"Delete\" removes it");
    q5.Save(q5.Settled(kEditorWindow), "deleted");
    Check(q5.ClickOnce(kClose, [](const Screenshot& s) { return !ShowsTemplateEditor(s); }, 20.0), "\"Close\" ends it");
    shot = q5.Settled(kPalette);
    q5.Save(shot, "closed");
    Check(CountChangedPixels(start, shot, kPalette.x0, kPalette.y0, kPalette.x1, kPalette.y1) > 50,
          "the palette shows the saved template first");
    q5.Close();
    q5.ExpectCleanExit();
  }

  const std::string written = Slurp(file);
  Check(Count(written, "<brick_template ") == shippedTemplates + 1,
        "the settings file holds one template more (" + std::to_string(Count(written, "<brick_template ")) + " for " +
            std::to_string(shippedTemplates) + ")");
  int images = 0;
  const std::string saved = TemplateWith(written, "mass=\"3\"", images);
  Check(!saved.empty(), "the saved template has mass 3");
  Check(saved.find("shape=\"2\"") != std::string::npos, "the saved template is a circle: " + saved);
  Check(images == 2, "the saved template has two image steps (" + std::to_string(images) + ")");
  // The saved one took its top image's id; the deleted one was the only other new template.
  Check(written.find("id=\"brick_template_0") == std::string::npos, "the deleted template is not in the file");
  XCloseDisplay(display);
  return Finish();
}
