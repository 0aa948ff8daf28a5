// libFuzzer target for the games server's request handling: any bytes become a request (method,
// target, headers, body) to the real API over an in-memory store, with a known player's token
// when the input asks for it, and a run record's build id set to this build's when the body is a
// record, so that the record reader and the replay behind it are reached. Every request must get
// an answer with a status the API gives, and the server must never crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/api.h"
#include "server/crypto.h"
#include "server/game_verifier.h"
#include "server/log.h"
#include "server/sqlite_store.h"
#include "services/run_record.h"

namespace {

struct World {
  std::unique_ptr<server::SqliteStore> store;
  server::Clock clock;
  server::Metrics metrics;
  std::unique_ptr<server::Verifier> verifier;
  std::unique_ptr<server::Api> api;
  std::string token;
};

World& TheWorld() {
  static World* world = [] {
    server::log::SetEnabled(false);
    auto* w = new World;
    std::string why;
    w->store = server::SqliteStore::Open(":memory:", &why);
    if (!w->store) std::abort();
    w->verifier = server::MakeGameVerifier();
    server::ApiOptions options;
    options.buildId = w->verifier->BuildId();
    options.allowedOrigins = {"http://localhost:8080"};
    // The limits would make the fuzzer's requests depend on the order they come in.
    options.requestsPerMinute = options.registrationsPerHour = options.runsPerMinute = 0;
    w->api = std::make_unique<server::Api>(*w->store, w->clock, w->metrics, nullptr, options,
                                           w->verifier.get());
    w->token = *server::NewToken();
    std::int64_t id = 0;
    w->store->CreatePlayer("fuzz", "fuzz", server::Sha256Hex(w->token), 0, &id);
    return w;
  }();
  return *world;
}

// The next line of the input (up to '\n'), at most max bytes.
std::string Line(const std::uint8_t*& data, std::size_t& size, std::size_t max) {
  std::string line;
  while (size > 0 && *data != '\n' && line.size() < max) {
    line.push_back(static_cast<char>(*data++));
    --size;
  }
  if (size > 0 && *data == '\n') ++data, --size;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  if (size < 1) return 0;
  // The first byte: the method, whether the known token is sent, the content type, the origin.
  const std::uint8_t flags = *data++;
  --size;
  static const char* const kMethods[] = {"GET", "POST", "OPTIONS", "DELETE"};
  static const char* const kTypes[] = {"application/json", "application/octet-stream", "",
                                       "text/plain"};
  server::ApiRequest request;
  request.method = kMethods[flags & 3];
  request.contentType = kTypes[(flags >> 2) & 3];
  if (flags & 16) request.authorization = "Bearer " + w.token;
  if (flags & 32) request.origin = "http://localhost:8080";
  request.remoteAddr = "127.0.0.1";
  request.target = Line(data, size, 8192);
  if (flags & 64) request.authorization = Line(data, size, 256);
  request.body.assign(reinterpret_cast<const char*>(data), size);
  // A record of this build, so that the fuzzer need not find the build id by chance.
  if ((flags & 128) && request.body.size() > 4 + 1 + 16 &&
      request.body.compare(0, 4, "PPRN") == 0) {
    const runs::BuildId& build = runs::ThisBuild();
    request.body.replace(5, build.size(), reinterpret_cast<const char*>(build.data()),
                         build.size());
  }

  const server::ApiResponse response = w.api->Handle(request);
  if (response.status < 200 || response.status > 503 || response.status == 500) std::abort();
  return 0;
}
