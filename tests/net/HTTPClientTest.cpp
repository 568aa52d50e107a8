// The HTTP clients (socket and libcurl) against HTTP/1.1 servers on the loopback interface.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/gui/BaseHTTPClient.h"
#include "framework/gui/SocketHTTPClient.h"
#include "framework/gui/WinHTTPClient.h"
#include "platform/net/Tcp.h"
#include "tests/core/TempFolder.h"
#include "tests/net/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using wz::gui::CBaseHTTPClient;
using wz::test::HttpTestServer;
using wz::test::LoopbackServer;
using ClientPtr = boost::intrusive_ptr<CBaseHTTPClient>;

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// The local ports of the connections to 127.0.0.1:<port> whose first packet is still unanswered
// (state SYN_SENT in /proc/net/tcp): connections under way to a listener that takes none.
std::set<unsigned> ConnectingTo(int port) {
  std::set<unsigned> ports;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned slot = 0, localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
    if (std::sscanf(line.c_str(), " %u: %X:%X %X:%X %X", &slot, &localAddress, &localPort, &remoteAddress, &remotePort,
                    &state) == 6 &&
        remoteAddress == 0x0100007Fu && remotePort == static_cast<unsigned>(port) && state == 2)
      ports.insert(localPort);
  }
  return ports;
}

// Records the "changed" actions it hears with the state the client reports then.
class Owner : public wz::gui::CWidget {
 public:
  Owner() : CWidget(L"owner", 0, 0) {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (action != L"changed") return;
    states.push_back(static_cast<CBaseHTTPClient*>(sender)->GetState());
  }
  std::vector<int> states;
};

// Exposes the state setter of the base client.
class StateClient : public CBaseHTTPClient {
 public:
  StateClient() : CBaseHTTPClient(L"state", false) {}
  using CBaseHTTPClient::SetState;
};

TEST(HTTPClient, SplitsTheAddressIntoHostPortAndPath) {
  struct Case {
    std::wstring url;
    std::wstring host;
    int port;
    std::wstring path;
  };
  const Case cases[] = {
      {L"x://srv:8080/a b\\c?x=1", L"SRV", 8080, L"/a%20b/c?x=1"},
      {L"x://srv", L"SRV", 80, L"/"},
      {L"srv:", L"SRV", 80, L"/"},
      {L"www.Example-1.org/index.html#top", L"WWW.EXAMPLE-1.ORG", 80, L"/index.html#top"},
      {L"https://secure.example/x", L"SECURE.EXAMPLE", 443, L"/x"},
      {L"http://h/a\r\nInjected: 1", L"H", 80, L"/a%0D%0AInjected:%201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wz::misc::WideToAnsi(c.url));
    CBaseHTTPClient client(L"c", false);
    ASSERT_TRUE(client.Get(c.url, L"unused", false));
    EXPECT_EQ(client.GetHost(), c.host);
    EXPECT_EQ(client.GetPort(), c.port);
    EXPECT_EQ(client.GetPath(), c.path);
    EXPECT_FALSE(client.IsBusy());
  }
}

TEST(HTTPClient, TellsTheOwnerOnceUnpausedAndIgnoresUnknownStates) {
  boost::intrusive_ptr<Owner> owner(new Owner());
  boost::intrusive_ptr<StateClient> client(new StateClient());
  owner->AddWidget(client);
  client->Pause(true);
  client->SetState(3);
  client->SetState(5);
  owner->Update();
  owner->Update();
  EXPECT_TRUE(owner->states.empty());
  client->Pause(false);
  owner->Update();
  EXPECT_EQ(owner->states, std::vector<int>{5});
  owner->Update();
  EXPECT_EQ(owner->states.size(), 1u);
  client->SetState(7);
  client->SetState(100);
  owner->Update();
  EXPECT_EQ(client->GetState(), 5);
  EXPECT_EQ(owner->states.size(), 1u);
}

// Both clients, by name.
struct ClientKind {
  const char* name;
  std::function<ClientPtr()> make;
};

const ClientKind kKinds[] = {
    {"socket", [] { return ClientPtr(new wz::gui::CSocketHTTPClient(L"http", false)); }},
    {"curl", [] { return wz::gui::CreateHTTPClient(L"http", false); }},
};

std::wstring Url(int port, const std::string& path = "/file") {
  return L"http://127.0.0.1:" + std::to_wstring(port) + wz::misc::Utf8ToWide(path);
}

TEST(HTTPClient, StoresTheExactBodyOfEveryFraming) {
  std::string big(300000, '\0');
  std::mt19937 random(5);
  for (char& c : big) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string answer;
    std::string body;
  };
  const Case cases[] = {
      {"length", HttpTestServer::Answer("200 OK", big), big},
      {"empty", HttpTestServer::Answer("200 OK", ""), ""},
      {"chunked", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n \r\n6\r\nworld!\r\n0\r\nX-Trailer: 1\r\n\r\n",
       "hello world!"},
      {"close", "HTTP/1.1 204 No Content\r\n\r\n", ""},
      {"to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big.substr(0, 5000), big.substr(0, 5000)},
      {"interim head", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nCONTENT-LENGTH: 3\r\n\r\nabc", "abc"},
  };
  for (const ClientKind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " " + c.name);
      HttpTestServer server([&](int fd, LoopbackServer&, const std::string&) { LoopbackServer::WriteAll(fd, c.answer); });
      wz::test::TempFolder folder;
      ClientPtr client = kind.make();
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("sub/out.bin"), false));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringSuccessful);
      EXPECT_FLOAT_EQ(client->GetProgress(), 1.0f);
      EXPECT_EQ(wz::test::ReadAll(folder / "sub/out.bin"), c.body);
    }
  }
}

TEST(HTTPClient, OnlyA2xxAnswerIsStoredAndAFailureKeepsTheOldFile) {
  const std::string answers[] = {
      HttpTestServer::Answer("404 Not Found", "missing page"),
      HttpTestServer::Answer("301 Moved Permanently", "", "Location: http://127.0.0.1:1/\r\n"),
      HttpTestServer::Answer("500 Internal Server Error", "oops"),
  };
  for (const ClientKind& kind : kKinds) {
    for (const std::string& answer : answers) {
      SCOPED_TRACE(std::string(kind.name) + " " + answer.substr(0, 20));
      HttpTestServer server([&](int fd, LoopbackServer&, const std::string&) { LoopbackServer::WriteAll(fd, answer); });
      wz::test::TempFolder folder;
      ClientPtr client = kind.make();
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("new.bin"), false));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringFailed);
      EXPECT_FALSE(std::filesystem::exists(folder / "new.bin"));
      wz::test::WriteAll(folder / "old.bin", "old content");
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("old.bin"), false));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringFailed);
      EXPECT_EQ(wz::test::ReadAll(folder / "old.bin"), "old content");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
  }
}

TEST(HTTPClient, AFileThatCannotBeWrittenFailsTheTransfer) {
  for (const ClientKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    HttpTestServer server([](int fd, LoopbackServer&, const std::string&) {
      LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "body"));
    });
    wz::test::TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "taken");
    wz::test::WriteAll(folder.Path() / "taken" / "keep", "x");
    ClientPtr client = kind.make();
    ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("taken"), false));
    EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringFailed);
    EXPECT_EQ(wz::test::ReadAll(folder.Path() / "taken" / "keep"), "x");
  }
}

TEST(HTTPClient, TheServerReceivesTheRequestLines) {
  const std::wstring postData = L"name=a%20b&score=12&secret=swordfish";
  {
    HttpTestServer server([](int fd, LoopbackServer&, const std::string&) {
      LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "ok"));
    });
    wz::test::TempFolder folder;
    wz::test::LogCapture log;
    wz::gui::CSocketHTTPClient client(L"http", false);
    ASSERT_TRUE(client.Post(Url(server.Port(), "/submit?x=1"), postData, folder.Wide("a"), false));
    EXPECT_EQ(client.GetState(), CBaseHTTPClient::StateTransferringSuccessful);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string expected =
        "POST HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/submit?x=1 HTTP/1.1\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
        "application/msword, application/vnd.ms-powerpoint, */*\r\n"
        "Accept-Language: en-us\r\n"
        "User-Agent: Mozilla/4.0\r\n"
        "Content-Length: 36\r\n"
        "Host: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "\r\n"
        "name=a%20b&score=12&secret=swordfish";
    EXPECT_EQ(server.Requests()[0], expected);
    EXPECT_FALSE(log.ContainsText(L"swordfish"));
  }
  {
    HttpTestServer server([](int fd, LoopbackServer&, const std::string&) {
      LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "ok"));
    });
    wz::test::TempFolder folder;
    wz::test::LogCapture log;
    ClientPtr client = wz::gui::CreateHTTPClient(L"http", false);
    ASSERT_TRUE(client->Post(Url(server.Port(), "/submit"), postData, folder.Wide("a"), false));
    EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringSuccessful);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("POST /submit HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Length: 36\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 36), "name=a%20b&score=12&secret=swordfish");
    EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos);
    EXPECT_TRUE(log.Contains(L"core", 10, L"CWinHTTPClient::HTTPSend()..."));
    EXPECT_FALSE(log.ContainsText(L"swordfish"));
  }
}

TEST(HTTPClient, TheEnvironmentProxyGetsTheRequestUnlessNoProxyNamesTheHost) {
  HttpTestServer proxy([](int fd, LoopbackServer&, const std::string&) {
    LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "from proxy"));
  });
  HttpTestServer direct([](int fd, LoopbackServer&, const std::string&) {
    LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "direct"));
  });
  const std::string proxyUrl = "http://user:hunter2@127.0.0.1:" + std::to_string(proxy.Port());
  wz::test::ScopedEnv httpProxy("http_proxy", proxyUrl.c_str());
  const ClientKind proxied[] = {
      {"socket", [] { return ClientPtr(new wz::gui::CSocketHTTPClient(L"http", true)); }},
      {"curl", [] { return wz::gui::CreateHTTPClient(L"http", true); }},
  };
  for (const ClientKind& kind : proxied) {
    SCOPED_TRACE(kind.name);
    wz::test::TempFolder folder;
    wz::test::LogCapture log;
    {
      wz::test::ScopedEnv noProxy("no_proxy", "other.example");
      ClientPtr client = kind.make();
      ASSERT_TRUE(client->Get(L"http://never-resolves.invalid/list.xml", folder.Wide("a"), false));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringSuccessful);
      EXPECT_EQ(wz::test::ReadAll(folder / "a"), "from proxy");
      const std::string request = proxy.Requests().back();
      EXPECT_NE(request.find("NEVER-RESOLVES.INVALID"), std::string::npos) << request;
      EXPECT_NE(request.find("/list.xml"), std::string::npos) << request;
    }
    {
      wz::test::ScopedEnv noProxy("no_proxy", "localhost,127.0.0.1");
      ClientPtr client = kind.make();
      ASSERT_TRUE(client->Get(Url(direct.Port()), folder.Wide("b"), false));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringSuccessful);
      EXPECT_EQ(wz::test::ReadAll(folder / "b"), "direct");
    }
    EXPECT_FALSE(log.ContainsText(L"hunter2"));
  }
}

TEST(HTTPClient, TheLibcurlClientLogsItsProxyWithoutCredentials) {
  wz::test::ScopedEnv httpProxy("http_proxy", "http://me:pa55@proxy.invalid:3128");
  wz::test::ScopedEnv noProxy("no_proxy", "*");
  wz::test::LogCapture log;
  wz::test::TempFolder folder;
  ClientPtr client = wz::gui::CreateHTTPClient(L"http", true);
  LoopbackServer gone([](int, LoopbackServer&) {});
  ASSERT_TRUE(client->Get(Url(gone.Port()), folder.Wide("a"), false));
  EXPECT_TRUE(log.Contains(L"core", 10, L"CWinHTTPClient use IE settings..."));
  EXPECT_TRUE(log.Contains(L"core", 10, L"proxy_config.lpszProxy: http://proxy.invalid:3128"));
  EXPECT_TRUE(log.Contains(L"core", 10, L"Manual settings used."));
  EXPECT_TRUE(log.Contains(L"core", 10, L"proxy_info.dwAccessType: 3"));
  EXPECT_TRUE(log.Contains(L"core", 10, L"proxy_info.lpszProxyBypass: *"));
  EXPECT_FALSE(log.ContainsText(L"pa55"));
  EXPECT_EQ(wz::gui::RemoveProxyCredentials(L"a:b@host:1"), L"host:1");
  EXPECT_EQ(wz::gui::RemoveProxyCredentials(L"http://host:1/x@y"), L"http://host:1/x@y");
}

TEST(HTTPClient, HttpsIsRefusedByTheSocketClientAndNeverFallsBackToPlainText) {
  HttpTestServer plain([](int fd, LoopbackServer&, const std::string&) {
    LoopbackServer::WriteAll(fd, HttpTestServer::Answer("200 OK", "plain"));
  });
  wz::test::TempFolder folder;
  const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(plain.Port()) + L"/x";
  wz::gui::CSocketHTTPClient socketClient(L"s", false);
  ASSERT_TRUE(socketClient.Get(url, folder.Wide("a"), false));
  EXPECT_EQ(socketClient.GetState(), CBaseHTTPClient::StateConnectingFailed);
  ClientPtr curlClient = wz::gui::CreateHTTPClient(L"c", false);
  curlClient->SetTimeouts(1000, 5000);
  ASSERT_TRUE(curlClient->Get(url, folder.Wide("a"), false));
  // The handshake fails: no secure connection was made, and nothing went out in plain text.
  EXPECT_EQ(curlClient->GetState(), CBaseHTTPClient::StateConnectingFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));
  EXPECT_TRUE(plain.Requests().empty());
}

// Peers that misbehave: each transfer ends in state 4 within the shortened limits, and no
// thread is left behind.
TEST(HTTPClient, HostilePeersEndInAFailureWithinTheLimits) {
  using Behaviour = std::function<void(int fd, LoopbackServer& server)>;
  struct Case {
    const char* name;
    Behaviour behave;
  };
  const Case cases[] = {
      {"silence after connect", [](int fd, LoopbackServer& s) { s.WaitForClose(fd); }},
      {"close mid-head", [](int fd, LoopbackServer&) { LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Le"); }},
      {"close mid-body",
       [](int fd, LoopbackServer&) { LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part"); }},
      {"close mid-chunk",
       [](int fd, LoopbackServer&) {
         LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc");
       }},
      {"endless header",
       [](int fd, LoopbackServer& s) {
         LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\n");
         const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
         while (!s.Stopping() && LoopbackServer::WriteAll(fd, line)) {
         }
       }},
      {"huge length",
       [](int fd, LoopbackServer&) {
         LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n0123456789");
       }},
      {"trickle past the deadline",
       [](int fd, LoopbackServer& s) {
         LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         while (!s.Stopping() && LoopbackServer::WriteAll(fd, "x")) s.Sleep(std::chrono::milliseconds(100));
       }},
      {"random bytes",
       [](int fd, LoopbackServer&) {
         std::mt19937 random(7);
         std::string noise(5000, '\0');
         for (char& c : noise) c = static_cast<char>(random());
         LoopbackServer::WriteAll(fd, noise);
       }},
  };
  const int threadsBefore = ThreadCount();
  for (const ClientKind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      HttpTestServer server([&](int fd, LoopbackServer& s, const std::string&) { c.behave(fd, s); });
      wz::test::TempFolder folder;
      ClientPtr client = kind.make();
      client->SetTimeouts(400, 1500);
      // A transfer that no limit ended would go on for hours (the trickle) or for ever: the wait
      // for its end gives up.
      ASSERT_TRUE(client->Get(Url(server.Port()), folder.Wide("out"), true));
      ASSERT_TRUE(wz::test::PollUntil([&] { return !client->IsBusy(); }, "the limited transfer to end"));
      EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateTransferringFailed);
      EXPECT_FALSE(std::filesystem::exists(folder / "out"));
      client.reset();
      server.Stop();
    }
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(HTTPClient, AbortWhileConnectingCancelsAtOnce) {
  // A listener that never accepts, its backlog filled: further connections hang.
  LoopbackServer full([](int, LoopbackServer&) {}, false, 0);
  std::vector<std::unique_ptr<wz::net::CTcpConnection>> fillers;
  wz::net::WaitLimits quick;
  quick.timeoutMs = 100;
  for (int i = 0; i < 8; ++i) {
    fillers.push_back(std::make_unique<wz::net::CTcpConnection>());
    fillers.back()->Create();
    fillers.back()->Connect(0x7F000001, full.Port(), quick);
  }
  for (const ClientKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    wz::test::TempFolder folder;
    ClientPtr client = kind.make();
    // Time-outs far beyond the test's bound: an abort that waited for the connection would not
    // return within it.
    client->SetTimeouts(3600 * 1000, 3600 * 1000);
    const std::set<unsigned> before = ConnectingTo(full.Port());
    ASSERT_TRUE(client->Get(Url(full.Port()), folder.Wide("out"), true));
    // The abort comes while the client's connection waits for an answer that never comes.
    ASSERT_TRUE(wz::test::PollUntil(
        [&] {
          const std::set<unsigned> now = ConnectingTo(full.Port());
          return !client->IsBusy() ||
                 std::any_of(now.begin(), now.end(), [&](unsigned port) { return before.count(port) == 0; });
        },
        "the client's connection to the full listener to be under way"));
    ASSERT_TRUE(client->IsBusy());
    ASSERT_EQ(client->GetState(), CBaseHTTPClient::StateConnecting);
    wz::test::ReturnsWithin("an abort while connecting", [&] { client->Abort(); });
    EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateCancelled);
    EXPECT_FALSE(client->IsBusy());
  }
  // A connection attempt that failed before the abort stays a failed connection.
  for (const ClientKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    int closedPort = 0;
    {
      LoopbackServer gone([](int, LoopbackServer&) {});
      closedPort = gone.Port();
    }
    wz::test::TempFolder folder;
    ClientPtr client = kind.make();
    ASSERT_TRUE(client->Get(Url(closedPort), folder.Wide("out"), true));
    ASSERT_TRUE(wz::test::PollUntil([&] { return !client->IsBusy(); }, "the connection to a closed port to fail"));
    client->Abort();
    EXPECT_EQ(client->GetState(), CBaseHTTPClient::StateConnectingFailed);
  }
}

TEST(HTTPClient, ABusyClientRefusesARequestAndIsDestroyedSafely) {
  for (const ClientKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    HttpTestServer silent([](int fd, LoopbackServer& s, const std::string&) { s.WaitForClose(fd); });
    wz::test::TempFolder folder;
    ClientPtr client = kind.make();
    // Time-outs far beyond the test's bound: a destruction that waited for the silent server
    // would not return within it.
    client->SetTimeouts(3600 * 1000, 3600 * 1000);
    ASSERT_TRUE(client->Get(Url(silent.Port()), folder.Wide("out"), true));
    EXPECT_FALSE(client->Get(Url(silent.Port()), folder.Wide("other"), true));
    EXPECT_FALSE(client->Post(Url(silent.Port()), L"a=1", folder.Wide("other"), false));
    // Destroyed while it waits for the answer to the request the server has.
    ASSERT_TRUE(wz::test::PollUntil([&] { return !silent.Requests().empty(); }, "the request to reach the server"));
    wz::test::ReturnsWithin("the busy client's destruction", [&] { client.reset(); });  // aborts, joins the worker
  }
}

TEST(HTTPClient, TheOwnerHearsEveryStateOnTheFrameLoop) {
  for (const ClientKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    HttpTestServer slow([](int fd, LoopbackServer& s, const std::string&) {
      s.Sleep(std::chrono::milliseconds(100));
      LoopbackServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nabcd");
      s.Sleep(std::chrono::milliseconds(100));
      LoopbackServer::WriteAll(fd, "efgh");
    });
    wz::test::TempFolder folder;
    boost::intrusive_ptr<Owner> owner(new Owner());
    ClientPtr client = kind.make();
    owner->AddWidget(client);
    ASSERT_TRUE(client->Get(Url(slow.Port()), folder.Wide("out"), true));
    // A frame every 20 ms until the end is heard.
    ASSERT_TRUE(wz::test::PollUntil(
        [&] {
          owner->Update();
          return !client->IsBusy() && !owner->states.empty() && owner->states.back() == 5;
        },
        "the owner to hear the transfer's end", wz::test::kGenerousWait, std::chrono::milliseconds(20)));
    std::vector<int> heard;
    for (int state : owner->states)
      if (heard.empty() || heard.back() != state) heard.push_back(state);
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 3, 5}));
    EXPECT_EQ(wz::test::ReadAll(folder / "out"), "abcdefgh");
  }
}

}  // namespace
