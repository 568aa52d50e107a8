#pragma once
// What a file holds between its elements besides spacing: character data, CDATA sections,
// comments, processing instructions and, before the root, the document type declaration. The
// reader of a whole file keeps each one where it stood among an element's children (in the
// settings tree, CSettingsGroup::GetTexts, and in the carried copies, XmlElementCopy), so that a
// writer puts it back there instead of dropping it at the next save.
//
// Plain values: they may live and go on any thread.

#include <cstddef>
#include <string>

namespace wz::core {

struct XmlText {
  enum class Kind : unsigned char { Characters, CData, Comment, Instruction, DocumentType };

  Kind kind = Kind::Characters;
  // The index of the element child it stands before; the children's count when it follows the
  // last one.
  std::size_t before = 0;
  // Characters: the text decoded, without the spacing around it (the writer's own layout takes
  // its place); CData and Comment: what stood inside, as it stood; Instruction: the target, and a
  // blank and the data when there is any; DocumentType: the whole declaration as written, from
  // "<!DOCTYPE" to its ">". Line ends are line feeds.
  std::wstring text;
};

// The markup that writes the text back, UTF-8: Characters escaped ("&", "<", ">"), a CDATA
// section, comment or instruction in its delimiters, the document type as it stood. What the
// delimiters could not hold (a "]]>" in a CDATA section, a "--" in a comment, a "?>" in an
// instruction: never in what a reader took from a whole file) is split or spaced apart, so that
// the markup always reads back whole.
std::string XmlTextMarkup(const XmlText& text);

// For messages: "the comment \"...\"", "the text \"...\"", with up to 40 characters of it.
std::wstring DescribeXmlText(const XmlText& text);

}  // namespace wz::core
