#pragma once
// One HTTP exchange with the games server, and nothing else: the client above it knows the API,
// the transport below it only carries bytes to the one origin it was made for. The desktop's is
// cpp-httplib over OpenSSL (HttplibTransport); a browser build slots in one over its own fetch.
//
// Send blocks until the answer or a failure: it is called from the client's worker thread only,
// never from a frame.

#include <memory>
#include <optional>
#include <string>

#include "platform/backend/net/server_url.h"

namespace backend::net {

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // below the server's base path, from "/": "/v1/runs"
  std::string body;
  std::string contentType;  // for a body
  // The bearer token, sent in the Authorization header; empty: none. Never logged.
  std::string token;
};

struct HttpResponse {
  int status = 0;  // 0: no answer (no connection, a timeout, a TLS failure)
  std::string body;
  std::string error;                     // why there was no answer, when status is 0
  std::optional<int> retryAfterSeconds;  // a Retry-After of whole seconds
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual HttpResponse Send(const HttpRequest& request) = 0;
  // From another thread: a Send in progress gives up soon, and later ones fail at once. For a
  // game that is closing.
  virtual void Cancel() = 0;
};

// cpp-httplib: https with the system's certificate authorities and the host name checked, or
// plain http to a loopback address (ParseServerUrl allows nothing else). Redirects are never
// followed, so the token goes to this origin only.
std::unique_ptr<Transport> MakeHttplibTransport(const ServerUrl& url);

}  // namespace backend::net
