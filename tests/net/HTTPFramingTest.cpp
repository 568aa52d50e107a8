// Both HTTP clients against answers whose framing is in doubt or whose body is refused: they end
// in the same state, keep no file, and never wait for a body they will not store.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "framework/gui/BaseHTTPClient.h"
#include "framework/gui/SocketHTTPClient.h"
#include "framework/gui/WinHTTPClient.h"
#include "tests/core/TempFolder.h"
#include "tests/net/HttpTestServer.h"
#include "tests/support/Bounded.h"

namespace {

using wz::gui::CBaseHTTPClient;
using wz::test::HttpTestServer;
using wz::test::LoopbackServer;
using ClientPtr = boost::intrusive_ptr<CBaseHTTPClient>;

struct ClientKind {
  const char* name;
  std::function<ClientPtr()> make;
};

const ClientKind kKinds[] = {
    {"socket", [] { return ClientPtr(new wz::gui::CSocketHTTPClient(L"http", false)); }},
    {"curl", [] { return wz::gui::CreateHTTPClient(L"http", false); }},
};

std::wstring Url(int port) { return L"http://127.0.0.1:" + std::to_wstring(port) + L"/file"; }

// The length as the head gives it: one number, however often it is repeated and however its
// name is written; anything else leaves the body's end in doubt and the answer is refused.
TEST(HTTPFraming, BothClientsRefuseALengthInDoubtAndAcceptOneRepeated) {
  struct Case {
    const char* name;
    std::string answer;
    int state;
    const char* body;  // stored for state 5
  };
  const Case cases[] = {
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
       CBaseHTTPClient::StateTransferringFailed, nullptr},
      {"two lengths, the longer first", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length:  3\r\n\r\nabcde",
       CBaseHTTPClient::StateTransferringFailed, nullptr},
      {"a list of lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3, 5\r\n\r\nabcde",
       CBaseHTTPClient::StateTransferringFailed, nullptr},
      {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabcde",
       CBaseHTTPClient::StateTransferringFailed, nullptr},
      {"one length repeated", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nCONTENT-LENGTH: 3 \r\n\r\nabc",
       CBaseHTTPClient::StateTransferringSuccessful, "abc"},
      {"each head its own length",
       "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
       CBaseHTTPClient::StateTransferringSuccessful, "abc"},
  };
  for (const ClientKind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      HttpTestServer server([&](int fd, LoopbackServer&, const std::string&) { LoopbackServer::WriteAll(fd, c.answer); });
      wz::test::TempFolder folder;
      ClientPtr client = kind.make();
      client->SetTimeouts(1000, 5000);
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("out"), false));
      EXPECT_EQ(client->GetState(), c.state);
      if (c.body)
        EXPECT_EQ(wz::test::ReadAll(folder / "out"), c.body);
      else
        EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    }
  }
}

// An answer that is not 2xx is never stored, so its body is not waited for: an endless 404 ends
// in state 4 at once, with the ordinary time-outs of 10 s and 120 s in force.
TEST(HTTPFraming, AnEndlessRefusedBodyEndsInAFailureByItsCap) {
  const std::string heads[] = {
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n",
      "HTTP/1.1 404 Not Found\r\nContent-Length: 1000000000000\r\n\r\n",
      "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n",
  };
  for (const ClientKind& kind : kKinds) {
    for (const std::string& head : heads) {
      SCOPED_TRACE(std::string(kind.name) + ": " + head.substr(0, head.find("\r\n\r\n")));
      const bool chunked = head.find("chunked") != std::string::npos;
      HttpTestServer server([&](int fd, LoopbackServer& s, const std::string&) {
        if (!LoopbackServer::WriteAll(fd, head)) return;
        const std::string page = "<html>" + std::string(4000, 'x') + "</html>";
        const std::string piece = chunked ? "fa0\r\n" + page.substr(0, 4000) + "\r\n" : page;
        while (!s.Stopping() && LoopbackServer::WriteAll(fd, piece)) s.Sleep(std::chrono::milliseconds(1));
      });
      wz::test::TempFolder folder;
      ClientPtr client = kind.make();
      // Time-outs far beyond the case's own: only the cap on a refused body can end the transfer
      // (one that read on would hang).
      client->SetTimeouts(3600 * 1000, 3600 * 1000);
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("out"), true));
      ASSERT_TRUE(wz::test::PollUntil([&] { return !client->IsBusy(); }, "the transfer of a refused body to end"));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringFailed);
      EXPECT_FALSE(std::filesystem::exists(folder / "out"));
      client.reset();
      server.Stop();
    }
  }
}

}  // namespace
