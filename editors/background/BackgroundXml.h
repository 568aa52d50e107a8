#pragma once
// The line writer of the backgrounds file's object elements: d tabs, "<name ", attributes as
// " name=\"value\" " (integers decimal; reals with 3 decimals when they have a fractional part,
// else none; texts UTF-8 and XML-escaped), then ">" or "/>" and CR LF. Reals that are not finite
// are written as 0, so the file always reads back.
//
// Main thread only.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/XmlWriter.h"

namespace q5::bge {

// "one", "loop", "pingpong", "inverse" for the behaviours 0 to 3; "one" for any other number.
const wchar_t* BehaviorWord(int behavior);

class CObjectXmlWriter {
 public:
  explicit CObjectXmlWriter(std::FILE* file) : m_File(file) {}

  // d tabs and "<name ".
  void Open(int depth, const std::wstring& name);
  void Text(const wchar_t* name, const std::wstring& value);
  void Int(const wchar_t* name, int value);
  void Real(const wchar_t* name, float value);
  // ">" or "/>", then CR LF.
  void EndTag(const char* end);
  // d tabs, "</name>", CR LF.
  void Close(int depth, const std::wstring& name);
  // d tabs, the text, CR LF.
  void Line(int depth, const std::string& text);

 private:
  void Tabs(int depth);
  std::FILE* m_File;
};

// The element as the file's lines: its start tag here, each child on a line of its own at one tab
// more than `depth`, then its end tag at `depth` tabs (or "/>" without children). The first
// line's tabs and the last line's CR LF are the caller's.
std::string XmlElementCopyText(const wz::misc::XmlElementCopy& element, int depth);

// The bytes with every lone line feed turned into CR LF.
std::string ToCrLf(const std::string& text);

// Runs write on a stream in memory and copies what it wrote to `file` through ToCrLf. Nothing for
// a null file.
template <typename F>
void WriteWithCrLf(std::FILE* file, F&& write) {
  if (!file) return;
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&data, &size);
  if (!memory) return;
  write(memory);
  std::fclose(memory);
  const std::string text = ToCrLf(std::string(data ? data : "", size));
  std::free(data);
  std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace q5::bge
