// The browser's transport: the page's own fetch. It adds no code of its own to the download
// beyond this bridge (no HTTP or TLS library: the browser has both), and its answers come on
// the main thread between frames, from the browser's event loop.

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "platform/backend/net/transport.h"

// Starts one request; its end calls pinpick_fetch_done with the same id. Cookies are never sent
// (the token is the only credential), a redirect fails the request (the token would follow it),
// and an answer that does not come in time is given up. A cross-origin answer that the server
// did not allow for this page's origin is a failure here, as the browser hides it.
// clang-format off
EM_JS(void, pinpick_fetch, (int id, const char* method, const char* url, const std::uint8_t* body,
                            int bodySize, const char* contentType, const char* token,
                            int timeoutMs), {
  var verb = UTF8ToString(method);
  var headers = {'Accept': 'application/json'};
  var bearer = UTF8ToString(token);
  if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
  var init = {method: verb, headers: headers, mode: 'cors', credentials: 'omit',
              redirect: 'error', cache: 'no-store', referrerPolicy: 'no-referrer'};
  if (verb === 'POST') {
    init.body = HEAPU8.slice(body, body + bodySize);
    headers['Content-Type'] = UTF8ToString(contentType) || 'application/json';
  }
  var controller = new AbortController();
  init.signal = controller.signal;
  var timer = setTimeout(function () { controller.abort(); }, timeoutMs);
  function done(status, bytes, retryAfter, error) {
    clearTimeout(timer);
    var size = bytes ? bytes.length : 0;
    var at = size ? Module['_malloc'](size) : 0;
    if (size) HEAPU8.set(bytes, at);
    Module['_pinpick_fetch_done'](id, status, at, size, retryAfter,
                                  error ? stringToNewUTF8(error) : 0);
  }
  fetch(UTF8ToString(url), init).then(function (r) {
    var header = r.headers.get('Retry-After');
    var n = header === null || header.trim().length === 0 ? NaN : Number(header);
    var seconds = Number.isInteger(n) && n >= 0 && n < 1e9 ? n : -1;
    return r.arrayBuffer().then(function (b) { done(r.status, new Uint8Array(b), seconds, null); });
  }).catch(function (e) {
    done(0, null, -1, controller.signal.aborted ? "no answer in time" :
                      "no answer (the server is down, or it does not allow this page's origin): " +
                      String(e && e.message || e));
  });
});
// clang-format on

namespace backend::net {
namespace {

// A server that is up answers well within this; a replay on a busy one may take a while.
constexpr int kTimeoutMs = 30000;

class FetchTransport;
struct InFlight {
  FetchTransport* transport;
  Transport::Answered answered;
};
std::map<int, InFlight>& Requests() {
  static std::map<int, InFlight> requests;
  return requests;
}
int g_lastId = 0;

class FetchTransport : public Transport {
 public:
  explicit FetchTransport(const ServerUrl& url) : base_(url.origin() + url.basePath) {}
  ~FetchTransport() override { Cancel(); }

  void Send(const HttpRequest& request, Answered answered) override {
    if (cancelled_) {
      HttpResponse out;
      out.error = "the game is closing";
      answered(std::move(out));
      return;
    }
    const int id = ++g_lastId;
    Requests().emplace(id, InFlight{this, std::move(answered)});
    const std::string url = base_ + request.path;
    pinpick_fetch(id, request.method.c_str(), url.c_str(),
                  reinterpret_cast<const std::uint8_t*>(request.body.data()),
                  static_cast<int>(request.body.size()), request.contentType.c_str(),
                  request.token.c_str(), kTimeoutMs);
  }

  // What is on its way is answered now, as given up; the page's late answers find nobody.
  void Cancel() override {
    cancelled_ = true;
    auto& requests = Requests();
    for (auto it = requests.begin(); it != requests.end();) {
      if (it->second.transport != this) {
        ++it;
        continue;
      }
      Answered answered = std::move(it->second.answered);
      it = requests.erase(it);
      HttpResponse out;
      out.error = "the game is closing";
      answered(std::move(out));
      it = requests.begin();  // an answer may have started or ended others
    }
  }

 private:
  std::string base_;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<Transport> MakeFetchTransport(const ServerUrl& url) {
  return std::make_unique<FetchTransport>(url);
}

}  // namespace backend::net

extern "C" EMSCRIPTEN_KEEPALIVE void pinpick_fetch_done(int id, int status, std::uint8_t* body,
                                                        int size, int retryAfter, char* error) {
  using backend::net::HttpResponse;
  HttpResponse out;
  out.status = status;
  if (body) out.body.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(size));
  if (error) out.error = error;
  if (retryAfter >= 0) out.retryAfterSeconds = retryAfter;
  std::free(body);
  std::free(error);
  auto& requests = backend::net::Requests();
  auto it = requests.find(id);
  if (it == requests.end()) return;
  backend::net::Transport::Answered answered = std::move(it->second.answered);
  requests.erase(it);
  answered(std::move(out));
}
