#pragma once
// The HTTP client that speaks HTTP/1.1 itself over a CSocket: the request goes out in pieces of
// 1,024 characters, the answer is read as it arrives (Content-Length, chunked, or up to the
// close), progress and abort are seen at least every 64 KiB. Only plain http is spoken.

#include "framework/gui/BaseHTTPClient.h"

namespace wz::gui {

class CSocketHTTPClient : public CBaseHTTPClient {
 public:
  CSocketHTTPClient(const std::wstring& id, bool useProxy);
  ~CSocketHTTPClient() override;

  void HTTPSend() override;

  // The request as it is sent (wide text, before conversion to UTF-8).
  std::wstring BuildRequest() const;

  static constexpr std::size_t kReceiveSlice = 64 * 1024;
};

}  // namespace wz::gui
