#pragma once
// The client side of the channel to the logging service.
//
// A client registers by sending one datagram to the service's UNIX-domain socket and then hands
// its messages over through a shared-memory block of its own, guarded by two named semaphores:
// the "write" one counts 1 while the block is free, the "read" one counts 1 while a message
// waits in it. The block, the semaphores and the socket are named as the registration says:
// the block and semaphore names travel without the leading "/" that POSIX names carry.
//
// Only bytes pass through here; the messages themselves are built by the log client.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wz::logsvc {

// Size of each client's shared block; a message frame is a uint32 length and at most
// kMaxMessage bytes.
constexpr std::size_t kBlockSize = 65536;
constexpr std::size_t kMaxMessage = kBlockSize - 4;
// Largest registration datagram.
constexpr std::size_t kMaxRegistration = 4096;
// The names a client registers: one UUID text with these suffixes for the block and the two
// semaphores, and the tag that opens its hello message.
constexpr const char* kBlockSuffix = "_file";
constexpr const char* kReadEventSuffix = "_readevent";
constexpr const char* kWriteEventSuffix = "_writeevent";
constexpr const wchar_t* kHelloTag = L"wzlog1";
// Local time in the layout of a record's time field: eight 16-bit values.
struct LogTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;      // 1..12
  std::uint16_t dayOfWeek = 0;  // 0 = Sunday
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// File name of the service socket.
constexpr const char* kSocketName = "wz_logging_service_mailslot";

// The socket path: $XDG_RUNTIME_DIR/wz_logging_service_mailslot. When XDG_RUNTIME_DIR is not
// set, the same name in this user's private folder of the temporary folder ($TMPDIR, else /tmp):
// wz_logging_service-<user id>/wz_logging_service_mailslot, so that no other user can take the
// path first.
std::string GetServiceSocketPath();

// Whether the folder of the socket path may be trusted. With XDG_RUNTIME_DIR it is. The private
// folder must be a folder (not a link) of this user that nobody else may use (mode 0700 or
// narrower); with `create` a missing one is made first, mode 0700.
bool PrepareServiceFolder(bool create);

// A new random (version 4) UUID in its standard text form: 36 characters, lower-case
// hexadecimal digits and four hyphens. False when no random bytes could be had.
bool CreateUuidText(std::string& text);

// This process's id, as the registration carries it.
std::uint32_t GetCurrentProcessId();
// The machine's host name (UTF-8); empty when it cannot be read.
std::string GetComputerName();


// Waits up to timeoutMs for a named semaphore (a sem_t* held as void*) to count down.
// 0 when it did, otherwise the errno of the wait (ETIMEDOUT on time-out).
int WaitSemaphore(void* semaphore, unsigned timeoutMs);

// Sends one registration datagram to the service. False when no service of this user listens
// on the socket (no socket, not a socket, another user's socket, a private folder that is not
// private, nobody bound), when its queue stays full for a second, or when the message is larger
// than kMaxRegistration.
bool SendRegistration(const void* bytes, std::size_t length);

// For tests: every client channel made before the call refuses its transfers from then on, at
// once, so that its client goes unconnected at its next message and registers anew when asked to
// connect (a test harness moving the process's client over to a service of its own). Returns the
// new generation of channels.
unsigned ExpireClientChannels();
// The generation of the channels made now (changed only by ExpireClientChannels).
unsigned GetClientChannelGeneration();

// One client's shared block and its two semaphores.
class CClientChannel {
 public:
  CClientChannel() = default;
  ~CClientChannel();
  CClientChannel(const CClientChannel&) = delete;
  CClientChannel& operator=(const CClientChannel&) = delete;

  // Creates the zero-filled block of kBlockSize bytes (readable and writable by this user only)
  // and maps it.
  bool CreateSharedBlock(const std::string& name);
  // Creates the write semaphore free (1) and the read semaphore empty (0).
  bool CreateEvents(const std::string& readName, const std::string& writeName);

  // Waits up to timeoutMs for the block to be free, writes the frame (the length of what was
  // copied, then at most kMaxMessage bytes) and signals the read semaphore. False on time-out,
  // when the block or the semaphores do not exist, or when the channel has expired.
  bool Transfer(const void* bytes, std::size_t length, unsigned timeoutMs);

  // Unmaps the block, closes the semaphores and removes the three names (names the service has
  // already removed are skipped).
  void Release();

 private:
  std::string m_BlockName;
  std::string m_ReadName;
  std::string m_WriteName;
  void* m_View = nullptr;
  unsigned m_Generation = 0;  // when the block was made
  void* m_ReadSem = nullptr;   // sem_t*
  void* m_WriteSem = nullptr;  // sem_t*
};

}  // namespace wz::logsvc
