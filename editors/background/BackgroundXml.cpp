/*
 * Prints XML elements for the background file in two ways: a line writer that puts text straight
 * into an open FILE, and string helpers that rebuild a copied element. A caller of the writer goes
 * through Open, the attributes and EndTag, then Close if the tag was left open, and keeps the
 * depth itself. XmlElementCopyText calls itself for the children and passes carried texts through
 * ToCrLf, so their line ends match the writer's.
 */
#include "editors/background/BackgroundXml.h"

#include <cmath>

#include "framework/base/TextConv.h"
#include "framework/core/XmlWriter.h"

namespace q5::bge {

const wchar_t* BehaviorWord(int behavior) {
  switch (behavior) {
    case 1:
      return L"loop";
    case 2:
      return L"pingpong";
    case 3:
      return L"inverse";
    default:
      return L"one";
  }
}

void CObjectXmlWriter::Tabs(int depth) {
  for (int i = 0; i < depth; ++i) std::fputc('\t', m_File);
}

void CObjectXmlWriter::Open(int depth, const std::wstring& name) {
  Tabs(depth);
  std::fputs(("<" + wz::misc::ToNarrow(name, wz::misc::kCodePageUtf8) + " ").c_str(), m_File);
}

void CObjectXmlWriter::Text(const wchar_t* name, const std::wstring& value) {
  wz::misc::WriteXmlAttrString(m_File, name, value);
}

void CObjectXmlWriter::Int(const wchar_t* name, int value) { wz::misc::WriteXmlAttrInt(m_File, name, value); }

void CObjectXmlWriter::Real(const wchar_t* name, float value) {
  wz::misc::WriteXmlAttrFloat(m_File, name, std::isfinite(value) ? value : 0.0f);
}

void CObjectXmlWriter::EndTag(const char* end) {
  std::fputs(end, m_File);
  std::fputs("\r\n", m_File);
}

void CObjectXmlWriter::Close(int depth, const std::wstring& name) {
  Tabs(depth);
  std::fputs(("</" + wz::misc::ToNarrow(name, wz::misc::kCodePageUtf8) + ">\r\n").c_str(), m_File);
}

void CObjectXmlWriter::Line(int depth, const std::string& text) {
  Tabs(depth);
  std::fputs(text.c_str(), m_File);
  std::fputs("\r\n", m_File);
}

std::string XmlElementCopyText(const wz::misc::XmlElementCopy& element, int depth) {
  const std::string name = wz::misc::WideToUtf8(element.name);
  std::string text = "<" + name;
  for (const auto& [key, value] : element.attributes)
    text += " " + wz::misc::WideToUtf8(key) + "=\"" + wz::misc::EscapeXmlWide(value) + "\"";
  // The short form needs both lists empty: an element with texts but no children still gets an end
  // tag.
  if (element.children.empty() && element.texts.empty()) return text + "/>";
  text += ">\r\n";
  const std::string tabs(static_cast<std::size_t>(depth) + 1, '\t');
  // The texts where they stood among the children, each on a line of its own.
  auto carried = element.texts.begin();
  // Runs once more than there are children, so that texts after the last child are written too.
  // With children A and B and texts whose `before` is 0, 1 and 2, the order is text, A, text, B,
  // text.
  for (std::size_t i = 0; i <= element.children.size(); ++i) {
    for (; carried != element.texts.end() && carried->before <= i; ++carried)
      text += tabs + ToCrLf(wz::core::XmlTextMarkup(*carried)) + "\r\n";
    if (i < element.children.size()) text += tabs + XmlElementCopyText(element.children[i], depth + 1) + "\r\n";
  }
  return text + std::string(static_cast<std::size_t>(depth), '\t') + "</" + name + ">";
}

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A pair that is already CR LF stays as it is, so converting twice changes nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace q5::bge
