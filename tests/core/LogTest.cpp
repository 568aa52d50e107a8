/*
 * Checks the logging client from its wire bytes up to whole programs. The first tests build
 * messages and read them back with the service's own parsers; the next feed log.ini texts to a
 * client that stays unconnected. The client tests run a service inside the test process, found
 * through XDG_RUNTIME_DIR, so the temporary folder, then the service, must exist before a client
 * connects. Records come back on the service's callback, and tests wait for a count before they
 * compare. The last tests cover the capture helper, one of them by running this program again as a
 * child.
 */
#include "framework/core/Log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/TextConv.h"
#include "platform/logsvc/LogChannel.h"
#include "platform/logsvc/LogService.h"
#include "tests/support/Bounded.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;
using namespace wz::core;

namespace {

// Reads four bytes, lowest first, so {38, 0, 0, 0} gives 38. The casts to unsigned char matter: a
// plain char of 0xFF could widen to a negative number and fill the upper bytes. The caller must
// make sure that at + 4 does not pass the end of the string.
std::uint32_t U32At(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

std::string Utf16(const std::wstring& text) {
  std::string out;
  wz::misc::AppendUtf16LE(out, text);
  return out;
}

// Takes ints so that bytes above 127, such as 0xDA, can be listed without a narrowing error; the
// cast keeps the low eight bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A private temporary folder that is also the current folder while it lives (for "log.ini")
// and the XDG_RUNTIME_DIR (for the service socket).
class TempFolder {
 public:
  // mkdtemp replaces the X's in place, which is why the pattern is copied to a writable buffer
  // with its own terminator.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "wz_logtest_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_Path = mkdtemp(buf.data());
    // Read before the change of folder, as the destructor needs it to go back.
    m_OldCwd = fs::current_path();
    fs::current_path(m_Path);
    const char* old = getenv("XDG_RUNTIME_DIR");
    m_HadRuntimeDir = old != nullptr;
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned. The separate flag keeps "unset" apart from "set but empty", so the destructor can
    // restore either.
    if (old) m_OldRuntimeDir = old;
    setenv("XDG_RUNTIME_DIR", m_Path.c_str(), 1);
  }
  // Leaves the folder before deleting it, so the process does not end up in a current folder that
  // no longer exists.
  ~TempFolder() {
    fs::current_path(m_OldCwd);
    if (m_HadRuntimeDir) setenv("XDG_RUNTIME_DIR", m_OldRuntimeDir.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    // With an error code remove_all reports a failed deletion here instead of throwing, which in a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  const fs::path& Path() const { return m_Path; }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // client made on the next line reads it.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_Path / name, std::ios::binary) << text;
  }

 private:
  fs::path m_Path;
  fs::path m_OldCwd;
  bool m_HadRuntimeDir = false;
  std::string m_OldRuntimeDir;
};

// A service inside the test that collects every record.
class CollectingService {
 public:
  // The callback captures this, so an object must stay where it was built. The service is also the
  // last member to be constructed, which means the lock and the list exist before a record can
  // arrive.
  CollectingService() : m_Service([this](const wz::logsvc::ServiceRecord& r) { Add(r); }) {}
  bool Start() { return m_Service.Start(); }
  wz::logsvc::CLogService& Service() { return m_Service; }

  // Waits up to a minute until `count` records have arrived; fails saying what it waited for.
  testing::AssertionResult WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // The predicate is tested before the first sleep, so records that came before the call count
    // too. More than `count` also succeeds; a test that needs an exact number compares the size
    // afterwards.
    if (m_Changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_Records.size() >= count; }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "waited a minute for " << count << " records; " << m_Records.size()
                                       << " came";
  }
  // Returns a copy made under the lock, so a test can walk it while further records arrive.
  std::vector<wz::logsvc::ServiceRecord> Records() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Records;
  }

 private:
  // Wakes the waiter for each record, and the predicate in WaitFor decides whether enough have
  // come.
  void Add(const wz::logsvc::ServiceRecord& r) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Records.push_back(r);
    m_Changed.notify_all();
  }
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::vector<wz::logsvc::ServiceRecord> m_Records;
  wz::logsvc::CLogService m_Service;  // last: stopped before the records go
};

}  // namespace

// Wire bytes ---------------------------------------------------------------------------------

TEST(LogWire, RecordLayout) {
  LogTime t;
  t.year = 2010;
  t.month = 10;
  t.dayOfWeek = 4;
  t.day = 14;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  t.milliseconds = 250;
  // The sizes are the length field (4), eight 16-bit time fields (16), "core" with its terminator
  // in UTF-16 (5 * 2 = 10), the level (4) and "x" with its terminator (4). The level therefore
  // starts at 4 + 16 + 10 = 30, the offset the negative level is read from below.
  const std::string r = MakeLogRecord(t, L"core", 30, L"x");
  // 4 + 16 + 10 + 4 + 4
  ASSERT_EQ(r.size(), 38u);
  EXPECT_EQ(U32At(r, 0), 38u);
  // The length counts itself. 2010 is 0x07DA, hence DA 07, and the day of the week stands between
  // month and day.
  const std::string expected = Bytes({38, 0, 0, 0}) +
                               Bytes({0xDA, 0x07, 10, 0, 4, 0, 14, 0, 9, 0, 5, 0, 7, 0, 250, 0}) +
                               Utf16(std::wstring(L"core") + L'\0') + Bytes({30, 0, 0, 0}) +
                               Utf16(std::wstring(L"x") + L'\0');
  EXPECT_EQ(r, expected);
  // Negative levels travel as int32.
  EXPECT_EQ(U32At(MakeLogRecord(t, L"core", -1, L""), 30), 0xFFFFFFFFu);
}

TEST(LogWire, HelloAndRegistrationBytes) {
  const std::string hello = MakeHelloMessage(L"pc", L"proj");
  // Each string ends with a terminator and one more closes the list, so the message ends in two
  // zero units.
  const std::wstring text = std::wstring(L"wzlog1") + L'\0' + L"pc" + L'\0' + L"proj" + L'\0' + L'\0';
  EXPECT_EQ(hello, Utf16(text));
  EXPECT_EQ(hello.size(), text.size() * 2);

  const std::string uuid = "0123abcd-0000-4000-8000-00000000beef";
  const std::string reg = MakeRegistrationMessage(0x01020304u, uuid + "_file", uuid + "_readevent",
                                                  uuid + "_writeevent", {"localhost", "host1", "host2"});
  // The process id goes lowest byte first: 0x01020304 becomes 4, 3, 2, 1. The strings that follow
  // are single bytes, unlike the UTF-16 of the hello.
  std::string expected = Bytes({4, 3, 2, 1});
  for (const std::string& s : {uuid + "_file", uuid + "_readevent", uuid + "_writeevent", std::string("localhost"),
                               std::string("host1"), std::string("host2")}) {
    expected += s;
    expected.push_back('\0');
  }
  expected.push_back('\0');
  EXPECT_EQ(reg, expected);

  wz::logsvc::Registration parsed;
  ASSERT_TRUE(wz::logsvc::ParseRegistration(reg.data(), reg.size(), parsed));
  EXPECT_EQ(parsed.processId, 0x01020304u);
  EXPECT_EQ(parsed.recipients, (std::vector<std::string>{"localhost", "host1", "host2"}));
}

TEST(LogWire, RegistrationStaysWithinItsLimit) {
  const std::string uuid = "0123abcd-0000-4000-8000-00000000beef";
  // Each name takes 41 bytes with its terminator, so 200 of them need 8200, about twice the limit.
  // The id, the three object names and the final zero take 4 + 42 + 47 + 48 + 1 = 142, which
  // leaves room for at most (4096 - 142) / 41 = 96 whole names. The bounds of 50 and 200 below
  // show that the list was shortened but not emptied.
  std::vector<std::string> recipients(200, std::string(40, 'h'));
  const std::string reg =
      MakeRegistrationMessage(1, uuid + "_file", uuid + "_readevent", uuid + "_writeevent", recipients);
  EXPECT_LE(reg.size(), 4096u);
  // One zero ends the last name and the other ends the list, so a shortened list is still closed
  // properly.
  EXPECT_EQ(reg.substr(reg.size() - 2), std::string(2, '\0'));
  wz::logsvc::Registration parsed;
  ASSERT_TRUE(wz::logsvc::ParseRegistration(reg.data(), reg.size(), parsed));
  EXPECT_GT(parsed.recipients.size(), 50u);
  EXPECT_LT(parsed.recipients.size(), 200u);
}

TEST(LogWire, LongTextsAreCutToFitAndSayWhatWasKept) {
  const LogTime t;
  // Relies on a wchar_t wide enough for the whole code point. One wide character then becomes four
  // bytes on the wire, so the cut has to be measured in UTF-16 units and not in characters.
  const std::wstring smile(1, static_cast<wchar_t>(0x1F600));  // two UTF-16 units
  struct Case {
    std::wstring channel;
    std::wstring text;
  } cases[] = {
      {L"core", std::wstring(40000, L'a')},
      {L"core", [&] {
         std::wstring s;
         for (int i = 0; i < 20000; ++i) s += smile;
         return s;
       }()},
      {std::wstring(70000, L'c'), L"text"},
  };
  for (const auto& c : cases) {
    const std::string r = MakeLogRecord(t, c.channel, 20, c.text);
    EXPECT_LE(r.size(), kMaxRecordSize);
    // The length field must give the size after the cut; a length taken from the uncut text would
    // not match the record.
    EXPECT_EQ(U32At(r, 0), r.size());
    wz::logsvc::ServiceRecord parsed;
    ASSERT_TRUE(wz::logsvc::ParseRecord(r.data(), r.size(), parsed));
    EXPECT_EQ(parsed.level, 20);
    // Comparing only as many characters as were kept makes this a prefix test. An empty result
    // would pass it as well, which is why the sum of both sizes must be above zero.
    EXPECT_EQ(c.channel.compare(0, parsed.channel.size(), parsed.channel), 0);
    EXPECT_EQ(c.text.compare(0, parsed.text.size(), parsed.text), 0);  // a prefix, no split pair
    EXPECT_GT(parsed.channel.size() + parsed.text.size(), 0u);
  }
}

// log.ini --------------------------------------------------------------------------------------

TEST(LogIni, ProjectAndRecipients) {
  // The cases fix these rules: an absent or empty project falls back to the constructor's name,
  // "localhost" comes first, and section and key names ignore case. Only the key spelled
  // "recepient" is read. Blanks are trimmed from the ends of the whole value but not around the
  // commas, so " a , b" gives "a " and " b", and empty items are dropped.
  struct Case {
    const char* ini;  // nullptr: no file
    std::wstring project;
    std::vector<std::string> recipients;
  } cases[] = {
      {nullptr, L"untitled_project", {"localhost"}},
      {"[general]\nrecepient=alpha,beta\n", L"untitled_project", {"localhost", "alpha", "beta"}},
      {"[general]\r\nproject=q5\r\nrecepient=one\r\n", L"q5", {"localhost", "one"}},
      {"[general]\nproject=\n", L"untitled_project", {"localhost"}},
      {"[GENERAL]\nProject = \"my game\" \nRECEPIENT= a , b\n", L"my game", {"localhost", "a ", " b"}},
      {"[general]\nrecepient=,a,,b,\n", L"untitled_project", {"localhost", "a", "b"}},
      {"[other]\nproject=x\n[general]\n; project=y\nrecipient=z\n", L"untitled_project", {"localhost"}},
      {"\xEF\xBB\xBF[general]\nproject=caf\xC3\xA9\n", L"caf\u00E9", {"localhost"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that no log.ini is left from the case before. The file has to
    // be written before the client is made, since the project and recipients are checked without
    // any further call.
    TempFolder folder;
    if (c.ini) folder.Write("log.ini", c.ini);
    CLogClient client(L"untitled_project", false);
    EXPECT_EQ(client.GetProjectName(), c.project) << (c.ini ? c.ini : "(none)");
    EXPECT_EQ(client.GetRecipients(), c.recipients) << (c.ini ? c.ini : "(none)");
    EXPECT_FALSE(client.IsConnected());
  }
}

TEST(LogIni, LongValuesAreBounded) {
  TempFolder folder;
  std::string list;
  for (int i = 0; i < 100; ++i) list += "host" + std::to_string(i) + ",";
  folder.Write("log.ini", "[general]\nproject=" + std::string(1000, 'p') + "\nrecepient=" + list + "\n");
  CLogClient client(L"untitled_project", false);
  EXPECT_EQ(client.GetProjectName(), std::wstring(254, L'p'));
  std::size_t bytes = 0;
  // Starts at 1 because "localhost" does not come from the file. Each name counts one extra for
  // its comma, so a value of 254 characters that ends inside a name adds up to 255.
  for (std::size_t i = 1; i < client.GetRecipients().size(); ++i) bytes += client.GetRecipients()[i].size() + 1;
  EXPECT_LE(bytes, 255u);
  EXPECT_EQ(client.GetRecipients()[1], "host0");
}

TEST(LogIni, RandomAndTruncatedTextsAreHandled) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const std::string valid = "[general]\nproject=\"abc\"\nrecepient=a,b,c\n";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Every third text is the valid one cut at a random point, from empty to whole. Of the others,
    // odd rounds use arbitrary bytes and even rounds draw on ini punctuation, which gets deeper
    // into the parser. That string has ten characters, so an index of 10 picks its terminating
    // zero.
    if (i % 3 == 0) {
      text = valid.substr(0, rng() % (valid.size() + 1));
    } else {
      text.resize(rng() % 300);
      for (char& ch : text) ch = static_cast<char>(i % 2 ? rng() % 256 : "[]=\n\r\"';ab"[rng() % 11]);
    }
    std::wstring value;
    // Finding no value is a fine result here; only a value that is found has to keep to the limit.
    if (ReadIniValue(text, "general", "recepient", value)) { EXPECT_LE(value.size(), 254u); }
  }
}

// The client against an in-process service --------------------------------------------------

TEST(LogClient, WithoutServiceLoggingIsOff) {
  TempFolder folder;  // a runtime folder without a socket
  // Asking for a connection at construction must not fail the constructor when there is no
  // service; the client is simply unconnected and each way of logging returns false.
  CLogClient client(L"untitled_project", true);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.WriteRecord(L"core", 30, L"x"));
  CSubSystemLogClient channel(&client, L"core");
  EXPECT_FALSE(channel.LogString(30, L"x"));
  EXPECT_FALSE(channel.LogString(30, std::string("x")));
  EXPECT_FALSE(LogPrintW(&channel, 30, L"%s", L"x"));
  EXPECT_FALSE(LogPrintA(&channel, 30, "%s", "x"));
  // A file in place of the socket is no service either.
  folder.Write(wz::logsvc::kSocketName, "not a socket");
  EXPECT_FALSE(client.Connect());
  // A channel without a client drops everything.
  CSubSystemLogClient orphan(nullptr, L"core");
  EXPECT_FALSE(orphan.LogString(30, L"x"));
  EXPECT_FALSE(LogPrintW(nullptr, 30, L"x"));
}

TEST(LogClient, RecordsReachTheService) {
  TempFolder folder;
  folder.Write("log.ini", "[general]\nproject=q5test\n");
  CollectingService service;
  ASSERT_TRUE(service.Start());
  // Made after log.ini is written and the service has started, because this constructor reads the
  // one and connects to the other.
  CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  EXPECT_TRUE(client.Connect());  // already connected: nothing more happens

  CSubSystemLogClient core(&client, L"core");
  CSubSystemLogClient misc(&client, L"misc");
  // A first call that fails (no connection) would leave the wait below a minute for nothing.
  ASSERT_TRUE(core.LogString(LogError, L"x"));
  EXPECT_TRUE(core.LogString(CLogClient::Trace, std::wstring(L"wide \u00E9")));
  EXPECT_TRUE(misc.LogString(LogWarning, "narrow caf\xC3\xA9"));
  EXPECT_TRUE(misc.LogString(CLogClient::Fatal, std::string("string")));
  EXPECT_TRUE(LogPrintW(&core, 30, L"CSettings::LoadXml failed on file %s", L"gui.xml"));
  EXPECT_TRUE(LogPrintA(&core, 10, "%s=%d %.3f", "n\xC3\xA9", 5, 0.5));
  // In the wide print %s takes a wide string and %S a narrow one; in LogPrintA above, %s takes
  // narrow UTF-8.
  EXPECT_TRUE(LogPrintW(&core, 0, L"%S and %s", "narrow", L"wide"));

  ASSERT_TRUE(service.WaitFor(7));
  const auto records = service.Records();
  struct Expected {
    const wchar_t* channel;
    int level;
    std::wstring text;
  } expected[] = {
      {L"core", 30, L"x"},
      {L"core", 0, L"wide \u00E9"},
      {L"misc", 20, L"narrow caf\u00E9"},
      {L"misc", 50, L"string"},
      {L"core", 30, L"CSettings::LoadXml failed on file gui.xml"},
      {L"core", 10, L"n\u00E9=5 0.500"},
      {L"core", 0, L"narrow and wide"},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  const LogTime now = GetLocalLogTime();
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].channel, expected[i].channel);
    EXPECT_EQ(records[i].level, expected[i].level);
    EXPECT_EQ(records[i].text, expected[i].text);
    EXPECT_EQ(records[i].projectName, L"q5test");
    EXPECT_EQ(records[i].computerName, client.GetComputerName());
    EXPECT_EQ(records[i].processId, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(records[i].time.year, now.year);
    EXPECT_GE(records[i].time.month, 1);
    EXPECT_LE(records[i].time.month, 12);
  }
  // Both channels and the repeated Connect share one registration, so the service counts a single
  // client.
  EXPECT_EQ(service.Service().GetClientCount(), 1u);
}

TEST(LogClient, ThreadsLogWholeRecordsInTurn) {
  TempFolder folder;
  CollectingService service;
  ASSERT_TRUE(service.Start());
  CLogClient client(L"untitled_project", true);
  CSubSystemLogClient channel(&client, L"gui");
  constexpr int kThreads = 4, kEach = 50;
  std::list<wz::test::BoundedThread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back("logging thread " + std::to_string(t), [&, t] {
      // The level carries the thread number, so the reader can tell the threads apart without
      // parsing the text. The tail grows from 0 to 49 letters, so pieces of two records mixed
      // together would not match the expected text.
      for (int i = 0; i < kEach; ++i) LogPrintW(&channel, t, L"thread %d message %d %s", t, i, std::wstring(i, L'z').c_str());
    });
  // All threads are joined before the wait, so the 4 * 50 = 200 records have been handed over by
  // then.
  for (auto& th : threads) th.Join();
  ASSERT_TRUE(service.WaitFor(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& r : service.Records()) {
    ASSERT_GE(r.level, 0);
    ASSERT_LT(r.level, kThreads);
    // Records of different threads may interleave freely, so each thread has its own counter: its
    // first record must say message 0, its next message 1, and so on.
    const int i = next[static_cast<std::size_t>(r.level)]++;  // each thread's records arrive in its order
    EXPECT_EQ(r.text, L"thread " + std::to_wstring(r.level) + L" message " + std::to_wstring(i) + L" " +
                          std::wstring(static_cast<std::size_t>(i), L'z'));
  }
}

TEST(LogClient, ASilentServiceCostsOneTimeOutThenCallsFailAtOnce) {
  TempFolder folder;
  // A service that takes the registration and the hello and then stops reading.
  wz::logsvc::CServiceSocket socket;
  ASSERT_TRUE(socket.Open(wz::logsvc::GetServiceSocketPath()));
  CLogClient client(L"untitled_project", false);
  // Connect runs on its own thread because this thread has to play the service: it receives the
  // registration, opens the block named there and takes the hello.
  wz::test::BoundedThread connector("the client's connection", [&] { client.Connect(); });
  std::string bytes;
  std::uint32_t pid = 0;
  wz::logsvc::Registration registration;
  ASSERT_TRUE(wz::test::PollUntil([&] { return socket.Receive(bytes, pid); }, "the client's registration",
                                  wz::test::kGenerousWait, std::chrono::milliseconds(10)));
  ASSERT_TRUE(wz::logsvc::ParseRegistration(bytes.data(), bytes.size(), registration));
  wz::logsvc::CServiceBlock block;
  ASSERT_TRUE(block.Open(registration));
  std::string message;
  ASSERT_EQ(block.Wait(message, 10000), wz::logsvc::CServiceBlock::WaitResult::Message);
  EXPECT_EQ(message, MakeHelloMessage(client.GetComputerName(), client.GetProjectName()));
  connector.Join();
  ASSERT_TRUE(client.IsConnected());

  // The block is never freed: this call waits for the time-out and gives up.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  EXPECT_FALSE(client.WriteRecord(L"core", 30, L"first"));
  // The 100 ms of slack allow for small differences in timing; the point is that the call really
  // waited for the time-out.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kTransferTimeoutMs - 100));
  EXPECT_FALSE(client.IsConnected());
  // From now on every call fails without waiting, and nothing more reaches the block. A call that
  // waited would block its thread at least once: twenty calls that waited would give the thread
  // up twenty times (voluntary context switches, counted by the kernel).
  rusage before{}, after{};
  // RUSAGE_THREAD counts this thread alone, so switches in other threads do not disturb the
  // comparison.
  getrusage(RUSAGE_THREAD, &before);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(client.WriteRecord(L"core", 30, L"later"));
  getrusage(RUSAGE_THREAD, &after);
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "the calls after the time-out waited";
  // A time-out here is the wanted result: none of the twenty later records was put into the block.
  EXPECT_EQ(block.Wait(message, 200), wz::logsvc::CServiceBlock::WaitResult::Timeout);
}

TEST(LogClient, ProgramWideChannels) {
  struct Case {
    CSubSystemLogClient* (*get)();
    const wchar_t* name;
  } cases[] = {
      {GetCoreLog, L"core"}, {GetGraphicsLog, L"graphics"}, {GetGuiLog, L"gui"}, {GetLog, L"lua"}, {GetMiscLog, L"misc"},
  };
  for (const auto& c : cases) {
    CSubSystemLogClient* channel = c.get();
    ASSERT_NE(channel, nullptr);
    // A second call must give the same object, so callers can keep the pointer; the channels also
    // share the one client that GetLogClient returns.
    EXPECT_EQ(channel, c.get());
    EXPECT_EQ(channel->GetName(), c.name);
    EXPECT_EQ(channel->GetClient(), GetLogClient());
  }
  EXPECT_EQ(GetLogClient()->GetRecipients().front(), "localhost");
}

// The capture helper, as other tests use it ---------------------------------------------------

TEST(LogCapture, SeesWhatTheProgramLogs) {
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  // A first call that fails (no connection) would leave each read below a minute for nothing.
  ASSERT_TRUE(LogPrintW(GetCoreLog(), 30, L"CSettings::LoadXml failed on file %s", L"broken.xml"));
  EXPECT_TRUE(GetMiscLog()->LogString(LogWarning, "Cannot open file to save (\"a.xml\")"));
  EXPECT_TRUE(log.Contains(L"core", 30, L"CSettings::LoadXml failed on file broken.xml"));
  EXPECT_TRUE(log.Contains(L"misc", 20, L"Cannot open file to save (\"a.xml\")"));
  EXPECT_FALSE(log.Contains(L"core", 20, L"CSettings::LoadXml failed on file broken.xml"));
  EXPECT_FALSE(log.ContainsText(L"never logged"));
  {
    // Two captures live at once. The second holds only what was logged after it was made, one
    // record, while the first hears that one too and ends with 2 + 1 = 3.
    wz::test::LogCapture second;
    LogPrintW(GetLog(), 10, L"only %s", L"later");
    ASSERT_EQ(second.Records().size(), 1u);
    EXPECT_EQ(second.Records()[0].channel, L"lua");
  }
  EXPECT_EQ(log.Records().size(), 3u);
  log.Clear();
  EXPECT_TRUE(log.Records().empty());
}

TEST(LogCapture, ConnectsAClientThatFoundNoServiceEarlier) {
  {
    TempFolder folder;  // no service here: the first log call leaves the client unconnected
    LogPrintW(GetGuiLog(), 10, L"before the capture");
  }
  // Made after the inner scope has ended, so the folder without a service is no longer the runtime
  // folder when the capture starts.
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  ASSERT_TRUE(LogPrintW(GetGuiLog(), 10, L"after the %s", L"capture"));
  EXPECT_TRUE(log.Contains(L"gui", 10, L"after the capture"));
  EXPECT_FALSE(log.ContainsText(L"before the capture"));
}

// A burst of records while the capture stores none (its lock held, as a slow store would) is
// heard whole: the capture's service drops nothing, and so never the mark a read waits for.
TEST(LogCapture, HearsEveryRecordOfABurst) {
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  constexpr std::size_t kBurst = 20000;
  // The lock is held for the whole burst and the calls that succeeded are counted. Checking that
  // count first tells a record refused on sending from one lost on the way to the capture.
  const std::size_t sent = wz::test::detail::CaptureHub::Instance().WithLock([] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kBurst; ++i)
      if (LogPrintW(GetCoreLog(), 10, L"burst %zu", i)) ++n;
    return n;
  });
  ASSERT_EQ(sent, kBurst);
  const std::vector<wz::test::CapturedRecord> records = log.Records();
  ASSERT_EQ(records.size(), kBurst);
  for (std::size_t i = 0; i < kBurst; ++i)
    ASSERT_EQ(records[i].text, L"burst " + std::to_wstring(i)) << "record " << i;
}

// A capture made after the program's first log call went to a developer's own service hears the
// program: checked in a fresh run of this test program (whose log client is not made yet) beside
// such a service, which hears only what was logged before the capture.
TEST(LogCapture, HearsItsProgramAfterTheFirstLogCallWentToADevelopersService) {
  // The test has two roles, chosen by this variable. The child takes this branch and returns, so
  // it does not start a child of its own.
  if (std::getenv("WZ_LOG_CAPTURE_FRESH_RUN")) {
    // Has to come before the capture: this first call makes the child's log client, which connects
    // to the service in the runtime folder inherited from the parent.
    ASSERT_TRUE(LogPrintW(GetCoreLog(), 10, L"before the %s", L"capture"));
    wz::test::LogCapture log;
    ASSERT_TRUE(log.IsActive());
    ASSERT_TRUE(LogPrintW(GetCoreLog(), 10, L"after the %s", L"capture"));
    ASSERT_TRUE(log.Contains(L"core", 10, L"after the capture"));
    EXPECT_FALSE(log.ContainsText(L"before the capture"));
    return;
  }
  // Must precede the copy of the environment below, as that copy carries the new XDG_RUNTIME_DIR
  // to the child.
  TempFolder folder;  // the developer's runtime folder, where their service runs
  CollectingService developers;
  ASSERT_TRUE(developers.Start());
  // The child's arguments and environment are made before the fork: between fork and exec the
  // child may not allocate (another thread may have held the allocator's lock at the fork).
  std::vector<std::string> variables{"WZ_LOG_CAPTURE_FRESH_RUN=1"};
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  // The pointers are taken only once the list of strings is complete, because a growing vector
  // moves its strings and would leave earlier pointers dangling. Both vectors must live until
  // execve.
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string program = "core_tests";
  std::string filter = "--gtest_filter=LogCapture.HearsItsProgramAfterTheFirstLogCallWentToADevelopersService";
  char* const arguments[] = {program.data(), filter.data(), nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Starts this same executable whatever the current folder is, which matters as TempFolder has
    // changed it. "core_tests" only serves as argv[0], and the filter limits the child to this
    // test.
    execve("/proc/self/exe", arguments, environment.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the parent, and the nonzero status makes the check on the child fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_TRUE(wz::test::WaitForExit(child, status, "the fresh run of the test program"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh run failed (status " << status << ")";
  ASSERT_TRUE(developers.WaitFor(1));
  const auto records = developers.Records();
  // WaitFor also accepts more than one record, so the exact count is checked here: a second one
  // would mean that the record logged after the capture came to this service.
  ASSERT_EQ(records.size(), 1u) << "the developer's service heard what the capture should have";
  EXPECT_EQ(records[0].text, L"before the capture");
}
