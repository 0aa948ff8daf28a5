#pragma once
// A small games server inside the test, on 127.0.0.1, that speaks the games server's API as the
// client uses it: players with tokens, runs, boards by period with ranks, achievements. It
// replays nothing: a "record" here is the text "board=ID score=N" (or "refuse=REASON"), made by
// FakeRecord, and its outcome is what it says. The tests can stop it and start it again on the
// same port, make it answer "pending" or "rate limited", and read what reached it.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace pinpick::test {

// A record the fake server takes: a win of `score` on `board` (empty: a chest without one).
std::vector<std::uint8_t> FakeRecord(const std::string& board, std::int64_t score,
                                     const std::string& salt = "");

class FakeGamesServer {
 public:
  FakeGamesServer();  // started
  ~FakeGamesServer();

  void Stop();
  void Start();  // again, on the same port
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  struct Run {
    std::string player;  // id
    std::string board;
    std::int64_t score = 0;
  };
  // Every player name by id, the runs accepted in the order they came, the unlocks by player.
  std::map<std::string, std::string> players();
  std::vector<Run> runs();
  std::vector<std::string> unlocks(const std::string& player);
  // The Authorization headers the server saw, and whether one came over a request the API does
  // not authenticate (registration, the top of a board).
  std::vector<std::string> tokensSeen();
  int requests() const { return requests_; }

  // The next `n` posted runs are answered 202 pending, each found done at its first poll.
  void AnswerPending(int n) { pending_ = n; }
  // The next request is answered 429 with Retry-After `seconds`.
  void RateLimitNext(int seconds) { rateLimit_ = seconds; }
  // Every request waits this long before it is answered (a slow network).
  void Delay(int ms) { delayMs_ = ms; }
  // A player and a best score, as another player's game would have left them.
  std::string AddPlayer(const std::string& name);
  void AddScore(const std::string& player, const std::string& board, std::int64_t score,
                const std::string& period = "");

 private:
  void Routes();
  nlohmann::json Page(const std::string& board, const std::string& period, int top, bool around,
                      const std::string& me);
  std::string Authorized(const httplib::Request& req);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::string> names_;    // id -> name
  std::map<std::string, std::string> tokens_;   // token -> id
  std::map<std::string, std::string> outcome_;  // record -> answer body
  std::vector<Run> runs_;
  // board -> period -> player -> best
  std::map<std::string, std::map<std::string, std::map<std::string, std::int64_t>>> best_;
  std::map<std::string, std::vector<std::string>> unlocks_;
  std::vector<std::string> authSeen_;
  int nextPlayer_ = 1, nextRun_ = 1;
  std::atomic<int> pending_{0}, rateLimit_{0}, delayMs_{0}, requests_{0};
};

}  // namespace pinpick::test
