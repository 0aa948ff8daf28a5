/*
 * Turns an address text into a ServerUrl, or into a reason in words at the first check that fails.
 * ParseServerUrl goes through scheme, authority, port, the plain http rule and path in that order;
 * the http rule needs the host already parsed, as it asks IsLoopbackHost. Parsing strips the
 * brackets of an IPv6 host, and origin() puts them back.
 */
#include "platform/backend/net/server_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace backend::net {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A host name of letters, digits, hyphens and dots: nothing that a URL or a header could read as
// something else.
bool IsHostName(std::string_view h) {
  // Emptiness is tested first, as front() on an empty view is undefined.
  if (h.empty() || h.size() > 253 || h.front() == '.' || h.front() == '-') return false;
  return std::all_of(h.begin(), h.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

ParsedUrl Fault(std::string why) {
  return {std::nullopt, std::move(why)};
}

}  // namespace

std::string ServerUrl::origin() const {
  // Only an IPv6 host can hold a colon, since parsing cuts other hosts at their first one. The
  // port is written even when it is the default, so a URL with ":443" and one without give equal
  // https origins.
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(https ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

bool IsLoopbackHost(std::string_view host) {
  if (Lower(host) == "localhost") return true;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string h(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;  // 127.0.0.0/8
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

ParsedUrl ParseServerUrl(std::string_view text) {
  ServerUrl u;
  std::string_view rest;
  const std::string scheme = Lower(text.substr(0, text.find("://")));
  if (text.find("://") == std::string_view::npos) return Fault("it is no http or https URL");
  if (scheme == "https")
    u.https = true;
  else if (scheme != "http")
    return Fault("the scheme " + scheme + " is neither https nor http");
  rest = text.substr(text.find("://") + 3);
  if (rest.find_first_of("?#") != std::string_view::npos)
    return Fault("a games server URL has no query or fragment");

  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos)
    return Fault("a games server URL carries no user name or password");

  std::string_view port;
  // For "[::1]:8787" close is 4, the host becomes "::1" and port "8787".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fault("an IPv6 address without its ']'");
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return Fault("something after the address");
    if (!after.empty()) port = after.substr(1);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, u.host.c_str(), &v6) != 1) return Fault("a bad IPv6 address");
  } else {
    // Cut at the first colon: a second one stays in port, where the number check refuses it.
    const std::size_t colon = authority.find(':');
    u.host = Lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (!IsHostName(u.host)) return Fault("no host name");
  }
  if (u.https)
    u.port = 443;
  else
    u.port = 80;
  // "host:" leaves port empty but still enters here, and from_chars fails on it instead of the
  // default being used.
  if (!port.empty() || authority.ends_with(':')) {
    int p = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // The end test refuses trailing characters, as in "80x".
    if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535)
      return Fault("the port must be from 1 to 65535");
    u.port = p;
  }
  if (!u.https && !IsLoopbackHost(u.host))
    return Fault("plain http goes only to this machine (127.0.0.1, ::1, localhost); use https");
  // The literal address keeps "localhost" on this machine however the name would resolve; host
  // keeps the name for origin().
  u.connect = Lower(u.host) == "localhost" ? "127.0.0.1" : u.host;

  // The base path is kept as given, less its trailing slashes; only plain characters, so that a
  // path cannot change what the request line says.
  while (path.ends_with('/')) path.remove_suffix(1);
  for (unsigned char c : path)
    if (!(std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~'))
      return Fault("the path may hold only letters, digits and / - _ . ~");
  // "/pinpick/" is kept as "/pinpick", and "/" as empty.
  u.basePath = std::string(path);
  return {std::move(u), {}};
}

}  // namespace backend::net
