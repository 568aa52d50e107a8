/*
 * Builds the byte messages of the log protocol and carries them to the log service. Connect
 * creates a block and two events under names made from a fresh UUID, announces them in a
 * registration message and then sends a hello through the block. Later records pass from
 * LogPrintW, LogPrintA or LogString through WriteRecord to Transfer. m_Lock lets one thread at a
 * time use the channel, while m_Connected lets callers give up early. A failed transfer clears
 * that flag, and only another Connect sets it again.
 */
#include "framework/core/Log.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstdarg>
#include <cstdio>

#include "framework/base/ByteOrder.h"
#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "platform/logsvc/LogChannel.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"

namespace wz::core {

namespace {

constexpr std::size_t kMaxRegistrationSize = wz::logsvc::kMaxRegistration;
static_assert(kMaxRecordSize == wz::logsvc::kMaxMessage, "a record fits one message of the block");
constexpr std::size_t kIniValueMax = 254;        // a 255-character buffer with its terminator
constexpr std::size_t kRecipientListMax = 254;   // the same, in bytes
constexpr std::size_t kIniFileMax = 1 << 20;     // a larger "log.ini" is read only this far

// Writes the units and a closing zero unit, so a text takes 2 * count + 2 bytes.
void PutUnits(std::string& out, const std::u16string& units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) wz::base::AppendU16LE(out, static_cast<std::uint16_t>(units[i]));
  wz::base::AppendU16LE(out, 0);
}

// At most `limit` units of `units`, not ending inside a surrogate pair.
std::size_t FitUnits(const std::u16string& units, std::size_t limit) {
  if (units.size() <= limit) return units.size();
  std::size_t n = limit;
  // A high surrogate in the last kept place would lose its partner, so it goes too and the result
  // is limit - 1.
  if (n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
  return n;
}

// '\n' is left out because ReadIniValue has already split the text there; '\r' is needed for files
// with CRLF line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}


bool ReadFileLimited(const char* path, std::string& text) {
  wz::os::CFile file;
  if (!file.OpenRead(path)) return false;
  text.assign(kIniFileMax, '\0');
  text.resize(file.ReadFully(&text[0], kIniFileMax));
  return true;
}

}  // namespace

LogTime GetLocalLogTime() {
  const wz::os::LocalTime now = wz::os::GetLocalTime();
  LogTime t;
  t.year = static_cast<std::uint16_t>(now.year);
  t.month = static_cast<std::uint16_t>(now.month);
  t.dayOfWeek = static_cast<std::uint16_t>(now.dayOfWeek);
  t.day = static_cast<std::uint16_t>(now.day);
  t.hour = static_cast<std::uint16_t>(now.hour);
  t.minute = static_cast<std::uint16_t>(now.minute);
  t.second = static_cast<std::uint16_t>(now.second);
  t.milliseconds = static_cast<std::uint16_t>(now.milliseconds);
  return t;
}

// The layout is the process id in four bytes, three zero-terminated names, the zero-terminated
// recipients and one more zero that closes the list.
std::string MakeRegistrationMessage(std::uint32_t processId, const std::string& blockName,
                                    const std::string& readEventName, const std::string& writeEventName,
                                    const std::vector<std::string>& recipients) {
  std::string out;
  wz::base::AppendU32LE(out, processId);
  for (const std::string* name : {&blockName, &readEventName, &writeEventName}) {
    // Going through c_str() stops at the first zero byte, so a zero inside a name cannot shift the
    // fields after it.
    out.append(name->c_str());
    out.push_back('\0');
  }
  for (const std::string& r : recipients) {
    const std::string piece = r.c_str();  // a recipient ends at its first zero byte
    if (piece.empty()) continue;          // an empty one would end the list early
    // The two extra bytes are the recipient's own terminator and the zero closing the list. The
    // first recipient that does not fit ends the list, even if a later, shorter one would fit.
    if (out.size() + piece.size() + 1 + 1 > kMaxRegistrationSize) break;
    out.append(piece);
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

// Tag, computer name and project name each end in a zero unit, and a second zero after the project
// name closes the message. All of it is UTF-16LE.
std::string MakeHelloMessage(const std::wstring& computerName, const std::wstring& projectName) {
  std::wstring text = wz::logsvc::kHelloTag;
  text.push_back(L'\0');
  text.append(computerName.c_str());
  text.push_back(L'\0');
  text.append(projectName.c_str());
  text.push_back(L'\0');
  text.push_back(L'\0');
  std::string out;
  misc::AppendUtf16LE(out, text);
  return out;
}

std::string MakeLogRecord(const LogTime& time, const std::wstring& channel, int level, const std::wstring& text) {
  // Fixed part: length, time, level and the two terminators.
  constexpr std::size_t kFixed = 4 + 16 + 4 + 2 + 2;
  constexpr std::size_t kUnitBudget = (kMaxRecordSize - kFixed) / 2;
  const std::u16string ch = misc::WideToUtf16(std::wstring(channel.c_str()));
  const std::u16string tx = misc::WideToUtf16(std::wstring(text.c_str()));
  const std::size_t chUnits = FitUnits(ch, kUnitBudget);
  // The channel name takes its share first and the text gets what is left: with a budget of 100
  // units, a 10-unit channel leaves 90 for the text.
  const std::size_t txUnits = FitUnits(tx, kUnitBudget - chUnits);

  std::string out;
  out.reserve(kFixed + 2 * (chUnits + txUnits));
  wz::base::AppendU32LE(out, 0);  // filled in last
  // The reader finds these fields by position, so the order matters: dayOfWeek stands between
  // month and day.
  for (std::uint16_t v : {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute, time.second,
                          time.milliseconds})
    wz::base::AppendU16LE(out, v);
  PutUnits(out, ch, chUnits);
  wz::base::AppendU32LE(out, static_cast<std::uint32_t>(level));
  PutUnits(out, tx, txUnits);
  // The length counts its own four bytes. Channel "gui" with text "ok" gives 28 fixed bytes plus 2
  // * 5, so 38.
  wz::base::WriteU32LE(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}

// The first matching key wins, and section and key are compared without regard to case. A section
// that appears twice is searched both times. When nothing matches, value keeps what it held.
bool ReadIniValue(const std::string& iniText, const std::string& section, const std::string& key,
                  std::wstring& value) {
  std::size_t pos = 0;
  // With the UTF-8 byte order mark left in place, a section header on the first line would not
  // begin with '[' and would be missed.
  if (iniText.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  bool inSection = false;
  while (pos < iniText.size()) {
    std::size_t end = iniText.find('\n', pos);
    if (end == std::string::npos) end = iniText.size();
    const std::string line = Trim(iniText.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      // A header without ']' ends the current section, so the keys below it are ignored until the
      // next good header.
      inSection = close != std::string::npos && boost::algorithm::iequals(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || !boost::algorithm::iequals(Trim(line.substr(0, eq)), key)) continue;
    std::string v = Trim(line.substr(eq + 1));
    // Quotes come off after trimming, so blanks inside them survive. The size test keeps a single
    // quote character from counting as its own partner.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    value = misc::AnsiToWide(v);
    if (value.size() > kIniValueMax) value.resize(kIniValueMax);
    return true;
  }
  return false;
}

// CLogClient -------------------------------------------------------------------------------

CLogClient::CLogClient(const std::wstring& projectName, bool connectNow)
    : m_ProjectName(projectName), m_Channel(std::make_unique<wz::logsvc::CClientChannel>()) {
  m_Recipients.push_back("localhost");
  m_ComputerName = misc::AnsiToWide(wz::logsvc::GetComputerName());
  // This must come before Connect, which sends the project name and the recipients. Recipients
  // from the file are added after "localhost" and do not replace it.
  LoadIni();
  if (connectNow) Connect();
}

CLogClient::~CLogClient() { m_Channel->Release(); }

void CLogClient::LoadIni() {
  std::string text;
  if (!ReadFileLimited("log.ini", text)) return;
  std::wstring value;
  if (ReadIniValue(text, "general", "project", value) && !value.empty()) m_ProjectName = value;
  value.clear();
  // The key has to match this spelling, apart from case, or the list in the file is not found.
  if (!ReadIniValue(text, "general", "recepient", value) || value.empty()) return;
  std::string list = misc::WideToAnsi(value);
  if (list.size() > kRecipientListMax) {
    std::size_t cut = kRecipientListMax;
    while (cut > 0 && (static_cast<unsigned char>(list[cut]) & 0xC0) == 0x80) --cut;  // keep whole characters
    list.resize(cut);
  }
  // Every piece between commas is one recipient, untrimmed; empty pieces name no host and are
  // skipped.
  std::size_t start = 0;
  // "a,,b" adds "a" and "b", while "a, b" adds "b" with its leading blank. The piece without a
  // following comma is the last one.
  for (;;) {
    std::size_t comma = list.find(',', start);
    std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) AddRecipient(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void CLogClient::AddRecipient(const std::string& recipient) { m_Recipients.push_back(recipient); }

// Holds m_Lock for the whole attempt. SendHello therefore calls TransferLocked, since Transfer
// would lock the same non-recursive mutex again.
bool CLogClient::Connect() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Connected.load()) return true;
  m_Channel->Release();  // what a failed earlier attempt left
  // The order is fixed: the block and events need the names, Register announces all three, and the
  // hello is refused until Register has set m_Connected.
  const bool ok = CreateNames() && CreateSharedBlock() && CreateEvents() && Register() && SendHello();
  if (!ok) {
    // Register may have set the flag before the hello failed, so it is cleared here.
    m_Connected.store(false);
    m_Channel->Release();
  }
  return ok;
}

bool CLogClient::CreateNames() {
  std::string uuid;
  if (!wz::logsvc::CreateUuidText(uuid)) {
    std::fputs("failed on UuidCreate()\n", stdout);
    return false;
  }
  m_BlockName = uuid + wz::logsvc::kBlockSuffix;
  m_ReadEventName = uuid + wz::logsvc::kReadEventSuffix;
  m_WriteEventName = uuid + wz::logsvc::kWriteEventSuffix;
  return true;
}

bool CLogClient::CreateSharedBlock() { return m_Channel->CreateSharedBlock(m_BlockName); }

bool CLogClient::CreateEvents() {
  if (!m_Channel->CreateEvents(m_ReadEventName, m_WriteEventName)) {
    std::fputs("failed on CreateEvent()\n", stdout);
    return false;
  }
  return true;
}

bool CLogClient::Register() {
  const std::string msg = MakeRegistrationMessage(wz::logsvc::GetCurrentProcessId(), m_BlockName, m_ReadEventName,
                                                  m_WriteEventName, m_Recipients);
  const bool sent = wz::logsvc::SendRegistration(msg.data(), msg.size());
  // Other threads can see true before the hello is out, but they then wait in Transfer for the
  // lock that Connect still holds, so the hello stays the first message.
  m_Connected.store(sent);
  return sent;
}

bool CLogClient::SendHello() {
  const std::string msg = MakeHelloMessage(m_ComputerName, m_ProjectName);
  return TransferLocked(msg.data(), msg.size());
}

bool CLogClient::Transfer(const void* bytes, std::size_t length) {
  // This check spares callers the lock when there is no connection. TransferLocked checks again,
  // because the thread that held the lock may have lost the connection in the meantime.
  if (!m_Connected.load()) return false;
  std::lock_guard<std::mutex> lock(m_Lock);
  return TransferLocked(bytes, length);
}

bool CLogClient::TransferLocked(const void* bytes, std::size_t length) {
  if (!m_Connected.load()) return false;
  if (!m_Channel->Transfer(bytes, length, kTransferTimeoutMs)) {
    // The service no longer frees the block: stay unconnected, so no later call waits again.
    m_Connected.store(false);
    return false;
  }
  return true;
}

// Returns false without a connection, before any time is spent on building the record. A null
// channel or text is written as an empty one.
bool CLogClient::WriteRecord(const wchar_t* channel, int level, const wchar_t* text) {
  if (!m_Connected.load()) return false;
  const std::string record =
      MakeLogRecord(GetLocalLogTime(), channel ? channel : L"", level, text ? text : L"");
  return Transfer(record.data(), record.size());
}

// CSubSystemLogClient ----------------------------------------------------------------------

CSubSystemLogClient::CSubSystemLogClient(CLogClient* client, const std::wstring& name)
    : m_Name(name), m_Client(client) {}

bool CSubSystemLogClient::LogString(int level, const wchar_t* text) {
  if (!m_Client || !text) return false;
  return m_Client->WriteRecord(m_Name.c_str(), level, text);
}

bool CSubSystemLogClient::LogString(int level, const std::wstring& text) { return LogString(level, text.c_str()); }

bool CSubSystemLogClient::LogString(int level, const char* text) {
  if (!m_Client || !text) return false;
  // WriteRecord would refuse the text anyway; asking here saves the conversion to wide text.
  if (!m_Client->IsConnected()) return false;
  return LogString(level, misc::AnsiToWide(text));
}

bool CSubSystemLogClient::LogString(int level, const std::string& text) { return LogString(level, text.c_str()); }

// Program-wide client and channels -----------------------------------------------------------

namespace {

std::wstring& LogProjectName() {
  static auto* const name = new std::wstring(L"untitled_project");  // lives until the process ends
  return *name;
}

}  // namespace

// Takes effect only before the first GetLogClient call, because the client copies the name when it
// is built. A project name in "log.ini" overrides it.
void SetLogProjectName(const std::wstring& name) { LogProjectName() = name; }

CLogClient* GetLogClient() {
  // The first call builds the client and connects; concurrent first callers wait for it. A failed
  // connection still yields a client, whose writes return false. It is not deleted, so it stays
  // usable while static objects are destroyed.
  static CLogClient* const client = new CLogClient(LogProjectName(), true);
  return client;
}

CSubSystemLogClient* GetCoreLog() {
  static CSubSystemLogClient* const channel = new CSubSystemLogClient(GetLogClient(), L"core");
  return channel;
}

CSubSystemLogClient* GetGraphicsLog() {
  static CSubSystemLogClient* const channel = new CSubSystemLogClient(GetLogClient(), L"graphics");
  return channel;
}

CSubSystemLogClient* GetGuiLog() {
  static CSubSystemLogClient* const channel = new CSubSystemLogClient(GetLogClient(), L"gui");
  return channel;
}

CSubSystemLogClient* GetLog() {
  // Records from this general accessor go out under the channel name "lua".
  static CSubSystemLogClient* const channel = new CSubSystemLogClient(GetLogClient(), L"lua");
  return channel;
}

CSubSystemLogClient* GetMiscLog() {
  static CSubSystemLogClient* const channel = new CSubSystemLogClient(GetLogClient(), L"misc");
  return channel;
}

bool LogPrintW(CSubSystemLogClient* channel, int level, const wchar_t* format, ...) {
  if (!channel || !format) return false;
  // Formatting costs nothing worth saving when nobody listens.
  if (!channel->GetClient() || !channel->GetClient()->IsConnected()) return false;
  va_list args;
  va_start(args, format);
  const std::wstring text = misc::VFormatW(format, args);
  va_end(args);
  return channel->LogString(level, text);
}

bool LogPrintA(CSubSystemLogClient* channel, int level, const char* format, ...) {
  if (!channel || !format) return false;
  if (!channel->GetClient() || !channel->GetClient()->IsConnected()) return false;
  va_list args;
  va_start(args, format);
  const std::string text = misc::VFormatA(format, args);
  va_end(args);
  // The narrow overload converts the text to wide before the record is built.
  return channel->LogString(level, text);
}

}  // namespace wz::core
