/*
 * Turns one request into one response. Handle settles which address the client is counted under,
 * calls Route inside a catch-all, then adds cross-origin headers and feeds the metrics and the log
 * from the route, status and player left in the response. Route splits the target, names the
 * route, and checks method, address limit and token in that order before the branch for that route
 * runs its own checks and calls the store. A posted run is stored first, replayed inline or by the
 * queue's workers, and its outcome is then read back from the store. The store, clock, metrics,
 * queue and verifier are borrowed and must outlive the Api.
 */
#include "server/api.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "server/catalogue.h"
#include "server/crypto.h"
#include "server/log.h"
#include "server/names.h"

namespace server {
namespace {

using nlohmann::json;

// Top-N pages: the runs behind the top 100 can be fetched, and a page is never longer.
constexpr int kMaxRows = 100;
// Used when a request has no top parameter. It skips ParseInt's range check, so it has to stay
// within both kMaxRows and kMaxScreenRows.
constexpr int kDefaultRows = 10;
// The rows a board and period may have on the one-request leaderboards answer (33 pages of them).
constexpr int kMaxScreenRows = 25;
constexpr int kTopRecords = 100;

// The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw. Error
// messages can echo percent-decoded parameter names, which may hold any bytes and may be cut in
// the middle of a character.
std::string Dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Leaves route and player at their defaults; Route's answer and authed lambdas fill them in.
ApiResponse Json(int status, const json& body) {
  ApiResponse r;
  r.status = status;
  r.body = Dump(body);
  return r;
}

ApiResponse Error(int status, const std::string& code, const std::string& message) {
  return Json(status, {{"error", code}, {"message", message}});
}

ApiResponse BadRequest(const std::string& message) {
  return Error(400, "bad-request", message);
}
ApiResponse NotFound(const std::string& what) {
  return Error(404, "not-found", what);
}
// Also the answer when NewToken yields nothing, not only when a store call fails.
ApiResponse Unavailable() {
  return Error(503, "unavailable", "the store cannot be used right now; try again later");
}

// Gives -1 for anything but a hex digit, so callers test the sign before they combine two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes %-escapes into *out, which may hold a partial result when this returns false. A '+' is a
// space only in a query: "a%2Fb+c" becomes "a/b c" there and "a/b+c" in a path.
bool Decode(std::string_view text, bool plus_is_space, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two characters must follow the '%'. "%4" has size 2, so 0 + 2 >= 2 fails it; "%41" has
      // size 3 and goes on to give 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= text.size()) return false;
      const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    // Tested after decoding, so a raw NUL and "%00" are both refused.
    if (c == '\0') return false;
    out->push_back(c);
  }
  return true;
}

// The media type of a Content-Type header, lower-cased, without its parameters.
std::string MediaType(std::string_view header) {
  // Without a ';' find gives npos and the whole header is kept. "Application/JSON ; charset=utf-8"
  // ends up as "application/json".
  std::string type(header.substr(0, header.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  std::size_t begin = 0;
  while (begin < type.size() && (type[begin] == ' ' || type[begin] == '\t')) ++begin;
  type.erase(0, begin);
  // The unsigned char parameter matters: std::tolower on a negative char is undefined.
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

// A whole decimal number in [min, max]; false for anything else ("010" is fine, "1e2", "+1",
// " 1" and "" are not).
bool ParseInt(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t* value) {
  // INT64_MAX has 19 digits. Longer text is refused even when it is only padded with zeros.
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A 19-digit number above INT64_MAX comes back from from_chars as an error. *value is written
  // only on success, so a caller's default survives a failure.
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  *value = v;
  return true;
}

// Returns a pointer into t, null when the name is absent; "top=" gives a pointer to an empty
// string instead. *repeated is set but never cleared, so one flag can gather the result of several
// calls.
const std::string* Param(const Target& t, const std::string& name, bool* repeated) {
  const std::string* found = nullptr;
  for (const auto& [key, value] : t.query) {
    if (key != name) continue;
    if (found) *repeated = true;
    found = &value;
  }
  return found;
}

json StandingJson(const Standing& s) {
  return {{"newBest", s.newBest}, {"rank", s.rank}, {"players", s.players}};
}

// A run's outcome as the API answers it.
ApiResponse RunAnswer(const RunOutcome& o) {
  switch (o.state) {
    case RunOutcome::State::kPending:
      return Json(202, {{"status", "pending"}, {"run", o.run}});
    case RunOutcome::State::kRefused:
      return Json(
          200,
          {{"status", "refused"}, {"run", o.run}, {"reason", o.reason}, {"message", o.message}});
    case RunOutcome::State::kAccepted:
      break;
  }
  json body = {{"status", "accepted"}, {"run", o.run}, {"score", o.score}};
  // An accepted run without a board or an all-time standing still carries the same top-level keys,
  // as null or false, but has no "periods".
  if (o.board.empty() || !o.all) {
    body["board"] = nullptr;
    body["newBest"] = false;
    body["rank"] = nullptr;
    body["players"] = nullptr;
  } else {
    body["board"] = o.board;
    body["newBest"] = o.all->newBest;
    body["rank"] = o.all->rank;
    body["players"] = o.all->players;
    // o.all is known to be set here. A missing week or day standing is sent as a default Standing.
    body["periods"] = {{"all", StandingJson(*o.all)},
                       {"week", StandingJson(o.week.value_or(Standing{}))},
                       {"day", StandingJson(o.day.value_or(Standing{}))}};
  }
  return Json(200, body);
}

json UnlockIds(const std::vector<Unlock>& unlocks) {
  // Starts as an array so that no unlocks are sent as [] and not as null.
  json ids = json::array();
  for (const auto& u : unlocks) ids.push_back(u.id);
  return ids;
}

// An achievement's body: nothing, white space, or an empty JSON object.
bool EmptyBody(const std::string& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  // With exceptions off, malformed JSON gives a discarded value, which is no object, so it counts
  // as a body that is not empty.
  json j = json::parse(body, nullptr, false);
  return j.is_object() && j.empty();
}

}  // namespace

std::string LastForwardedAddress(std::string_view header) {
  const std::size_t comma = header.rfind(',');
  std::string_view last = comma == std::string_view::npos ? header : header.substr(comma + 1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
  while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
  // An IPv4 or IPv6 address as a proxy writes it, nothing else: it keys a bucket and a log field.
  if (last.empty() || last.size() > INET6_ADDRSTRLEN) return {};
  const std::string text(last);
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, text.c_str(), &v4) != 1 && inet_pton(AF_INET6, text.c_str(), &v6) != 1)
    return {};
  return text;
}

// Cuts at the first '?' and then at each '/' before decoding, so an escaped slash can't add a
// segment. On false, *parsed may be partly filled.
bool ParseTarget(const std::string& target, Target* parsed) {
  parsed->segments.clear();
  parsed->query.clear();
  if (target.empty() || target[0] != '/') return false;
  const std::size_t q = target.find('?');
  const std::string_view path = std::string_view(target).substr(0, q);
  // "/v1/boards/x/" is not "/v1/boards/x": a trailing slash names nothing.
  for (std::size_t at = 1; at <= path.size();) {
    // The min turns npos into the path's end, so the last segment sets `at` past it and ends the
    // loop. "/v1/boards/x/" has 13 characters; after the last slash `at` is 13, still within the
    // loop's bound, and an empty fourth segment is added.
    const std::size_t slash = std::min(path.find('/', at), path.size());
    std::string segment;
    if (!Decode(path.substr(at, slash - at), false, &segment)) return false;
    // Tested on the decoded text, so "%2E%2E" and "%2F" are caught too.
    if (segment == "." || segment == ".." || segment.find('/') != std::string::npos) return false;
    parsed->segments.push_back(std::move(segment));
    at = slash + 1;
  }
  if (q == std::string::npos) return true;
  std::string_view query = std::string_view(target).substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, amp);
    // For the last pair amp equals the query's size, and removing amp + 1 characters would run
    // past the end, which is undefined.
    query.remove_prefix(std::min(amp + 1, query.size()));
    if (pair.empty()) continue;
    // Only the first '=' splits: "a=b=c" is key "a" with value "b=c". A pair without '=' is a key
    // with an empty value.
    const std::size_t eq = pair.find('=');
    std::string key, value;
    if (!Decode(pair.substr(0, eq), true, &key)) return false;
    if (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), true, &value)) return false;
    parsed->query.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

// The limits read options_, not the moved-from parameter, which works because options_ is declared
// before them in the class. They take rates per minute, hence the division: 20 registrations an
// hour become one third of one a minute.
Api::Api(Store& store, const Clock& clock, Metrics& metrics, RunQueue* queue, ApiOptions options,
         Verifier* inline_verifier)
    : store_(store),
      clock_(clock),
      metrics_(metrics),
      queue_(queue),
      options_(std::move(options)),
      inline_verifier_(inline_verifier),
      requests_(options_.requestsPerMinute, options_.requestBurst),
      registrations_(options_.registrationsPerHour / 60.0, options_.registrationBurst),
      runs_(options_.runsPerMinute, options_.runBurst) {}

ApiResponse Api::Handle(const ApiRequest& sent) {
  // A steady clock, so that a change of the system time can't distort the measured duration;
  // clock_ serves the times that reach the store and the limits.
  const auto start = std::chrono::steady_clock::now();
  const ApiRequest* from = &sent;
  // Declared out here because `from` may point to it until the end of the method. The request is
  // copied only when its address is replaced.
  ApiRequest forwarded;
  if (!sent.forwardedFor.empty() && !options_.trustedProxies.empty() &&
      std::find(options_.trustedProxies.begin(), options_.trustedProxies.end(), sent.remoteAddr) !=
          options_.trustedProxies.end()) {
    // When the header names no valid address, the request keeps the proxy's own address and is
    // counted against that.
    if (std::string client = LastForwardedAddress(sent.forwardedFor); !client.empty()) {
      forwarded = sent;
      forwarded.remoteAddr = std::move(client);
      from = &forwarded;
    }
  }
  const ApiRequest& request = *from;
  ApiResponse response;
  try {
    response = Route(request);
  } catch (const std::exception& e) {
    // Nothing below throws by design; should something (an allocation) fail, the request fails,
    // never the server.
    log::Error("request.exception", {{"what", e.what()}});
    // Whatever Route had worked out is lost here, so such a request is counted and logged under
    // route "unknown" without a player.
    response = Error(500, "internal", "the server could not answer this request");
  }
  // Cross-origin answers go only to the origins the server was told.
  if (!request.origin.empty() &&
      std::find(options_.allowedOrigins.begin(), options_.allowedOrigins.end(), request.origin) !=
          options_.allowedOrigins.end()) {
    response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    // The page must read how long a rate limit or a busy server asks it to wait; a browser
    // hides every other header of a cross-origin answer but a few.
    response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
    // The allow header names a single origin, so a cache must not hand this answer to a page from
    // another one.
    response.headers.emplace_back("Vary", "Origin");
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Labelled with the route's fixed name and not the path sent, so run ids and unknown paths don't
  // create new labels.
  metrics_.Request(response.route, response.status, seconds);
  // The method is the client's text, so it is cut to 16 bytes. The target, token and body stay out
  // of the log line.
  json line = {{"method", request.method.substr(0, 16)},
               {"route", response.route},
               {"status", response.status},
               {"ms", seconds * 1000},
               {"addr", request.remoteAddr}};
  if (response.player) line["player"] = response.player;
  log::Info("request", std::move(line));
  return response;
}

ApiResponse Api::Route(const ApiRequest& req) {
  Target t;
  // Returned without the answer lambda, which does not exist yet; the response keeps the default
  // route "unknown".
  if (!ParseTarget(req.target, &t)) return BadRequest("the request target is no path");
  const auto& s = t.segments;
  const std::string& method = req.method;
  // Read once, so that the limits, the period keys and the stored times of one request agree.
  const std::int64_t now = clock_.NowMs();

  // The route's name, for the metrics and the log, and whether the method fits it.
  std::string route = "unknown";
  // Stays empty when no route matches, which is what the 404 below tests.
  std::vector<std::string> methods;
  const std::size_t n = s.size();
  if (n == 1 && s[0] == "health") {
    route = "health", methods = {"GET"};
  } else if (n == 1 && s[0] == "metrics") {
    route = "metrics", methods = {"GET"};
  } else if (n >= 2 && s[0] == "v1") {
    // Each test checks n before it reads a later segment. Ids in s[2] are not judged here but in
    // the route's own branch.
    if (n == 2 && s[1] == "players") route = "players", methods = {"POST"};
    if (n == 3 && s[1] == "players" && s[2] == "me") route = "players.me", methods = {"GET"};
    if (n == 2 && s[1] == "runs") route = "runs", methods = {"POST"};
    if (n == 3 && s[1] == "runs") route = "run", methods = {"GET"};
    if (n == 4 && s[1] == "runs" && s[3] == "record") route = "run.record", methods = {"GET"};
    if (n == 2 && s[1] == "boards") route = "boards", methods = {"GET"};
    if (n == 3 && s[1] == "boards") route = "board", methods = {"GET"};
    if (n == 2 && s[1] == "leaderboards") route = "leaderboards", methods = {"GET"};
    if (n == 2 && s[1] == "achievements") route = "achievements", methods = {"GET"};
    if (n == 3 && s[1] == "achievements") route = "achievement", methods = {"POST"};
  }
  // Captures route by reference, so an answer made after the change to "preflight" carries that
  // name.
  auto answer = [&](ApiResponse r) {
    r.route = route;
    return r;
  };
  if (methods.empty()) return answer(NotFound("no such route"));

  if (method == "OPTIONS") {
    // A browser sends a preflight without the token, so it is answered before the token check, and
    // before the method check, whose lists don't hold OPTIONS.
    route = "preflight";
    const auto& allowed = options_.allowedOrigins;
    if (req.origin.empty() ||
        std::find(allowed.begin(), allowed.end(), req.origin) == allowed.end())
      return answer(Error(403, "origin", "cross-origin requests are not allowed from there"));
    // Access-Control-Allow-Origin is added by Handle. A 204 has no body, hence the cleared content
    // type, and the browser may reuse the answer for 600 seconds, ten minutes.
    ApiResponse r;
    r.status = 204;
    r.contentType.clear();
    r.headers = {{"Access-Control-Allow-Methods", "GET, POST"},
                 {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                 {"Access-Control-Max-Age", "600"}};
    return answer(r);
  }
  if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
    ApiResponse r = Error(405, "method", "this route takes " + methods[0]);
    // HTTP requires Allow on a 405. Each route has exactly one method, so the first entry is the
    // whole list.
    r.headers.emplace_back("Allow", methods[0]);
    return answer(r);
  }

  // Health and metrics are answered ahead of the address limit, so probes neither use it up nor
  // get refused by it.
  if (route == "health") {
    if (!store_.Healthy())
      return answer(Json(503, {{"status", "unavailable"}, {"build", options_.buildId}}));
    return answer(Json(200, {{"status", "ok"}, {"build", options_.buildId}}));
  }
  if (route == "metrics") {
    ApiResponse r;
    r.status = 200;
    r.contentType = "text/plain; version=0.0.4";
    r.body = metrics_.Text();
    return answer(r);
  }

  // Take gets a pointer to this and limited sends it as Retry-After, which HTTP reads as seconds.
  int retry = 0;
  auto limited = [&](const std::string& limit) {
    metrics_.RateLimited(limit);
    ApiResponse r = Error(429, "rate-limited", "too many requests; try again later");
    r.headers.emplace_back("Retry-After", std::to_string(retry));
    return answer(r);
  };
  // Comes before the token is hashed and looked up, so calls with wrong tokens count against the
  // address too.
  if (!requests_.Take(req.remoteAddr, now, &retry)) return limited("address");

  // Who asks: a token, when one is given, must be known, whatever the route.
  std::optional<Player> player;
  // The branches of these routes dereference player without a test. A new route that does the same
  // has to be added here.
  const bool needs_auth = route == "players.me" || route == "runs" || route == "run" ||
                          route == "achievements" || route == "achievement";
  if (!req.authorization.empty() || needs_auth) {
    const std::string& header = req.authorization;
    constexpr std::string_view kScheme = "bearer ";
    // The scheme is compared without regard to case: "BEARER abc" gives "bearer " and the token
    // "abc". An empty or short header gives a shorter scheme and so a 401.
    std::string scheme = header.substr(0, kScheme.size());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string token = header.size() > kScheme.size() ? header.substr(kScheme.size()) : "";
    if (scheme != kScheme || !LooksLikeToken(token))
      return answer(Error(401, "unauthorized", "a call needs Authorization: Bearer <token>"));
    // The store is asked by hash, the same one CreatePlayer was given; the plain token is not
    // passed on.
    player = store_.PlayerByToken(Sha256Hex(token));
    if (!player) return answer(Error(401, "unauthorized", "the token is not known"));
  }
  auto authed = [&](ApiResponse r) {
    // Routes open to everyone may get here without a player, which is logged as 0.
    r.player = player ? player->id : 0;
    return answer(std::move(r));
  };

  if (route == "players") {
    if (MediaType(req.contentType) != "application/json")
      return answer(Error(415, "media-type", "a name is sent as application/json"));
    if (req.body.size() > options_.maxJsonBytes)
      return answer(Error(413, "too-large",
                          "the body is over " + std::to_string(options_.maxJsonBytes) + " bytes"));
    json body = json::parse(req.body, nullptr, false);
    // The order matters: on a mutable json object, body["name"] would insert a missing key, so
    // contains comes first.
    if (!body.is_object() || body.size() != 1 || !body.contains("name") ||
        !body["name"].is_string())
      return answer(BadRequest("the body must be {\"name\": \"...\"} and nothing else"));
    const CheckedName name = CheckDisplayName(body["name"].get_ref<const std::string&>());
    if (!name.fault.empty()) return answer(Error(400, "bad-name", name.fault));
    // Taken only once the name has passed its checks, so a typing mistake doesn't use up one of
    // the few registrations an address has.
    if (!registrations_.Take(req.remoteAddr, now, &retry)) return limited("registration");
    const auto token = NewToken();
    if (!token) return answer(Unavailable());
    std::int64_t id = 0;
    switch (store_.CreatePlayer(name.name, name.key, Sha256Hex(*token), now, &id)) {
      case Store::Status::kOk:
        break;
      case Store::Status::kTaken:
        return answer(Error(409, "name-taken", "that name is someone's already"));
      default:
        return answer(Unavailable());
    }
    metrics_.Registration();
    // This answer is where the player gets the plain token. The store holds its hash, so it can't
    // be read back later.
    ApiResponse r = Json(201, {{"player", id}, {"token", *token}});
    // Set by hand because authed would report the player of the token sent with the request, if
    // any, and not the new one.
    r.player = id;
    return answer(r);
  }

  if (route == "players.me")
    return authed(Json(200, {{"player", player->id}, {"name", player->name}}));

  if (route == "runs") {
    if (MediaType(req.contentType) != "application/octet-stream")
      return authed(Error(415, "media-type", "a run record is sent as application/octet-stream"));
    if (req.body.size() > options_.maxRecordBytes)
      return authed(
          Error(413, "too-large",
                "a run record is at most " + std::to_string(options_.maxRecordBytes) + " bytes"));
    if (req.body.empty()) return authed(BadRequest("the body is empty: it should be a run record"));
    // Keyed by player, not address, and taken after the format checks, so a body refused above
    // costs no run.
    if (!runs_.Take(std::to_string(player->id), now, &retry)) {
      // limited goes through answer, which doesn't set the player.
      ApiResponse r = limited("player");
      r.player = player->id;
      return r;
    }
    // A view of the request's bytes, not a copy; req outlives its use here.
    const std::span<const std::uint8_t> record(
        reinterpret_cast<const std::uint8_t*>(req.body.data()), req.body.size());
    const Store::Submitted submitted = store_.SubmitRun(player->id, Sha256Hex(record), record, now);
    if (submitted.status != Store::Status::kOk) return authed(Unavailable());
    // The record is already stored under another player. This is a 200 in the shape of RunAnswer's
    // refusal, so a client handles both alike.
    if (submitted.owner != player->id) {
      metrics_.Refusal("duplicate");
      return authed(
          Json(200, {{"status", "refused"},
                     {"run", submitted.run},
                     {"reason", "duplicate"},
                     {"message", "the same record was posted before by another player"}}));
    }
    // When the player posts the same record again nothing is replayed; the outcome of the first
    // post is read below.
    if (submitted.created) {
      if (inline_verifier_) {
        ReplayOne(store_, *inline_verifier_, metrics_, clock_, queue_);
      } else if (queue_) {
        queue_->Posted();
      }
    }
    // Read once before any wait, since an inline replay or an earlier post may have settled the
    // run already.
    std::optional<RunOutcome> outcome = store_.Run(submitted.run);
    if (outcome && outcome->state == RunOutcome::State::kPending && queue_ && !inline_verifier_) {
      // The predicate reads the store again and leaves its result in outcome, so the code below
      // works with the latest read. If the run is still pending when answerWait (3 seconds by
      // default) is over, RunAnswer gives a 202 and the client asks again by run id.
      queue_->WaitFinished(std::chrono::steady_clock::now() + options_.answerWait, [&] {
        outcome = store_.Run(submitted.run);
        return !outcome || outcome->state != RunOutcome::State::kPending;
      });
    }
    if (!outcome) return authed(Unavailable());
    return authed(RunAnswer(*outcome));
  }

  if (route == "run" || route == "run.record") {
    std::int64_t id = 0;
    // Text that is no positive number gets the same 404 as an unknown id, not a 400.
    if (!ParseInt(s[2], 1, INT64_MAX, &id)) return answer(NotFound("no such run"));
    if (route == "run.record") {
      // Open without a token. The keys of the current periods go in, so the run's place is judged
      // as of now.
      auto record = store_.TopRecord(id, KeysAt(now), kTopRecords);
      if (!record) return answer(NotFound("no run in a board's top 100 has that id"));
      ApiResponse r;
      r.status = 200;
      r.contentType = "application/octet-stream";
      r.body.assign(record->begin(), record->end());
      return answer(r);
    }
    auto outcome = store_.Run(id);
    // Another player's run gets the same 404 as a missing one, so the answer doesn't reveal that
    // it exists.
    if (!outcome || outcome->player != player->id)
      return authed(NotFound("no run of yours has that id"));
    return authed(RunAnswer(*outcome));
  }

  if (route == "boards") return answer(Json(200, {{"boards", Boards()}}));

  // One page of a board and period as JSON: its top rows (or the rows around the player), the
  // board's player count, and the player's own rank when asked around them.
  auto page_json = [&](const std::string& board, Period period, const std::string& key, int rows,
                       bool around, bool with_me) -> std::optional<json> {
    // With around or with_me set, player must hold a value; both callers see to that before the
    // call.
    auto page = around ? store_.Around(board, key, player->id, rows) : store_.Top(board, key, rows);
    if (!page) return std::nullopt;
    json rows_json = json::array();
    for (const BoardRow& row : page->rows)
      rows_json.push_back({{"rank", row.rank},
                           {"player", row.player},
                           {"name", row.name},
                           {"score", row.score},
                           {"run", row.run}});
    json body = {
        {"period", PeriodName(period)}, {"players", page->players}, {"rows", std::move(rows_json)}};
    if (with_me) {
      std::optional<BoardRow> me = page->me;
      // A page of top rows need not include the player, so a one-row page around them is fetched
      // for their rank. Without an entry "me" is null.
      if (!around) {
        auto mine = store_.Around(board, key, player->id, 1);
        if (!mine) return std::nullopt;
        me = mine->me;
      }
      body["me"] = me ? json{{"rank", me->rank}, {"score", me->score}} : json(nullptr);
    }
    return body;
  };

  // Every board's top rows in every period, and the player's own ranks: what a leaderboards
  // screen shows, in one request rather than one a board and period.
  if (route == "leaderboards") {
    for (const auto& [key, value] : t.query)
      if (key != "top") return answer(BadRequest("unknown parameter " + key.substr(0, 40)));
    bool repeated = false;
    const std::string* top_text = Param(t, "top", &repeated);
    if (repeated) return answer(BadRequest("a parameter is given twice"));
    std::int64_t rows = kDefaultRows;
    if (top_text && !ParseInt(*top_text, 1, kMaxScreenRows, &rows))
      return answer(
          BadRequest("top is a whole number from 1 to " + std::to_string(kMaxScreenRows)));
    // Worked out once for the whole answer, so boards read just before and after midnight can't
    // show different days.
    const PeriodKeys keys = KeysAt(now);
    json boards = json::array();
    for (const std::string& board : Boards()) {
      json periods = json::array();
      for (Period period : {Period::kDay, Period::kWeek, Period::kAll}) {
        // With a player each page costs a second store call, so 33 pages make 66 calls; this is
        // why top is held to 25 here. One failed page fails the whole answer.
        auto page = page_json(board, period, keys.of(period), static_cast<int>(rows), false,
                              player.has_value());
        if (!page) return authed(Unavailable());
        periods.push_back(std::move(*page));
      }
      boards.push_back({{"board", board}, {"periods", std::move(periods)}});
    }
    return authed(Json(200, {{"boards", std::move(boards)}}));
  }

  if (route == "board") {
    const std::string& board = s[2];
    if (!IsBoard(board)) return answer(NotFound("no such board"));
    for (const auto& [key, value] : t.query)
      if (key != "period" && key != "top" && key != "around")
        return answer(BadRequest("unknown parameter " + key.substr(0, 40)));
    // Shared by the three lookups below: a repeat of any of them sets it.
    bool repeated = false;
    const std::string* period_text = Param(t, "period", &repeated);
    const std::string* top_text = Param(t, "top", &repeated);
    const std::string* around = Param(t, "around", &repeated);
    if (repeated) return answer(BadRequest("a parameter is given twice"));
    Period period = Period::kAll;
    if (period_text && !ParsePeriod(*period_text, &period))
      return answer(BadRequest("period is all, week or day"));
    std::int64_t rows = kDefaultRows;
    if (top_text && !ParseInt(*top_text, 1, kMaxRows, &rows))
      return answer(BadRequest("top is a whole number from 1 to 100"));
    if (around && *around != "me") return answer(BadRequest("around takes only me"));
    if (around && !player)
      return answer(Error(401, "unauthorized", "around=me needs Authorization: Bearer <token>"));
    const PeriodKeys keys = KeysAt(now);
    // around=me turns on both the rows around the player and the "me" entry. A token alone adds no
    // "me" here, unlike on leaderboards.
    auto page = page_json(board, period, keys.of(period), static_cast<int>(rows), around != nullptr,
                          around != nullptr);
    if (!page) return answer(Unavailable());
    json body = {{"board", board}};
    // Merges the page's period, players and rows into the object that already names the board.
    body.update(*page);
    return authed(Json(200, body));
  }

  if (route == "achievements") {
    auto unlocks = store_.Unlocks(player->id);
    if (!unlocks) return authed(Unavailable());
    json list = json::array();
    for (const auto& u : *unlocks) list.push_back({{"id", u.id}, {"at", IsoUtc(u.atMs)}});
    return authed(Json(200, {{"unlocked", std::move(list)}}));
  }

  if (route == "achievement") {
    const std::string& id = s[2];
    if (!IsAchievement(id)) return authed(NotFound("no such achievement"));
    // Clients can't claim these; the server grants them from the wins it counted.
    if (IsWinAchievement(id))
      return authed(Error(403, "server-unlocked",
                          "this achievement is unlocked by the server from verified wins"));
    if (req.body.size() > options_.maxJsonBytes)
      return authed(Error(413, "too-large",
                          "the body is over " + std::to_string(options_.maxJsonBytes) + " bytes"));
    if (!EmptyBody(req.body)) return authed(BadRequest("an unlock takes no body (or {})"));
    auto unlocks = store_.UnlockAchievement(player->id, id, now);
    if (!unlocks) return authed(Unavailable());
    return authed(Json(200, {{"unlocked", UnlockIds(*unlocks)}}));
  }

  // Reached only if a route is named in the table above but has no branch of its own.
  return answer(NotFound("no such route"));
}

}  // namespace server
