#pragma once
// The logging service: owns the service socket, accepts client registrations, opens each
// client's shared block and semaphores, reads one message per read signal (the hello first,
// then records), frees the block again and hands every record to a callback.
//
// Everything a client sends is checked before use: registrations come only from processes of
// this user (checked with the kernel's sender credentials), names must look like the names the
// client makes, blocks must be this user's and large enough, semaphores must be this user's
// semaphore files, and messages are read out of the block and parsed within their bounds.
// Anything else is dropped. A client can still shrink its block or semaphores under the service
// (any process of the user can): the block is only ever read with read calls, never mapped, and
// a fault on a shrunken semaphore ends that client alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/logsvc/LogChannel.h"

namespace wz::logsvc {

// A parsed registration message.
struct Registration {
  std::uint32_t processId = 0;
  std::string blockName;
  std::string readEventName;
  std::string writeEventName;
  std::vector<std::string> recipients;
};

// One log record as the service received it.
struct ServiceRecord {
  LogTime time;
  std::wstring channel;
  int level = 0;
  std::wstring text;
  // The client it came from (from its registration and hello).
  std::uint32_t processId = 0;
  std::wstring computerName;
  std::wstring projectName;
};

// Message parsers; each returns false for anything malformed and never reads past `size`.
bool ParseRegistration(const void* bytes, std::size_t size, Registration& out);
bool ParseHello(const void* bytes, std::size_t size, std::wstring& computerName, std::wstring& projectName);
bool ParseRecord(const void* bytes, std::size_t size, ServiceRecord& out);

// The service end of the registration socket.
class CServiceSocket {
 public:
  CServiceSocket() = default;
  ~CServiceSocket();
  CServiceSocket(const CServiceSocket&) = delete;
  CServiceSocket& operator=(const CServiceSocket&) = delete;

  // Binds the socket at `path` (readable and writable by this user only, every datagram read
  // with its sender's credentials from the moment the path exists). A stale socket of this user
  // that nobody serves any more is replaced; a live one, a path that is not this user's socket,
  // a path taken while the socket is made ready, or another service starting in the same folder
  // at the same moment makes Open fail, and leaves the path as it found it. Nothing but the
  // socket is left in the folder.
  bool Open(const std::string& path);
  // The points of Open a test may act at, as another process would.
  enum class OpenStep {
    StaleSocketFound,   // a socket nobody serves is at the path, about to be removed
    ReadyUnderOwnName,  // the socket is ready under a name of its own, about to take the path
    NameVisible,        // the path is the socket's; Open is about to return
  };
  // For tests: called by Open at each of those points.
  void SetStepHook(std::function<void(OpenStep)> hook) { m_OnStep = std::move(hook); }
  // Removes the path (while it is still this socket's) and closes the socket.
  void Close();
  int GetFd() const { return m_Fd; }
  const std::string& GetPath() const { return m_Path; }

  // Reads one datagram if one is waiting. `senderPid` is the sender's process id as the kernel
  // reports it; datagrams from other users are read and dropped (false).
  bool Receive(std::string& bytes, std::uint32_t& senderPid);

 private:
  int m_Fd = -1;
  std::string m_Path;
  unsigned long m_Inode = 0;
  std::function<void(OpenStep)> m_OnStep;
};

// The service end of one client's block and semaphores.
class CServiceBlock {
 public:
  enum class WaitResult { Message, Timeout, Error };

  CServiceBlock() = default;
  ~CServiceBlock();
  CServiceBlock(const CServiceBlock&) = delete;
  CServiceBlock& operator=(const CServiceBlock&) = delete;

  // Opens the client's block and semaphores and removes their names (they live on while both
  // ends have them open). A semaphore name must hold a semaphore file of this user of a
  // semaphore's size.
  bool Open(const Registration& registration);
  // Waits up to timeoutMs for a message and reads it out of the block (at most kMaxMessage
  // bytes, whatever the length field says). Does not free the block. Error when the block holds
  // less than its frame says or a semaphore was shrunk under the service: the client is broken.
  WaitResult Wait(std::string& message, unsigned timeoutMs);
  // Signals the client that the block may be reused. False when its semaphore was shrunk.
  bool Free();
  // Wakes a thread blocked in Wait (it then sees a spurious message of its own making).
  void Wake();
  void Close();

 private:
  int m_BlockFd = -1;
  void* m_ReadSem = nullptr;   // sem_t* mapped from the client's semaphore file
  void* m_WriteSem = nullptr;
};

class CLogService {
 public:
  using RecordHandler = std::function<void(const ServiceRecord&)>;
  // Told how many records were dropped, in the place of the records it stands for.
  using DropHandler = std::function<void(std::size_t dropped)>;
  // Clients served at once; further registrations are dropped.
  static constexpr std::size_t kMaxClients = 64;
  // Records waiting for the handler at most; further ones are dropped and counted.
  static constexpr std::size_t kQueueLimit = 1024;

  // The handler is called for every record on a thread of its own, never from two threads at
  // once. A client's thread only copies each message out of the client's block, frees the block
  // and queues the record, so a handler that blocks (an output nobody reads) never makes a client
  // wait: the queue fills up and the records past its limit are dropped, and the drop handler is
  // told their number once the handler has got through the ones before them.
  explicit CLogService(RecordHandler handler, DropHandler onDropped = nullptr,
                       std::size_t queueLimit = kQueueLimit);
  ~CLogService();
  CLogService(const CLogService&) = delete;
  CLogService& operator=(const CLogService&) = delete;

  // Opens the socket and starts serving; by default at GetServiceSocketPath(), after
  // PrepareServiceFolder has made or checked its folder.
  bool Start(const std::string& socketPath);
  bool Start();
  // Stops taking anything, at once: the socket and its path go (so another service may start
  // there), every client thread ends and the clients' blocks are closed. What was taken stays
  // queued for the handlers; nothing waits for them.
  void StopTaking();
  // Waits at most `bound` for the handlers to get through everything taken; true when they have.
  bool WaitHandled(std::chrono::milliseconds bound);
  // StopTaking, then hands what is queued to the handlers, however long they take, and ends the
  // writer. A program whose handler may block for good (an output nobody reads) calls StopTaking
  // and WaitHandled instead, and ends without it.
  void Stop();
  bool IsRunning() const { return m_Running; }
  const std::string& GetSocketPath() const { return m_Socket.GetPath(); }
  // Clients whose registration was accepted and whose process has not ended.
  std::size_t GetClientCount();
  // Records (and drop counts) received and not yet through their handler.
  std::size_t GetPendingCount();
  // Records taken that have not been through the record handler: queued, dropped and not yet
  // told, or in a handler now (those a drop count in a handler stands for, too).
  std::size_t GetUnhandledRecords();
  // For tests: called by Start at the steps of opening its socket (CServiceSocket::OpenStep).
  void SetStartStepHook(std::function<void(CServiceSocket::OpenStep)> hook) {
    m_Socket.SetStepHook(std::move(hook));
  }

 private:
  struct Client;
  struct Entry {
    ServiceRecord record;
    std::size_t dropped = 0;  // not 0: a drop count in place of a record
  };
  void AcceptLoop();
  void ClientLoop(Client* client);
  void WriterLoop();
  void Queue(ServiceRecord&& record);
  void Accept(const std::string& bytes, std::uint32_t senderPid);
  void ReapFinished();

  RecordHandler m_Handler;
  DropHandler m_OnDropped;
  const std::size_t m_QueueLimit;
  CServiceSocket m_Socket;
  int m_WakeFd = -1;
  bool m_Running = false;
  bool m_Taking = false;  // Start has run and StopTaking has not
  std::atomic<bool> m_Stop{false};
  std::thread m_Acceptor;
  std::mutex m_ClientsLock;
  std::list<std::unique_ptr<Client>> m_Clients;

  std::mutex m_QueueLock;
  std::condition_variable m_QueueChanged;
  std::condition_variable m_Handled;  // the writer came out of a handler
  std::deque<Entry> m_Queue;
  std::size_t m_Dropped = 0;   // dropped since the last count was queued or handed over
  std::size_t m_Handling = 0;  // the records the entry in a handler stands for; 0: none in one
  bool m_WriterStop = false;
  std::thread m_Writer;
};

}  // namespace wz::logsvc
