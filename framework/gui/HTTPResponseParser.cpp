/*
 * Turns the bytes of an HTTP response into a status and a decoded body with a state machine that
 * can be cut at any byte. Feed loops over the stages: the head gathers in m_Line and goes to
 * ParseHead, whose findings choose a plain body or the cycle of chunk size, data and line end,
 * closed by the trailer. Body bytes go straight through Emit to the sink, so only head, size and
 * trailer lines are buffered. Finish and Fail both move to StageDone, after which the result stays
 * fixed. FinishAtClose settles what the end of the connection means for the stage reached.
 */
#include "framework/gui/HTTPResponseParser.h"

#include <algorithm>
#include <cstring>

namespace wz::gui {

namespace {

constexpr std::uint64_t kMaxNumber = std::uint64_t(1) << 62;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  // Both must end together, so a mere prefix such as "chunk" does not match "chunked".
  return i == a.size() && b[i] == 0;
}

// A carriage return is dropped at the end only, which makes the "\r" left of a CR LF blank line
// come out empty.
std::string Trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// A whole decimal number (digits only, below 2^62).
bool ParseDecimal(const std::string& text, std::uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value >= kMaxNumber) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The end of the head in the collected bytes (just past the blank line), or npos; the search
// starts at `from`.
std::size_t FindHeadEnd(const std::string& bytes, std::size_t from) {
  // Matches LF LF or LF CR LF. A blank line whose last bytes have not arrived is not matched, and
  // the next Feed searches it again.
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::string::npos;
}

}  // namespace

CHTTPResponseParser::Result CHTTPResponseParser::Fail() {
  m_Stage = StageDone;
  return m_Result = Failed;
}

CHTTPResponseParser::Result CHTTPResponseParser::Finish() {
  m_Stage = StageDone;
  return m_Result = Complete;
}

bool CHTTPResponseParser::Emit(const char* data, std::size_t size) {
  // The sink never sees an empty piece. Other bytes are counted before it is asked, so a refused
  // piece is still in m_BodyReceived.
  if (size == 0) return true;
  m_BodyReceived += size;
  return !m_Sink || m_Sink(data, size);
}

bool CHTTPResponseParser::ParseHead() {
  // Status line: "HTTP/1.x NNN reason".
  const std::size_t lineEnd = m_Line.find('\n');
  const std::string status = m_Line.substr(0, lineEnd);
  // The positions are fixed: the prefix fills 0 to 6, the space is at 8 and the status digits are
  // at 9 to 11.
  if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || status[8] != ' ') return false;
  for (int i = 9; i < 12; ++i)
    if (status[i] < '0' || status[i] > '9') return false;
  // A fourth digit is refused, but the line may end right after the code, without a reason.
  if (status.size() > 12 && status[12] != ' ' && status[12] != '\r') return false;
  m_Status = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
  if (m_Status < 100) return false;
  // An interim head may have set these, and they must not carry over to the head that follows it.
  m_HasLength = false;
  m_Chunked = false;
  std::size_t start = lineEnd + 1;
  while (start < m_Line.size()) {
    std::size_t end = m_Line.find('\n', start);
    if (end == std::string::npos) end = m_Line.size();
    const std::string line = m_Line.substr(start, end - start);
    start = end + 1;
    if (Trim(line).empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string name = line.substr(0, colon);
    const std::string value = Trim(line.substr(colon + 1));
    if (EqualNoCase(name, "content-length")) {
      std::uint64_t length = 0;
      if (!ParseDecimal(value, length)) return false;
      // A repeated length is accepted when it agrees with the first; two different ones leave the
      // body's end undecided.
      if (m_HasLength && length != m_Length) return false;
      m_HasLength = true;
      m_Length = length;
    } else if (EqualNoCase(name, "transfer-encoding")) {
      // The last coding decides: chunked is undone here, anything else runs to the close.
      std::string last = value.substr(value.rfind(',') == std::string::npos ? 0 : value.rfind(',') + 1);
      // For "gzip, chunked" the text after the last comma is " chunked", which matches once
      // trimmed.
      m_Chunked = EqualNoCase(Trim(last), "chunked");
    }
  }
  return true;
}

CHTTPResponseParser::Result CHTTPResponseParser::Feed(const char* data, std::size_t size) {
  std::size_t at = 0;
  while (m_Stage != StageDone) {
    switch (m_Stage) {
      case StageHead: {
        // Search only the new bytes plus the few before them that may start the blank line.
        const std::size_t before = m_Line.size();
        // Lets m_Line grow to one byte over the limit, 65537 in all, which is how the check below
        // tells a head that is too long from one that may still end.
        const std::size_t take = std::min(size - at, kMaxHeadSize + 1 - std::min(before, kMaxHeadSize + 1));
        m_Line.append(data + at, take);
        // The blank line's match is at most three bytes long, so its first LF lies no more than
        // two bytes back, as when "\n\r" came earlier and "\n" comes now.
        const std::size_t end = FindHeadEnd(m_Line, before > 2 ? before - 2 : 0);
        if (end == std::string::npos) {
          at += take;
          if (m_Line.size() > kMaxHeadSize) return Fail();
          return m_Result;
        }
        // Steps past the head's share of this piece only: with 100 bytes held before and the end
        // at 130, 30 are consumed and the rest is left for the body.
        at += end - before;
        m_Line.resize(end);
        if (!ParseHead()) return Fail();
        m_Line.clear();
        if (m_Status < 200 && m_Status != 101) continue;  // an interim head: the real one follows
        // These end with the head, whatever length or coding its headers announce.
        if (m_Status == 101 || m_Status == 204 || m_Status == 304) return Finish();
        // Chunked coding is tested first, so it wins over a Content-Length in the same head.
        if (m_Chunked) {
          m_Stage = StageChunkSize;
        } else {
          m_Stage = StageBody;
          m_Remaining = m_Length;
          // Must finish here: with no body bytes to come, waiting in StageBody would leave the
          // response at NeedMore.
          if (m_HasLength && m_Length == 0) return Finish();
        }
        break;
      }
      case StageBody: {
        std::size_t take = size - at;
        // The minimum is taken in 64 bits before narrowing, so a length beyond size_t is not cut
        // short.
        if (m_HasLength) take = static_cast<std::size_t>(std::min<std::uint64_t>(take, m_Remaining));
        if (!Emit(data + at, take)) return Fail();
        at += take;
        if (m_HasLength) {
          m_Remaining -= take;
          if (m_Remaining == 0) return Finish();
        }
        return m_Result;
      }
      case StageChunkSize:
      case StageTrailer: {
        const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
        const std::size_t take = newline ? static_cast<std::size_t>(newline - (data + at)) : size - at;
        // Checked before the append, so a line that comes in many pieces cannot grow past
        // kMaxChunkLine either.
        if (m_Line.size() + take > kMaxChunkLine) return Fail();
        if (m_Stage == StageTrailer) {
          // Summed over all trailer lines, since the line limit alone would let short ones go on
          // without end.
          m_TrailerBytes += take;
          if (m_TrailerBytes > kMaxHeadSize) return Fail();
        }
        m_Line.append(data + at, take);
        at += take;
        if (!newline) return m_Result;
        ++at;  // the line feed
        const std::string line = Trim(m_Line);
        m_Line.clear();
        if (m_Stage == StageTrailer) {
          if (line.empty()) return Finish();
          break;
        }
        std::uint64_t chunk = 0;
        std::size_t digits = 0;
        // Reads "1a;name=x" as 26: the digits stop at the semicolon, and the rest of the line is
        // ignored.
        for (; digits < line.size() && HexValue(line[digits]) >= 0; ++digits) {
          chunk = chunk * 16 + static_cast<unsigned>(HexValue(line[digits]));
          if (chunk >= kMaxNumber) return Fail();
        }
        if (digits == 0 || (digits < line.size() && line[digits] != ';' && line[digits] != ' ' && line[digits] != '\t'))
          return Fail();
        // A chunk of size 0 carries no data; it marks the end of the body and the start of the
        // trailer.
        if (chunk == 0) {
          m_Stage = StageTrailer;
        } else {
          m_Remaining = chunk;
          m_Stage = StageChunkData;
        }
        break;
      }
      case StageChunkData: {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, m_Remaining));
        if (!Emit(data + at, take)) return Fail();
        at += take;
        m_Remaining -= take;
        if (m_Remaining > 0) return m_Result;
        m_Stage = StageChunkEnd;
        break;
      }
      case StageChunkEnd: {
        // The line end after the chunk's data: CR LF or a bare LF.
        if (at == size) return m_Result;
        const char c = data[at++];
        // The stage stays the same, so the LF is taken on the next pass or from the next Feed.
        if (c == '\r') break;
        if (c != '\n') return Fail();
        m_Stage = StageChunkSize;
        break;
      }
      case StageDone:
        break;
    }
    if (at == size && m_Stage != StageDone && m_Stage != StageHead) return m_Result;
    if (at == size && m_Stage == StageHead) return m_Result;
  }
  return m_Result;
}

CHTTPResponseParser::Result CHTTPResponseParser::FinishAtClose() {
  if (m_Stage == StageDone) return m_Result;
  // A chunked body cut off here fails, because its end is marked by the zero chunk and the
  // trailer.
  if (m_Stage == StageBody && !m_HasLength) return Finish();
  return Fail();
}

}  // namespace wz::gui
