#pragma once
// Logging: named channels with numeric levels, handed to a separate logging service process.
//
// The process has one CLogClient. It registers with the service and then passes every record
// through a shared block of its own (see platform/logsvc). Without a running service the client
// stays unconnected and every log call returns false; nothing is written anywhere else. When the
// service stops taking messages, one call waits kTransferTimeoutMs and the client then stays
// unconnected for good, so later calls return false at once.
//
// Channels (CSubSystemLogClient) are a name plus the client. The framework's channels are
// "core", "graphics", "gui", "lua" and "misc"; the client does not filter by level.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/logsvc/LogChannel.h"

namespace wz::logsvc {
class CClientChannel;
}

namespace wz::core {

enum LogLevel : int {
  LogTrace = 0,
  LogInfo = 10,
  LogWarning = 20,
  LogError = 30,
  LogCritical = 40,
  LogFatal = 50,
};

// Local time in the layout of the record's time field (defined with the channel, which the
// service reads it from).
using LogTime = wz::logsvc::LogTime;

LogTime GetLocalLogTime();

// Wire messages (integers little-endian, texts UTF-16LE unless said otherwise).
// Registration: uint32 process id; block, read-event and write-event names, each narrow and
// zero-terminated; every recipient zero-terminated; a final zero byte. Recipients that would
// make the message longer than 4096 bytes are left out.
std::string MakeRegistrationMessage(std::uint32_t processId, const std::string& blockName,
                                    const std::string& readEventName, const std::string& writeEventName,
                                    const std::vector<std::string>& recipients);
// Hello: "wzlog1", 0, computer name, 0, project name, 0, 0.
std::string MakeHelloMessage(const std::wstring& computerName, const std::wstring& projectName);
// Record: uint32 length of the whole record, the time (8 x uint16), the channel name
// zero-terminated, int32 level, the text zero-terminated. A record never exceeds
// kMaxRecordSize: the text (and, if need be, the channel name) is cut to fit and the length
// field holds the length actually built.
std::string MakeLogRecord(const LogTime& time, const std::wstring& channel, int level, const std::wstring& text);
constexpr std::size_t kMaxRecordSize = 65532;
constexpr unsigned kTransferTimeoutMs = 5000;

// Reads a "key=value" entry of "[section]" from the text of an INI file: section and key
// names compare without regard to ASCII case, the value is trimmed of blanks and of one pair of
// enclosing quotes and cut to 254 characters. False when the entry is missing.
bool ReadIniValue(const std::string& iniText, const std::string& section, const std::string& key,
                  std::wstring& value);

class CLogClient {
 public:
  enum Level : int {
    Trace = LogTrace,
    Info = LogInfo,
    Warning = LogWarning,
    Error = LogError,
    Critical = LogCritical,
    Fatal = LogFatal,
  };

  // Stores the arguments, puts "localhost" first in the recipient list, picks up the host name and
  // the working folder's "log.ini", and connects right away if `connectNow` says so.
  CLogClient(const std::wstring& projectName, bool connectNow);
  ~CLogClient();
  CLogClient(const CLogClient&) = delete;
  CLogClient& operator=(const CLogClient&) = delete;

  // Creates the names, the shared block and the events, registers with the service and sends
  // the hello message, stopping at the first step that fails. True when already connected.
  bool Connect();
  void AddRecipient(const std::string& recipient);
  // Builds a record with the local time and transfers it. False while not connected.
  bool WriteRecord(const wchar_t* channel, int level, const wchar_t* text);
  // Hands one message to the service (see the header comment). False while not connected.
  bool Transfer(const void* bytes, std::size_t length);

  bool IsConnected() const { return m_Connected.load(); }
  const std::vector<std::string>& GetRecipients() const { return m_Recipients; }
  const std::wstring& GetProjectName() const { return m_ProjectName; }
  const std::wstring& GetComputerName() const { return m_ComputerName; }

 private:
  bool CreateNames();
  bool CreateSharedBlock();
  bool CreateEvents();
  bool Register();
  bool SendHello();
  void LoadIni();
  bool TransferLocked(const void* bytes, std::size_t length);

  std::vector<std::string> m_Recipients;
  std::wstring m_ProjectName;
  std::wstring m_ComputerName;
  std::string m_BlockName;
  std::string m_ReadEventName;
  std::string m_WriteEventName;
  std::atomic<bool> m_Connected{false};
  std::unique_ptr<wz::logsvc::CClientChannel> m_Channel;
  std::mutex m_Lock;  // guards the transfer and the connection steps
};

class CSubSystemLogClient {
 public:
  CSubSystemLogClient(CLogClient* client, const std::wstring& name);

  // Returns false unless a connected client took the record.
  // Narrow texts are UTF-8. A null text logs nothing and returns false.
  bool LogString(int level, const std::wstring& text);
  bool LogString(int level, const wchar_t* text);
  bool LogString(int level, const std::string& text);
  bool LogString(int level, const char* text);

  const std::wstring& GetName() const { return m_Name; }
  CLogClient* GetClient() const { return m_Client; }

 private:
  std::wstring m_Name;
  CLogClient* m_Client;
};

// Process-wide client, created lazily and never freed. It uses the name from SetLogProjectName
// (default "untitled_project") and connects immediately, so the first log call is the single
// connection attempt.
CLogClient* GetLogClient();
// The project name the process's client is made with: the program names its product before
// anything logs. Once the client exists its name stays (the service has been told it).
void SetLogProjectName(const std::wstring& name);

// The framework's channels, created on first use over GetLogClient() and never destroyed.
CSubSystemLogClient* GetCoreLog();      // "core"
CSubSystemLogClient* GetGraphicsLog();  // "graphics"
CSubSystemLogClient* GetGuiLog();       // "gui"
CSubSystemLogClient* GetLog();          // "lua"
CSubSystemLogClient* GetMiscLog();      // "misc"

// Formats with the framework's formatter (wz::misc::FormatW / FormatA: in a wide format "%s" is
// a wide string) and logs the text on the channel. A null channel returns false.
bool LogPrintW(CSubSystemLogClient* channel, int level, const wchar_t* format, ...);
bool LogPrintA(CSubSystemLogClient* channel, int level, const char* format, ...);

}  // namespace wz::core
