/*
 * Moves a level between its XML entry in the campaign archive and the records in memory, and its
 * thumbnail between pixels and a JPEG entry. GetContent goes through EnsureLoaded, which fetches
 * the entry by way of the campaign, has ReadLevelDocument fill a fresh CLevelContent and settles
 * whether the level is loaded or damaged. SaveContent goes the other way and writes only a loaded
 * level. During a whole reading a CSettingsReadRecord follows what is taken in, so a loader that
 * discards an element has to report it there; otherwise the next save would lose it unnoticed.
 */
#include "game/data/LevelData.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/SimpleArchiveFS.h"
#include "framework/core/UserXml.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "game/data/Campaign.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

namespace {

// Collects the children called `name` as id and chance. With id "a" at 0.2 and again at 0.5,
// emplace keeps 0.2 and the second element is noted as dropped, which makes a whole reading refuse
// the level rather than lose the 0.5 at its next save.
void ReadBonusTable(const wz::core::CSettingsGroup& root, const wchar_t* name, std::map<std::wstring, float>& table) {
  for (const auto& child : root.GetChildren())
    if (child->GetId() == name &&
        !table.emplace(child->GetValue(L"id"), q5::ReadFloatAttribute(*child, L"chance")).second)
      wz::core::CSettingsReadRecord::NoteDropped(*child);  // only the first chance of an id is kept
}

// The entries come out in the order of the map's keys, so the order the ids had in the document
// read is not kept.
void SaveBonusTable(wz::misc::CXmlElement& root, const char* name, const std::map<std::wstring, float>& table) {
  for (const auto& [id, chance] : table) {
    wz::misc::CXmlElement element(&root, name);
    element.Attr("id", id);
    element.Attr("chance", chance);
    element.Flush();
  }
}

// A copy of the bytes in a block of new[], as the archive owns its entries.
char* CopyForArchive(const void* bytes, std::size_t size) {
  // Size 0 still gives a block of one byte. The copy is then skipped, because the source may be
  // null and memcpy does not allow that even for zero bytes.
  char* data = new char[size > 0 ? size : 1];
  if (size > 0) std::memcpy(data, bytes, size);
  return data;
}

}  // namespace

// Appends to the vectors, so a set is meant to be loaded once. Children of other names are passed
// by without a note: Layer::Load looks for its groups and key points among the same children.
void ObjectSet::LoadObjects(const wz::core::CSettingsGroup& element) {
  for (const auto& child : element.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"brick") {
      bricks.emplace_back();
      bricks.back().Load(*child);
    } else if (name == L"image") {
      images.emplace_back();
      images.back().Load(*child);
    } else if (name == L"special_object") {
      specialObjects.emplace_back();
      specialObjects.back().Load(*child);
    } else if (name == L"point_light") {
      lights.emplace_back();
      lights.back().Load(*child);
    }
  }
}

// The order within a kind survives a load and save, the order between kinds does not: brick A,
// image B, brick C come back as A, C, B.
void ObjectSet::SaveObjects(wz::misc::CXmlElement& parent) const {
  for (const Brick& brick : bricks) brick.Save(parent);
  for (const Image& image : images) image.Save(parent);
  for (const CSpecialObject& object : specialObjects) object.Save(parent);
  for (const Light& light : lights) light.Save(parent);
}

void Layer::Load(const wz::core::CSettingsGroup& element) {
  animation = q5::ReadIntAttribute(element, L"anim");
  id = element.GetValue(L"id");
  layer = q5::ReadIntAttribute(element, L"layer");
  // Takes the direct children only. Objects inside an "object_group" belong to that group and are
  // read from its own element below.
  LoadObjects(element);
  for (const auto& child : element.GetChildren()) {
    if (child->GetId() == L"object_group") {
      groups.emplace_back();
      // A group is a level object and an object set in one, so its two halves are read in turn
      // from the same element. The base is named because the attributes and the animation come
      // from LevelObject, the contents from ObjectSet.
      groups.back().LevelObject<CControlState>::Load(*child);
      groups.back().LoadObjects(*child);
    } else if (child->GetId() == L"keypoint") {
      keyPoints.push_back({q5::ReadIntAttribute(*child, L"frame"), q5::ReadIntAttribute(*child, L"time"),
                           child->GetValue(L"mt") == L"true"});
    }
  }
}

void Layer::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "layer");
  element.Attr("id", id);
  element.Attr("layer", layer);
  element.Attr("anim", animation);
  for (const LayerKeyPoint& point : keyPoints) {
    wz::misc::CXmlElement key(&element, "keypoint");
    key.Attr("frame", point.frame);
    key.Attr("time", point.time);
    key.Attr("mt", point.mt);
    key.Flush();
  }
  for (const ObjectGroup& group : groups) {
    wz::misc::CXmlElement child(&element, "object_group");
    // Attributes go first: they belong to the start tag, and SaveAnimation already opens a child
    // element.
    group.SaveAttributes(child);
    group.SaveAnimation(child);
    group.SaveObjects(child);
    child.Flush();
  }
  SaveObjects(element);
  element.Flush();
}

void Selection::Load(const wz::core::CSettingsGroup& element) {
  id = element.GetValue(L"id");
  for (const auto& object : element.GetChildren()) {
    objectIds.push_back(object->GetValue(L"id"));
    // The child was accepted under any name, but Save writes it as "o". The read record is told
    // so, since what counts as taken in depends on the element being written back.
    wz::core::CSettingsReadRecord::NoteTakenAs(*object, L"o");
  }
}

void Selection::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "selection");
  element.Attr("id", id);
  for (const std::wstring& objectId : objectIds) {
    wz::misc::CXmlElement object(&element, "o");
    object.Attr("id", objectId);
    object.Flush();
  }
  element.Flush();
}

// Lays the document over the defaults of a fresh content and appends to its lists; a second call
// on the same content would add to the first.
void CLevelContent::LoadDocument(const wz::core::CSettingsGroup& root) {
  rootName = root.GetId();
  onlyBoardShadow = root.GetValue(L"only_board_shadow") == L"true";
  changeEffect = root.GetValue(L"change_effect");
  changeEffectRandom = root.GetValue(L"change_effect_random") == L"true";
  // An absent "mwb" leaves the default of 3 in place.
  if (root.IsValue(L"mwb")) minBricksForWarp = q5::ReadIntAttribute(root, L"mwb");
  for (int i = 0; i < CLevelData::kObjectKinds; ++i) {
    const std::wstring name = L"uid" + std::to_wstring(i);
    // The counters are "uid0" to "uid6". One that is absent stays at 1, the number the first
    // object of that kind then gets from NextObjectNumber.
    if (root.IsValue(name)) objectNumbers[i] = q5::ReadIntAttribute(root, name.c_str());
  }
  script = wz::misc::WideToAnsi(root.GetValue(L"script"));
  if (const wz::core::CSettingsGroup* light = root.GetChildRef(L"dir_light")) q5::CDirectionalLight::Load(*light);
  // The bonus tables make their own passes over the children, which is why the loop below has no
  // branch for them.
  ReadBonusTable(root, L"brick_bonus", brickBonus);
  ReadBonusTable(root, L"random_bonus", randomBonus);
  for (const auto& child : root.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"layer") {
      layers.emplace_back();
      layers.back().Load(*child);
    } else if (name == L"path") {
      paths.emplace_back();
      paths.back().Load(*child);
      // A path without points is not kept, so it counts as not taken in.
      if (paths.back().GetPoints().empty()) {
        paths.pop_back();
        wz::core::CSettingsReadRecord::NoteDropped(*child);
      }
    } else if (name == L"selection") {
      selections.emplace_back();
      selections.back().Load(*child);
    }
  }
}

// Writes the plain document first, then puts the user's texts back into it. An empty result means
// that this did not succeed, and the plain document is given instead, so the level's own data is
// not lost with the comments.
std::string CLevelContent::SaveDocument() const {
  const std::string written = WriteDocument();
  if (texts.IsEmpty()) return written;
  const std::string text = wz::core::PrepareUserXml(written, texts).text;
  return text.empty() ? written : text;
}

std::string CLevelContent::WriteDocument() const {
  wz::misc::CXmlWriter writer(true);
  {
    // The root sits in an inner block so that it is flushed and gone before GetText takes the text
    // from the writer.
    wz::misc::CXmlElement root(&writer, wz::misc::WideToAnsi(rootName).c_str());
    root.Attr("only_board_shadow", onlyBoardShadow);
    root.Attr("change_effect", changeEffect);
    root.Attr("change_effect_random", changeEffectRandom);
    root.Attr("mwb", minBricksForWarp);
    // Names and range have to match the loop in LoadDocument, or a counter would start again at 1
    // and hand out numbers already used.
    for (int i = 0; i < CLevelData::kObjectKinds; ++i) {
      const std::string name = "uid" + std::to_string(i);
      root.Attr(name.c_str(), objectNumbers[i]);
    }
    root.Attr("script", wz::misc::AnsiToWide(script));  // escaped by the writer
    q5::CDirectionalLight::Save(root);
    SaveBonusTable(root, "brick_bonus", brickBonus);
    SaveBonusTable(root, "random_bonus", randomBonus);
    for (const Layer& layer : layers) layer.Save(root);
    for (const q5::CPath& path : paths) path.Save(root);
    for (const Selection& selection : selections) selection.Save(root);
    root.Flush();
  }
  return writer.GetText(false);
}

bool CLevelData::LoadContent(const char* data, std::size_t size) { return ReadDocument(data, size, false); }

bool CLevelData::ReadDocument(const char* data, std::size_t size, bool whole) const {
  // Starts from a new content, as LoadDocument appends. References from an earlier GetContent are
  // invalid from here on.
  m_Content = std::make_unique<CLevelContent>();
  std::wstring passedOver;
  const std::wstring damage = ReadLevelDocument(data, size, *m_Content, whole, &passedOver);
  // Without `whole`, only kNotParsed is a failure: a document cut short still yields what was read
  // of it. With `whole`, each kind of damage is.
  if (damage.empty() || (!whole && damage != kNotParsed)) return true;
  // The reading may have filled the content before it was found damaged, so that partial content
  // is thrown away.
  m_Content = std::make_unique<CLevelContent>();
  if (whole) m_PassedOver = passedOver;
  return false;
}

std::wstring ReadLevelDocument(const char* data, std::size_t size, CLevelContent& content, bool whole,
                               std::wstring* passedOver) {
  if (passedOver) passedOver->clear();
  wz::core::CSettingsGroup holder;
  bool parsed = false;
  std::wstring damage = wz::core::ParseUserXml(holder, data, size, wz::core::XmlDeclaration::Required, &parsed);
  // The document's root element is the first child of `holder`; when nothing was parsed there is
  // no root to look for.
  const wz::core::CSettingsGroup* root = parsed ? holder.GetFirstChildRef() : nullptr;
  if (!root) return kNotParsed;
  content.texts = wz::core::XmlUserTexts::Of(holder, *root);
  if (!whole) {
    content.LoadDocument(*root);
    return damage;
  }
  // Leaves before LoadDocument, so a document that did not parse whole puts nothing but its texts
  // into the content.
  if (!damage.empty()) return damage;
  // What the reading passes over (an element moved to where it is not looked for, a second one
  // where one is read) would be lost by the next save of what it took in.
  wz::core::CSettingsReadRecord record;
  // The record above has to exist before this call, as it goes by the reads and the notes of
  // dropped elements made during it.
  content.LoadDocument(*root);
  const std::wstring passed = record.FirstNotTakenIn(*root);
  if (passed.empty()) {
    // A text inside the root does not keep the level from being read and played: the save that
    // would drop it keeps the archive aside first.
    content.uncarriedText = record.FirstTextNotTakenIn(*root);
    return passed;
  }
  if (passedOver) *passedOver = passed;
  return L"holds " + passed + L", which the level editor does not take in";
}

void CLevelData::WriteHeader(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "level");
  element.Attr("id", m_Id);
  element.Attr("name", m_Name);
  element.Attr("background", m_Background);
  element.Attr("file", m_File);
  m_HeaderExtras.WriteInto(element);
  element.Flush();
}

// Reads the header alone; the content is left for the first use. An attribute that is absent keeps
// the member's present value, except for m_IdAsRead, which becomes empty.
void CLevelData::LoadHeader(const wz::core::CSettingsGroup& element, bool loadNow) {
  m_Loaded = false;
  m_Damaged = false;
  m_FoundWhole = false;
  if (element.IsValue(L"id")) m_Id = element.GetValue(L"id");
  m_IdAsRead = element.GetValue(L"id");
  if (element.IsValue(L"name")) m_Name = element.GetValue(L"name");
  if (element.IsValue(L"background")) m_Background = element.GetValue(L"background");
  if (element.IsValue(L"file")) m_File = element.GetValue(L"file");
  // Has to name the same attributes as WriteHeader. One missing here would be kept among the
  // extras and written twice; one listed here but not written there would be lost at the next
  // save.
  static const char* const kWritten[] = {"id", "name", "background", "file"};
  m_HeaderExtras = wz::misc::XmlElementCopy::Unwritten(element, kWritten, std::size(kWritten));
  // Comes last, because the reading needs the entry name just taken from the header.
  if (loadNow) EnsureLoaded();
}

// Ends in one of three states: read whole gives loaded, a missing entry gives loaded with the
// content as it was, and an unreadable or damaged one gives damaged. A level without a campaign is
// left as it is.
void CLevelData::EnsureLoaded() const {
  if (m_Loaded || m_Damaged || !m_Campaign) return;
  std::vector<char> bytes;
  bool unreadable = false;
  if (m_Campaign->ReadEntry(m_File, bytes, &unreadable)) {
    // Only a level that reads whole: one read as far as it goes would lose the rest at its next save.
    if (ReadDocument(bytes.data(), bytes.size(), true)) {
      m_Loaded = true;
      return;
    }
  } else if (!unreadable) {
    // The archive could be read but holds no such entry. Nothing stored can be overwritten, so the
    // level may count as loaded and be saved.
    m_Loaded = true;
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Level file \"%s\" is missing from campaign file!", m_File.c_str());
    return;
  }
  // Marking it loaded would make the next save replace the stored level by an empty one.
  m_Content = std::make_unique<CLevelContent>();
  m_Damaged = true;
  if (!m_PassedOver.empty())
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Level file \"%s\" of campaign file \"%s\" holds %s, which is not taken in; it is not read!",
                        m_File.c_str(), m_Campaign->GetFilePath().c_str(), m_PassedOver.c_str());
  else
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Level file \"%s\" of campaign file \"%s\" is damaged and is not read!", m_File.c_str(),
                        m_Campaign->GetFilePath().c_str());
}

bool CLevelData::IsDamaged() const {
  // A settled answer is returned without touching the archive. m_FoundWhole keeps the good result
  // of an earlier look, so that the entry is not parsed at each call.
  if (m_Loaded || m_Damaged || m_FoundWhole || !m_Campaign) return m_Damaged;
  std::vector<char> bytes;
  bool unreadable = false;
  if (m_Campaign->ReadEntry(m_File, bytes, &unreadable)) {
    // Read into a scratch content, so m_Content and m_Loaded stay untouched when the entry is
    // whole.
    CLevelContent scratch;
    m_FoundWhole = ReadLevelDocument(bytes.data(), bytes.size(), scratch, true).empty();
  } else {
    m_FoundWhole = !unreadable;  // a missing entry is an empty level, not damage
  }
  // Damaged: marked and logged as the reading does it.
  if (!m_FoundWhole) EnsureLoaded();
  return m_Damaged;
}

// The pointer is not null here: each place that drops the content puts a new one in. The reference
// lasts until the content is replaced, as by Unload.
const CLevelContent& CLevelData::GetContent() const {
  EnsureLoaded();
  return *m_Content;
}

CLevelContent& CLevelData::GetContent() {
  EnsureLoaded();
  return *m_Content;
}

bool CLevelData::SaveContent(wz::misc::CSimpleArchiveFS& archive) const {
  // Nothing in memory means nothing to write, which counts as success.
  if (!m_Loaded) return true;
  if (m_File.empty()) wz::core::GetScriptLog()->LogString(wz::core::LogError, L"Wrong level file!");
  const std::wstring archivePath = m_Campaign ? m_Campaign->GetFilePath() : std::wstring();
  // Gets the document without the user's texts, and those apart, as UserXmlToWrite decides how
  // they go back.
  const std::string text =
      wz::core::UserXmlToWrite(archivePath, m_Content->WriteDocument(), m_Content->texts, CCampaign::kDamagedFileWhat);
  if (text.empty()) return false;
  archive.Set(m_File, CopyForArchive(text.data(), text.size()), static_cast<unsigned int>(text.size()), true);
  return true;
}

// Clears the damage marks too, so an entry once refused is tried again at the next use. Unsaved
// changes and thumbnail pixels are lost.
void CLevelData::Unload() {
  m_Loaded = false;
  m_Damaged = false;
  m_PassedOver.clear();
  m_FoundWhole = false;
  m_Thumbnail.reset();
  m_Content = std::make_unique<CLevelContent>();
}

int CLevelData::NextObjectNumber(int kind) {
  // A kind outside 0 to 6 gives 0, and the content is not loaded for it.
  if (kind < 0 || kind >= kObjectKinds) return 0;
  int& number = GetContent().objectNumbers[kind];
  // Gives the present number and stores the next: a counter at 1 returns 1 and is then saved as 2.
  return number++;
}

void CLevelData::SetThumbnail(const std::uint32_t* pixels, int width, int height) {
  m_Thumbnail.reset();
  if (!pixels || width <= 0 || height <= 0) return;
  // 128 x 128 makes 16384 pixels. The old thumbnail is already gone by now, so a missing or empty
  // image clears it as well.
  auto scaled = std::make_unique<std::vector<std::uint32_t>>(static_cast<std::size_t>(kThumbnailSide) * kThumbnailSide);
  wz::graphics::DownscaleImage(pixels, width, height, scaled->data(), kThumbnailSide, kThumbnailSide);
  m_Thumbnail = std::move(scaled);
}

void CLevelData::SaveThumbnail(wz::misc::CSimpleArchiveFS& archive) {
  if (!m_Thumbnail) return;
  std::vector<unsigned char> jpeg;
  if (!wz::graphics::EncodeJpeg(m_Thumbnail->data(), kThumbnailSide, kThumbnailSide, kThumbnailQuality, jpeg) ||
      jpeg.empty())
    return;
  // The entry name comes from m_File: file "a" has its thumbnail in "a_thumbnail". SetFile
  // therefore changes where the thumbnail is looked for too.
  archive.Set(GetThumbnailEntryName(), CopyForArchive(jpeg.data(), jpeg.size()), static_cast<unsigned int>(jpeg.size()),
              true);
  // Released only after the entry is set; until then a failed encoding returns early and leaves
  // the pixels for the next save.
  m_Thumbnail.reset();
}

wz::graphics::CAnimatedTexture CLevelData::LoadThumbnail() const {
  wz::graphics::CAnimatedTexture thumbnail;
  std::vector<char> bytes;
  if (!m_Campaign || !m_Campaign->ReadEntry(GetThumbnailEntryName(), bytes)) return thumbnail;
  wz::graphics::ImageData image;
  if (!wz::graphics::DecodeJpeg(bytes.data(), bytes.size(), image) || image.width <= 0 || image.height <= 0)
    return thumbnail;
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  if (!resources) return thumbnail;
  wz::graphics::CSurface* surface =
      resources->CreateEmptySurface(image.width, image.height, wz::graphics::CSurface::PF_A8R8G8B8, 0);
  if (!surface) return thumbnail;
  // The pixels go through a buffer in memory: it is made, filled, uploaded to the surface and then
  // dropped, and that order has to stay.
  surface->CreateBuffer();
  if (!surface->GetBuffer()) return thumbnail;
  // Relies on the decoder giving width x height pixels of 32 bits, the size the A8R8G8B8 surface
  // was created with.
  std::memcpy(surface->GetBuffer(), image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  surface->Upload();
  surface->DropBuffer();
  thumbnail.AddFrame(wz::graphics::CTexture(surface), 0.0f);
  thumbnail.SetSize(image.width, image.height);
  return thumbnail;
}

}  // namespace q5::le
