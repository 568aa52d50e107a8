#pragma once
// Host-name lookup that the caller polls. The default resolver runs getaddrinfo on a thread of
// its own; that thread owns the lookup's data together with the handle, so a caller that gives
// up early leaves nothing dangling. Tests install a resolver of their own.

#include <cstdint>
#include <memory>
#include <string>

namespace wz::net {

class CLookup {
 public:
  virtual ~CLookup() = default;
  // True once the lookup has ended (with or without an address).
  virtual bool IsDone() = 0;
  // The first IPv4 address (host byte order) when the lookup ended with one.
  virtual bool GetAddress(std::uint32_t& address) = 0;
  // The lookup's error code once it ended without an address.
  virtual int GetError() = 0;
};

class IResolver {
 public:
  virtual ~IResolver() = default;
  // Starts a lookup of the (UTF-8) name; null when it cannot be started.
  virtual std::unique_ptr<CLookup> Start(const std::string& name) = 0;
};

// The process's resolver: the one installed with SetResolver, else the getaddrinfo one.
IResolver& GetResolver();
// Installs a resolver (it must outlive its use); null restores the default.
void SetResolver(IResolver* resolver);

}  // namespace wz::net
