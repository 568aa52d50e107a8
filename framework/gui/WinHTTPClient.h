#pragma once
// The HTTP client scripts get from CreateHTTPClient, kept under its historical name: the
// transfer goes through the network layer's libcurl requests, which speak http and https (with
// verified certificates), take the proxy from the environment when the client uses the system
// proxy, and decode chunked answers. Only a 2xx answer is stored.

#include "framework/gui/BaseHTTPClient.h"

namespace wz::gui {

class CWinHTTPClient : public CBaseHTTPClient {
 public:
  CWinHTTPClient(const std::wstring& id, bool useProxy);
  ~CWinHTTPClient() override;

  void HTTPSend() override;

  // The absolute address of the prepared request.
  std::string BuildUrl() const;
};

// A proxy address as it may be logged: without the user name and password it may carry.
std::wstring RemoveProxyCredentials(const std::wstring& proxy);

}  // namespace wz::gui
