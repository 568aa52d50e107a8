// The SMTP client against SMTP servers on the loopback interface.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/gui/Base64.h"
#include "framework/gui/SMTPClient.h"
#include "tests/core/TempFolder.h"
#include "tests/net/LoopbackServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using wz::gui::CSMTPClient;
using wz::test::LoopbackServer;

// The threads of this process now.
int ThreadCount() {
  int count = 0;
  // On Linux /proc/self/task holds one directory for each thread of the process, so counting the
  // entries counts the threads.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A scripted SMTP server: the greeting, then a reply to each command by its verb; the message
// after DATA is read up to its final ".". Commands and the message are recorded.
class SmtpServer {
 public:
  // The acceptor thread starts while m_Server is being constructed. Members are constructed in the
  // order of their declaration, so the script and the lock above it already exist when the first
  // connection calls Serve.
  SmtpServer()
      : m_Server([this](int fd, LoopbackServer& server) { Serve(fd, server); }) {}

  // The connection's thread reads greeting, ehloWrites and replies without the lock, so a test
  // sets them before its client's Send and leaves them alone afterwards.
  std::string greeting = "220 mail.test ready\r\n";
  // Each element is one write on the socket, not one line, so a test can split a reply at any
  // byte.
  std::vector<std::string> ehloWrites = {"250-mail.test greets you\r\n250-SIZE 1000000\r\n250 HELP\r\n"};
  // The key "." stands for the reply to the finished message; the other keys are the verbs of
  // commands.
  std::map<std::string, std::string> replies = {
      {"MAIL", "250 sender ok\r\n"}, {"RCPT", "250 recipient ok\r\n"}, {"DATA", "354 go ahead\r\n"},
      {"QUIT", "221 bye\r\n"}, {".", "250 queued\r\n"}};

  int Port() const { return m_Server.Port(); }
  int Accepted() const { return m_Server.Accepted(); }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Commands;
  }
  std::string Message() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Message;
  }
  void Stop() { m_Server.Stop(); }

 private:
  // The buffer lives as long as the connection: a read may bring more than one line, and what
  // follows the line taken out is kept for the next turn.
  void Serve(int fd, LoopbackServer& server) {
    if (!LoopbackServer::WriteAll(fd, greeting)) return;
    std::string in;
    for (;;) {
      if (!server.ReadUntil(fd, in, "\r\n")) return;
      const std::size_t end = in.find("\r\n");
      const std::string command = in.substr(0, end);
      in.erase(0, end + 2);
      {
        // Recorded before the reply goes out, so a client that has its reply finds the command
        // already in the list. The lock is released before the slow socket work.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Commands.push_back(command);
      }
      // Without a space, as in QUIT, find gives npos and substr returns the whole command.
      const std::string verb = command.substr(0, command.find(' '));
      if (verb == "EHLO") {
        for (const std::string& write : ehloWrites) {
          LoopbackServer::WriteAll(fd, write);
          // The pause lets each write travel by itself; without it TCP could join the pieces and
          // the client would see the reply in one read.
          server.Sleep(std::chrono::milliseconds(50));
        }
        continue;
      }
      // Asking count first keeps operator[] from adding an empty entry for an unknown verb, which
      // gets the 500 instead.
      const std::string reply = replies.count(verb) ? replies[verb] : "500 what?\r\n";
      LoopbackServer::WriteAll(fd, reply);
      if (verb == "QUIT") return;
      // Only a 354 is followed by a message. After any other reply to DATA the next line is read
      // as a command again.
      if (verb == "DATA" && reply.compare(0, 3, "354") == 0) {
        if (!server.ReadUntil(fd, in, "\r\n.\r\n")) return;
        // The 5 is the length of the terminator, so the stored message includes its final dot
        // line, and a command that arrived behind it stays in the buffer.
        const std::size_t stop = in.find("\r\n.\r\n") + 5;
        {
          std::lock_guard<std::mutex> lock(m_Lock);
          m_Message = in.substr(0, stop);
        }
        in.erase(0, stop);
        LoopbackServer::WriteAll(fd, replies["."]);
      }
    }
  }

  // Guards m_Commands and m_Message, which the connection's thread fills while the test's thread
  // copies them.
  std::mutex m_Lock;
  std::vector<std::string> m_Commands;
  std::string m_Message;
  LoopbackServer m_Server;  // last: its threads stop before the members they use go
};

// 2010-10-14 09:05:00 UTC.
constexpr std::time_t kMailTime = 1287047100;

// Waits until the exchange ended; one that never ends fails the case.
void WaitWhileBusy(CSMTPClient& client) {
  // A failed ASSERT leaves only this function; the calling test goes on to its own checks.
  ASSERT_TRUE(wz::test::PollUntil([&] { return !client.IsBusy(); }, "the mail exchange to end"));
}

// The fixed clock makes the DATE header a constant, so whole messages can be compared. The port is
// the ephemeral one of this server, hence a new client for each server.
boost::intrusive_ptr<CSMTPClient> MakeClient(const SmtpServer& server) {
  boost::intrusive_ptr<CSMTPClient> client(new CSMTPClient(L"mail"));
  client->SetPort(server.Port());
  client->SetTimeout(500);
  client->SetClock([] { return kMailTime; });
  return client;
}

std::string Base64(const std::string& text) {
  wz::misc::CBase64 base64;
  return base64.Encode(text.data(), text.size());
}

TEST(SMTPClient, SendsTheExchangeAndTheMessageByteForByte) {
  SmtpServer server;
  auto client = MakeClient(server);
  wz::test::LogCapture log;
  ASSERT_TRUE(client->Send(L"127.0.0.1", L"player@example.org", L"Game Player", L"Level report",
                           L"The secret body text", L""));
  WaitWhileBusy(*client);
  EXPECT_EQ(client->GetState(), CSMTPClient::StateTransferringSuccessful);
  EXPECT_FLOAT_EQ(client->GetProgress(), 1.0f);
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"EHLO 127.0.0.1", "MAIL FROM: <>",
                                                         "RCPT TO: <player@example.org>", "DATA", "QUIT"}));
  // The boundary parameter has ten dashes and the lines in the body twelve: MIME puts two dashes
  // before the boundary in each delimiter, and two more behind it in the closing one.
  const std::string expected =
      "DATE: Thu, 14 Oct 2010 09:05:00\r\n"
      "FROM: Game Player\r\n"
      "To: player@example.org\r\n"
      "Subject: Level report\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"----------DA160DF1380FFA3\"\r\n"
      "\r\n"
      "------------DA160DF1380FFA3\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n" +
      Base64("The secret body text") +
      "\r\n"
      "------------DA160DF1380FFA3--\r\n"
      "\r\n.\r\n";
  EXPECT_EQ(server.Message(), expected);
  EXPECT_FALSE(log.ContainsText(L"secret body"));
  EXPECT_EQ(wz::gui::FormatMailDate(0), "Thu, 01 Jan 1970 00:00:00");
}

TEST(SMTPClient, RefusedRepliesEndInTheirStates) {
  struct Case {
    const char* name;
    std::string greeting;
    std::string verb;
    std::string reply;
    int state;
    std::vector<std::string> commands;
  };
  // The command lists are complete: after a refusal neither a further step nor a QUIT is expected.
  // An empty verb means that only the greeting differs from the ordinary script.
  const Case cases[] = {
      {"greeting 554", "554 no service here\r\n", "", "", CSMTPClient::StateConnectingFailed, {}},
      {"EHLO refused", "220 ok\r\n", "EHLO", "502 no\r\n", CSMTPClient::StateConnectingFailed, {"EHLO 127.0.0.1"}},
      {"recipient 550", "220 ok\r\n", "RCPT", "550 no such user\r\n", CSMTPClient::StateTransferringFailed,
       {"EHLO 127.0.0.1", "MAIL FROM: <>", "RCPT TO: <a@b.example>"}},
      {"message refused", "220 ok\r\n", ".", "554 spam\r\n", CSMTPClient::StateTransferringFailed,
       {"EHLO 127.0.0.1", "MAIL FROM: <>", "RCPT TO: <a@b.example>", "DATA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server;
    server.greeting = c.greeting;
    // The reply to EHLO comes from ehloWrites, not from the map, so it has to be replaced there.
    if (c.verb == "EHLO")
      server.ehloWrites = {c.reply};
    else if (!c.verb.empty())
      server.replies[c.verb] = c.reply;
    wz::test::LogCapture log;
    auto client = MakeClient(server);
    ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
    WaitWhileBusy(*client);
    EXPECT_EQ(client->GetState(), c.state);
    // Stop joins the connection's thread, so the list is final when it is compared.
    server.Stop();
    EXPECT_EQ(server.Commands(), c.commands);
    // The log must hold the reply that ended the exchange: the greeting in the first case, the
    // scripted reply in the others.
    const std::string logged = c.verb.empty() ? c.greeting : c.reply;
    EXPECT_TRUE(log.Contains(L"core", 30, wz::misc::AnsiToWide(logged)));
  }
}

TEST(SMTPClient, AMultiLineReplyInSeveralWritesStaysPaired) {
  SmtpServer server;
  // The first cut falls inside a line, the second between lines. Only "250 " with a space ends the
  // reply; a client that took a continuation line for a whole reply would be one reply behind from
  // then on and would read the 250 for RCPT as the answer to DATA.
  server.ehloWrites = {"250-mail.test", " greets you\r\n250-PIPELINING\r\n", "250 HELP\r\n"};
  auto client = MakeClient(server);
  ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
  WaitWhileBusy(*client);
  EXPECT_EQ(client->GetState(), CSMTPClient::StateTransferringSuccessful);
  EXPECT_EQ(server.Commands().size(), 5u);
}

TEST(SMTPClient, AttachesFilesByNameFromTheDataFoldersOnly) {
  wz::test::TempFolder data;
  wz::test::TempFolder elsewhere;
  // Makes the first folder a data folder for the client; the second one stays outside.
  wz::test::ScopedEnv dataHome("XDG_DATA_HOME", data.Path().c_str());
  std::filesystem::create_directories(data.Path() / "game" / "saves");
  wz::test::WriteAll(data.Path() / "game" / "saves" / "report.xml", "<report a=\"1\"/>");
  std::string utf16 = "\xFF\xFE";
  // After the little-endian byte order mark each character becomes its byte and a zero, so E4 is
  // the code unit 00E4, which the expected UTF-8 text holds as C3 A4.
  for (char c : std::string("<r>\xE4</r>")) utf16 += std::string{c, '\0'};
  // The explicit length of 10 keeps the zeros in the string. They form a null code unit, and the
  // expected attachment ends before it.
  utf16 += std::string("\0\0trailing", 10);
  wz::test::WriteAll(data.Path() / "game" / "wide.xml", utf16);
  wz::test::WriteAll(data.Path() / "odd\"name\x01.xml", "odd");
  wz::test::WriteAll(elsewhere.Path() / "private.txt", "private");
  // The link's own path lies in the data folder but its target does not, so a check of the path as
  // written would let the file through.
  std::filesystem::create_symlink(elsewhere.Path() / "private.txt", data.Path() / "link.xml");

  struct Case {
    const char* name;
    std::wstring path;
    std::string fileName;
    std::string content;  // empty: the part stays empty
  };
  const std::wstring root = data.Path().wstring();
  const Case cases[] = {
      {"folder path", root + L"\\game\\saves\\report.xml", "report.xml", Base64("<report a=\"1\"/>")},
      {"utf-16 text", root + L"/game/wide.xml", "wide.xml", Base64("<r>\xC3\xA4</r>")},
      {"quotes and controls dropped", root + L"/odd\"name\x01.xml", "oddname.xml", Base64("odd")},
      {"outside the data folders", elsewhere.Path().wstring() + L"/private.txt", "private.txt", ""},
      {"a link that leads outside", root + L"/link.xml", "link.xml", ""},
      {"missing file", root + L"/missing.xml", "missing.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server;
    auto client = MakeClient(server);
    ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", c.path));
    WaitWhileBusy(*client);
    // An attachment that may not be read or is missing does not fail the mail: it is sent with the
    // file's name and an empty part.
    EXPECT_EQ(client->GetState(), CSMTPClient::StateTransferringSuccessful);
    const std::string part =
        "------------DA160DF1380FFA3\r\n"
        "Content-Type: application/xml; name=\"" + c.fileName + "\"\r\n"
        "Content-transfer-encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"" + c.fileName + "\"\r\n"
        "\r\n" + c.content + "\r\n\r\n"
        "------------DA160DF1380FFA3--\r\n\r\n.\r\n";
    const std::string message = server.Message();
    // A shorter message would make the subtraction below wrap round to a huge position, and substr
    // would throw instead of reporting a failed check.
    ASSERT_GE(message.size(), part.size());
    EXPECT_EQ(message.substr(message.size() - part.size()), part);
  }
}

TEST(SMTPClient, RefusesHeaderInjectionBeforeSendingAnything) {
  struct Case {
    const char* name;
    std::wstring host, to, from, subject;
  };
  // A line break in a field would start a line of its own in the dialogue or the head: the first
  // host would turn the EHLO line into EHLO and a separate RSET.
  const Case cases[] = {
      {"host with CR LF", L"127.0.0.1\r\nRSET", L"a@b.example", L"me", L"s"},
      {"to with LF", L"127.0.0.1", L"a@b.example\nBcc: c@d.example", L"me", L"s"},
      {"from with CR", L"127.0.0.1", L"a@b.example", L"me\rBcc: x@y.example", L"s"},
      {"subject with a control", L"127.0.0.1", L"a@b.example", L"me", L"s\x07"},
      {"to with a display name", L"127.0.0.1", L"Someone <a@b.example>", L"me", L"s"},
      {"to with two recipients", L"127.0.0.1", L"a@b.example,c@d.example", L"me", L"s"},
      {"to without a domain", L"127.0.0.1", L"a@", L"me", L"s"},
      {"empty host", L"", L"a@b.example", L"me", L"s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server;
    auto client = MakeClient(server);
    // Counted once the server and the client exist, so the server's acceptor is part of the base
    // and only a thread started by Send could raise the number.
    const int threads = ThreadCount();
    EXPECT_FALSE(client->Send(c.host, c.to, c.from, c.subject, L"b", L""));
    EXPECT_EQ(client->GetState(), CSMTPClient::StateConnectingFailed);
    EXPECT_FALSE(client->IsBusy());
    // Refused before any thread was started that could connect later.
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(server.Accepted(), 0);
  }
  // The counterpart to the refusals: dots, a plus sign and a subdomain are accepted.
  EXPECT_TRUE(wz::gui::IsPlainMailAddress(L"first.last+tag@sub.example.org"));
}

TEST(SMTPClient, SilentClosingAndFloodingServersFailWithinTheTimeOut) {
  struct Case {
    const char* name;
    std::function<void(int, LoopbackServer&)> behave;
    int state;
  };
  // A handler that returns has its connection closed by LoopbackServer, so the empty one hangs up
  // at once and the third does so after reading the EHLO line.
  const Case cases[] = {
      {"silent", [](int fd, LoopbackServer& s) { s.WaitForClose(fd); }, CSMTPClient::StateConnectingFailed},
      {"closes at once", [](int, LoopbackServer&) {}, CSMTPClient::StateConnectingFailed},
      {"closes after the greeting",
       [](int fd, LoopbackServer& s) {
         LoopbackServer::WriteAll(fd, "220 hi\r\n");
         std::string in;
         s.ReadUntil(fd, in, "\r\n");
       },
       CSMTPClient::StateConnectingFailed},
      {"endless reply line",
       [](int fd, LoopbackServer& s) {
         // No line end is ever sent, so the client can find no complete reply. The loop ends when
         // a write fails because the client has gone, or when the server stops.
         const std::string junk(4096, 'x');
         while (!s.Stopping() && LoopbackServer::WriteAll(fd, junk)) {
         }
       },
       CSMTPClient::StateConnectingFailed},
      {"endless continuation lines",
       [](int fd, LoopbackServer& s) {
         // Each line is complete, but the hyphen after the code announces another, so the reply as
         // a whole has no end.
         while (!s.Stopping() && LoopbackServer::WriteAll(fd, "220-more\r\n")) {
         }
       },
       CSMTPClient::StateConnectingFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.behave);
    boost::intrusive_ptr<CSMTPClient> client(new CSMTPClient(L"mail"));
    client->SetPort(server.Port());
    client->SetTimeout(300);
    ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
    WaitWhileBusy(*client);
    EXPECT_EQ(client->GetState(), c.state);
    client.reset();
    server.Stop();
  }
}

TEST(SMTPClient, AbortAndDestructionEndABusyExchangeAtOnce) {
  // The silent server never answers and the time-out lies far beyond the test's bound: only the
  // abort or the destruction can end the exchange (one that waited instead would not return
  // within the bound).
  LoopbackServer silent([](int fd, LoopbackServer& s) { s.WaitForClose(fd); });
  {
    boost::intrusive_ptr<CSMTPClient> client(new CSMTPClient(L"mail"));
    client->SetPort(silent.Port());
    client->SetTimeout(3600 * 1000);
    ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
    EXPECT_TRUE(client->IsBusy());  // set before the worker starts
    // A second Send during an exchange is refused and must leave the first one running, which the
    // abort below then ends.
    EXPECT_FALSE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
    // Aborted while it waits for the greeting on the connection the server took.
    ASSERT_TRUE(wz::test::PollUntil([&] { return silent.Accepted() == 1; }, "the server to take the connection"));
    wz::test::ReturnsWithin("the abort of a busy exchange", [&] { client->Abort(); });
    EXPECT_EQ(client->GetState(), CSMTPClient::StateCancelled);
  }
  {
    boost::intrusive_ptr<CSMTPClient> client(new CSMTPClient(L"mail"));
    client->SetPort(silent.Port());
    client->SetTimeout(3600 * 1000);
    ASSERT_TRUE(client->Send(L"127.0.0.1", L"a@b.example", L"me", L"s", L"b", L""));
    // Accepted counts over the server's whole life and the first block used one connection, so
    // this client's is the second.
    ASSERT_TRUE(wz::test::PollUntil([&] { return silent.Accepted() == 2; }, "the server to take the connection"));
    // Drops the test's only pointer while the exchange still waits for a greeting that will not
    // come.
    wz::test::ReturnsWithin("the destruction of a busy exchange", [&] { client.reset(); });
  }
}

}  // namespace
