// Loading a settings file of 1,000 brick templates (two images and one phasing effect each)
// through the registry's LoadSettingsFile, against TinyXML reading the same file into plain
// template records: every attribute the registry reads, converted to numbers, the images by step
// and the effects' attributes, in a map by id as the registry keeps them. Both read the file from
// disk in every iteration and drop the previous iteration's result; the registry also replaces
// the file's copy in the settings root and makes each image's picture and each effect through the
// factory.
//
// Before timing, both must hold the same templates: the same ids in the same order with the same
// numbers, sounds, image steps, image ids, rectangles and colours, and effect ids and kinds.
//
// Warm only: the same file every iteration, as the game loads it once per start. Repeat with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true on a busy machine.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "game/data/BrickTemplateRegistry.h"

namespace {

// The settings root and a time manager with the images' timer group.
class Services : public wz::core::IApplicationServices {
 public:
  Services() {
    wz::core::CTimer* main = m_Time.AttachTimer(L"main", nullptr);
    wz::core::CTimer* game = m_Time.AttachTimer(L"game", main);
    m_Time.AttachTimer(L"visual_effects_timer", game);
    wz::core::SetApplicationServices(this);
  }
  ~Services() { wz::core::SetApplicationServices(nullptr); }
  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

 private:
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
};

const wchar_t* const kFile = L"properties/settings.xml";
const char* const kFileNarrow = "properties/settings.xml";

std::string MakeFile() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings >\n<setting id=\"Bench\" >\n<BrickTemplates >\n";
  char line[1024];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(line, sizeof(line),
                  "<brick_template id=\"brick_%04d\" shape=\"%d\" size=\"50 26\" max_hp=\"2\" mass=\"1.500\" "
                  "angle=\"0\" score=\"%d\" flag=\"%d\" light_k=\"0.750\" physical_state=\"4\" move_restraint=\"0 0\" "
                  "hp_from_hard_side=\"20\" feed_back=\"\" destruction_effect=\"\" sound=\"hit_%d\" "
                  "invulnerable_sound=\"\" >\n"
                  "<image hp=\"1\" image_id=\"brick_%d_hit\" rect=\"0 0 50 26\" color=\"-1\" />\n"
                  "<image hp=\"2\" image_id=\"brick_%d\" rect=\"0 0 50 26\" color=\"-1\" />\n"
                  "<effect id=\"phase_%d\" type=\"phasing_effect\" phasing_period=\"%d\" phasing_alpha=\"40\" "
                  "phasing_alpha_change_time=\"200\" phasing_time_offset=\"0\" />\n"
                  "</brick_template>\n",
                  i, i % 3, 10 * (i % 7), i % 4, i % 5, i % 20, i % 20, i, 300 + i % 100);
    s += line;
  }
  s += "</BrickTemplates>\n</setting>\n</Q5Settings>\n";
  return s;
}

struct Folder {
  Folder() {
    path = std::filesystem::temp_directory_path() / ("wz_brick_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(path / "properties");
    std::ofstream(path / "properties/settings.xml", std::ios::binary) << MakeFile();
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~Folder() {
    std::filesystem::current_path(old);
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path, old;
};

// The baseline's record of one template: what the registry reads, as plain values.
struct PlainImage {
  std::string imageId;
  float rect[4] = {};
  std::uint32_t color = 0;
};

struct PlainEffect {
  std::string id, type;
  int period = 0, alpha = 0, changeTime = 0, offset = 0;
};

struct PlainTemplate {
  int shape = 0, maxHp = 0, score = 0, physicalState = 0, hpFromHardSide = 0;
  unsigned flags = 0;
  float size[2] = {}, restraint[2] = {};
  float mass = 0, angle = 0, lightK = 0;
  std::string sound, invulnerableSound, feedBack, destructionEffect;
  std::map<int, PlainImage> images;
  std::vector<PlainEffect> effects;
};

using PlainTemplates = std::map<std::string, PlainTemplate>;

const float kTriangleHeight = std::sqrt(3.0f) / 2.0f;

const char* Text(const TiXmlElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? v : "";
}

int Int(const TiXmlElement& e, const char* name) { return static_cast<int>(std::strtol(Text(e, name), nullptr, 10)); }

float Float(const TiXmlElement& e, const char* name) { return std::strtof(Text(e, name), nullptr); }

// Up to `n` numbers separated by spaces.
void Floats(const TiXmlElement& e, const char* name, float* out, int n) {
  const char* p = Text(e, name);
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    out[i] = std::strtof(p, &end);
    p = end;
  }
}

// TinyXML's document of the file, read into plain records.
bool LoadPlain(const char* file, PlainTemplates& out) {
  TiXmlDocument doc;
  if (!doc.LoadFile(file)) return false;
  const TiXmlElement* root = doc.FirstChildElement("Q5Settings");
  if (!root) return false;
  for (const TiXmlElement* setting = root->FirstChildElement("setting"); setting;
       setting = setting->NextSiblingElement()) {
    const TiXmlElement* templates = setting->FirstChildElement("BrickTemplates");
    if (!templates) continue;
    for (const TiXmlElement* e = templates->FirstChildElement(); e; e = e->NextSiblingElement()) {
      PlainTemplate& t = out.try_emplace(Text(*e, "id")).first->second;
      t.shape = Int(*e, "shape");
      Floats(*e, "size", t.size, 2);
      // The height follows the shape: its own for a rectangle, the width for a circle, an
      // equilateral triangle's otherwise.
      t.size[0] = std::max(t.size[0], 0.0f);
      t.size[1] = t.shape == 0 ? std::max(t.size[1], 0.0f) : t.shape == 2 ? t.size[0] : t.size[0] * kTriangleHeight;
      t.maxHp = Int(*e, "max_hp");
      t.mass = Float(*e, "mass");
      t.angle = Float(*e, "angle");
      t.score = Int(*e, "score");
      t.flags = static_cast<unsigned>(Int(*e, "flag"));
      t.lightK = Float(*e, "light_k");
      t.physicalState = Int(*e, "physical_state");
      Floats(*e, "move_restraint", t.restraint, 2);
      t.hpFromHardSide = Int(*e, "hp_from_hard_side");
      t.feedBack = Text(*e, "feed_back");
      t.destructionEffect = Text(*e, "destruction_effect");
      t.sound = Text(*e, "sound");
      t.invulnerableSound = Text(*e, "invulnerable_sound");
      for (const TiXmlElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string name = child->ValueStr();
        if (name == "image") {
          PlainImage& image = t.images[Int(*child, "hp")];
          image.imageId = Text(*child, "image_id");
          Floats(*child, "rect", image.rect, 4);
          image.color = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::strtol(Text(*child, "color"), nullptr, 10)));
        } else if (name == "effect") {
          PlainEffect& effect = t.effects.emplace_back();
          effect.id = Text(*child, "id");
          effect.type = Text(*child, "type");
          effect.period = Int(*child, "phasing_period");
          effect.alpha = Int(*child, "phasing_alpha");
          effect.changeTime = Int(*child, "phasing_alpha_change_time");
          effect.offset = Int(*child, "phasing_time_offset");
        }
      }
    }
  }
  return true;
}

// The templates of both sides, one line each: the same text means the same templates.
std::vector<std::string> RegistryLines() {
  std::vector<std::string> lines;
  char buffer[512];
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
    for (const auto& entry : setting.templates) {
      const q5::CBrickTemplate& t = *entry.second;
      std::snprintf(buffer, sizeof(buffer), "%s %d %g %g %d %g %g %d %u %g %d %g %g %d %s|%s|%s",
                    wz::misc::WideToUtf8(t.GetId()).c_str(), static_cast<int>(t.GetShape()), t.GetShapeSize().X,
                    t.GetShapeSize().Y, t.GetMaxHp(), t.GetMass(), t.GetAngle(), t.GetScore(), t.GetFlags(),
                    t.GetLightCoefficient(), static_cast<int>(t.GetPhysicalState()), t.GetRestrainDirection().X,
                    t.GetRestrainDirection().Y, t.GetHpFromHardSide(), wz::misc::WideToUtf8(t.GetSound()).c_str(),
                    wz::misc::WideToUtf8(t.GetInvulnerableSound()).c_str(),
                    wz::misc::WideToUtf8(t.GetFeedBack()).c_str());
      std::string line = buffer;
      for (const auto& [step, image] : t.GetImages()) {
        const auto& rect = image.GetImage().GetRect();
        std::snprintf(buffer, sizeof(buffer), " [%d %s %g %g %g %g %08x]", step,
                      wz::misc::WideToUtf8(image.GetImageId()).c_str(), rect.X, rect.Y, rect.Width, rect.Height,
                      static_cast<unsigned>(image.GetImage().GetColor().GetPacked()));
        line += buffer;
      }
      for (const auto& effect : t.GetEffects())
        line += " <" + wz::misc::WideToUtf8(effect->GetId()) + " " + wz::misc::WideToUtf8(effect->GetType()) + ">";
      lines.push_back(line);
    }
  return lines;
}

std::vector<std::string> PlainLines(const PlainTemplates& templates) {
  std::vector<std::string> lines;
  char buffer[512];
  for (const auto& [id, t] : templates) {
    std::snprintf(buffer, sizeof(buffer), "%s %d %g %g %d %g %g %d %u %g %d %g %g %d %s|%s|%s", id.c_str(), t.shape,
                  t.size[0], t.size[1], t.maxHp, t.mass, t.angle, t.score, t.flags, t.lightK, t.physicalState,
                  t.restraint[0], t.restraint[1], t.hpFromHardSide, t.sound.c_str(), t.invulnerableSound.c_str(),
                  t.feedBack.c_str());
    std::string line = buffer;
    for (const auto& [step, image] : t.images) {
      std::snprintf(buffer, sizeof(buffer), " [%d %s %g %g %g %g %08x]", step, image.imageId.c_str(), image.rect[0],
                    image.rect[1], image.rect[2], image.rect[3], static_cast<unsigned>(image.color));
      line += buffer;
    }
    for (const PlainEffect& effect : t.effects) line += " <" + effect.id + " " + effect.type + ">";
    lines.push_back(line);
  }
  return lines;
}

bool SameTemplates() {
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  registry.GetSettings().clear();
  registry.LoadSettingsFile(kFile, L"Q5Settings", false);
  PlainTemplates plain;
  if (!LoadPlain(kFileNarrow, plain)) return false;
  const std::vector<std::string> a = RegistryLines(), b = PlainLines(plain);
  if (a.size() != 1000 || a != b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) {
        std::fprintf(stderr, "registry: %s\nTinyXML:  %s\n", a[i].c_str(), b[i].c_str());
        break;
      }
    return false;
  }
  return true;
}

void BM_RegistryLoad(benchmark::State& state) {
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  for (auto _ : state) {
    registry.GetSettings().clear();
    registry.LoadSettingsFile(kFile, L"Q5Settings", false);
    benchmark::DoNotOptimize(registry.GetSettings().front().templates.size());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_TinyXmlRecords(benchmark::State& state) {
  for (auto _ : state) {
    PlainTemplates templates;
    LoadPlain(kFileNarrow, templates);
    benchmark::DoNotOptimize(templates.size());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Services services;
  Folder folder;
  if (!SameTemplates()) {
    std::fprintf(stderr, "the registry and TinyXML do not read the same templates\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
