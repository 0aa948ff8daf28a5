// The games server's API apart from its transport: each of the stores, and a verifier that takes
// its verdict from the record's text, so that boards, ties, periods and refusals can be laid out
// exactly. The real replay behind a real server process: server_process_test.cpp.

#include "server/api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/log.h"
#include "server/store_open.h"
#include "services/gpgs_ids.h"
#include "support/stores.h"

namespace {

using nlohmann::json;
using server::Api;
using server::ApiRequest;
using server::ApiResponse;

constexpr const char* kStory = GPGSIds::leaderboard_normal_chest;
constexpr const char* kInfinity3 = GPGSIds::leaderboard_infinity_chest__3;
// 2030-01-06 is a Sunday: its last minute and the Monday after it end a day and a week.
constexpr std::int64_t kSunday2359 = 1893974340000;  // 2030-01-06T23:59:00Z

// Verdicts from the record's text: "win BOARD SCORE", "lose", "auto", or a refusal reason
// ("build", "diverged", "bad-record"). What follows a '~' only makes the bytes differ: the same
// run recorded twice.
class TextVerifier final : public server::Verifier {
 public:
  std::string BuildId() const override { return "test-build"; }
  server::Verdict Verify(std::span<const std::uint8_t> record) override {
    std::string text(record.begin(), record.end());
    const std::string run = text.substr(0, text.find('~'));
    server::Verdict v;
    v.digest = "state:" + run;
    char board[128] = {};
    long long score = 0;
    if (std::sscanf(run.c_str(), "win %127s %lld", board, &score) == 2) {  // "#..." may follow
      v.kind = server::Verdict::Kind::kReplayed;
      v.won = true;
      v.board = std::string(board) == "-" ? "" : board;
      v.score = score;
    } else if (run == "lose" || run == "auto") {
      v.kind = server::Verdict::Kind::kReplayed;
      v.autoWin = run == "auto";
      v.won = run == "auto";
      v.board = kStory;
      v.score = 3;
    } else {
      v.reason = run;
      v.message = "refused: " + run;
    }
    return v;
  }
};

class ApiTest : public ::testing::TestWithParam<pinpick::test::StoreKind> {
 protected:
  void SetUp() override {
    server::log::SetEnabled(false);
    std::string why;
    folder_ = pinpick::test::MakeTempFolder("api");
    pinpick::test::StorePlace place;
    if (!pinpick::test::MakeStorePlace(GetParam(), folder_, &place, &why)) GTEST_SKIP() << why;
    opened_ = server::OpenStore({place.db, place.ranks}, clock_, &why);
    ASSERT_TRUE(opened_.store) << why;
    store_ = opened_.store.get();
    SetNow(kSunday2359);
    server::ApiOptions unlimited;
    unlimited.requestsPerMinute = unlimited.registrationsPerHour = unlimited.runsPerMinute = 0;
    Make(unlimited);
  }

  void TearDown() override {
    api_.reset();
    opened_ = {};
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    server::log::SetEnabled(true);
  }

  void Make(server::ApiOptions options) {
    options.buildId = "test-build";
    if (options.allowedOrigins.empty()) options.allowedOrigins = {"http://localhost:8080"};
    api_ = std::make_unique<Api>(*store_, clock_, metrics_, nullptr, options, &verifier_);
  }

  void SetNow(std::int64_t unix_ms) {
    clock_.SetOffsetMs(0);
    clock_.SetOffsetMs(unix_ms - clock_.NowMs());
  }

  ApiResponse Call(const std::string& method, const std::string& target,
                   const std::string& token = "", const std::string& body = "",
                   const std::string& type = "application/json") {
    ApiRequest r;
    r.method = method;
    r.target = target;
    if (!token.empty()) r.authorization = "Bearer " + token;
    r.contentType = body.empty() ? "" : type;
    r.body = body;
    r.remoteAddr = address_;
    return api_->Handle(r);
  }

  static json Body(const ApiResponse& r) { return json::parse(r.body, nullptr, false); }

  std::string Register(const std::string& name) {
    auto r = Call("POST", "/v1/players", "", json{{"name", name}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return Body(r).value("token", "");
  }

  json Post(const std::string& token, const std::string& record) {
    auto r = Call("POST", "/v1/runs", token, record, "application/octet-stream");
    EXPECT_EQ(r.status, 200) << r.body;
    return Body(r);
  }

  json Board(const std::string& query, const std::string& token = "") {
    auto r = Call("GET", "/v1/boards/" + query, token);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    return Body(r);
  }

  // "name:score" for each row.
  static std::vector<std::string> Rows(const json& page) {
    std::vector<std::string> rows;
    for (const auto& row : page["rows"])
      rows.push_back(std::to_string(row["rank"].get<int>()) + "." + row["name"].get<std::string>() +
                     ":" + std::to_string(row["score"].get<int>()));
    return rows;
  }

  std::string folder_;
  server::Clock clock_;
  server::OpenedStore opened_;
  server::Store* store_ = nullptr;
  server::Metrics metrics_;
  TextVerifier verifier_;
  std::unique_ptr<Api> api_;
  std::string address_ = "127.0.0.1";
};

TEST_P(ApiTest, NamesFollowTheGamesRuleAndAreUniqueIgnoringCase) {
  EXPECT_EQ(Register("Mara").size(), 64u);
  EXPECT_FALSE(Register("Émile").empty());
  // 24 characters of two bytes each: characters count, not bytes.
  std::string long_name;
  for (int i = 0; i < 24; ++i) long_name += "é";
  EXPECT_FALSE(Register(long_name).empty());
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"name":"mARA"})", 409, "name-taken"},
      {R"({"name":"  mara "})", 409, "name-taken"},  // trimmed, then compared
      {R"({"name":"éMILE"})", 409, "name-taken"},    // case folded beyond ASCII
      {R"({"name":""})", 400, "bad-name"},
      {R"({"name":"   "})", 400, "bad-name"},
      {R"({"name":"abcdefghijklmnopqrstuvwxy"})", 400, "bad-name"},  // 25 characters
      {R"({"name":"tab\there"})", 400, "bad-name"},
      {"{\"name\":\"\xc3\x28\"}", 400, "bad-request"},  // not UTF-8: no JSON at all
      {R"({"name":"bell\u0007"})", 400, "bad-name"},
      {R"({"name":42})", 400, "bad-request"},
      {R"({"name":"Ann","admin":true})", 400, "bad-request"},
      {R"(["Ann"])", 400, "bad-request"},
      {R"({"name":"Ann")", 400, "bad-request"},
      {"", 415, "media-type"},
      {std::string(5000, ' '), 413, "too-large"},
  };
  for (const Case& c : cases) {
    auto r = Call("POST", "/v1/players", "", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(Body(r).value("error", ""), c.error) << c.body;
  }
  // Nothing was written by the refusals: the next player is the fourth.
  auto r = Call("POST", "/v1/players", "", R"({"name":"Ann"})");
  EXPECT_EQ(Body(r)["player"], 4) << r.body;
}

TEST_P(ApiTest, EveryAuthenticatedRouteRefusesAMissingOrUnknownToken) {
  const std::string token = Register("Mara");
  const std::string unknown(64, 'a');
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/v1/players/me"},
           {"POST", "/v1/runs"},
           {"GET", "/v1/runs/1"},
           {"GET", "/v1/achievements"},
           {"POST", "/v1/achievements/pinpick.achievement.welcome"},
           {"GET", "/v1/boards/pinpick.leaderboard.story_chest?around=me"}}) {
    for (const std::string& header : std::vector<std::string>{
             "", "Bearer " + unknown, "Bearer short", "Basic " + token, token}) {
      ApiRequest req;
      req.method = method;
      req.target = target;
      req.authorization = header;
      req.remoteAddr = "127.0.0.1";
      EXPECT_EQ(api_->Handle(req).status, 401) << method << " " << target << " [" << header << "]";
    }
  }
  auto me = Call("GET", "/v1/players/me", token);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(Body(me)["name"], "Mara");
  // The scheme's case does not matter.
  ApiRequest req;
  req.method = "GET";
  req.target = "/v1/players/me";
  req.authorization = "bearer " + token;
  EXPECT_EQ(api_->Handle(req).status, 200);
}

TEST_P(ApiTest, RunsAreAnsweredByTheirReplayAndCountedOnce) {
  const std::string mara = Register("Mara");
  const std::string ann = Register("Ann");
  const json won = Post(mara, std::string("win ") + kInfinity3 + " 57");
  EXPECT_EQ(won["status"], "accepted");
  EXPECT_EQ(won["score"], 57);
  EXPECT_EQ(won["board"], kInfinity3);
  EXPECT_EQ(won["newBest"], true);
  EXPECT_EQ(won["rank"], 1);
  EXPECT_EQ(won["players"], 1);
  EXPECT_EQ(won["periods"]["day"]["rank"], 1);

  // The same bytes again: the first outcome, and the board still holds one row.
  EXPECT_EQ(Post(mara, std::string("win ") + kInfinity3 + " 57"), won);
  // By another player: refused; and so is another record of the very same run.
  EXPECT_EQ(Post(ann, std::string("win ") + kInfinity3 + " 57")["reason"], "duplicate");
  EXPECT_EQ(Post(ann, std::string("win ") + kInfinity3 + " 57~again")["reason"], "duplicate");
  EXPECT_EQ(Board(std::string(kInfinity3))["players"], 1);

  // A lower score is verified but no new best; the rank is that of the best.
  const json lower = Post(mara, std::string("win ") + kInfinity3 + " 12");
  EXPECT_EQ(lower["status"], "accepted");
  EXPECT_EQ(lower["newBest"], false);
  EXPECT_EQ(lower["rank"], 1);
  EXPECT_EQ(Board(std::string(kInfinity3))["rows"][0]["score"], 57);

  struct Case {
    std::string record;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{"build", "build"},
                                         {"diverged", "diverged"},
                                         {"bad-record", "bad-record"},
                                         {"auto", "autoWin"},
                                         {"lose", "not-a-win"}}) {
    const json refused = Post(ann, c.record);
    EXPECT_EQ(refused["status"], "refused") << c.record;
    EXPECT_EQ(refused["reason"], c.reason) << c.record;
    EXPECT_FALSE(refused.value("message", "").empty()) << c.record;
    // Posted again: the same answer.
    EXPECT_EQ(Post(ann, c.record), refused) << c.record;
  }
  EXPECT_EQ(Board(kStory)["players"], 0);  // the lost and the automatic runs rank nowhere

  // A win on a chest without a board is a verified win all the same.
  const json boardless = Post(ann, "win - 9");
  EXPECT_EQ(boardless["status"], "accepted");
  EXPECT_TRUE(boardless["board"].is_null());
  EXPECT_TRUE(boardless["rank"].is_null());

  // Its outcome can be asked again, by its player only.
  const std::string run = std::to_string(won["run"].get<int>());
  auto again = Call("GET", "/v1/runs/" + run, mara);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(Body(again), won);
  EXPECT_EQ(Call("GET", "/v1/runs/" + run, ann).status, 404);
  EXPECT_EQ(Call("GET", "/v1/runs/999", mara).status, 404);
  EXPECT_EQ(Call("GET", "/v1/runs/-1", mara).status, 404);

  const std::string metrics = Call("GET", "/metrics").body;
  EXPECT_NE(metrics.find("pinpick_refusals_total{reason=\"duplicate\"} 2"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("pinpick_replays_total{result=\"accepted\"} 3"), std::string::npos)
      << metrics;
}

TEST_P(ApiTest, RunBodiesOfEveryKindAreRefusedWithNothingWritten) {
  const std::string token = Register("Mara");
  struct Case {
    std::string body;
    std::string type;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"", "application/octet-stream", 400},
           {"win x 1", "application/json", 415},
           {"win x 1", "", 415},
           {"win x 1", "text/plain", 415},
           {std::string(runs::kMaxRecordBytes + 1, 'x'), "application/octet-stream", 413}}) {
    ApiRequest r;
    r.method = "POST";
    r.target = "/v1/runs";
    r.authorization = "Bearer " + token;
    r.contentType = c.type;
    r.body = c.body;
    r.remoteAddr = "127.0.0.1";
    EXPECT_EQ(api_->Handle(r).status, c.status) << c.type << " " << c.body.size();
  }
  EXPECT_EQ(store_->QueueDepth(), 0);
  // The first run posted after them is run 1.
  EXPECT_EQ(Post(token, std::string("win ") + kStory + " 5")["run"], 1);
  // A media type's parameters and case do not matter.
  auto r = Call("POST", "/v1/runs", token, std::string("win ") + kStory + " 6",
                "Application/Octet-Stream; x=1");
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST_P(ApiTest, PagesRankTiesByTheEarlierScoreAndCenterOnThePlayer) {
  // Twelve players; scores 10, 20, ... 120, and two ties at 50 posted a minute apart.
  std::vector<std::string> tokens;
  for (int i = 1; i <= 12; ++i) {
    std::string name = "P";
    name += std::to_string(i);  // not "P" + ...: GCC 12 warns of an overlap that cannot be
    tokens.push_back(Register(name));
    SetNow(kSunday2359 - 3'600'000 + i * 60'000);
    const int score = i == 7 ? 50 : i == 8 ? 50 : i * 10;
    Post(tokens.back(),
         std::string("win ") + kStory + " " + std::to_string(score) + "#" + std::to_string(i));
  }
  // 120 ... 90, 60, then the 50s: P5 (posted first), P7, P8; then 40 ... 10.
  EXPECT_EQ(Rows(Board(std::string(kStory) + "?top=3")),
            (std::vector<std::string>{"1.P12:120", "2.P11:110", "3.P10:100"}));
  const json top = Board(std::string(kStory) + "?top=100");
  EXPECT_EQ(top["players"], 12);
  EXPECT_EQ(Rows(top)[4], "5.P6:60");
  EXPECT_EQ(Rows(top)[5], "6.P5:50");
  EXPECT_EQ(Rows(top)[6], "7.P7:50");
  EXPECT_EQ(Rows(top)[7], "8.P8:50");
  EXPECT_EQ(top["rows"].size(), 12u);

  // The page around a player: in the middle, at the top and at the bottom of the board.
  struct Case {
    int player;  // index into tokens
    int count;
    std::vector<std::string> rows;
    int rank;
  };
  for (const Case& c : std::vector<Case>{
           {6, 3, {"6.P5:50", "7.P7:50", "8.P8:50"}, 7},         // P7, middle
           {11, 3, {"1.P12:120", "2.P11:110", "3.P10:100"}, 1},  // P12, top
           {0, 3, {"10.P3:30", "11.P2:20", "12.P1:10"}, 12},     // P1, bottom
           {0, 4, {"9.P4:40", "10.P3:30", "11.P2:20", "12.P1:10"}, 12},
           {5, 4, {"4.P9:90", "5.P6:60", "6.P5:50", "7.P7:50"}, 5},
       }) {
    const json page =
        Board(std::string(kStory) + "?around=me&top=" + std::to_string(c.count), tokens[c.player]);
    EXPECT_EQ(Rows(page), c.rows) << "player " << c.player + 1;
    EXPECT_EQ(page["me"]["rank"], c.rank) << "player " << c.player + 1;
  }
  // Without a score there: the top rows, and "me" is null.
  const std::string none = Register("Nobody");
  const json page = Board(std::string(kStory) + "?around=me&top=2", none);
  EXPECT_EQ(Rows(page), (std::vector<std::string>{"1.P12:120", "2.P11:110"}));
  EXPECT_TRUE(page["me"].is_null());
}

TEST_P(ApiTest, PeriodsRollOverByTheServersClock) {
  const std::string mara = Register("Mara");
  const std::string ann = Register("Ann");
  const std::string bo = Register("Bo");
  // Sunday 23:59: Mara. Monday 00:01: a new day and a new week; Ann. Tuesday: Bo.
  Post(mara, std::string("win ") + kStory + " 30");
  SetNow(kSunday2359 + 2 * 60'000);
  const json ann_run = Post(ann, std::string("win ") + kStory + " 20");
  EXPECT_EQ(ann_run["periods"]["all"]["rank"], 2);
  EXPECT_EQ(ann_run["periods"]["week"]["rank"], 1);
  EXPECT_EQ(ann_run["periods"]["day"]["players"], 1);
  SetNow(kSunday2359 + 24 * 3'600'000 + 2 * 60'000);
  Post(bo, std::string("win ") + kStory + " 10");
  auto names = [&](const std::string& period) {
    std::vector<std::string> out;
    const json page = Board(std::string(kStory) + "?period=" + period);
    for (const auto& row : page["rows"]) out.push_back(row["name"]);
    return out;
  };
  EXPECT_EQ(names("all"), (std::vector<std::string>{"Mara", "Ann", "Bo"}));
  EXPECT_EQ(names("week"), (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_EQ(names("day"), (std::vector<std::string>{"Bo"}));
  // Next Monday: the week and the day are empty again, all time keeps everyone.
  SetNow(kSunday2359 + 7 * 24 * 3'600'000 + 2 * 60'000);
  EXPECT_EQ(Board(std::string(kStory) + "?period=week")["players"], 0);
  EXPECT_EQ(Board(std::string(kStory) + "?period=day")["players"], 0);
  EXPECT_EQ(Board(std::string(kStory) + "?period=all")["players"], 3);
}

TEST_P(ApiTest, TheLeaderboardsAnswerHoldsEveryBoardAndPeriodAsItsOwnPagesDo) {
  const std::string mara = Register("Mara");
  const std::string ann = Register("Ann");
  const std::string bo = Register("Bo");
  Post(mara, std::string("win ") + kStory + " 30");
  SetNow(kSunday2359 + 2 * 60'000);  // Monday: a new day and week
  Post(ann, std::string("win ") + kStory + " 20");
  SetNow(kSunday2359 + 24 * 3'600'000 + 2 * 60'000);  // Tuesday
  Post(bo, std::string("win ") + kStory + " 10");

  auto r = Call("GET", "/v1/leaderboards?top=2", ann);
  ASSERT_EQ(r.status, 200) << r.body;
  const json all = Body(r);
  ASSERT_EQ(all["boards"].size(), 11u);
  std::size_t story = 0;
  while (story < 11 && all["boards"][story]["board"] != kStory) ++story;
  ASSERT_LT(story, 11u);
  const json& periods = all["boards"][story]["periods"];
  ASSERT_EQ(periods.size(), 3u);
  // Ann: second of all time, first of the week, no score today.
  const std::vector<std::string> names{"day", "week", "all"};
  const std::vector<json> mine{nullptr, json{{"rank", 1}, {"score", 20}},
                               json{{"rank", 2}, {"score", 20}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const json page = Board(std::string(kStory) + "?top=2&period=" + names[i]);
    EXPECT_EQ(periods[i]["period"], names[i]);
    EXPECT_EQ(periods[i]["rows"], page["rows"]) << names[i];
    EXPECT_EQ(periods[i]["players"], page["players"]) << names[i];
    EXPECT_EQ(periods[i]["me"], mine[i]) << names[i];
  }
  // Without a token: the same rows and no "me"; the rows asked for are bounded.
  const json anonymous = Body(Call("GET", "/v1/leaderboards?top=2"));
  EXPECT_EQ(anonymous["boards"][story]["periods"][2]["rows"], periods[2]["rows"]);
  EXPECT_FALSE(anonymous["boards"][story]["periods"][2].contains("me"));
  for (const char* query : {"?top=0", "?top=26", "?top=2&top=3", "?period=day"})
    EXPECT_EQ(Call("GET", std::string("/v1/leaderboards") + query).status, 400) << query;
  EXPECT_EQ(Call("POST", "/v1/leaderboards").status, 405);
}

TEST_P(ApiTest, BoardQueriesAreValidated) {
  for (const char* query :
       {"?period=month", "?period=", "?top=0", "?top=101", "?top=1e2", "?top=-1", "?top= 5",
        "?top=5&top=6", "?around=you", "?color=red", "?top=99999999999999999999"}) {
    auto r = Call("GET", std::string("/v1/boards/") + kStory + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(Body(r)["error"], "bad-request") << query;
  }
  EXPECT_EQ(Call("GET", "/v1/boards/pinpick.leaderboard.nothing").status, 404);
  EXPECT_EQ(Call("GET", std::string("/v1/boards/") + kStory + "/").status, 404);
  EXPECT_EQ(Call("GET", "/v1/boards/pinpick.leaderboard.story%5Fchest?top=%31").status, 200);
  EXPECT_EQ(Body(Call("GET", "/v1/boards"))["boards"].size(), 11u);
}

TEST_P(ApiTest, WinAchievementsAreTheServersAndTheOthersTheGames) {
  const std::string token = Register("Mara");
  const std::string welcome = GPGSIds::achievement_welcome;
  auto r = Call("POST", "/v1/achievements/" + welcome, token);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Body(r)["unlocked"], json::array({welcome}));
  EXPECT_EQ(Call("POST", "/v1/achievements/" + welcome, token, "{}").status, 200);
  EXPECT_EQ(Call("POST", "/v1/achievements/" + welcome, token, R"({"x":1})").status, 400);
  EXPECT_EQ(Call("POST", "/v1/achievements/pinpick.achievement.nothing", token).status, 404);
  EXPECT_EQ(Call("POST", std::string("/v1/achievements/") + GPGSIds::achievement_10, token).status,
            403);

  // Ten verified wins unlock the first; losses and refusals count for nothing.
  Post(token, "lose");
  Post(token, "auto");
  for (int i = 0; i < 10; ++i) {
    auto unlocked = Body(Call("GET", "/v1/achievements", token))["unlocked"];
    EXPECT_EQ(unlocked.size(), 1u) << "after " << i << " wins";
    Post(token, "win - " + std::to_string(i));
  }
  const json unlocked = Body(Call("GET", "/v1/achievements", token))["unlocked"];
  ASSERT_EQ(unlocked.size(), 2u);
  EXPECT_EQ(unlocked[0]["id"], welcome);
  EXPECT_EQ(unlocked[1]["id"], GPGSIds::achievement_10);
  EXPECT_EQ(unlocked[1]["at"].get<std::string>().substr(0, 18), "2030-01-06T23:59:0");
}

TEST_P(ApiTest, RateLimitsAnswer429WithRetryAfter) {
  server::ApiOptions options;
  options.runsPerMinute = 2;
  options.runBurst = 2;
  options.registrationsPerHour = 60;
  options.registrationBurst = 2;
  options.requestsPerMinute = 60;
  options.requestBurst = 7;
  Make(options);
  const std::string token = Register("Mara");
  Register("Ann");
  auto third = Call("POST", "/v1/players", "", R"({"name":"Bo"})");
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(Body(third)["error"], "rate-limited");
  // Runs per player: the third within the minute waits about 30 s.
  Post(token, std::string("win ") + kStory + " 1");
  Post(token, std::string("win ") + kStory + " 2");
  auto run = Call("POST", "/v1/runs", token, std::string("win ") + kStory + " 3",
                  "application/octet-stream");
  EXPECT_EQ(run.status, 429);
  bool retry_after = false;
  for (const auto& [name, value] : run.headers)
    if (name == "Retry-After") retry_after = std::stoi(value) >= 29 && std::stoi(value) <= 30;
  EXPECT_TRUE(retry_after);
  // The address's budget: two more calls, then none; another address has its own.
  EXPECT_EQ(Call("GET", "/v1/boards").status, 200);
  EXPECT_EQ(Call("GET", "/v1/boards").status, 429);
  EXPECT_EQ(Call("GET", "/health").status, 200);  // health is never limited
  address_ = "127.0.0.2";
  EXPECT_EQ(Call("GET", "/v1/boards").status, 200);
  // A minute later the runs are back.
  SetNow(kSunday2359 + 60'000);
  address_ = "127.0.0.1";
  EXPECT_EQ(Post(token, std::string("win ") + kStory + " 3")["status"], "accepted");
}

// Behind a reverse proxy every request comes from the proxy's address: the one it names is
// limited instead, and only when it is a proxy the server was told of.
TEST_P(ApiTest, ARequestThroughATrustedProxyIsLimitedByItsClientsAddress) {
  server::ApiOptions options;
  options.requestsPerMinute = 60;
  options.requestBurst = 2;
  options.trustedProxies = {"127.0.0.1"};
  Make(options);
  auto via = [&](const std::string& from, const std::string& forwarded) {
    ApiRequest r;
    r.method = "GET";
    r.target = "/v1/boards";
    r.remoteAddr = from;
    r.forwardedFor = forwarded;
    return api_->Handle(r).status;
  };
  // Two clients through the proxy: a budget of two each.
  for (const char* client : {"203.0.113.7", "2001:db8::1"}) {
    EXPECT_EQ(via("127.0.0.1", client), 200) << client;
    EXPECT_EQ(via("127.0.0.1", std::string("10.9.9.9, ") + client), 200) << client;
    EXPECT_EQ(via("127.0.0.1", client), 429) << client;
  }
  // Anyone else's header is ignored: 198.51.100.1 cannot pose as a fresh client.
  EXPECT_EQ(via("198.51.100.1", "192.0.2.1"), 200);
  EXPECT_EQ(via("198.51.100.1", "192.0.2.2"), 200);
  EXPECT_EQ(via("198.51.100.1", "192.0.2.3"), 429);
  // A header that names no address leaves the proxy's own (a budget of two, not yet touched).
  EXPECT_EQ(via("127.0.0.1", "unknown"), 200);
  EXPECT_EQ(via("127.0.0.1", "203.0.113.7, not-an-address"), 200);
  EXPECT_EQ(via("127.0.0.1", ""), 429);
  for (const char* bad : {"", " ", "1.2.3", "1.2.3.4.5", "::g", "1.2.3.4:80", "a b", "1.2.3.4,"})
    EXPECT_EQ(server::LastForwardedAddress(bad), "") << bad;
  EXPECT_EQ(server::LastForwardedAddress("1.2.3.4, \t5.6.7.8 "), "5.6.7.8");
}

TEST_P(ApiTest, CrossOriginAnswersOnlyToldOrigins) {
  for (const auto& [origin, allowed] : std::vector<std::pair<std::string, bool>>{
           {"http://localhost:8080", true}, {"http://evil.example", false}, {"", false}}) {
    ApiRequest r;
    r.method = "OPTIONS";
    r.target = "/v1/runs";
    r.origin = origin;
    const ApiResponse pre = api_->Handle(r);
    EXPECT_EQ(pre.status, allowed ? 204 : 403) << origin;
    r.method = "GET";
    r.target = "/health";
    bool header = false, exposed = false;
    for (const auto& [name, value] : api_->Handle(r).headers) {
      header = header || (name == "Access-Control-Allow-Origin" && value == origin);
      // A page waits out a rate limit only if it may read the header that says how long.
      exposed = exposed || (name == "Access-Control-Expose-Headers" && value == "Retry-After");
    }
    EXPECT_EQ(header, allowed) << origin;
    EXPECT_EQ(exposed, allowed) << origin;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ApiTest, pinpick::test::kEveryStore, pinpick::test::StoreKindName);

TEST(ServerTarget, PathsAndQueriesAreDecodedOrRefused) {
  server::Target t;
  ASSERT_TRUE(server::ParseTarget("/v1/boards/a%2Eb?top=5&period=day&&x", &t));
  EXPECT_EQ(t.segments, (std::vector<std::string>{"v1", "boards", "a.b"}));
  ASSERT_EQ(t.query.size(), 3u);
  EXPECT_EQ(t.query[0], (std::pair<std::string, std::string>{"top", "5"}));
  EXPECT_EQ(t.query[2], (std::pair<std::string, std::string>{"x", ""}));
  for (const char* bad :
       {"", "v1/boards", "/v1/%zz", "/v1/%4", "/v1/a%00b", "/v1/..", "/v1/a%2Fb", "/v1/x?a=%"}) {
    EXPECT_FALSE(server::ParseTarget(bad, &t)) << bad;
  }
}

TEST(ServerClock, PeriodKeysStartWeeksOnMondayUtc) {
  EXPECT_EQ(server::KeysAt(kSunday2359).week, "week-2029-12-31");
  EXPECT_EQ(server::KeysAt(kSunday2359).day, "day-2030-01-06");
  EXPECT_EQ(server::KeysAt(kSunday2359 + 60'000).week, "week-2030-01-07");
  EXPECT_EQ(server::KeysAt(kSunday2359 + 60'000).day, "day-2030-01-07");
  EXPECT_EQ(server::KeysAt(-1).day, "day-1969-12-31");
  EXPECT_EQ(server::IsoUtc(kSunday2359 + 59'999), "2030-01-06T23:59:59Z");
}

}  // namespace
