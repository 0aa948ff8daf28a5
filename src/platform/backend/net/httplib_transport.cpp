// The desktop's transport: cpp-httplib, Debian's build, with OpenSSL.

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>

#include "platform/backend/net/transport.h"

namespace backend::net {
namespace {

// A server that does not take the connection within this is taken as down: the outbox tries
// again later, and nothing waits on it but the worker.
constexpr int kConnectSeconds = 5;
// A replay on a busy server may take a while before it answers a posted run.
constexpr int kReadSeconds = 20;
constexpr int kWriteSeconds = 10;
// The system's certificate authorities, as Debian's ca-certificates keeps them.
constexpr const char* kCaBundle = "/etc/ssl/certs/ca-certificates.crt";

class HttplibTransport : public Transport {
 public:
  explicit HttplibTransport(const ServerUrl& url) : url_(url) {
    if (url.https) {
      auto ssl = std::make_unique<httplib::SSLClient>(url.connect, url.port);
      // On by default; said here, since it is the point: a certificate of the name, from an
      // authority the system trusts.
      ssl->enable_server_certificate_verification(true);
      ssl->set_ca_cert_path(kCaBundle, "/etc/ssl/certs");
      client_ = std::move(ssl);
    } else {
      client_ = std::make_unique<httplib::ClientImpl>(url.connect, url.port);
    }
    // A redirect could lead the token's header to another origin.
    client_->set_follow_location(false);
    // Paths are made of plain characters and escaped by the client above: no second escaping.
    client_->set_url_encode(false);
    client_->set_keep_alive(true);
    client_->set_connection_timeout(kConnectSeconds, 0);
    client_->set_read_timeout(kReadSeconds, 0);
    client_->set_write_timeout(kWriteSeconds, 0);
  }

  void Send(const HttpRequest& request, Answered answered) override { answered(SendNow(request)); }

  void Cancel() override {
    cancelled_ = true;
    client_->stop();
  }

 private:
  // Blocks the worker thread until the answer or a failure.
  HttpResponse SendNow(const HttpRequest& request) {
    HttpResponse out;
    if (cancelled_) {
      out.error = "the game is closing";
      return out;
    }
    httplib::Headers headers{{"Accept", "application/json"}};
    if (!request.token.empty()) headers.emplace("Authorization", "Bearer " + request.token);
    const std::string path = url_.basePath + request.path;
    httplib::Result r =
        request.method == "POST"
            ? client_->Post(path, headers, request.body,
                            request.contentType.empty() ? "application/json" : request.contentType)
            : client_->Get(path, headers);
    if (!r) {
      out.error = httplib::to_string(r.error());
      if (r.error() == httplib::Error::SSLServerVerification)
        out.error = "the server's certificate is not valid for " + url_.host;
      return out;
    }
    out.status = r->status;
    out.body = std::move(r->body);
    if (r->has_header("Retry-After")) {
      const std::string v = r->get_header_value("Retry-After");
      int seconds = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
      if (ec == std::errc() && end == v.data() + v.size() && seconds >= 0)
        out.retryAfterSeconds = seconds;
    }
    return out;
  }

  ServerUrl url_;
  std::unique_ptr<httplib::ClientImpl> client_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<Transport> MakeHttplibTransport(const ServerUrl& url) {
  return std::make_unique<HttplibTransport>(url);
}

}  // namespace backend::net
