#pragma once
// One HTTP exchange with the games server, and nothing else: the client above it knows the API,
// the transport below it only carries bytes to the one origin it was made for. The desktop's is
// cpp-httplib over OpenSSL (HttplibTransport), which answers on the client's worker thread before
// Send returns; the browser's is the page's own fetch (FetchTransport), which answers later, on
// the main thread between frames. Either is called by the client's job queue only, never from
// a frame.

#include <functional>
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
  using Answered = std::function<void(HttpResponse)>;
  // `answered` runs once, with the answer or the failure: before Send returns, or later.
  virtual void Send(const HttpRequest& request, Answered answered) = 0;
  // For a game that is closing: a Send in progress gives up soon (the browser's at once), and
  // later ones fail at once. Safe from another thread.
  virtual void Cancel() = 0;
};

#ifdef __EMSCRIPTEN__
// The page's fetch: the browser keeps to the same origin rules (CORS), never sends its cookies
// and follows no redirect, so the token goes to this origin only.
std::unique_ptr<Transport> MakeFetchTransport(const ServerUrl& url);
#else
// cpp-httplib: https with the system's certificate authorities and the host name checked, or
// plain http to a loopback address (ParseServerUrl allows nothing else). Redirects are never
// followed, so the token goes to this origin only.
std::unique_ptr<Transport> MakeHttplibTransport(const ServerUrl& url);
#endif

}  // namespace backend::net
