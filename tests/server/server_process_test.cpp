// The games server as players meet it: the real pinpick-server process on a loopback port of its
// own with a data folder of its own, and runs played in the real game scene, posted as the game
// posts them, verified by the server's replay.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/gpgs_ids.h"
#include "services/run_record.h"
#include "support/run_maker.h"
#include "support/stores.h"

extern char** environ;

namespace {

using nlohmann::json;
using pinpick::test::LockPlan;
using pinpick::test::PlayLock;

constexpr const char* kInfinity3 = GPGSIds::leaderboard_infinity_chest__3;
constexpr const char* kStory = GPGSIds::leaderboard_normal_chest;
constexpr std::int64_t kSunday2359 = 1893974340000;  // 2030-01-06T23:59:00Z

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One pinpick-server process: started on a free port, stopped (SIGTERM) when it goes.
class ServerProcess {
 public:
  ServerProcess(const std::string& root, std::vector<std::string> flags) : root_(root) {
    std::vector<std::string> args = {PINPICK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir",
                                     root + "/data"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log_ = root + "/server-" + std::to_string(++started_) + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The port is in its "listening" line.
    const std::regex listening(R"re("event":"listening".*"port":([0-9]+))re");
    for (int i = 0; i < 400 && port_ == 0 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::smatch m;
      const std::string text = Log();
      if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(port_, 0) << "the server did not start:\n" << Log();
  }
  ~ServerProcess() { EXPECT_EQ(Stop(), 0) << Log(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // SIGTERM, then the exit status (SIGKILL after 20 s: a server that does not stop fails).
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 400; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status_ = -1;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60);
    return c;
  }

 private:
  std::string root_;
  std::string log_;
  pid_t pid_ = 0;
  int port_ = 0;
  int status_ = 0;
  static inline int started_ = 0;
};

class ServerProcessTest : public ::testing::TestWithParam<pinpick::test::StoreKind> {
 protected:
  void SetUp() override {
    root_ = (std::filesystem::temp_directory_path() / "pinpick-server-XXXXXX").string();
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    std::string why;
    if (!pinpick::test::MakeStorePlace(GetParam(), root_, &place_, &why)) GTEST_SKIP() << why;
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(root_);
  }

  ServerProcess& Start(std::vector<std::string> flags = {}) {
    server_.reset();
    // Tests post quickly from one address: only the limits under test are on.
    for (const char* flag :
         {"--workers", "--requests-per-minute", "--registrations-per-hour", "--runs-per-minute"}) {
      if (std::find(flags.begin(), flags.end(), flag) != flags.end()) continue;
      flags.push_back(flag);
      flags.push_back(std::string(flag) == "--workers" ? "2" : "0");
    }
    // The store of the test's kind, the same one across restarts.
    for (const auto& f : place_.Flags()) flags.push_back(f);
    server_ = std::make_unique<ServerProcess>(root_, flags);
    return *server_;
  }
  // A flag that sets the server's clock to unix_ms now.
  static std::string At(std::int64_t unix_ms) {
    return "--clock-offset=" + std::to_string((unix_ms - NowMs()) / 1000.0);
  }

  std::string Register(const std::string& name) {
    auto r = server_->Client().Post("/v1/players", json{{"name", name}}.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r ? json::parse(r->body, nullptr, false).value("token", "") : "";
  }
  httplib::Result PostRun(const std::string& token, const std::vector<std::uint8_t>& record) {
    return server_->Client().Post("/v1/runs", {{"Authorization", "Bearer " + token}},
                                  std::string(record.begin(), record.end()),
                                  "application/octet-stream");
  }
  json Post(const std::string& token, const std::vector<std::uint8_t>& record) {
    auto r = PostRun(token, record);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    return r ? json::parse(r->body, nullptr, false) : json();
  }
  json Get(const std::string& path, const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = server_->Client().Get(path, headers);
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : "no answer");
    return r ? json::parse(r->body, nullptr, false) : json();
  }

  static std::vector<std::uint8_t> Play(LockPlan plan) {
    std::string why;
    auto bytes = PlayLock(plan, &why);
    EXPECT_FALSE(bytes.empty()) << why;
    return bytes;
  }

  std::string root_;
  pinpick::test::StorePlace place_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_P(ServerProcessTest, WonRunsAreVerifiedRankedAndCountedOnce) {
  const auto five = Play({.chestType = 1, .difficulty = 3, .seed = 7, .hits = 5});
  const auto eight = Play({.chestType = 1, .difficulty = 3, .seed = 11, .hits = 8});
  Start();
  EXPECT_EQ(Get("/health")["build"], runs::Hex(runs::ThisBuild()));
  const std::string mara = Register("Mara");
  const std::string ann = Register("Ann");

  const json first = Post(mara, five);
  EXPECT_EQ(first["status"], "accepted") << first.dump();
  EXPECT_EQ(first["score"], 5);
  EXPECT_EQ(first["board"], kInfinity3);
  EXPECT_EQ(first["newBest"], true);
  EXPECT_EQ(first["rank"], 1);
  const json second = Post(ann, eight);
  EXPECT_EQ(second["score"], 8);
  EXPECT_EQ(second["rank"], 1);
  EXPECT_EQ(second["players"], 2);

  // Posted again (a retry of the outbox): the first outcome, counted once.
  EXPECT_EQ(Post(mara, five), first);
  // The same record from another player is not theirs.
  EXPECT_EQ(Post(ann, five)["reason"], "duplicate");

  const json board = Get(std::string("/v1/boards/") + kInfinity3 + "?period=day&top=10");
  EXPECT_EQ(board["players"], 2);
  ASSERT_EQ(board["rows"].size(), 2u) << board.dump();
  EXPECT_EQ(board["rows"][0]["name"], "Ann");
  EXPECT_EQ(board["rows"][0]["score"], 8);
  EXPECT_EQ(board["rows"][1]["name"], "Mara");
  const json around = Get(std::string("/v1/boards/") + kInfinity3 + "?around=me&top=1", mara);
  EXPECT_EQ(around["me"], (json{{"rank", 2}, {"score", 5}}));
  EXPECT_EQ(around["rows"][0]["name"], "Mara");

  // The run behind a top row can be fetched and watched: the very bytes posted.
  auto record =
      server_->Client().Get("/v1/runs/" + std::to_string(second["run"].get<int>()) + "/record");
  ASSERT_TRUE(record && record->status == 200);
  EXPECT_EQ(record->body, std::string(eight.begin(), eight.end()));
  EXPECT_EQ(record->get_header_value("Content-Type"), "application/octet-stream");

  // Nothing secret reaches the log, and every line of it is JSON.
  const std::string log = server_->Log();
  EXPECT_EQ(log.find(mara), std::string::npos);
  EXPECT_EQ(log.find(ann), std::string::npos);
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(json::parse(line, nullptr, false).is_object()) << line;
}

TEST_P(ServerProcessTest, RunsAreRefusedForEachReason) {
  const auto won = Play({.chestType = 1, .difficulty = 3, .seed = 7, .hits = 3});
  // Another build: the record's build id (after the magic and the version) changed.
  auto other_build = won;
  other_build[5] ^= 0xff;
  // A record that goes on after its lock has ended does not replay.
  auto record = runs::Decode(won);
  ASSERT_TRUE(record);
  record->steps.back().frames += 30;
  const auto diverged = runs::Encode(*record);
  const auto truncated = std::vector<std::uint8_t>(won.begin(), won.begin() + won.size() / 2);
  const auto automatic = Play({.chestType = 0, .difficulty = 0, .autoWin = true});
  const auto failed = Play({.chestType = 0, .difficulty = 0, .hits = 1});

  Start();
  const std::string token = Register("Mara");
  struct Case {
    const std::vector<std::uint8_t>* record;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{&other_build, "build"},
                                         {&diverged, "diverged"},
                                         {&truncated, "bad-record"},
                                         {&automatic, "autoWin"},
                                         {&failed, "not-a-win"}}) {
    const json answer = Post(token, *c.record);
    EXPECT_EQ(answer["status"], "refused") << c.reason << ": " << answer.dump();
    EXPECT_EQ(answer["reason"], c.reason) << answer.dump();
  }
  EXPECT_EQ(Get(std::string("/v1/boards/") + kStory)["players"], 0);
  EXPECT_EQ(Get(std::string("/v1/boards/") + kInfinity3)["players"], 0);
  // The good record still counts: none of the refused ones was taken for it.
  EXPECT_EQ(Post(token, won)["status"], "accepted");

  auto metrics = server_->Client().Get("/metrics");
  ASSERT_TRUE(metrics && metrics->status == 200);
  for (const char* reason : {"build", "diverged", "bad-record", "autoWin", "not-a-win"})
    EXPECT_NE(
        metrics->body.find(std::string("pinpick_refusals_total{reason=\"") + reason + "\"} 1"),
        std::string::npos)
        << reason << "\n"
        << metrics->body;
  EXPECT_NE(metrics->body.find("pinpick_replays_total{result=\"accepted\"} 1"), std::string::npos);
  EXPECT_NE(metrics->body.find("pinpick_queue_depth 0"), std::string::npos);
  EXPECT_NE(metrics->body.find("pinpick_request_seconds_bucket{route=\"runs\",le=\"+Inf\"} 6"),
            std::string::npos)
      << metrics->body;
}

TEST_P(ServerProcessTest, TiesPagesAndPeriodsByTheServersClock) {
  // Three players on one board, two of them tied: the earlier post ranks first.
  const auto three = Play({.chestType = 1, .difficulty = 3, .seed = 3, .hits = 3});
  const auto four_a = Play({.chestType = 1, .difficulty = 3, .seed = 5, .hits = 4});
  const auto four_b = Play({.chestType = 1, .difficulty = 3, .seed = 9, .hits = 4});
  const auto two = Play({.chestType = 1, .difficulty = 3, .seed = 13, .hits = 2});
  Start({At(kSunday2359)});
  const std::string a = Register("A"), b = Register("B"), c = Register("C"), d = Register("D");
  Post(c, four_b);
  Post(b, four_a);
  Post(a, three);
  const std::string top = std::string("/v1/boards/") + kInfinity3 + "?top=3";
  auto names = [&](const json& page) {
    std::vector<std::string> out;
    for (const auto& row : page["rows"]) out.push_back(row["name"]);
    return out;
  };
  EXPECT_EQ(names(Get(top)), (std::vector<std::string>{"C", "B", "A"}));
  // The page around the player at the top, in the middle and at the bottom.
  const std::string around = std::string("/v1/boards/") + kInfinity3 + "?around=me&top=2";
  EXPECT_EQ(names(Get(around, c)), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(names(Get(around, b)), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(names(Get(around, a)), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(Get(around, a)["me"]["rank"], 3);

  // Monday 00:01: a new day and week on the same database; all time keeps them.
  Start({At(kSunday2359 + 2 * 60'000)});
  for (const char* period : {"day", "week"})
    EXPECT_EQ(Get(std::string("/v1/boards/") + kInfinity3 + "?period=" + period)["players"], 0)
        << period;
  const json late = Post(d, two);
  EXPECT_EQ(late["periods"]["day"]["rank"], 1);
  EXPECT_EQ(late["periods"]["all"]["rank"], 4);
  EXPECT_EQ(names(Get(std::string("/v1/boards/") + kInfinity3 + "?period=week")),
            (std::vector<std::string>{"D"}));
  EXPECT_EQ(Get(std::string("/v1/boards/") + kInfinity3)["players"], 4);
}

TEST_P(ServerProcessTest, ARunWaitsInTheQueueAcrossARestart) {
  const auto won = Play({.chestType = 1, .difficulty = 3, .seed = 7, .hits = 3});
  // No worker: the answer is pending once its short wait is over.
  Start({"--workers", "0", "--answer-wait", "0.2"});
  const std::string token = Register("Mara");
  auto r = PostRun(token, won);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 202) << r->body;
  const json pending = json::parse(r->body, nullptr, false);
  EXPECT_EQ(pending["status"], "pending");
  const std::string run = "/v1/runs/" + std::to_string(pending["run"].get<int>());
  auto metrics = server_->Client().Get("/metrics");
  EXPECT_NE(metrics->body.find("pinpick_queue_depth 1"), std::string::npos);

  // Started again with a worker, the server replays what waited.
  Start({"--workers", "1"});
  json answer;
  for (int i = 0; i < 200; ++i) {
    auto g = server_->Client().Get(run, {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(g);
    answer = json::parse(g->body, nullptr, false);
    if (g->status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answer["status"], "accepted") << answer.dump();
  EXPECT_EQ(answer["score"], 3);
}

TEST_P(ServerProcessTest, LimitsAndBadRequestsOverTheWire) {
  const auto won = Play({.chestType = 1, .difficulty = 3, .seed = 7, .hits = 3});
  Start({"--runs-per-minute", "1"});
  const std::string token = Register("Mara");
  auto cli = server_->Client();
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

  // A run per minute (a burst of two): the third post waits.
  EXPECT_EQ(PostRun(token, won)->status, 200);
  EXPECT_EQ(PostRun(token, won)->status, 200);
  auto limited = PostRun(token, won);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  ASSERT_TRUE(limited->has_header("Retry-After"));
  EXPECT_GE(std::stoi(limited->get_header_value("Retry-After")), 1);

  struct Case {
    std::string name;
    httplib::Result result;
    int status;
  };
  std::vector<Case> cases;
  cases.push_back({"a body over the record cap",
                   cli.Post("/v1/runs", auth, std::string(runs::kMaxRecordBytes + 1, 'x'),
                            "application/octet-stream"),
                   413});
  cases.push_back({"JSON as a run", cli.Post("/v1/runs", auth, "{}", "application/json"), 415});
  cases.push_back({"no JSON", cli.Post("/v1/players", "{\"name\":", "application/json"), 400});
  cases.push_back(
      {"a name too long",
       cli.Post("/v1/players", R"({"name":"abcdefghijklmnopqrstuvwxyz"})", "application/json"),
       400});
  cases.push_back(
      {"a bad token", cli.Get("/v1/achievements", {{"Authorization", "Bearer x"}}), 401});
  cases.push_back({"a method the route does not take", cli.Delete("/v1/runs"), 405});
  cases.push_back({"no such route", cli.Get("/v2/anything"), 404});
  cases.push_back({"a target too long", cli.Get("/v1/boards/" + std::string(9000, 'a')), 414});
  cases.push_back({"a bad escape", cli.Get("/v1/boards/%zz"), 400});
  for (auto& c : cases) {
    ASSERT_TRUE(c.result) << c.name;
    EXPECT_EQ(c.result->status, c.status) << c.name << ": " << c.result->body;
    // Every refusal says why, in the API's form.
    EXPECT_TRUE(json::parse(c.result->body, nullptr, false).contains("error"))
        << c.name << ": " << c.result->body;
  }
  // The server is still there, and wrote nothing for them.
  EXPECT_EQ(Get("/health")["status"], "ok");
  EXPECT_EQ(Get("/v1/achievements", token)["unlocked"].size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerProcessTest, pinpick::test::kEveryStore,
                         pinpick::test::StoreKindName);

}  // namespace
