#pragma once
// The API over HTTP/1.1, through cpp-httplib's thread-pool server. This layer carries bytes only:
// every rule is the Api's.

#include <memory>
#include <string>

namespace server {

class Api;

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0: any free port (see HttpServer::port)
  int threads = 16;
  std::size_t maxBodyBytes = 256 * 1024;
};

class HttpServer {
 public:
  HttpServer(Api& api, HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; false (with the reason in *why) when it cannot.
  bool Bind(std::string* why);
  int port() const { return port_; }
  // Serves until Stop; false when serving failed.
  bool Serve();
  // From any thread (a signal's watcher).
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  HttpOptions options_;
  int port_ = 0;
};

}  // namespace server
