// The backgrounds file as the editor writes and reads it: whole files on disk, read back by the
// editor's reader and by the game's background; damaged files kept aside; failed writes leave the
// old file; and damaged bytes never crash the reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "editors/background/BackgroundsFile.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "game/play/Background.h"
#include "tests/core/TempFolder.h"
#include "tests/editors/background/CanvasRig.h"
#include "tests/support/FileModesBind.h"

namespace {

using q5::bge::CBackgroundObjectControl;
using q5::bge::CBackgroundsFile;
using q5::bge::CBackgroundWidget;
using q5::bge::CBackgroundWidgetPtrT;
using wz::gui::CBaseWidget;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Spill(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class BackgroundsFile : public wz::test::CanvasRig {
 protected:
  std::string Path() const { return (folder.Path() / "backgrounds.xml").string(); }
  CBackgroundObjectControl* RightClick(int x, int y, const wchar_t* resource, bool particles) {
    canvas->SetCreateParticles(particles);
    canvas->SetResourceId(resource);
    EXPECT_TRUE(Press(x, y, CBaseWidget::RightButton));
    return canvas->GetSelectedObject();
  }
  // The canvases that read the file's backgrounds, in file order.
  std::vector<CBackgroundWidgetPtrT> ReadAll(CBackgroundsFile& file) {
    std::vector<CBackgroundWidgetPtrT> canvases;
    for (const wz::core::CSettingsGroup* element : file.Read()) {
      canvases.push_back(NewCanvas(element->GetValue(L"name")));
      canvases.back()->ReadBackgroundXml(*element);
    }
    return canvases;
  }

  wz::test::TempFolder folder;
};

TEST_F(BackgroundsFile, AnEmptyBackgroundHasBothChildrenAtDepthOneAndReadsBackEmpty) {
  CBackgroundsFile file(Path());
  ASSERT_TRUE(file.Write({CBackgroundsFile::ElementText(*canvas)}));
  EXPECT_EQ(Slurp(Path()),
            "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n\t<background name=\"bg\" setting=\"\">\r\n\t<paths>\r\n"
            "\t</paths>\r\n\t<objects>\r\n\t</objects>\r\n\t</background>\r\n</Backgrounds>\r\n");
  const std::vector<CBackgroundWidgetPtrT> read = ReadAll(file);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_FALSE(file.IsDamaged());
  EXPECT_EQ(read[0]->GetName(), L"bg");
  EXPECT_TRUE(read[0]->GetObjects().empty());
  EXPECT_TRUE(read[0]->GetPathEditor()->GetPaths().empty());
}

TEST_F(BackgroundsFile, AnimationBehaviourWithoutElementIsOneAndWithoutWordIsLoop) {
  Spill(Path(),
        "<?xml version=\"1.0\"?>\n<Backgrounds><background name=\"a\" setting=\"\"><paths/><objects>"
        "<image res_id=\"red\"><state time=\"0\" x=\"1\" y=\"2\" width=\"20\" height=\"10\"/></image>"
        "<image res_id=\"red\"><animation><state time=\"0\"/></animation></image>"
        "<image res_id=\"red\"><animation behavior=\"pingpong\"><state time=\"0\"/></animation></image>"
        "</objects></background></Backgrounds>\n");
  CBackgroundsFile file(Path());
  const std::vector<CBackgroundWidgetPtrT> read = ReadAll(file);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0]->GetObjects().size(), 3u);
  EXPECT_EQ(read[0]->GetObjects()[0]->GetAnimationBehavior(), q5::CAnimatedObject::AnimOne);
  EXPECT_EQ(read[0]->GetObjects()[1]->GetAnimationBehavior(), q5::CAnimatedObject::AnimLoop);
  EXPECT_EQ(read[0]->GetObjects()[2]->GetAnimationBehavior(), q5::CAnimatedObject::AnimPingPong);
}

// What the editor writes, the game's background reads with the same paths, snap, additive,
// fix_emiter and begin_time; names with markup characters survive both.
TEST_F(BackgroundsFile, TheGamesReaderTakesWhatTheEditorWrites) {
  canvas->SetName(L"a \"quoted\" <name> & more");
  canvas->SetSetting(L"s&<\"");
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  host->onLoop = [&] { window->GetChildWindow()->EndModal(1); };
  for (IV p : {IV(20, 20), IV(200, 30), IV(180, 150)}) Press(p.X, p.Y);
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  const q5::CPathEditorPtrT path = canvas->GetPathEditor()->GetPaths().at(0);
  CBackgroundObjectControl* image = RightClick(100, 80, L"red", false);
  image->SetAdditive(true);
  image->SetPathObject(path);
  image->SetSnap(true);
  CBackgroundObjectControl* warm = RightClick(250, 200, L"dot", true);
  warm->SetFixEmitter(true);
  warm->SetBeginTime(0.5f);
  CBackgroundObjectControl* cold = RightClick(50, 200, L"dot", true);
  canvas->Select(nullptr);

  CBackgroundsFile file(Path());
  ASSERT_TRUE(file.Write({CBackgroundsFile::ElementText(*canvas)}));
  wz::core::CSettings tree;
  ASSERT_TRUE(tree.LoadXml(wz::misc::Utf8ToWide(Path())));
  const wz::core::CSettingsGroup* element =
      tree.GetChildByAttributeRef(L"background", L"name", L"a \"quoted\" <name> & more", true);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetValue(L"setting"), L"s&<\"");
  q5::CBackground game;
  game.Load(element);
  ASSERT_EQ(game.GetPaths().size(), 1u);
  const q5::CPath& played = game.GetPaths().front();
  EXPECT_EQ(played.GetId(), path->GetPath().GetId());
  EXPECT_EQ(played.IsLock(), path->GetPath().IsLock());
  ASSERT_EQ(played.GetPoints().size(), path->GetPath().GetPoints().size());
  for (std::size_t i = 0; i < played.GetPoints().size(); ++i)
    EXPECT_EQ(played.GetPoints()[i].GetPosition(), path->GetPath().GetPoints()[i].GetPosition());
  ASSERT_EQ(game.GetObjects().size(), 3u);
  EXPECT_TRUE(game.GetObjects()[0]->IsSnap());
  EXPECT_EQ(game.GetObjects()[0]->GetPath(), &played);
  EXPECT_TRUE(game.GetObjects()[0]->GetAdditive());
  EXPECT_FALSE(game.GetObjects()[1]->GetAdditive());
  EXPECT_TRUE(game.GetObjects()[1]->GetFixEmitter());
  EXPECT_FALSE(game.GetObjects()[2]->GetFixEmitter());
  EXPECT_EQ(game.GetObjects()[2]->GetPath(), nullptr);
  // The begin time ran the system ahead: half a second of 100 particles a second.
  auto* warmed = dynamic_cast<q5::CBackgroundParticleSystemObject*>(game.GetObjects()[1].get());
  auto* fresh = dynamic_cast<q5::CBackgroundParticleSystemObject*>(game.GetObjects()[2].get());
  ASSERT_NE(warmed, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NEAR(warmed->GetSystem().IsStopped(), 50, 5);
  EXPECT_EQ(fresh->GetSystem().IsStopped(), 0);
  (void)cold;

  // And the editor reads the name and the setting back as they were.
  const std::vector<CBackgroundWidgetPtrT> read = ReadAll(file);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->GetName(), L"a \"quoted\" <name> & more");
  EXPECT_EQ(read[0]->GetSetting(), L"s&<\"");
}

TEST_F(BackgroundsFile, ADamagedFileIsRefusedAndKeptAsideUnderANumberedName) {
  const std::string damaged = "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n\t<background name=\"x\" setting=\"\">\r\n\t<pa";
  const std::string cases[] = {damaged, std::string("not xml at all"), std::string(),
                               std::string("<?xml version=\"1.0\"?>\n<Other><background name=\"x\"/></Other>\n")};
  int number = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    const std::string kept = Path() + ".damaged-" + std::to_string(++number);
    Spill(Path(), bytes);
    CBackgroundsFile file(Path());
    EXPECT_TRUE(file.Read().empty());
    EXPECT_TRUE(file.IsDamaged());
    EXPECT_EQ(Slurp(Path()), bytes);  // reading leaves the file as it is
    // Copied aside at once, under the next number: the copies of the files before stay.
    EXPECT_EQ(Slurp(kept), bytes);
    EXPECT_EQ(file.GetKeptAs(), wz::misc::Utf8ToWide(kept));
    for (int earlier = 1; earlier < number; ++earlier)
      EXPECT_EQ(Slurp(Path() + ".damaged-" + std::to_string(earlier)), cases[earlier - 1]);
    // Read again before any save: the same copy, no new one.
    file.Read();
    EXPECT_EQ(file.GetKeptAs(), wz::misc::Utf8ToWide(kept));
    EXPECT_FALSE(std::filesystem::exists(Path() + ".damaged-" + std::to_string(number + 1)));
    ASSERT_TRUE(file.Write({CBackgroundsFile::ElementText(*canvas)}));
    EXPECT_EQ(Slurp(kept), bytes);
    EXPECT_FALSE(file.IsDamaged());
    EXPECT_EQ(ReadAll(file).size(), 1u);
    // The next write replaces only the file.
    ASSERT_TRUE(file.Write({}));
    EXPECT_EQ(Slurp(kept), bytes);
  }
  // A missing file is no damage.
  std::filesystem::remove(Path());
  CBackgroundsFile missing(Path());
  EXPECT_TRUE(missing.Read().empty());
  EXPECT_FALSE(missing.IsDamaged());
}

// A read-only folder stops root too: its power to write there anyway is set aside meanwhile.
TEST_F(BackgroundsFile, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver) {
  const std::string bytes = "<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n";
  Spill(Path(), bytes);
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  CBackgroundsFile file(Path());
  {
    wz::test::FileModesBind modes;
    ASSERT_TRUE(modes.Binds()) << "the file modes cannot be made to bind this thread";
    EXPECT_TRUE(file.Read().empty());
  }
  EXPECT_TRUE(file.GetKeptAs().empty());
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
  EXPECT_FALSE(file.Write({}));
  EXPECT_EQ(Slurp(Path()), bytes);
}

TEST_F(BackgroundsFile, AFailedWriteLeavesTheOldFile) {
  CBackgroundsFile file(Path());
  ASSERT_TRUE(file.Write({CBackgroundsFile::ElementText(*canvas)}));
  const std::string before = Slurp(Path());
  // No folder to write in.
  CBackgroundsFile nowhere((folder.Path() / "missing" / "backgrounds.xml").string());
  EXPECT_FALSE(nowhere.Write({}));
  // A target that cannot be replaced: a folder in the file's place.
  const std::filesystem::path blocked = folder.Path() / "blocked.xml";
  std::filesystem::create_directory(blocked);
  Spill(blocked / "inside", "kept");
  CBackgroundsFile cannot(blocked.string());
  EXPECT_FALSE(cannot.Write({}));
  EXPECT_EQ(Slurp(blocked / "inside"), "kept");
  EXPECT_EQ(Slurp(Path()), before);
  // No temporary file stays behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// Random bytes changed, cut or inserted in a written file: the reader gives backgrounds or
// refuses the file, never crashes, hangs or over-reads.
TEST_F(BackgroundsFile, DamagedBytesAreReadOrRefused) {
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  host->onLoop = [&] { window->GetChildWindow()->EndModal(1); };
  for (IV p : {IV(20, 20), IV(200, 30), IV(180, 150)}) Press(p.X, p.Y);
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  RightClick(100, 80, L"red", false);
  RightClick(200, 80, L"dot", true);
  canvas->Select(nullptr);
  const std::string text = CBackgroundsFile::FileText({CBackgroundsFile::ElementText(*canvas),
                                                        CBackgroundsFile::ElementText(*canvas)});
  std::mt19937 random(131);
  for (int round = 0; round < 200; ++round) {
    std::string bytes = text;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes && !bytes.empty(); ++c) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = static_cast<char>(random() % 256); break;
        case 1: bytes.erase(at, 1 + random() % 40); break;
        default: bytes.insert(at, 1, "<>\"&/=\0"[random() % 7]); break;
      }
    }
    Spill(Path(), bytes);
    CBackgroundsFile file(Path());
    const std::vector<CBackgroundWidgetPtrT> read = ReadAll(file);
    EXPECT_TRUE(read.empty() || !file.IsDamaged());
    for (const CBackgroundWidgetPtrT& c : read) owner->RemoveWidget(c.get());
  }
}

}  // namespace
