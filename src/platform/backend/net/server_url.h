#pragma once
// Where the games server is: an https URL, or plain http to this machine only. The player's
// token crosses the wire with every call, so anything that could hand it to a stranger in the
// clear (http to another host, a user name or password in the URL, a query) is refused here.

#include <optional>
#include <string>
#include <string_view>

namespace backend::net {

struct ServerUrl {
  bool https = false;
  std::string host;      // as given: a name, an IPv4 address or an IPv6 address without brackets
  std::string connect;   // what is connected to: host, or 127.0.0.1 for "localhost"
  int port = 0;          // 443 or 80 when the URL gives none
  std::string basePath;  // without a trailing slash; empty for the root
  // "https://host:port": the origin the token belongs to. Compared, never merged with a path.
  std::string origin() const;
};

struct ParsedUrl {
  std::optional<ServerUrl> url;
  std::string fault;  // why not, in words, when url is empty
};

// "https://games.example.org", "http://127.0.0.1:8787", "http://[::1]:8787/pinpick".
ParsedUrl ParseServerUrl(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(std::string_view host);

}  // namespace backend::net
