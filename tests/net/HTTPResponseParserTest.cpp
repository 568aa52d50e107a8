// The HTTP answer reader: framings, malformed heads and bodies, and random corruption fed in
// pieces of every size.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/gui/HTTPResponseParser.h"

namespace {

using wz::gui::CHTTPResponseParser;

// Runs CHTTPResponseParser over fixed answers and over corrupted ones and checks that cutting the
// bytes into pieces does not change the outcome. Parse drives one parser: it feeds pieces until
// the result is no longer NeedMore, and if the bytes run out first it asks FinishAtClose for the
// verdict. What came of it is gathered in an Outcome, whose comparison covers result, closing,
// body and status together. The table cases and the random rounds parse each answer whole first,
// then sliced, and compare the two.
struct Outcome {
  CHTTPResponseParser::Result result;
  bool closed;  // the result came from the end of the connection
  std::string body;
  int status;
  bool operator==(const Outcome& o) const {
    return result == o.result && closed == o.closed && body == o.body && status == o.status;
  }
};

// Feeds the bytes in pieces whose sizes come from `random` (all at once without one), then
// closes the connection when the answer is still open.
Outcome Parse(const std::string& bytes, std::mt19937* random = nullptr) {
  Outcome outcome{CHTTPResponseParser::NeedMore, false, "", 0};
  CHTTPResponseParser parser([&](const char* data, std::size_t size) {
    outcome.body.append(data, size);
    return true;
  });
  std::size_t at = 0;
  while (at < bytes.size() && outcome.result == CHTTPResponseParser::NeedMore) {
    // With a generator a piece is 1 to 37 bytes, so it is never empty and the loop always moves
    // on; the last piece is clipped to what is left.
    const std::size_t piece = random ? 1 + (*random)() % 37 : bytes.size();
    const std::size_t take = std::min(piece, bytes.size() - at);
    outcome.result = parser.Feed(bytes.data() + at, take);
    at += take;
  }
  // Still NeedMore here means the bytes ran out before the answer ended: a body without a length
  // becomes Complete at the close, one cut at 3 of 5 bytes becomes Failed. Empty input skips the
  // loop and is judged here alone.
  if (outcome.result == CHTTPResponseParser::NeedMore) {
    outcome.result = parser.FinishAtClose();
    outcome.closed = true;
  }
  outcome.status = parser.GetStatus();
  return outcome;
}

const auto Complete = CHTTPResponseParser::Complete;
const auto Failed = CHTTPResponseParser::Failed;

TEST(HTTPResponseParser, ReadsEveryFramingAndRefusesMalformedAnswers) {
  struct Case {
    const char* name;
    std::string bytes;
    CHTTPResponseParser::Result result;
    std::string body;
  };
  // Chunk sizes are hexadecimal: size A brings ten bytes, so that body has 3 + 10 = 13, and size
  // 10 announces sixteen, of which only three come. Body bytes handed on before a failure stay in
  // the expected body.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", Complete, "hello"},
      {"length any case", "HTTP/1.0 200 OK\ncontent-LENGTH:3\n\nabc", Complete, "abc"},
      {"no length: to the close", "HTTP/1.1 200 OK\r\n\r\nall of it", Complete, "all of it"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
       Complete, "abc0123456789"},
      {"chunk extension and bare LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\nab\n0\n\n", Complete, "ab"},
      {"interim head", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", Complete, "z"},
      {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", Complete, ""},
      {"not found keeps its status", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno", Complete, "no"},
      {"cut in the head", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", Failed, ""},
      {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", Failed, "hel"},
      {"huge length, little data", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n0123456789", Failed,
       "0123456789"},
      {"length beyond 2^62", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", Failed, ""},
      {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", Failed, ""},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", Failed, ""},
      {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", Failed, "abc"},
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n", Failed, ""},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Failed, ""},
      {"missing chunk end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naXY\r\n0\r\n\r\n", Failed, "a"},
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", Failed, ""},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", Failed, ""},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", Failed, ""},
      {"endless head", "HTTP/1.1 200 OK\r\n" + std::string(CHTTPResponseParser::kMaxHeadSize, 'h'), Failed, ""},
      {"endless chunk line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(5000, ' '), Failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome whole = Parse(c.bytes);
    EXPECT_EQ(whole.result, c.result);
    EXPECT_EQ(whole.body, c.body);
    // Seeded anew for each case, so a case's slicing does not depend on the cases before it.
    std::mt19937 random(3);
    EXPECT_TRUE(Parse(c.bytes, &random) == whole);
  }
}

TEST(HTTPResponseParser, ASinkThatFailsOrAnEndlessHeadFailsAtOnce) {
  CHTTPResponseParser parser([](const char*, std::size_t) { return false; });
  // The answer is 17 + 19 + 2 + 3 = 41 bytes, body included, so the sink is reached and its false
  // must show in the result of this same Feed.
  EXPECT_EQ(parser.Feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 41), Failed);

  // The head is refused as soon as it outgrows its cap, not when the peer stops sending.
  CHTTPResponseParser endless(nullptr);
  const std::string filler(1000, 'h');
  CHTTPResponseParser::Result result = CHTTPResponseParser::NeedMore;
  std::size_t fed = 0;
  // The bound of ten caps ends the loop even if the head were accepted without limit; the result
  // would then still be NeedMore and the check below would fail.
  while (result == CHTTPResponseParser::NeedMore && fed < 10 * CHTTPResponseParser::kMaxHeadSize) {
    result = endless.Feed(filler.data(), filler.size());
    fed += filler.size();
  }
  EXPECT_EQ(result, Failed);
  EXPECT_LE(fed, CHTTPResponseParser::kMaxHeadSize + filler.size());
}

// Corrupted and random answers: never a crash, never more body than bytes given, and the same
// outcome however the bytes are sliced.
TEST(HTTPResponseParser, CorruptAndRandomAnswersAreHandledTheSameInAnySlicing) {
  const std::string seeds[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello world!",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7\r\n world!\r\n0\r\nT: 1\r\n\r\n",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nbody to the close",
  };
  // One fixed seed drives the rounds, so a round's input depends on the draws of those before it.
  std::mt19937 random(2024);
  const std::string alphabet = "0123456789abcdefABCDEF\r\n :;-HTTP/.";
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = seeds[round % 3];
    const int edits = 1 + static_cast<int>(random() % 6);
    // An erase can empty the string, and the position below is taken modulo its size.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes[at] = alphabet[random() % alphabet.size()]; break;
        case 2: bytes.erase(at, 1 + random() % 8); break;
        default: bytes.insert(at, std::string(1 + random() % 4, alphabet[random() % alphabet.size()])); break;
      }
    }
    // Every tenth round replaces the edited answer with 0 to 2999 bytes of noise.
    if (round % 10 == 0) {
      bytes.resize(random() % 3000);
      for (char& c : bytes) c = static_cast<char>(random());
    }
    SCOPED_TRACE(round);
    const Outcome whole = Parse(bytes);
    EXPECT_LE(whole.body.size(), bytes.size());
    // A generator of its own, so that slicing uses up no draws of the main sequence.
    std::mt19937 slicing(round);
    ASSERT_TRUE(Parse(bytes, &slicing) == whole);
  }
}

}  // namespace
