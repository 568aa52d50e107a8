/*
 * Turns a writer's XML into the text that may replace a user's file, then writes it.
 * PrepareUserXml tries the text with the user's comments put back, falls back to the writer's own,
 * and accepts either only after parsing it. UserXmlToWrite reports the outcome and returns the
 * text, which its caller then passes on to be written; an empty string means there is nothing to
 * write.
 */
#include "framework/core/UserXml.h"

#include <utility>

#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/base/TextConv.h"
#include "platform/os/AtomicFileWriter.h"

namespace wz::core {

namespace {

// The texts around the root put into the writer's text: those before it after the declaration's
// line (at the start without one), those after it after the root, each on a line of its own with
// the line ends the writer uses.
std::string WithAround(const std::string& written, const wz::misc::XmlDocumentTexts& around) {
  if (around.before.empty() && around.after.empty()) return written;
  const char* lineEnd = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::size_t start = 0;
  if (written.compare(0, 5, "<?xml") == 0) {
    const std::size_t end = written.find("?>");
    // A declaration that never closes counts as none, so the texts go to the very start.
    start = end == std::string::npos ? 0 : end + 2;
    while (start < written.size() && (written[start] == '\r' || written[start] == '\n')) ++start;
  }
  std::string text = written.substr(0, start);
  // A root on the same line as the declaration is split from it here, so the texts before the root
  // start on a new line.
  if (!text.empty() && text.back() != '\n') text += lineEnd;
  text += around.Before(lineEnd) + written.substr(start);
  if (!text.empty() && text.back() != '\n') text += lineEnd;
  return text + around.After(lineEnd);
}

// Empty when the text reads whole by the program's reading of a user's file; else why not.
std::wstring ReadBack(CSettingsGroup& tree, const std::string& text) {
  while (!tree.GetChildren().empty()) tree.RemoveChild(tree.GetChildren().back().get());
  // The tree is emptied beforehand because a second attempt may reuse it, and leftovers of a
  // failed reading would mix with the new one.
  return ParseUserXml(tree, text.data(), text.size(), XmlDeclaration::Optional);
}

}  // namespace

XmlUserTexts XmlUserTexts::Of(const CSettingsGroup& document, const CSettingsGroup& root) {
  XmlUserTexts texts;
  texts.around = wz::misc::XmlDocumentTexts::Around(document, root);
  texts.inside = wz::misc::XmlCommentsOf(root);
  return texts;
}

bool XmlUserTexts::IsEmpty() const {
  // The copy of the root carries its name even when it holds no comments, so its contents are
  // searched.
  return around.before.empty() && around.after.empty() && !wz::misc::HoldsXmlComments(inside);
}

XmlUserText PrepareUserXml(const std::string& written, const XmlUserTexts& texts, CSettingsGroup* tree) {
  XmlUserText result;
  CSettings scratch;
  // Parsing is the check itself, so it needs a tree even when the caller wants none.
  CSettingsGroup& target = tree ? *tree : scratch;
  if (!texts.IsEmpty()) {
    std::string withTexts;
    if (wz::misc::PutXmlCommentsBack(WithAround(written, texts.around), texts.inside, withTexts)) {
      const std::wstring damage = ReadBack(target, withTexts);
      if (damage.empty()) {
        result.text = std::move(withTexts);
        return result;
      }
      result.reason = L"the text with them " + damage;
    } else {
      result.reason = L"the elements they stood among are not found in the text written";
    }
    // Reached by both failures above, and the reason stays set even if the writer's text then
    // reads whole.
    result.textsLeftOut = true;
  }
  const std::wstring damage = ReadBack(target, written);
  if (!damage.empty()) {
    // Nothing will replace the file, so there are no left out texts to report.
    result.textsLeftOut = false;
    result.reason = L"the text written " + damage;
    while (!target.GetChildren().empty()) target.RemoveChild(target.GetChildren().back().get());
    return result;
  }
  result.text = written;
  return result;
}

std::string UserXmlToWrite(const std::wstring& path, const std::string& written, const XmlUserTexts& texts,
                           const std::wstring& what) {
  XmlUserText prepared = PrepareUserXml(written, texts);
  if (prepared.text.empty()) {
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" is not written: %s", what.c_str(), path.c_str(),
              prepared.reason.c_str());
    return std::string();
  }
  if (prepared.textsLeftOut)
    KeepDamagedFile(path, TextsLeftOutReason(prepared.reason), what, KeepBy::BeforeWriting, true);
  // The explicit move avoids a copy, as returning a member does not move by itself.
  return std::move(prepared.text);
}

bool WriteUserFile(const std::wstring& path, const std::string& bytes) {
  if (!MayWriteUserFile(path)) return false;
  wz::os::CAtomicFileWriter file;
  if (!file.Open(wz::misc::WideToUtf8(path))) {
    LogPrintW(GetMiscLog(), 20, L"Cannot open file to save (\"%s\")", path.c_str());
    return false;
  }
  if (!file.Write(bytes.data(), bytes.size())) {
    // Drops the partly written replacement, leaving the user's file as it was.
    file.Discard();
    return false;
  }
  return file.Commit();
}

std::wstring TextsLeftOutReason(const std::wstring& why) {
  return L"holds comments or instructions that cannot be written back where they stood, as " + why;
}

}  // namespace wz::core
