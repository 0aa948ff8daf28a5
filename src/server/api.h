#pragma once
// The server's API, apart from any transport: a request as it came off the wire in, the answer
// out. The HTTP layer only carries bytes; every rule of the API (routes, validation, tokens, rate
// limits, cross-origin answers) is here, where a test or a fuzzer reaches it without a socket.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/clock.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/replay_queue.h"
#include "server/store.h"
#include "services/run_record.h"

namespace server {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the request target as sent: path, then "?" and the query
  std::string authorization;
  std::string contentType;
  std::string origin;  // empty when the request has no Origin header
  std::string remoteAddr;
  std::string forwardedFor;  // the X-Forwarded-For header, as sent; empty when there is none
  std::string body;
};

struct ApiResponse {
  int status = 500;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string route = "unknown";  // for the metrics and the log
  std::int64_t player = 0;        // the authenticated player, 0 for none
};

struct ApiOptions {
  std::string buildId;
  std::vector<std::string> allowedOrigins;
  // Reverse proxies in front (their addresses, as the connection shows them): a request that comes
  // from one is counted against the address its X-Forwarded-For names last, the one that proxy
  // saw. From anyone else that header is ignored, so that nobody can pick the address they are
  // limited by.
  std::vector<std::string> trustedProxies;
  // What the game's record reader takes at most.
  std::size_t maxRecordBytes = runs::kMaxRecordBytes;
  std::size_t maxJsonBytes = 4 * 1024;
  // How long a POST of a run waits for its replay before it answers "pending".
  std::chrono::milliseconds answerWait{3000};
  // Requests per address, all routes but /health and /metrics; a burst of a fifth of a minute's.
  double requestsPerMinute = 600;
  double requestBurst = 120;
  // Registrations per address: names are cheap to squat. A burst of a quarter of an hour's.
  double registrationsPerHour = 20;
  double registrationBurst = 5;
  // Runs per player: how many layouts anyone can try. A burst of two minutes' worth, so that an
  // outbox filled offline empties at once.
  double runsPerMinute = 30;
  double runBurst = 60;
};

class Api {
 public:
  // queue: where posted runs wake the workers and answers wait. With inline_verifier set, a POST
  // replays its run at once on the calling thread instead (tests, the fuzzer, the benchmark).
  Api(Store& store, const Clock& clock, Metrics& metrics, RunQueue* queue, ApiOptions options,
      Verifier* inline_verifier = nullptr);

  // Never throws; every request gets an answer.
  ApiResponse Handle(const ApiRequest& request);

 private:
  ApiResponse Route(const ApiRequest& request);

  Store& store_;
  const Clock& clock_;
  Metrics& metrics_;
  RunQueue* queue_;
  ApiOptions options_;
  Verifier* inline_verifier_;
  RateLimit requests_;
  RateLimit registrations_;
  RateLimit runs_;
};

// A request target split and decoded: the path's segments and the query's parameters. False for
// a target that is no path (no leading '/', a bad %-escape, a NUL, a segment "." or "..").
struct Target {
  std::vector<std::string> segments;
  std::vector<std::pair<std::string, std::string>> query;
};
bool ParseTarget(const std::string& target, Target* parsed);
// The address an X-Forwarded-For header names last (the client as the nearest proxy saw it), or
// empty when that is no IPv4 or IPv6 address.
std::string LastForwardedAddress(std::string_view header);

}  // namespace server
