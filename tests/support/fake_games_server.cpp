#include "support/fake_games_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pinpick::test {
namespace {

using Json = nlohmann::json;

void Reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Returns nothing, so a handler can refuse and leave in one statement with return Error(...).
void Error(httplib::Response& res, int status, const std::string& code) {
  Reply(res, status, Json{{"error", code}, {"message", code}});
}

}  // namespace

// Builds the text that the /v1/runs route splits at spaces: board "b", score 20 and salt "x" give
// "board=b score=20 x". The route ignores the salt but tells runs apart by their whole body, so a
// new salt makes a second run with the same board and score.
std::vector<std::uint8_t> FakeRecord(const std::string& board, std::int64_t score,
                                     const std::string& salt) {
  const std::string text = "board=" + board + " score=" + std::to_string(score) + " " + salt;
  return {text.begin(), text.end()};
}

// The routes are set before the thread starts to listen. Binding happens here, not on the thread,
// so port_ is known once the constructor returns.
FakeGamesServer::FakeGamesServer() {
  Routes();
  port_ = server_.bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FakeGamesServer::~FakeGamesServer() {
  Stop();
}

// Ends the listening but keeps the recorded state and port_, so Start can go on from there. After
// the join the thread is no longer joinable, which makes a second Stop, such as the destructor's,
// do nothing.
void FakeGamesServer::Stop() {
  if (!thread_.joinable()) return;
  // stop() before the loop runs would be lost.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_.stop();
  thread_.join();
}

// Takes the same port again, so a client that holds the old address reaches the server after an
// outage. The port may not be free at once: 200 waits of 10 ms allow about two seconds before the
// test fails.
void FakeGamesServer::Start() {
  if (thread_.joinable()) return;
  for (int tries = 0; !server_.bind_to_port("127.0.0.1", port_); ++tries) {
    ASSERT_LT(tries, 200) << "cannot listen on port " << port_ << " again";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

// Gives the player id behind a bearer token, or an empty string when the header is absent, of
// another scheme or unknown. The header is noted before it is checked, so tokensSeen also shows
// refused ones. The caller must hold mutex_, as locking here would take it twice.
std::string FakeGamesServer::Authorized(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  if (!h.empty()) authSeen_.push_back(h);
  if (!h.starts_with("Bearer ")) return {};
  auto it = tokens_.find(h.substr(7));
  return it == tokens_.end() ? std::string() : it->second;
}

std::string FakeGamesServer::AddPlayer(const std::string& name) {
  std::lock_guard lock(mutex_);
  const std::string id = std::to_string(nextPlayer_++);
  names_[id] = name;
  tokens_["token-of-" + id] = id;
  return id;
}

// Sets a score without a run, so runs() does not show it. An empty period writes all three, a
// named one just that one, which lets a test make the periods differ.
void FakeGamesServer::AddScore(const std::string& player, const std::string& board,
                               std::int64_t score, const std::string& period) {
  std::lock_guard lock(mutex_);
  for (const char* p : {"all", "week", "day"})
    if (period.empty() || period == p) {
      std::int64_t& best = best_[board][p][player];
      best = std::max(best, score);
    }
}

std::map<std::string, std::string> FakeGamesServer::players() {
  std::lock_guard lock(mutex_);
  return names_;
}
std::vector<FakeGamesServer::Run> FakeGamesServer::runs() {
  std::lock_guard lock(mutex_);
  return runs_;
}
std::vector<std::string> FakeGamesServer::unlocks(const std::string& player) {
  std::lock_guard lock(mutex_);
  return unlocks_[player];
}
std::vector<std::string> FakeGamesServer::tokensSeen() {
  std::lock_guard lock(mutex_);
  return authSeen_;
}

// A page of a board in one period: the top rows, or those around `me`.
Json FakeGamesServer::Page(const std::string& board, const std::string& period, int top,
                           bool around, const std::string& me) {
  std::vector<std::pair<std::int64_t, std::string>> ranked;
  for (const auto& [player, score] : best_[board][period]) ranked.push_back({score, player});
  // Higher first; of equal scores the lower id, as the earlier player here.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // Ids are compared as numbers: as text, "10" would come before "9".
    return a.first != b.first ? a.first > b.first : std::stoll(a.second) < std::stoll(b.second);
  });
  std::size_t from = 0;
  // Stays null when the player has no score on this board, and the page then begins at the top
  // row.
  Json mine = nullptr;
  for (std::size_t i = 0; i < ranked.size(); ++i)
    if (around && ranked[i].second == me) {
      mine = {{"rank", i + 1}, {"score", ranked[i].first}};
      // Puts the player mid-page, then shifts the page to stay inside the list. With 10 ranked and
      // top 5, index 6 starts at 4 and shows ranks 5 to 9; index 9 would start at 7 but is pulled
      // back to 5, for ranks 6 to 10. The comparison before the subtraction keeps the unsigned
      // index from wrapping near the top.
      const std::size_t above = static_cast<std::size_t>((top - 1) / 2);
      from = i >= above ? i - above : 0;
      if (from + static_cast<std::size_t>(top) > ranked.size())
        from = ranked.size() > static_cast<std::size_t>(top)
                   ? ranked.size() - static_cast<std::size_t>(top)
                   : 0;
    }
  Json rows = Json::array();
  for (std::size_t i = from; i < ranked.size() && rows.size() < static_cast<std::size_t>(top); ++i)
    rows.push_back({{"rank", i + 1},
                    {"player", std::stoll(ranked[i].second)},
                    {"name", names_[ranked[i].second]},
                    {"score", ranked[i].first},
                    {"run", 1}});
  // The player count covers the whole board, not just the rows on this page.
  Json out{{"period", period}, {"players", ranked.size()}, {"rows", rows}};
  if (around) out["me"] = mine;
  return out;
}

void FakeGamesServer::Routes() {
  // Every request passes here first: counted, delayed, rate limited when asked.
  server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    ++requests_;
    // Sleeps without holding mutex_, so a slow answer does not block the test's own calls.
    if (int ms = delayMs_; ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The exchange clears the limit as it reads it, so one request alone gets the 429 and a retry
    // goes through.
    if (int s = rateLimit_.exchange(0); s > 0) {
      res.set_header("Retry-After", std::to_string(s));
      Error(res, 429, "rate-limited");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_.Post("/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (!req.get_header_value("Authorization").empty()) authSeen_.push_back("(registration)");
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no object
    // and so ends as bad-name.
    Json j = Json::parse(req.body, nullptr, false);
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() ||
        j["name"].get<std::string>().empty())
      return Error(res, 400, "bad-name");
    const std::string name = j["name"];
    for (const auto& [id, n] : names_)
      if (n == name) return Error(res, 409, "name-taken");
    const std::string id = std::to_string(nextPlayer_++);
    names_[id] = name;
    const std::string token = "t0k3n" + id + "abcdef";
    tokens_[token] = id;
    Reply(res, 201, Json{{"player", std::stoll(id)}, {"token", token}});
  });

  server_.Post("/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string player = Authorized(req);
    if (player.empty()) return Error(res, 401, "unauthorized");
    if (req.get_header_value("Content-Type") != "application/octet-stream")
      return Error(res, 415, "media-type");
    // Outcomes are keyed by the record's bytes, so sending the same record again returns the first
    // answer and adds no second run.
    auto known = outcome_.find(req.body);
    if (known == outcome_.end()) {
      std::istringstream in(req.body);
      std::string board, score;
      in >> board >> score;
      Json out;
      const int run = nextRun_++;
      if (board.rfind("board=", 0) != 0 || score.rfind("score=", 0) != 0) {
        out = {{"status", "refused"}, {"run", run}, {"reason", "bad-record"}};
      } else {
        board = board.substr(6);
        const std::int64_t n = std::stoll(score.substr(6));
        runs_.push_back({player, board, n});
        out = {{"status", "accepted"}, {"run", run}, {"score", n}};
        // A run with no board is still accepted and listed in runs(), but raises no best.
        if (board.empty()) {
          out["board"] = nullptr;
        } else {
          out["board"] = board;
          for (const char* p : {"all", "week", "day"}) {
            std::int64_t& best = best_[board][p][player];
            best = std::max(best, n);
          }
        }
      }
      known = outcome_.emplace(req.body, out.dump()).first;
    }
    // The outcome is already stored and the bests raised by now; only the answer is held back. The
    // client learns it by asking for the run number or by sending the record again once pending_
    // has run down.
    if (pending_ > 0) {
      --pending_;
      Json j = Json::parse(known->second);
      return Reply(res, 202, Json{{"status", "pending"}, {"run", j["run"]}});
    }
    res.set_content(known->second, "application/json");
  });

  server_.Get(R"(/v1/runs/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (Authorized(req).empty()) return Error(res, 401, "unauthorized");
    for (const auto& [record, body] : outcome_)
      if (Json::parse(body)["run"] == std::stoll(req.matches[1])) {
        res.set_content(body, "application/json");
        return;
      }
    Error(res, 404, "not-found");
  });

  server_.Get(R"(/v1/boards/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string board = req.matches[1];
    const std::string period = req.has_param("period") ? req.get_param_value("period") : "all";
    const int top = req.has_param("top") ? std::stoi(req.get_param_value("top")) : 10;
    const bool around = req.get_param_value("around") == "me";
    // The token is looked at only for around=me, so a plain page needs none and leaves no trace in
    // tokensSeen.
    const std::string me = around ? Authorized(req) : "";
    if (around && me.empty()) return Error(res, 401, "unauthorized");
    Json out = Page(board, period, top, around, me);
    out["board"] = board;
    Reply(res, 200, out);
  });

  // Every board that has scores, each period's top and the player's own rank.
  server_.Get("/v1/leaderboards", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const int top = req.has_param("top") ? std::stoi(req.get_param_value("top")) : 10;
    const std::string me = Authorized(req);
    Json boards = Json::array();
    for (const auto& [board, periods] : best_) {
      Json pages = Json::array();
      for (const char* period : {"day", "week", "all"}) {
        Json page = Page(board, period, top, false, me);
        // The second page is built just for its "me" entry, since the first is asked for without
        // one; its single row is dropped.
        if (!me.empty()) page["me"] = Page(board, period, 1, true, me)["me"];
        pages.push_back(std::move(page));
      }
      boards.push_back({{"board", board}, {"periods", std::move(pages)}});
    }
    Reply(res, 200, Json{{"boards", std::move(boards)}});
  });

  server_.Post(R"(/v1/achievements/(.+))",
               [this](const httplib::Request& req, httplib::Response& res) {
                 std::lock_guard lock(mutex_);
                 const std::string player = Authorized(req);
                 if (player.empty()) return Error(res, 401, "unauthorized");
                 const std::string id = req.matches[1];
                 // Ids containing "chests_" cannot be unlocked by a client, and the 403 leaves the
                 // player's list as it was.
                 if (id.find("chests_") != std::string::npos)
                   return Error(res, 403, "server-unlocked");
                 auto& list = unlocks_[player];
                 // Unlocking twice keeps one entry and gives the same reply, so a client may
                 // repeat the request.
                 if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
                 Reply(res, 200, Json{{"unlocked", list}});
               });

  server_.Get("/v1/achievements", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string player = Authorized(req);
    if (player.empty()) return Error(res, 401, "unauthorized");
    Json list = Json::array();
    for (const std::string& id : unlocks_[player])
      list.push_back({{"id", id}, {"at", "2024-05-08T12:34:56Z"}});
    Reply(res, 200, Json{{"unlocked", list}});
  });

  // Needs no token or lock, but still passes the pre-routing step, so it is counted and can be
  // delayed or rate limited.
  server_.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200, Json{{"status", "ok"}, {"build", "fake"}});
  });
}

}  // namespace pinpick::test
