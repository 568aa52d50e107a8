// The network clients of wz.gui: the HTTP client base with its two kinds, the function that makes
// the client for this system, and the mail client. Get, Post and Send answer nothing to scripts
// (a refused request shows in GetState); the transfers are the clients' own.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/gui/BaseHTTPClient.h"
#include "framework/gui/SMTPClient.h"
#include "framework/gui/SocketHTTPClient.h"
#include "framework/gui/WinHTTPClient.h"
#include "script/sbind/Declare.h"

#include <memory>
#include <string>

namespace wz::bindings {

namespace {

using namespace wz::gui;

void HTTPGet(CBaseHTTPClient* client, const std::wstring& url, const std::wstring& file, bool threaded) {
  client->Get(url, file, threaded);
}
void HTTPPost(CBaseHTTPClient* client, const std::wstring& url, const std::wstring& data, const std::wstring& file,
              bool threaded) {
  client->Post(url, data, file, threaded);
}
void MailSend(CSMTPClient* client, const std::wstring& host, const std::wstring& to, const std::wstring& from,
              const std::wstring& subject, const std::wstring& body, const std::wstring& attachment) {
  client->Send(host, to, from, subject, body, attachment);
}

// The made client with the one reference the call hands to Lua (see AdoptMadeClient).
CBaseHTTPClient* MakeHTTPClient(const std::wstring& id, bool useProxy) {
  return CreateHTTPClient(id, useProxy).detach();
}

// The returned client's value owns the reference MakeHTTPClient handed over: a client that no
// script places anywhere is deleted when its value is collected, and one that a window or an
// intrusive pointer holds lives on by its count.
class AdoptMadeClient : public sbind::impl::GenericMethodPolicy {
 public:
  AdoptMadeClient() { m_Steps.push_back(std::make_shared<Step>()); }

 private:
  struct Step : GenericMethodPolicy::Step {
    void BeforeCall(sbind::CHost&, lua_State*, sbind::impl::CustomLuaVariable*, bool, int) const override {}
    int AfterCall(sbind::CHost&, lua_State* L, sbind::impl::CustomLuaVariable*, bool, int results) const override {
      if (results == 1) {
        if (sbind::impl::CustomLuaVariable* record = sbind::impl::ToBoundObject(L, -1)) record->owned = 1;
      }
      return results;
    }
  };
};

template <class C>
sbind::impl::CustomClass<C>& StateConstants(sbind::impl::CustomClass<C>& cls) {
  return cls.Enum("StateConnecting", C::StateConnecting)
      .Enum("StateConnectingFailed", C::StateConnectingFailed)
      .Enum("StateConnectingSuccessful", C::StateConnectingSuccessful)
      .Enum("StateTransferring", C::StateTransferring)
      .Enum("StateTransferringFailed", C::StateTransferringFailed)
      .Enum("StateTransferringSuccessful", C::StateTransferringSuccessful)
      .Enum("StateCancelled", C::StateCancelled);
}

}  // namespace

sbind::impl::GenericClass& DeclareBaseHTTPClient() {
  auto& cls = sbind::Class<CBaseHTTPClient>("CBaseHTTPClient");
  cls.Derives<CWidget>().Ctor<const std::wstring&, bool>();
  return StateConstants(cls)
      .Def("Get", &HTTPGet)
      .Def("Post", &HTTPPost)
      .Def("Abort", &CBaseHTTPClient::Abort)
      .Def("Pause", &CBaseHTTPClient::Pause)
      .Def("GetState", &CBaseHTTPClient::GetState)
      .Def("GetProgress", &CBaseHTTPClient::GetProgress);
}

sbind::impl::GenericClass& DeclareSocketHTTPClient() {
  return sbind::Class<CSocketHTTPClient>("CSocketHTTPClient")
      .Derives<CBaseHTTPClient>()
      .Ctor<const std::wstring&, bool>();
}
sbind::impl::GenericClass& DeclareSocketHTTPClientPtr() {
  return sbind::PtrClass<CSocketHTTPClient>("CSocketHTTPClientPtrT");
}

sbind::impl::GenericClass& DeclareWinHTTPClient() {
  return sbind::Class<CWinHTTPClient>("CWinHTTPClient").Derives<CBaseHTTPClient>().Ctor<const std::wstring&, bool>();
}
sbind::impl::GenericClass& DeclareWinHTTPClientPtr() { return sbind::PtrClass<CWinHTTPClient>("CWinHTTPClientPtrT"); }

sbind::impl::GenericFunction* DeclareCreateHTTPClient() {
  return sbind::NewFunctionClass("CreateHTTPClient", &MakeHTTPClient, AdoptMadeClient());
}

sbind::impl::GenericClass& DeclareSMTPClient() {
  auto& cls = sbind::Class<CSMTPClient>("CSMTPClient");
  cls.Derives<CWidget>().Ctor<const std::wstring&>();
  return StateConstants(cls)
      .Def("Send", &MailSend)
      .Def("Abort", &CSMTPClient::Abort)
      .Def("Pause", &CSMTPClient::Pause)
      .Def("GetState", &CSMTPClient::GetState)
      .Def("GetProgress", &CSMTPClient::GetProgress);
}
sbind::impl::GenericClass& DeclareSMTPClientPtr() { return sbind::PtrClass<CSMTPClient>("CSMTPClientPtrT"); }

}  // namespace wz::bindings
