// The third part of "wz.gui" (the HTTP and mail clients, the tree widget with its nodes, the
// node box and the selected-nodes list with its iterators, the tool bar and the Lua widget) on
// the program's "main" host of an application running offscreen: every bound name with its
// result, the engine's refusals, the tree's Lua event handler and its answers, hostile arguments
// in every position, and objects destroyed under the values that refer to them (a removed node,
// a collected list under its iterator, a client collected mid-transfer, a host destroyed behind a
// tree's handler). The clients talk to servers on the loopback interface.

#include "tests/bindings/AppBindingRig.h"
#include "tests/bindings/GuiTableParts.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/RefCountedObj.h"
#include "framework/gui/BaseHTTPClient.h"
#include "framework/gui/SMTPClient.h"
#include "framework/gui/ToolbarWidget.h"
#include "framework/gui/TreeWidget.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/net/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wz::test {
namespace {

using wz::gui::CTreeWidget;

class GuiClientsTreeTable;
// The helpers registered under T are static functions with no object to work on, so they reach the
// running test's servers and widgets through this pointer. SetUp sets it before any script runs,
// and TearDown clears it only after the base rig's TearDown.
GuiClientsTreeTable* g_ClientsTreeRig = nullptr;

// Counts the process's threads as Linux shows them, one directory under /proc/self/task for each.
// It returns 0 when that directory can't be opened.
int CountThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    // Thread directories are named by number. The entries that begin with a dot are "." and "..",
    // which would add two to the count.
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// A mail server that greets, accepts every command and records the message.
class GuiClientsMailServer {
 public:
  // The handler captures this and may run as soon as the server exists, so the members it uses
  // have to be constructed before m_Server. The declaration order at the end of the class sees to
  // that.
  GuiClientsMailServer() : m_Server([this](int fd, LoopbackServer& server) { Serve(fd, server); }) {}
  int Port() const { return m_Server.Port(); }
  // Returns a copy made under the lock, because Serve writes the text on a thread of the server
  // while the test reads it on its own. The result is empty until a whole message has arrived.
  std::string Message() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Message;
  }

 private:
  // Holds one client's SMTP conversation: the greeting, then one command and one reply per round.
  // The buffer lives across the rounds, so bytes that arrive together with an earlier command are
  // kept for the next one. The conversation ends after QUIT, or when the greeting can't be written
  // or a read fails.
  void Serve(int fd, LoopbackServer& server) {
    // Keys are matched exactly, in upper case, and any other verb gets the 500 reply. The EHLO
    // answer is a single "250 " line, which tells the client that no extensions are offered, so it
    // goes on with the plain commands.
    const std::map<std::string, std::string> replies = {{"EHLO", "250 mail.test\r\n"},
                                                        {"HELO", "250 mail.test\r\n"},
                                                        {"MAIL", "250 ok\r\n"},
                                                        {"RCPT", "250 ok\r\n"},
                                                        {"DATA", "354 go ahead\r\n"},
                                                        {"QUIT", "221 bye\r\n"}};
    if (!LoopbackServer::WriteAll(fd, "220 mail.test ready\r\n")) return;
    std::string in;
    for (;;) {
      if (!server.ReadUntil(fd, in, "\r\n")) return;
      // ReadUntil has just succeeded, so the line end is in the buffer and this find can't miss.
      const std::size_t end = in.find("\r\n");
      // The verb ends at the first space or at the line end, whichever comes first. "MAIL
      // FROM:<a>" is cut at 4 by its space. "QUIT" has no space, so find gives npos and the
      // minimum takes the line end, also 4. A space that belongs to a later line lies beyond the
      // end and is ignored in the same way.
      const std::string verb = in.substr(0, std::min(in.find(' '), end));
      // Drops the command with its two line-end characters, so the buffer begins with the next
      // command or, after DATA, with the message itself.
      in.erase(0, end + 2);
      const auto reply = replies.find(verb);
      LoopbackServer::WriteAll(fd, reply == replies.end() ? "500 what?\r\n" : reply->second);
      // Tested after the reply has been written, so the client receives its 221 before the
      // conversation ends.
      if (verb == "QUIT") return;
      if (verb == "DATA") {
        // After the 354 reply the client sends the message without further answers, and a line
        // holding a single dot closes it. The search is for that dot with the line ends on both
        // sides, since a dot inside the text must not end the message.
        if (!server.ReadUntil(fd, in, "\r\n.\r\n")) return;
        // The 5 is the length of the terminator, so the stored message includes the closing dot
        // line and the erase below removes all of it.
        const std::size_t stop = in.find("\r\n.\r\n") + 5;
        {
          // The lock covers the assignment alone. It is released at the end of this block, before
          // the network write, so a slow client can't hold up Message().
          std::lock_guard<std::mutex> lock(m_Lock);
          m_Message = in.substr(0, stop);
        }
        // What follows the terminator stays in the buffer, such as a QUIT sent in the same packet,
        // and the next round reads it as a command.
        in.erase(0, stop);
        // Sent only after the message is stored. A client that has seen this reply and reports
        // success therefore leaves a message that T.Mail can already find.
        LoopbackServer::WriteAll(fd, "250 queued\r\n");
      }
    }
  }

  std::mutex m_Lock;
  // The latest message, headers and closing dot line included. A later one replaces it. Guarded by
  // m_Lock.
  std::string m_Message;
  LoopbackServer m_Server;  // last: its threads stop before the members they use go
};

// Gives each test a running application, two loopback servers and a Lua host named "main" that
// knows the framework's bindings. A row's Lua code calls the bound classes directly and turns to T
// for what scripts can't do themselves; T's functions find the servers and the held widgets
// through g_ClientsTreeRig. The thread count taken in SetUp and compared in TearDown makes every
// test also a check that no client leaves a thread behind.
class GuiClientsTreeTable : public AppBindingRig {
 protected:
  // The order matters: folder and settings file, application, thread count, servers, host,
  // bindings, and last the Lua globals that use them all. A failed assertion returns at once and
  // leaves the later members unset.
  void SetUp() override {
    ASSERT_TRUE(EnterTestFolder());
    // The stream is a temporary that closes at the end of the statement, so the settings are on
    // disk before the application starts.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 320, 240));
    // Taken once the application runs and before the servers start. Threads of the application
    // belong to the baseline, while those of the servers and clients must be gone again at the
    // end.
    m_Threads = CountThreads();
    // ".../ok" answers, ".../slow" answers after 300 ms, anything else is missing.
    http = std::make_unique<HttpTestServer>([](int fd, LoopbackServer& server, const std::string& request) {
      // Only the request line is examined, for example "GET /ok HTTP/1.1", so headers and a posted
      // body can't select an answer.
      const std::string line = request.substr(0, request.find("\r\n"));
      // The space after the name marks the end of the path: "/slow " matches "GET /slow HTTP/1.1"
      // but not a longer name such as "/slower".
      const bool slow = line.find("/slow ") != std::string::npos;
      // The delay keeps a transfer running long enough for a script to abort it, to ask for a
      // second one or to drop the client in the meantime.
      if (slow) server.Sleep(std::chrono::milliseconds(300));
      LoopbackServer::WriteAll(fd, slow || line.find("/ok ") != std::string::npos
                                       ? HttpTestServer::Answer("200 OK", "hello")
                                       : HttpTestServer::Answer("404 Not Found", "no"));
    });
    mail = std::make_unique<GuiClientsMailServer>();
    BindingRig::SetUp();
    // The name counts: scripts fetch this host with GetLua('main') for the tree's handlers, and
    // the Lua widgets name it in SetLua('main').
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    g_ClientsTreeRig = this;
    // The bindings have to stand before the chunk below runs, since that chunk reads wz.gui and
    // wz.lua while it defines its globals.
    wz::bindings::RegisterFrameworkBindings(*lua);
    // T holds what the rows need from the C++ side: reference counts, a hand-made update, waiting
    // for a transfer, a look at what the servers and the disk received, and widgets that the
    // fixture owns or that scripts can't construct.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("RefCount", &RefCount))
                      ->AddFunction(sbind::NewFunctionClass("Update", &UpdateWidget))
                      ->AddFunction(sbind::NewFunctionClass("WaitHTTP", &WaitHTTP))
                      ->AddFunction(sbind::NewFunctionClass("WaitMail", &WaitMail))
                      ->AddFunction(sbind::NewFunctionClass("MailTo", &MailTo))
                      ->AddFunction(sbind::NewFunctionClass("Mail", &Mail))
                      ->AddFunction(sbind::NewFunctionClass("Requests", &Requests))
                      ->AddFunction(sbind::NewFunctionClass("Read", &Read))
                      ->AddFunction(sbind::NewFunctionClass("Tree", &Tree))
                      ->AddFunction(sbind::NewFunctionClass("Toolbar", &Toolbar))
                      ->AddFunction(sbind::NewFunctionClass("Release", &Release)));
    // The port is known only once the server runs, so the address is built here and handed to the
    // scripts as the global URL.
    const std::string url = "http://127.0.0.1:" + std::to_string(http->Port());
    // Defines the globals of every row. h.ev records each event as "event:node:other" and answers
    // with the global ret, so a row sets ret to choose the answer. owner counts its children's
    // actions in changed. lw, blank and plain are overload tables whose __CreateInstance gives a
    // name, gives an empty name or is absent. TEXTS joins the texts of a list's nodes, with "nil"
    // for an empty slot. NODE walks the whole tree and returns the last node with the given text,
    // or nil.
    ASSERT_TRUE(Run("G = wz.gui URL = '" + url + "' FILE = '" + folder / "got.txt" + "' OTHER = '" +
                    folder / "other.txt" +
                    "' IMG = function() return wz.graphics.CImage('') end "
                    "MAIN = wz.lua.CLua.GetLua('main') "
                    "function GC() collectgarbage() collectgarbage() end "
                    "changed = 0 owner = { OnChildAction = function(w, a, s) changed = changed + 1 return true end, "
                    "  DoUpdate = function() return false end, __CreateInstance = function() return '' end } "
                    "lw = { __CreateInstance = function() return 'lw_inst' end } lw_inst = {} "
                    "blank = { __CreateInstance = function() return '' end } plain = {} "
                    "events = {} ret = true "
                    "h = { ev = function(t, e, n, o) events[#events + 1] = e .. ':' .. n.GetText().c_str() .. ':' .. "
                    "(o and o.GetText().c_str() or 'nil') return ret end, none = function() end, "
                    "deep = { er = { ev = function() return ret end } } } "
                    // A tree: groups G1 (A, B) and G2 (C), top-level D; B and C carry user data 7.
                    "function TREE() local t = G.CTreeWidget() "
                    "  local g1 = t.AddNode(IMG(), 'G1', 1, 0) g1.RaiseFlag(G.CTreeWidget.CNode.FlagGroup) "
                    "  t.AddNode(IMG(), 'A', g1, 0, 1) t.AddNode(IMG(), 'B', g1, 0, 7) "
                    "  local g2 = t.AddNode(IMG(), 'G2', 1, 0) g2.RaiseFlag(G.CTreeWidget.CNode.FlagGroup) "
                    "  t.AddNode(IMG(), 'C', g2, 0, 7) t.AddNode(IMG(), 'D', 0, 0) return t end "
                    "function TEXTS(list) local s = '' for i = 0, list.size() - 1 do local n = list.at(i) "
                    "  s = s .. (n and n.GetText().c_str() or 'nil') end return s end "
                    "function NODE(t, text) local found local function walk(n) while n do "
                    "  if n.GetText().c_str() == text then found = n end walk(n.GetFirstChild()) n = n.GetNextSibling() "
                    "  end end walk(t.GetFirstNode()) return found end"));
    // Drops whatever was reported during the setup, so that a test sees only the reports of its
    // own code.
    TakeReports();
  }
  // Scripts end first, then the widgets the fixture holds, then the servers with their threads,
  // and the thread count comes last. Counting before the servers are reset would include their
  // threads. When the folder can't be left, the assertion returns and the count isn't compared.
  void TearDown() override {
    BindingRig::TearDown();
    g_ClientsTreeRig = nullptr;
    held.reset();
    toolbar.reset();
    http.reset();
    mail.reset();
    ASSERT_TRUE(LeaveTestFolder());
    EXPECT_EQ(CountThreads(), m_Threads) << "every client's thread has ended";
  }

  // A nil object gives -1. A new client held by its Lua value alone gives 1; q.get() on a pointer
  // object gives 2, one for the pointer and one for the value that get() returned.
  static int RefCount(const wz::misc::CRefCountedObj* object) { return object ? object->GetRefCount() : -1; }
  // Calls Update by hand, so a row decides how many updates happen between two readings. The Pause
  // row makes two while paused and two afterwards.
  static void UpdateWidget(wz::gui::CBaseWidget* widget) { widget->Update(); }
  // Waits until the client's transfer has ended (one that never ends fails the case); its state.
  template <class C>
  static int WaitIdle(C* client) {
    // An EXPECT rather than an ASSERT, because a gtest ASSERT can't be used in a function that
    // returns a value. After a timeout the test has failed, yet the state is still returned and
    // the script goes on.
    EXPECT_TRUE(wz::test::PollUntil([&] { return !client->IsBusy(); }, "the client's transfer to end"));
    return client->GetState();
  }
  // Registration takes the address of a function with one fixed signature, so each client class
  // has its own wrapper around the template.
  static int WaitHTTP(wz::gui::CBaseHTTPClient* client) { return WaitIdle(client); }
  static int WaitMail(wz::gui::CSMTPClient* client) { return WaitIdle(client); }
  // Points the mail client at the test's server.
  static void MailTo(wz::gui::CSMTPClient* client) { client->SetPort(g_ClientsTreeRig->mail->Port()); }
  // Looks for the part anywhere in the last stored message, headers included, and gives false for
  // a null part. A row should wait for the transfer with WaitMail first, as the message arrives on
  // another thread.
  static bool Mail(const char* part) {
    return part && g_ClientsTreeRig->mail->Message().find(part) != std::string::npos;
  }
  // Counts since the server started, and all rows of a test share one server. A row therefore
  // notes the number first and reports the difference.
  static int Requests() { return static_cast<int>(g_ClientsTreeRig->http->Requests().size()); }
  // The file's text, "none" when it does not exist.
  static std::string* Read(const char* path) {
    // Static because the caller gets a pointer that must stay valid after the return. Each call
    // overwrites the text, so rows take c_str() at once before they read another file.
    static std::string text;
    // A null path is replaced first, since a file stream must not be constructed from a null
    // pointer.
    std::ifstream in(path ? path : "");
    // The stream tests false when the file couldn't be opened. A file that exists but is empty
    // gives an empty text and not "none", so the rows can tell "nothing was written" from "an
    // empty file was written".
    text = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "none";
    return &text;
  }
  // A tree that the program holds.
  static CTreeWidget* Tree() {
    // Made on the first call and returned again by later ones until Release drops it. The
    // fixture's reference keeps the tree alive between chunks, even when no Lua value refers to it
    // any more.
    if (!g_ClientsTreeRig->held) g_ClientsTreeRig->held.reset(new CTreeWidget());
    return g_ClientsTreeRig->held.get();
  }
  static void Release() { g_ClientsTreeRig->held.reset(); }
  // A tool bar as the widget factory makes one (scripts cannot).
  static wz::gui::CToolbarWidget* Toolbar() {
    // Each call makes a new tool bar and drops the fixture's reference to the one before. An
    // earlier one lives on only while something else, such as a Lua value, still holds it.
    g_ClientsTreeRig->toolbar.reset(new wz::gui::CToolbarWidget());
    return g_ClientsTreeRig->toolbar.get();
  }

 protected:
  // Made after the thread count is taken and ended before it is checked again.
  std::unique_ptr<HttpTestServer> http;
  std::unique_ptr<GuiClientsMailServer> mail;
  // The tree behind T.Tree(). Empty until a script first asks for it.
  boost::intrusive_ptr<CTreeWidget> held;
  boost::intrusive_ptr<wz::gui::CToolbarWidget> toolbar;
  // The number of threads before the servers started, compared again at the end of TearDown.
  int m_Threads = 0;
};

// The rows of the clients. R() is the number of requests the HTTP server has had; each row that
// writes a file writes its own.
std::vector<BindingGroup> ClientRows() {
  // A pattern for a chunk that joins the seven state constants. The class name goes in front of it
  // and replaces every '%', so the same text serves both client classes.
  const std::string states =
      ".StateConnecting .. %.StateConnectingFailed .. %.StateConnectingSuccessful .. %.StateTransferring .. "
      "%.StateTransferringFailed .. %.StateTransferringSuccessful .. %.StateCancelled";
  // For "wz.gui.CSMTPClient" this gives "return wz.gui.CSMTPClient.StateConnecting ..
  // wz.gui.CSMTPClient.StateConnectingFailed .. ..." and so on. The expected "0123456" pins both
  // the values and their order.
  auto each = [&](const std::string& cls) {
    std::string code = "return " + cls + states;
    // Replaces one '%' per round. The loop ends because a class name contains none itself.
    for (std::size_t at; (at = code.find('%')) != std::string::npos;) code.replace(at, 1, cls);
    return code;
  };
  // A row holds a Lua chunk, its result as text and, where a refusal is expected, part of the
  // report. Results are joined without separators: "5hello" is state 5 (transferred) and the
  // file's text; "0511" is no return value, state 5, progress 1 and one request; "51hellonone" is
  // state 5, one request, the first file written and the second not. With false as Get's last
  // argument the transfer has ended when Get returns. With true it runs on, and the row must wait
  // or abort.
  return {
      {"wz.gui",
       {
           {"local c = wz.gui.CreateHTTPClient('c', false) return __get_typeex(c) .. ' ' .. T.RefCount(c)",
            "wz.gui.CBaseHTTPClient owned 1"},
           {"local c = wz.gui.CreateHTTPClient('c', false) c.Get(URL .. '/ok', FILE .. 1, false) return c.GetState() .. "
            "T.Read(FILE .. 1).c_str()",
            "5hello"},
           {"local c = wz.gui.CreateHTTPClient('c', false) c.Get(URL .. '/missing', FILE .. 2, false) return "
            "c.GetState() .. T.Read(FILE .. 2).c_str()",
            "4none"},
           // Held by a widget, the client outlives its value.
           {"local o = wz.gui.CWidget('o', 0, 0) local c = wz.gui.CreateHTTPClient('c', false) o.AddWidget(c) c = nil "
            "GC() return o.GetWidgets().Get().get().GetId().c_str()",
            "c"},
           {"return wz.gui.CreateHTTPClient('c')", "nil", "wz.gui.CreateHTTPClient(const std.wstring&, bool)"},
       }},
      {"wz.gui.CBaseHTTPClient",
       {
           {each("wz.gui.CBaseHTTPClient"), "0123456"},
           {"return __get_typeex(wz.gui.CBaseHTTPClient('c', true))", "wz.gui.CBaseHTTPClient owned"},
           // The base class stores the request and transfers nothing; Get answers nothing.
           {"local r = T.Requests() local c = wz.gui.CBaseHTTPClient('c', false) local n = select('#', "
            "c.Get(URL .. '/ok', FILE .. 3, false)) c.Abort() return n .. (T.Requests() - r) .. "
            "T.Read(FILE .. 3).c_str()",
            "00none"},
           {"local r = T.Requests() local c = wz.gui.CreateHTTPClient('c', false) local n = select('#', "
            "c.Post(URL .. '/ok', 'a=1', FILE .. 4, false)) return n .. c.GetState() .. c.GetProgress() .. "
            "(T.Requests() - r)",
            "0511"},
           {"local c = wz.gui.CreateHTTPClient('c', false) c.Abort() return c.GetState() .. c.GetProgress()", "00"},
           // One "changed" after the pause ends, however many changes came.
           {"local o = wz.gui.CLuaWidget('o', 0, 0) o.SetLua('main') o.SetOverloadTable('owner') changed = 0 "
            "local c = wz.gui.CreateHTTPClient('c', false) o.AddWidget(c) c.Get(URL .. '/ok', FILE .. 5, false) "
            "c.Pause(true) T.Update(o) T.Update(o) local paused = changed c.Pause(false) T.Update(o) T.Update(o) "
            "return paused .. changed",
            "01"},
           // A second request while one runs changes nothing.
           {"local r = T.Requests() local c = wz.gui.CreateHTTPClient('c', false) c.Get(URL .. '/slow', FILE .. 6, "
            "true) c.Get(URL .. '/ok', FILE .. 7, false) c.Post(URL .. '/ok', 'x', FILE .. 7, false) return "
            "T.WaitHTTP(c) .. (T.Requests() - r) .. T.Read(FILE .. 6).c_str() .. T.Read(FILE .. 7).c_str()",
            "51hellonone"},
           {"local c = wz.gui.CreateHTTPClient('c', false) c.Get(URL .. '/slow', FILE .. 8, true) c.Abort() return "
            "c.GetState() .. T.Read(FILE .. 8).c_str()",
            "6none"},
           {"return wz.gui.CBaseHTTPClient('c', false).Get(URL, FILE)", "nil",
            "Can't match method to call 'wz.gui.CBaseHTTPClient.Get'"},
           {"return __const(wz.gui.CBaseHTTPClient('c', false)).Pause(true)", "nil",
            "Can't match method to call 'wz.gui.CBaseHTTPClient.Pause const'"},
       }},
      {"wz.gui.CSocketHTTPClient",
       {
           {"local c = wz.gui.CSocketHTTPClient('s', false) c.Get(URL .. '/ok', FILE .. 9, false) return "
            "__get_typeex(c) .. c.GetState() .. T.Read(FILE .. 9).c_str()",
            "wz.gui.CSocketHTTPClient owned5hello"},
       }},
      {"wz.gui.CSocketHTTPClientPtrT",
       {
           {"local p = wz.gui.CSocketHTTPClientPtrT(wz.gui.CSocketHTTPClient('s', false)) local q = "
            "wz.gui.CSocketHTTPClientPtrT(nil) q.swap(p) return tostring(p.get()) .. T.RefCount(q.get()) .. "
            "q.GetState()",
            "nil20"},
       }},
      {"wz.gui.CWinHTTPClient",
       {
           {"local c = wz.gui.CWinHTTPClient('w', false) c.Get(URL .. '/ok', FILE .. 10, false) return "
            "__get_typeex(c) .. c.GetState() .. T.Read(FILE .. 10).c_str()",
            "wz.gui.CWinHTTPClient owned5hello"},
       }},
      {"wz.gui.CWinHTTPClientPtrT",
       {
           {"local p = wz.gui.CWinHTTPClientPtrT(wz.gui.CWinHTTPClient('w', false)) local q = "
            "wz.gui.CWinHTTPClientPtrT(nil) q.swap(p) return tostring(p.get()) .. T.RefCount(q.get())",
            "nil2"},
       }},
      {"wz.gui.CSMTPClient",
       {
           {each("wz.gui.CSMTPClient"), "0123456"},
           {"local c = wz.gui.CSMTPClient('m') T.MailTo(c) local n = select('#', c.Send('127.0.0.1', 'a@b.example', "
            "'me', 'Hi there', 'body text', '')) return n .. T.WaitMail(c) .. c.GetProgress() .. "
            "tostring(T.Mail('Hi there'))",
            "051true"},
           {"local c = wz.gui.CSMTPClient('m') c.Abort() c.Pause(true) return c.GetState()", "0"},
           // A refused request shows in the state only.
           {"local c = wz.gui.CSMTPClient('m') c.Send('', 'a@b.example', 'me', 's', 'b', '') return T.WaitMail(c) .. "
            "c.GetProgress()",
            "10"},
           {"return wz.gui.CSMTPClient()", "nil", "wz.gui.CSMTPClient"},
       }},
      {"wz.gui.CSMTPClientPtrT",
       {
           {"local p = wz.gui.CSMTPClientPtrT(wz.gui.CSMTPClient('m')) local q = wz.gui.CSMTPClientPtrT(nil) "
            "q.swap(p) return tostring(p.get()) .. T.RefCount(q.get()) .. q.GetState()",
            "nil20"},
       }},
  };
}

// Rows for the tree, its pointer, its nodes and the node box. Most start from TREE(), whose
// pre-order is G1, A, B, G2, C, D; that order explains why user data 7 finds B and why the
// selection reads "ACD" although D was flagged first. Top-level nodes have a root with an empty
// text as their parent, and only the root's parent is nil.
std::vector<BindingGroup> TreeRows() {
  // Handler rows set the handler after TREE(), so building the tree records nothing. Moving D into
  // G1 behind A gives "3:D:G1,1:D:": first the question whether G1 may be the parent, then the
  // move, whose other node has an empty text as the root does. Adding below A, which is no group,
  // gives nil and no event. Flags add up as bits: 1 selected, 2 expanded, 4 group, which is why a
  // group is built with RaiseFlag(FlagGroup).
  return {
      {"wz.gui.CTreeWidget",
       {
           {"local E = G.CTreeWidget return E.EventNodeAdded .. E.EventNodeMoved .. E.EventNodeRemoved .. "
            "E.EventCheckNodeParent .. E.EventIconClicked .. E.EventTextDoubleClick .. E.EventOnNodeSelection",
            "0123456"},
           {"local t = wz.gui.CTreeWidget() return __get_typeex(t) .. t.GetBroadcastMask()", "wz.gui.CTreeWidget owned64"},
           {"local t = TREE() events = {} t.SetEventHandler(MAIN, 'h.ev') local n = t.AddNode(IMG(), 'x', NODE(t, 'A'), "
            "0, 0) return tostring(n) .. #events",
            "nil0"},
           {"local t = TREE() events = {} t.SetEventHandler(MAIN, 'h.ev') local n = t.AddNode(IMG(), 'x', 3, 4) "
            "return n.GetUserType() .. n.GetUserData() .. table.concat(events, ',')",
            "34" "0:x:nil"},
           {"local t = TREE() ret = true t.SetEventHandler(MAIN, 'h.ev') events = {} local ok = t.MoveNode(NODE(t, "
            "'D'), NODE(t, 'G1'), NODE(t, 'A')) return tostring(ok) .. table.concat(events, ',') .. ' ' .. "
            "NODE(t, 'A').GetNextSibling().GetText().c_str()",
            "true3:D:G1,1:D: D"},
           {"local t = TREE() local d = NODE(t, 'D') t.SetEventHandler(MAIN, 'h.ev') events = {} t.RemoveNode(d) "
            "return tostring(NODE(t, 'D')) .. table.concat(events, ',')",
            "nil2:D:nil"},
           {"local t = TREE() local b = NODE(t, 'B') b.RaiseFlag(1) t.UpdateNodes() return "
            "tostring(NODE(t, 'G1').ReadFlag(2)) .. tostring(NODE(t, 'G2').ReadFlag(2))",
            "truefalse"},
           {"local t = TREE() t.Clear() return tostring(t.GetFirstNode())", "nil"},
           {"local t = TREE() t.ScrollToNode(NODE(t, 'C')) return t.GetScrollValue(true)", "0"},
           {"local t = TREE() local r = wz.gui.CTreeWidget.CNodeRefT() local rect = wz.misc.FloatRect(1, 2, 3, 4) "
            "t.FindNodeByPos(wz.misc.FloatVector(5, 5), r, rect) return tostring(r.value) .. rect.Width",
            "nil0"},
           // Collapsed branches are searched; the first of two in pre-order is found.
           {"local t = TREE() local n = t.FindNodeByUserData(7) return n.GetText().c_str() .. "
            "tostring(t.FindNodeByUserData(99))",
            "Bnil"},
           {"local t = TREE() return t.GetFirstNode().GetText().c_str() .. "
            "__get_typeex(__const(t).GetFirstNode())",
            "G1wz.gui.CTreeWidget.CNode const"},
           // The list is emptied, then filled in pre-order.
           {"local t = TREE() NODE(t, 'D').RaiseFlag(1) NODE(t, 'A').RaiseFlag(1) NODE(t, 'C').RaiseFlag(1) "
            "local l = G.CTreeWidget.SelectedNodesT(2) t.GetSelectedNodes(l) local s = TEXTS(l) t.ClearSelection() "
            "t.GetSelectedNodes(l) return s .. l.size()",
            "ACD0"},
           {"local t = TREE() t.SetScrollValue(true, 5) t.SetScrollValue(false, 5) return t.GetScrollValue(true) .. "
            "t.GetScrollValue(false)",
            "00"},
           {"return TREE().SetEventHandler(nil, 'h.ev')", "nil",
            "Can't match method to call 'wz.gui.CTreeWidget.SetEventHandler'"},
           {"return TREE().SetEventHandler(MAIN, nil)", "nil", "no function name"},
           {"return TREE().RemoveNode(nil)", "nil", "Can't match method to call"},
           {"local t, u = TREE(), TREE() return tostring(t.MoveNode(NODE(u, 'D'), nil, nil))", "nil",
            "the node is not in this tree"},
       }},
      {"wz.gui.CTreeWidgetPtrT",
       {
           {"local p = wz.gui.CTreeWidgetPtrT(TREE()) return p.GetFirstNode().GetText().c_str() .. T.RefCount(p.get()) .. "
            "tostring(G.CTreeWidgetPtrT(nil).get())",
            "G12nil"},
           {"local p, q = G.CTreeWidgetPtrT(TREE()), G.CTreeWidgetPtrT(nil) q.swap(p) return tostring(p.get()) .. "
            "q.GetFirstNode().GetText().c_str()",
            "nilG1"},
       }},
      {"wz.gui.CTreeWidget.CNode",
       {
           {"local N = G.CTreeWidget.CNode return N.FlagSelected .. N.FlagExpanded .. N.FlagGroup", "124"},
           {"local n = TREE().GetFirstNode() return __get_typeex(n.GetIcon()) .. ' ' .. "
            "__get_typeex(__const(n).GetIcon())",
            "wz.graphics.CImage wz.graphics.CImage const"},
           {"local n = TREE().GetFirstNode() n.SetText('new') return n.GetText().c_str()", "new"},
           {"local n = TREE().GetFirstNode() n.SetUserData(-5) n.SetUserType(9) return n.GetUserData() .. "
            "n.GetUserType()",
            "-59"},
           {"local t = TREE() local a = NODE(t, 'A') return a.GetParent().GetText().c_str() .. "
            "a.GetParent().GetParent().GetText().c_str() .. tostring(a.GetParent().GetParent().GetParent()) .. "
            "__get_typeex(__const(a).GetParent())",
            "G1nilwz.gui.CTreeWidget.CNode const"},
           {"local t = TREE() local g = NODE(t, 'G1') return g.GetFirstChild().GetText().c_str() .. "
            "__const(g).GetFirstChild().GetNextSibling().GetText().c_str() .. "
            "g.GetFirstChild().GetNextSibling().GetPrevSibling().GetText().c_str() .. "
            "tostring(__const(g).GetPrevSibling()) .. tostring(g.GetFirstChild().GetPrevSibling())",
            "ABAnilnil"},
           // With flags 1: raising 3 changes nothing, clearing 3 clears both, 6 reads false.
           {"local n = TREE().GetFirstNode() n.ClearFlag(4) n.RaiseFlag(1) n.RaiseFlag(3) local a = "
            "tostring(n.ReadFlag(2)) n.ClearFlag(3) return a .. tostring(n.ReadFlag(1)) .. tostring(n.ReadFlag(6))",
            "falsefalsefalse"},
           {"local n = TREE().GetFirstNode() n.RaiseFlag(8) return tostring(n.ReadFlag(8))", "true"},
           {"return __const(TREE().GetFirstNode()).RaiseFlag(1)", "nil",
            "Can't match method to call 'wz.gui.CTreeWidget.CNode.RaiseFlag const'"},
           {"return G.CTreeWidget.CNode()", "nil", "attempt to call field 'CNode'"},
           // A removed node is refused, never read.
           {"local t = TREE() local d = NODE(t, 'D') t.RemoveNode(d) return d.GetText()", "nil",
            "the node has been deleted"},
       }},
      {"wz.gui.CTreeWidget.CNodeRefT",
       {
           {"local r = wz.gui.CTreeWidget.CNodeRefT() return __get_typeex(r) .. tostring(r.value)",
            "wz.gui.CTreeWidget.CNodeRefT ownednil"},
           {"G.CTreeWidget.CNodeRefT().value = TREE().GetFirstNode()", "nil", "no setter available"},
       }},
  };
}

// Rows for the selected-nodes list and its four iterator classes. The list only refers to nodes,
// so the tree has to stay in a local variable as long as a row reads them. The end position is
// bound as _end because end is a keyword of Lua and l.end() would not parse.
std::vector<BindingGroup> ListRows() {
  // The class path, spliced into the chunks as a constructor call: S + "(2, a)" becomes a list of
  // two entries that both refer to node A.
  const std::string S = "wz.gui.CTreeWidget.SelectedNodesT";
  // Opens a chunk with a tree and three of its nodes as locals. It ends with a space because the
  // row's own code follows directly.
  const std::string t = "local t = TREE() local a, b, c = NODE(t, 'A'), NODE(t, 'B'), NODE(t, 'C') ";
  // The insert row starts with l = A and m = B C. Appending m gives ABC, inserting it at the front
  // gives BCABC, and two reversed appends add CB each: "BCABCCBCB". In the erase row A, B, C lose
  // the first entry twice, and the returned iterator stands on C, hence "CC". Where at(3) or
  // pop_back fails, the chunk first sets O to a function that reads the list, and the expected
  // text is the unchanged content it gives.
  return {
      {"wz.gui.CTreeWidget.SelectedNodesT",
       {
           {"local l = " + S + "() return tostring(l.empty()) .. l.size() .. tostring(l.begin() == l._end())",
            "true0true"},
           {t + "local l = " + S + "(2, a) local m = " + S + "(l) m.push_back(b) return TEXTS(l) .. TEXTS(m)",
            "AAAAB"},
           {"return TEXTS(" + S + "(3))", "nilnilnil"},
           {t + "local l = " + S + "(1, a) l.clear() return tostring(l.empty()) .. l.size()", "true0"},
           {t + "local l = " + S + "(1, a) l.push_back(b) l.push_back(c) l.erase(l.begin()) local i = l.erase(l.begin(), "
                "l.begin() + 1) return TEXTS(l) .. i.value.GetText().c_str()",
            "CC"},
           {t + "local l, m = " + S + "(1, a), " + S + "(1, b) m.push_back(c) l.insert(l._end(), m.begin(), m._end()) "
                "l.insert(l.begin(), __const(m).begin(), __const(m)._end()) l.insert(l._end(), m.rbegin(), m.rend()) "
                "l.insert(l._end(), __const(m).rbegin(), __const(m).rend()) return TEXTS(l)",
            "BCABCCBCB"},
           {t + "local l = " + S + "(1, a) l.push_back(b) return l.rbegin().value.GetText().c_str() .. "
                "__const(l).rbegin().value.GetText().c_str() .. (l.rend() - 1).value.GetText().c_str() .. "
                "(__const(l).rend() - 1).value.GetText().c_str() .. __get_type(__const(l)._end())",
            "BBAAwz.gui.CTreeWidget.SelectedNodesT.const_iterator"},
           {t + "local l, m = " + S + "(1, a), " + S + "(2, b) l.swap(m) return TEXTS(l) .. TEXTS(m)", "BBA"},
           {t + "local l, m = " + S + "(1, a), " + S + "(2, b) m.push_back(c) l.assign(3, c) local s = TEXTS(l) "
                "l.assign(m.begin(), m._end()) s = s .. TEXTS(l) l.assign(__const(m).begin(), __const(m)._end()) "
                "l.assign(m.rbegin(), m.rend()) s = s .. TEXTS(l) l.assign(__const(m).rbegin(), __const(m).rend()) "
                "return s .. TEXTS(l)",
            "CCCBBCCBBCBB"},
           {"local l = " + S + "() l.assign(3, nil) return l.size() .. TEXTS(l)", "3nilnilnil"},
           {t + "local l = " + S + "(2, a) l.push_back(b) return l.at(2).GetText().c_str() .. "
                "__get_typeex(__const(l).at(0))",
            "Bwz.gui.CTreeWidget.CNode const"},
           {t + "local l = " + S + "(2, a) l.push_back(b) O = function() return TEXTS(l) end l.at(3)", "AAB", "deque"},
           {t + "local l = " + S + "(1, a) l.push_back(b) return l.back().GetText().c_str() .. "
                "__const(l).back().GetText().c_str() .. l.front().GetText().c_str() .. "
                "__const(l).front().GetText().c_str()",
            "BBAA"},
           {t + "local l = " + S + "(1, a) l.insert(l.begin(), 2, b) local i = l.insert(l._end(), c) return TEXTS(l) .. "
                "i.value.GetText().c_str()",
            "BBACC"},
           {"return " + S + "().max_size()", "4294967295"},
           {t + "local l = " + S + "(2, a) l.pop_back() return TEXTS(l)", "A"},
           {"local l = " + S + "() O = function() return l.size() end l.pop_back()", "0", "pop_back of an empty"},
           {t + "local l = " + S + "(2, a) l.resize(4, b) local s = TEXTS(l) l.resize(1, c) return s .. TEXTS(l)",
            "AABBA"},
           {"return " + S + "().resize(2)", "nil", "Can't match method to call"},
           {"local push_front = " + S + "().push_front return push_front", "nil", "unknown symbol push_front"},
           // The list owns no node.
           {t + "local l = " + S + "(3, a) l = nil GC() return a.GetText().c_str() .. NODE(t, 'A').GetText().c_str()", "AA"},
           {"return " + S + "(" + S + "(2)).size()", "2"},
       }},
      {"wz.gui.CTreeWidget.SelectedNodesT.iterator",
       {
           {t + "local l = " + S + "(2, a) l.begin().value = b local i = l.begin() i.inc() i.dec() return TEXTS(l) .. "
                "tostring(i == l.begin()) .. tostring(i < l._end()) .. tostring(i <= i) .. "
                "tostring((i + 1) == (l._end() - 1))",
            "BAtruetruetruetrue"},
           // A boolean steps as 1, a number by its truncation.
           {t + "local l = " + S + "(3, a) local i = l.begin() return tostring(i + true == i + 1) .. "
                "tostring(i + 1.9 == i + 1) .. tostring((i + 2) + -1.9 == i + 1)",
            "truetruetrue"},
           {t + "local l = " + S + "(3, a) local i = l.begin() return 1 + i", "nil", "no one can be used"},
           {t + "local l = " + S + "(3, a) local i = l.begin() return i - (i + 1)", "nil", "no one can be used"},
           {t + "local l = " + S + "(1, a) return tostring(l.begin() == __const(l).begin())", "false"},
           // Past either end, or after the list changed, a position is refused; an iterator keeps its
           // list.
           {t + "local l = " + S + "(2, a) return l._end().value", "nil", "the end position has no element"},
           {t + "local l = " + S + "(2, a) return (l.begin() + 3).value", "nil", "the position is outside its container"},
           {t + "local l = " + S + "(2, a) local i = l.begin() l.clear() return i.value", "nil", "the end position has no element"},
           {t + "local i = (function() local l = " + S + "(2, a) return l.begin() end)() GC() return i.value.GetText().c_str()", "A"},
       }},
      {"wz.gui.CTreeWidget.SelectedNodesT.const_iterator",
       {
           {t + "local l = " + S + "(2, a) local i = __const(l).begin() i.inc() i.dec() return "
                "i.value.GetText().c_str() .. tostring(i == __const(l).begin()) .. tostring(i < i + 1) .. "
                "tostring(i <= i) .. tostring((i + 2) - 2 == i)",
            "Atruetruetruetrue"},
           {t + "local l = " + S + "(2, a) __const(l).begin().value = 5", "nil",
            "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
       }},
      {"wz.gui.CTreeWidget.SelectedNodesT.reverse_iterator",
       {
           {t + "local l = " + S + "(1, a) l.push_back(b) local i = l.rbegin() local v = i.value.GetText().c_str() "
                "i.inc() i.dec() i.value = c return v .. TEXTS(l) .. tostring(i == l.rbegin()) .. "
                "tostring(i < l.rend()) .. tostring(i <= i) .. tostring(i + 1 == l.rend() - 1)",
            "BACtruetruetruetrue"},
       }},
      {"wz.gui.CTreeWidget.SelectedNodesT.const_reverse_iterator",
       {
           {t + "local l = " + S + "(1, a) l.push_back(b) local i = __const(l).rbegin() i.inc() i.dec() return "
                "i.value.GetText().c_str() .. tostring(i == __const(l).rbegin()) .. tostring(i < i + 1) .. "
                "tostring(i <= i) .. tostring((i + 1) - 1 == i)",
            "Btruetruetruetrue"},
           {t + "local l = " + S + "(1, a) __const(l).rbegin().value = nil", "nil", "no setter available"},
       }},
  };
}

// Rows for the tool bar, which scripts can't construct, and for the Lua widget with the table that
// overloads its methods.
std::vector<BindingGroup> WidgetRows() {
  // "owned364l" reads as owned, layer 3, broadcast mask 64 and id "l". The overload rows follow
  // one name through its cases: with host "main" the name that __CreateInstance returns is stored,
  // so 'lw' becomes "lw_inst". When that result is empty, when the function is absent or when no
  // such host exists, the given name stays, and only the absent function is reported.
  return {
      {"wz.gui.CToolbarWidget",
       {
           {"return wz.gui.CToolbarWidget()", "nil", "attempt to call field 'CToolbarWidget'"},
       }},
      {"wz.gui.CLuaWidget",
       {
           {"local w = wz.gui.CLuaWidget('l', 3, 64) return __get_typeex(w) .. w.GetLayer() .. w.GetBroadcastMask() .. "
            "w.GetId().c_str()",
            "wz.gui.CLuaWidget owned364l"},
           // Without a host the name is stored as given.
           {"local w = G.CLuaWidget('l', 0, 0) w.SetOverloadTable('lw') return w.GetOverloadTable()", "lw"},
           {"local w = G.CLuaWidget('l', 0, 0) w.SetLua('nobody') w.SetOverloadTable('lw') return w.GetOverloadTable()",
            "lw"},
           {"local w = G.CLuaWidget('l', 0, 0) w.SetLua('main') w.SetOverloadTable('lw') return w.GetOverloadTable()",
            "lw_inst"},
           {"local w = G.CLuaWidget('l', 0, 0) w.SetLua('main') w.SetOverloadTable('blank') return "
            "w.GetOverloadTable()",
            "blank"},
           {"local w = G.CLuaWidget('l', 0, 0) w.SetLua('main') w.SetOverloadTable('plain') return "
            "w.GetOverloadTable()",
            "plain", "can't find function"},
           {"return G.CLuaWidget('l')", "nil", "wz.gui.CLuaWidget"},
       }},
  };
}

// Joins the four groups of rows into one list. New rows in a new function have to be added here,
// or they never run.
std::vector<BindingGroup> AllRows() {
  std::vector<BindingGroup> all = ClientRows();
  // The three functions have the same type, so a braced list of their addresses can be looped
  // over.
  for (auto* part : {&TreeRows, &ListRows, &WidgetRows}) {
    // The vector that part() returns lives until the inner loop ends, so the references into it
    // are valid while each group is copied.
    for (BindingGroup& group : part()) all.push_back(group);
  }
  return all;
}

TEST_F(GuiClientsTreeTable, EveryBoundNameGivesItsResult) {
  // A list of its own, since the groups for inherited names are added to it below.
  std::vector<BindingGroup> all = AllRows();
  const std::string w = "wz.gui.CWidget";
  const std::string base = "wz.gui.CBaseHTTPClient";
  // Names a class or pointer gets from elsewhere. path is the bound class, source the class whose
  // names must be reachable through it (a base class, or the class a pointer points to), and make
  // the Lua expression that creates an object to try them on.
  const struct {
    std::string path, source, make;
  } reached[] = {
      {base, w, "wz.gui.CBaseHTTPClient('c', false)"},
      {"wz.gui.CSocketHTTPClient", base, "wz.gui.CSocketHTTPClient('c', false)"},
      {"wz.gui.CSocketHTTPClientPtrT", "wz.gui.CSocketHTTPClient",
       "wz.gui.CSocketHTTPClientPtrT(wz.gui.CSocketHTTPClient('c', false))"},
      {"wz.gui.CWinHTTPClient", base, "wz.gui.CWinHTTPClient('c', false)"},
      {"wz.gui.CWinHTTPClientPtrT", "wz.gui.CWinHTTPClient",
       "wz.gui.CWinHTTPClientPtrT(wz.gui.CWinHTTPClient('c', false))"},
      {"wz.gui.CSMTPClient", w, "wz.gui.CSMTPClient('m')"},
      {"wz.gui.CSMTPClientPtrT", "wz.gui.CSMTPClient", "wz.gui.CSMTPClientPtrT(wz.gui.CSMTPClient('m'))"},
      {"wz.gui.CTreeWidget", w, "wz.gui.CTreeWidget()"},
      {"wz.gui.CTreeWidgetPtrT", "wz.gui.CTreeWidget", "wz.gui.CTreeWidgetPtrT(wz.gui.CTreeWidget())"},
      {"wz.gui.CToolbarWidget", w, "T.Toolbar()"},
      {"wz.gui.CLuaWidget", w, "wz.gui.CLuaWidget('l', 0, 0)"},
  };
  // Has to come before ExpectRows and the coverage checks, since both work on the finished list.
  for (const auto& r : reached) all.push_back(ReachedNames(r.path, r.source, r.make));
  ExpectRows(all);
  // Holds the bound names under each path against the rows gathered above. A name that gets bound
  // later needs a row or a place in the reached list.
  for (const char* path : kGuiPartThreePaths) ExpectEveryNameCovered(path, all);
  ExpectEveryNameCovered("wz.gui.CTreeWidget", all);
}

// The Lua function's answer: a boolean as itself, a number as true when its truncation is not 0,
// anything else reported and false; a missing function reported and false; a dotted name of
// three parts reaches the nested field.
TEST_F(GuiClientsTreeTable, TheTreesHandlerAnswersForTheScript) {
  // answer is Lua source that is assigned to ret, so "'yes'" with its inner quotes becomes a
  // string while "0.5" becomes a number. moved is the text of MoveNode's result, and an empty
  // report means that nothing may be reported.
  struct Case {
    const char* function;
    const char* answer;
    const char* moved;
    const char* report;
  };
  // 0.5 and -0.5 both truncate to 0 and count as false, although Lua itself takes every number as
  // true. For h.none and h.missing the answer plays no part, because neither of them returns ret.
  const Case cases[] = {
      {"h.ev", "true", "true", ""},
      {"h.ev", "false", "false", ""},
      {"h.ev", "0", "false", ""},
      {"h.ev", "2", "true", ""},
      {"h.ev", "0.5", "false", ""},
      {"h.ev", "-0.5", "false", ""},
      {"h.ev", "'yes'", "false", "CallLuaFunction: return value can't be converted to desired type."},
      {"h.none", "true", "false", "CallLuaFunction: return value can't be converted to desired type."},
      {"h.missing", "true", "false", "CallLuaFunction: error - can't find function h.missing."},
      {"h.deep.er.ev", "true", "true", ""},
      {"h.deep.er.ev", "0", "false", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " -> " + c.answer);
    // T1 and ret are globals because the Eval below is a separate chunk and couldn't see locals of
    // this one. The handler is set after TREE(), so building the tree asks nothing.
    ASSERT_TRUE(Run(std::string("ret = ") + c.answer + " T1 = TREE() T1.SetEventHandler(MAIN, '" + c.function + "')"));
    // An accepted move gives "trueG2". A refused one leaves D at the top level, where the parent
    // is the root with its empty text, so the whole result is "false". The row thus checks the
    // tree itself and not just the returned value.
    EXPECT_EQ(Eval("return tostring(T1.MoveNode(NODE(T1, 'D'), NODE(T1, 'G2'), nil)) .. "
                   "NODE(T1, 'D').GetParent().GetText().c_str()"),
              std::string(c.moved) + (std::string(c.moved) == "true" ? "G2" : ""));
    const std::vector<std::string> reports = TakeReports();
    if (*c.report) {
      // Has to stop the test here, because the next line reads the first element. Later reports of
      // the same call aren't compared.
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports[0], c.report);
    } else {
      EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
    }
  }
  // The function is looked up at every event.
  ASSERT_TRUE(Run("ret = false T1 = TREE() T1.SetEventHandler(MAIN, 'h.ev') h.ev = function() return true end"));
  // ret is false, so "true" can come only from the function that replaced h.ev after the handler
  // was set.
  EXPECT_EQ(Eval("return tostring(T1.MoveNode(NODE(T1, 'D'), NODE(T1, 'G2'), nil))"), "true");
  ASSERT_TRUE(Run("h.ev = nil T1 = nil GC()"));
  TakeReports();
}

// A tree that outlives the host its handler calls (a level's host is destroyed at every new
// level): events then call nothing, report nothing and count as false.
TEST_F(GuiClientsTreeTable, AHandlerOfADestroyedHostCallsNothing) {
  // A second host beside "main", held here so that the test can destroy it while the tree lives
  // on.
  auto level = std::make_unique<wz::lua::CLua>(L"level", false);
  // The handler gets nodes as arguments, so this host needs the framework's classes as well.
  wz::bindings::RegisterFrameworkBindings(*level);
  ASSERT_TRUE(level->Run(std::string("asked = 0 function ev() asked = asked + 1 return true end")));
  // Uses the tree the fixture holds, because it has to survive this chunk and the host it calls.
  // The handler is set last, so adding the two nodes raises no event in "level". Flag 4 makes G a
  // group that may take D.
  ASSERT_TRUE(Run("local t = T.Tree() local g = t.AddNode(IMG(), 'G', 0, 0) g.RaiseFlag(4) t.AddNode(IMG(), 'D', 0, 0) "
                  "t.SetEventHandler(wz.lua.CLua.GetLua('level'), 'ev')"));
  // Shows that the handler works while its host exists, and puts D below G for the next step.
  EXPECT_EQ(Eval("local t = T.Tree() return tostring(t.MoveNode(NODE(t, 'D'), NODE(t, 'G'), nil))"), "true");
  // Destroys the host while the tree still holds a handler that names it.
  level.reset();
  // The event counts as false, so the move back to the top level is refused and D stays below G:
  // "false" followed by "G".
  EXPECT_EQ(Eval("local t = T.Tree() return tostring(t.MoveNode(NODE(t, 'D'), nil, nil)) .. "
                 "NODE(t, 'D').GetParent().GetText().c_str()"),
            "falseG");
  // Adding doesn't depend on the handler's answer. The node is made although the event reaches no
  // function.
  EXPECT_EQ(Eval("local t = T.Tree() return tostring(t.AddNode(IMG(), 'E', 0, 0).GetText().c_str())"), "E");
  EXPECT_TRUE(TakeReports().empty());
  // A host made again under the old name is not the one the handler was given.
  auto again = std::make_unique<wz::lua::CLua>(L"level", false);
  // The new host has the same name, the same bindings and the same function as the old one, so a
  // handler that looked its host up by name would find it and the move would succeed.
  wz::bindings::RegisterFrameworkBindings(*again);
  ASSERT_TRUE(again->Run(std::string("asked = 0 function ev() asked = asked + 1 return true end")));
  EXPECT_EQ(Eval("local t = T.Tree() return tostring(t.MoveNode(NODE(t, 'D'), nil, nil))"), "false");
  // Asked inside the new host, whose counter would have risen had its ev been called. A move that
  // returns "false" would not prove this by itself.
  EXPECT_TRUE(again->Run(std::string("assert(asked == 0)")));
  EXPECT_TRUE(TakeReports().empty());
}

// Every method with wrong types, nil, a const object, another class and objects whose C++ side
// is gone in each position: each call is refused or harmless and the host goes on.
TEST_F(GuiClientsTreeTable, HostileArgumentsNeverBreakTheHost) {
  // Makes three values whose C++ side has changed under them: REMOVED, a node taken out of its
  // tree; CLEARED, a node whose whole tree was collected; and ORPHAN, an iterator whose list no
  // script value refers to any more. They are globals because the sweeps below run in chunks of
  // their own.
  ASSERT_TRUE(Run("local t = TREE() REMOVED = NODE(t, 'D') t.RemoveNode(REMOVED) t = nil GC() "
                  "CLEARED = NODE(TREE(), 'A') GC() "
                  "ORPHAN = (function() local l = G.CTreeWidget.SelectedNodesT(2) return l.begin() end)() GC()"));
  // Each entry is Lua source and is pasted into the calls. 0 / 0 is not a number and 1e300 is far
  // outside any integer type, so both try the conversion of numbers.
  const std::vector<std::string> hostile = {"nil",       "'x'",     "0 / 0",   "1e300",   "-1e300", "true",
                                            "{}",        "IMG()",   "REMOVED", "CLEARED", "ORPHAN", "__const(TREE())",
                                            "__const(NODE(TREE(), 'A'))", "G.CWidget('w', 0, 0)", "MAIN"};
  // The first argument names the class whose methods are swept, the second is the expression for
  // the object they are called on. The number of calls is added up for the check below.
  int calls = SweepHostileArguments("wz.gui.CTreeWidget", "TREE()", hostile);
  calls += SweepHostileArguments("wz.gui.CTreeWidget.CNode", "NODE(TREE(), 'G1')", hostile);
  // Here the removed node is the object itself and not an argument, so each method has to refuse
  // its own receiver.
  calls += SweepHostileArguments("wz.gui.CTreeWidget.CNode", "REMOVED", hostile);
  calls += SweepHostileArguments("wz.gui.CTreeWidget.CNodeRefT", "G.CTreeWidget.CNodeRefT()", hostile);
  calls += SweepHostileArguments("wz.gui.CTreeWidget.SelectedNodesT", "G.CTreeWidget.SelectedNodesT(2)", hostile);
  calls += SweepHostileArguments("wz.gui.CTreeWidget.SelectedNodesT.iterator", "G.CTreeWidget.SelectedNodesT(2).begin()",
                                 hostile);
  // The receiver is a plain iterator, while the path names the constant reverse one, so the
  // methods meet an object of another class.
  calls += SweepHostileArguments("wz.gui.CTreeWidget.SelectedNodesT.const_reverse_iterator", "ORPHAN", hostile);
  calls += SweepHostileArguments("wz.gui.CBaseHTTPClient", "G.CBaseHTTPClient('c', false)", hostile);
  calls += SweepHostileArguments("wz.gui.CSMTPClient", "G.CSMTPClient('m')", hostile);
  calls += SweepHostileArguments("wz.gui.CLuaWidget", "G.CLuaWidget('l', 0, 0)", hostile);
  calls += SweepHostileArguments("wz.gui.CToolbarWidget", "T.Toolbar()", hostile);
  // Guards the test against passing for nothing: a sweep that finds no methods makes no calls, and
  // then nothing would have been tried.
  EXPECT_GT(calls, 3000);
  // The constructors aren't methods of an object, so they are tried separately: 15 values in 12
  // patterns give 180 chunks.
  for (const std::string& value : hostile) {
    for (const char* ctor : {"G.CBaseHTTPClient(%, false)", "G.CSocketHTTPClient('s', %)", "G.CWinHTTPClient(%, %)",
                             "G.CreateHTTPClient(%, false)", "G.CSMTPClient(%)", "G.CLuaWidget(%, 0, 0)",
                             "G.CLuaWidget('l', %, %)", "G.CTreeWidget(%)", "G.CTreeWidget.SelectedNodesT(%)",
                             "G.CTreeWidget.SelectedNodesT(2, %)", "G.CTreeWidget.CNodeRefT(%)", "G.CSMTPClientPtrT(%)"}) {
      std::string code = ctor;
      // Puts the value at each '%', so "G.CWinHTTPClient(%, %)" gets it in both places. None of
      // the values contains a '%', so the loop ends.
      for (std::size_t at; (at = code.find('%')) != std::string::npos;) code.replace(at, 1, value);
      SCOPED_TRACE(code);
      // The result is ignored on purpose. Some of these calls succeed and others are refused, and
      // either is accepted as long as the host still works.
      Run("local o = " + code);
      // Empties the reports, so those of one call don't pile up behind the next.
      TakeReports();
      // Checked after every single call, with the code in the trace, so a broken host is traced to
      // the call that broke it.
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // Drops the three globals and collects them while the host still runs, so the release of such
  // values is covered by the last check too.
  Run("REMOVED = nil CLEARED = nil ORPHAN = nil GC()");
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// A client whose value is collected while its transfer runs waits for its thread; the host goes
// on and the thread count comes back (checked when the test ends).
TEST_F(GuiClientsTreeTable, AClientCollectedMidTransferEndsItsThread) {
  // Both clients are dropped and collected in the chunk that started them. The HTTP answer takes
  // at least 300 ms, so that transfer is normally still running when its client goes.
  ASSERT_TRUE(Run("local c = G.CreateHTTPClient('c', false) c.Get(URL .. '/slow', FILE, true) "
                  "local m = G.CSMTPClient('m') T.MailTo(m) m.Send('127.0.0.1', 'a@b.example', 'me', 's', 'b', '') "
                  "c = nil m = nil GC()"));
  EXPECT_EQ(Eval("return 1 + 1"), "2");
  // Dropping a busy client is an ordinary event for the script and must not show up as an error.
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace wz::test
