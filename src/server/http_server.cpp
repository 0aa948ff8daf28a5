#include "server/http_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/log.h"

namespace server {

struct HttpServer::Impl {
  httplib::Server http;
};

namespace {

void Carry(Api& api, const httplib::Request& req, httplib::Response& res) {
  ApiRequest request;
  request.method = req.method;
  request.target = req.target;
  request.authorization = req.get_header_value("Authorization");
  request.contentType = req.get_header_value("Content-Type");
  request.origin = req.get_header_value("Origin");
  request.remoteAddr = req.remote_addr;
  request.forwardedFor = req.get_header_value("X-Forwarded-For");
  request.body = req.body;
  ApiResponse response = api.Handle(request);
  res.status = response.status;
  for (auto& [name, value] : response.headers) res.set_header(name, value);
  if (!response.contentType.empty()) res.set_content(response.body, response.contentType);
}

}  // namespace

HttpServer::HttpServer(Api& api, HttpOptions options)
    : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
  auto& http = impl_->http;
  const int threads = std::max(1, options_.threads);
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(options_.maxBodyBytes);
  http.set_read_timeout(10);
  http.set_write_timeout(10);
  http.set_keep_alive_timeout(30);
  http.set_keep_alive_max_count(1000);
  // An answer goes out in two writes (head, body): without this, the body of an answer on a kept
  // connection waits for the client's delayed ACK, some 40 ms.
  http.set_tcp_nodelay(true);
  // Every path goes to the Api, which routes it. The library matches the pattern against the
  // decoded path, which it caps (with the whole request line) at 8 KiB: well within what the
  // regex engine's recursion takes.
  const std::string all = R"([\s\S]*)";
  auto handler = [&api](const httplib::Request& req, httplib::Response& res) {
    Carry(api, req, res);
  };
  http.Get(all, handler);
  http.Post(all, handler);
  http.Put(all, handler);
  http.Patch(all, handler);
  http.Delete(all, handler);
  http.Options(all, handler);
  // What the library refuses before the Api sees it (a body over the cap, a request line too
  // long, a malformed request) still gets an answer in the API's form.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string code = "bad-request", message = "the request could not be read";
    if (res.status == 413) code = "too-large", message = "the body is over the server's cap";
    if (res.status == 414) code = "bad-request", message = "the request target is too long";
    if (res.status == 404) code = "not-found", message = "no such route";
    if (res.status == 405) code = "method", message = "the server does not take that method";
    res.set_content(nlohmann::json{{"error", code}, {"message", message}}.dump(),
                    "application/json");
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                std::exception_ptr) {
    res.status = 500;
    res.set_content(R"({"error":"internal","message":"the server could not answer this request"})",
                    "application/json");
  });
}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind(std::string* why) {
  auto& http = impl_->http;
  if (options_.port == 0) {
    port_ = http.bind_to_any_port(options_.host);
  } else if (http.bind_to_port(options_.host, options_.port)) {
    port_ = options_.port;
  } else {
    port_ = -1;
  }
  if (port_ > 0) return true;
  if (why) *why = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
  return false;
}

bool HttpServer::Serve() {
  return impl_->http.listen_after_bind();
}

void HttpServer::Stop() {
  impl_->http.stop();
}

}  // namespace server
