#pragma once
// Reads an HTTP/1.x response as it arrives, in pieces of any size: the status line and headers
// (names without regard to case, at most kMaxHeadSize bytes), then the body, delimited by
// Content-Length, by chunked transfer coding (decoded here) or by the end of the connection.
// Interim 1xx heads are skipped. The body goes to a sink as it arrives; nothing is sized by
// what the peer announces. Everything from the peer is outside input: anything malformed ends
// in Failed, never in a crash or an unbounded buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wz::gui {

class CHTTPResponseParser {
 public:
  enum Result { NeedMore, Complete, Failed };

  static constexpr std::size_t kMaxHeadSize = 64 * 1024;
  static constexpr std::size_t kMaxChunkLine = 1024;

  // The sink receives body bytes (decoded from chunks); returning false fails the response.
  using BodySink = std::function<bool(const char* data, std::size_t size)>;
  explicit CHTTPResponseParser(BodySink sink) : m_Sink(std::move(sink)) {}

  // Takes the next bytes of the response. Bytes after a complete response are ignored.
  Result Feed(const char* data, std::size_t size);
  // The peer closed the connection: Complete for a body that ends with the connection (or one
  // already complete), Failed otherwise.
  Result FinishAtClose();

  bool IsHeadDone() const { return m_Stage > StageHead; }
  int GetStatus() const { return m_Status; }
  bool HasLength() const { return m_HasLength; }
  std::uint64_t GetLength() const { return m_Length; }
  std::uint64_t GetBodyReceived() const { return m_BodyReceived; }
  bool IsChunked() const { return m_Chunked; }
  Result GetResult() const { return m_Result; }

 private:
  enum Stage { StageHead, StageBody, StageChunkSize, StageChunkData, StageChunkEnd, StageTrailer, StageDone };

  bool ParseHead();  // on the complete head in m_Line; false when malformed
  bool Emit(const char* data, std::size_t size);
  Result Fail();
  Result Finish();

  BodySink m_Sink;
  Stage m_Stage = StageHead;
  Result m_Result = NeedMore;
  std::string m_Line;  // the head, or the current chunk-size or trailer line
  std::size_t m_TrailerBytes = 0;
  int m_Status = 0;
  bool m_HasLength = false;
  bool m_Chunked = false;
  std::uint64_t m_Length = 0;
  std::uint64_t m_Remaining = 0;  // of the body or the current chunk
  std::uint64_t m_BodyReceived = 0;
};

}  // namespace wz::gui
