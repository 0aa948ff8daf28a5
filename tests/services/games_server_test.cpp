// The networked games service's client against a small games server of cpp-httplib inside the
// test, on loopback, that speaks the API but replays nothing: it takes a record's score from the
// record's text, so that outcomes the real server rarely gives (pending, rate limited, a
// redirect) can be had at will. The game against the real server: games_server_e2e_test.cpp. The
// outbox and the token file are the real files of the test's data folder.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "core/game_manager.h"
#include "platform/backend/net/net_games_service.h"
#include "platform/backend/net/outbox.h"
#include "platform/backend/net/server_url.h"
#include "platform/backend/net/sha256.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "scenes/service_screens.h"
#include "server/crypto.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"
#include "support/fake_games_server.h"
#include "support/harness.h"

namespace {

using backend::net::NetGamesService;
using pinpick::test::FakeGamesServer;
using pinpick::test::FakeRecord;
using pinpick::test::Harness;
using Strings = std::vector<std::string>;

// Real time, bounded: the server answers on its own threads.
bool WaitFor(const std::function<bool()>& done, Harness& h, double seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class GamesServerTest : public ::testing::Test {
 protected:
  void Start(const std::string& dir, const std::string& url = "") {
    Harness::Options o;
    o.dataDir = dir;
    o.gamesServer = url.empty() ? server_.url() : url;
    h_ = std::make_unique<Harness>(o);
    engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h_->Frames(4);
    ASSERT_NE(net(), nullptr);
    net()->SetDebugLog([this](const std::string& line) { debug_.push_back(line); });
  }
  void TearDown() override {
    h_.reset();
    for (const std::string& d : dirs_) std::filesystem::remove_all(d);
  }
  std::string Dir() { return dirs_.emplace_back(pinpick::test::MakeTempDir()); }

  GameManager* gm() { return h_->gm(); }
  NetGamesService* net() { return h_->session().games().net(); }
  bool Settle() { return h_->session().Settle(10); }

  // The settings' sign-in button, then the sheet under `name`.
  void SignInAs(const std::string& name) {
    gm()->SignIn();
    h_->Frames(2);
    ASSERT_EQ(h_->session().games().screens().open(), "signIn");
    h_->session().Type(name);
    ASSERT_TRUE(h_->Click("signInContinue"));
    ASSERT_TRUE(Settle());
  }

  // A score reported as the game reports it, and the run behind it handed over in the same
  // frame, as the recorder does at the frame's end: here a record the fake server reads.
  void Report(const std::string& board, std::int64_t score, std::function<void(bool)> done = {}) {
    platform::GamesService::Get().ReportScore(score, board, std::move(done));
    net()->SubmitRun(FakeRecord(board, score, salt_));
  }

  FakeGamesServer server_;
  std::unique_ptr<Harness> h_;
  std::vector<std::string> dirs_;
  std::string salt_;
  Strings debug_;
};

// The browser's outbox digests its items with our own SHA-256: the same digests as OpenSSL's,
// at every length around the padding's block edges.
TEST(OutboxDigestTest, OurSha256IsOpenSslsAtEveryBlockEdge) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 70000}) {
    bytes.resize(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + size);
    const auto ours = backend::net::Sha256(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : ours) hex += {kHex[b >> 4], kHex[b & 15]};
    EXPECT_EQ(hex, server::Sha256Hex(std::span<const std::uint8_t>(bytes))) << size;
  }
}

TEST(ServerUrlTest, HttpsGoesAnywherePlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    const char* origin;  // null: refused
  };
  for (const Case& c : {
           Case{"https://games.example.org", "https://games.example.org:443"},
           Case{"HTTPS://Games.Example.org:8443/pinpick/", "https://games.example.org:8443"},
           Case{"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
           Case{"http://127.9.9.9", "http://127.9.9.9:80"},
           Case{"http://localhost:8787", "http://localhost:8787"},
           Case{"http://[::1]:8787", "http://[::1]:8787"},
           Case{"http://games.example.org", nullptr},
           Case{"http://10.0.0.1:8787", nullptr},
           Case{"http://[::2]:8787", nullptr},
           Case{"ftp://127.0.0.1", nullptr},
           Case{"127.0.0.1:8787", nullptr},
           Case{"https://user:secret@games.example.org", nullptr},
           Case{"https://games.example.org/?next=x", nullptr},
           Case{"https://games.example.org:0", nullptr},
           Case{"https://games.example.org:65536", nullptr},
           Case{"https://games.example.org/a b", nullptr},
           Case{"https://", nullptr},
       }) {
    SCOPED_TRACE(c.url);
    backend::net::ParsedUrl p = backend::net::ParseServerUrl(c.url);
    if (c.origin) {
      ASSERT_TRUE(p.url) << p.fault;
      EXPECT_EQ(p.url->origin(), c.origin);
    } else {
      EXPECT_FALSE(p.url);
      EXPECT_FALSE(p.fault.empty());
    }
  }
  EXPECT_EQ(backend::net::ParseServerUrl("http://localhost:1").url->connect, "127.0.0.1");
  EXPECT_EQ(backend::net::ParseServerUrl("https://a.example/x/y/").url->basePath, "/x/y");
}

TEST_F(GamesServerTest, TheSheetRegistersThePlayerAndTheTokenIsKeptForItsOwnerOnly) {
  const std::string dir = Dir();
  Start(dir);
  // No account yet: the silent sign-in at start has nothing to sign in with.
  EXPECT_FALSE(net()->IsSignedIn());
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(net()->IsSignedIn());
  EXPECT_EQ(server_.players(), (std::map<std::string, std::string>{{"1", "Mara"}}));
  // The welcome is the first thing sent with the token.
  ASSERT_TRUE(WaitFor([&] { return net()->Inspect().outbox == 0 && net()->idle(); }, *h_));
  EXPECT_EQ(server_.unlocks("1"), Strings{GPGSIds::achievement_welcome});

  struct stat st {};
  ASSERT_EQ(::stat((dir + "/games-server.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The token is never written to the log, and goes to the server only in its header.
  Strings lines = engine::Log::Lines();
  lines.insert(lines.end(), debug_.begin(), debug_.end());
  EXPECT_FALSE(debug_.empty());
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("t0k3n1abcdef"), std::string::npos) << line;
  for (const std::string& seen : server_.tokensSeen()) EXPECT_EQ(seen, "Bearer t0k3n1abcdef");

  // The next start signs in from the file, with no word to the server.
  h_.reset();
  const int before = server_.requests();
  Start(dir);
  bool answer = false;
  platform::GamesService::Get().Authenticate(true, [&](bool ok) { answer = ok; });
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(answer);
  EXPECT_EQ(net()->Inspect().player, "Mara");
  EXPECT_EQ(server_.requests(), before);

  // Another folder cannot take the name: the player is told, and stays signed out.
  h_.reset();
  Start(Dir());
  engine::Notices::Clear();
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  EXPECT_FALSE(net()->IsSignedIn());
  ASSERT_NE(engine::Notices::Current(), nullptr);
  EXPECT_EQ(*engine::Notices::Current(),
            "The name Mara is taken on the games server: sign in under another.");
}

TEST_F(GamesServerTest, AGameKilledWithItsOutboxFullLosesNothing) {
  const std::string dir = Dir();
  Start(dir);
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(WaitFor([&] { return net()->Inspect().outbox == 0 && net()->idle(); }, *h_));
  h_.reset();
  server_.Stop();

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The game with the server gone: three runs end, and it is killed before it can send them.
    ::close(ready[0]);
    Start(dir);
    platform::GamesService::Get().Authenticate(true, [](bool) {});
    Settle();
    for (int i = 0; i < 3; ++i) Report(GPGSIds::leaderboard_normal_chest, 10 + i);
    const char byte = net()->Inspect().outbox == 3 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    for (;;) {
      h_->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(byte, 'y');

  server_.Start();
  Start(dir);
  platform::GamesService::Get().Authenticate(true, [](bool) {});
  ASSERT_TRUE(WaitFor([&] { return server_.runs().size() == 3; }, *h_, 30));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server_.runs()[static_cast<std::size_t>(i)].score, 10 + i);
  EXPECT_TRUE(WaitFor([&] { return net()->Inspect().outbox == 0; }, *h_));
}

TEST_F(GamesServerTest, APendingReplayIsAskedAfterAndARateLimitIsWaitedOut) {
  Start(Dir());
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(WaitFor([&] { return net()->Inspect().outbox == 0 && net()->idle(); }, *h_));
  server_.AnswerPending(1);
  bool accepted = false;
  Report(GPGSIds::leaderboard_normal_chest, 4, [&](bool ok) { accepted = ok; });
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(accepted);
  EXPECT_EQ(net()->Inspect().outbox, 0);

  server_.RateLimitNext(1);
  salt_ = "again";
  accepted = true;
  Report(GPGSIds::leaderboard_normal_chest, 4, [&](bool ok) { accepted = ok; });
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(accepted);  // not reported yet: it waits its second
  EXPECT_EQ(net()->Inspect().outbox, 1);
  ASSERT_TRUE(WaitFor([&] { return server_.runs().size() == 2; }, *h_));
}

TEST_F(GamesServerTest, AScoreWithNoRunBehindItReachesNoBoard) {
  Start(Dir());
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(WaitFor([&] { return net()->Inspect().outbox == 0 && net()->idle(); }, *h_));
  // As the developer functions report: a number, and no lock was played for it.
  int answers = 0;
  bool ok = true;
  platform::GamesService::Get().ReportScore(999, GPGSIds::leaderboard_normal_chest, [&](bool r) {
    ++answers;
    ok = r;
  });
  ASSERT_TRUE(Settle());
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(server_.runs().empty());
  EXPECT_EQ(net()->Inspect().outbox, 0);
}

TEST_F(GamesServerTest, UnlocksGoOnceAndTheServersOwnAreNotPressed) {
  Start(Dir());
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
  gm()->UnlockAchievement(GPGSIds::achievement_10);  // the server's to unlock: refused
  ASSERT_TRUE(Settle());
  EXPECT_EQ(server_.unlocks("1"),
            (Strings{GPGSIds::achievement_welcome, GPGSIds::achievement_ruby_rain}));
  EXPECT_EQ(net()->Inspect().outbox, 0);
  // Confirmed once, an unlock is not sent again (the rules run at every start).
  const int before = server_.requests();
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(server_.requests(), before);

  gm()->OnClickAchievements();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(h_->session().games().screens().open(), "achievements");
  auto* when = h_->Find("achievementsScreen/row1/when")->GetComponent<engine::Text>();
  EXPECT_EQ(when->text, "8 May 2024");
}

TEST_F(GamesServerTest, TheLeaderboardsScreenHasATabForEachPeriod) {
  const std::string jonas = server_.AddPlayer("Jonas"), lea = server_.AddPlayer("Lea");
  server_.AddScore(jonas, GPGSIds::leaderboard_normal_chest, 30, "all");
  server_.AddScore(lea, GPGSIds::leaderboard_normal_chest, 7, "week");
  server_.AddScore(lea, GPGSIds::leaderboard_normal_chest, 7, "day");
  Start(Dir());
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(Settle());
  const int before = server_.requests();
  gm()->OnClickLeaderboards();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(h_->session().games().screens().open(), "leaderboards");
  // One request for the whole screen, not one a board and period: a look costs one of the
  // address's budget.
  EXPECT_EQ(server_.requests() - before, 1);
  auto text = [&](const std::string& name) {
    return h_->Find(name)->GetComponent<engine::Text>()->text;
  };
  EXPECT_EQ(text("leaderboardsScreen/board"), "Story Chest");
  // All time first, as the results panel counts; then today.
  EXPECT_EQ(text("leaderboardsScreen/row0/name"), "Jonas");
  EXPECT_EQ(text("leaderboardsPeriod0/label"), "today");
  ASSERT_TRUE(h_->Click("leaderboardsPeriod0"));
  EXPECT_EQ(text("leaderboardsScreen/row0/name"), "Lea");
  EXPECT_EQ(text("leaderboardsScreen/row0/score"), "7");
  EXPECT_EQ(text("leaderboardsScreen/you"), "No score of yours on this board yet.");
}

TEST_F(GamesServerTest, ARedirectIsNotFollowedSoTheTokenStaysWithItsServer) {
  // A server that sends every request on to another one, which notes whatever reaches it.
  httplib::Server other, redirecting;
  std::atomic<int> reachedOther{0};
  other.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
    ++reachedOther;
    res.status = 200;
    return httplib::Server::HandlerResponse::Handled;
  });
  const int otherPort = other.bind_to_any_port("127.0.0.1");
  std::thread otherThread([&] { other.listen_after_bind(); });
  redirecting.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/v1/players") {
      res.status = 201;
      res.set_content(R"({"player":5,"token":"abc123"})", "application/json");
    } else {
      res.set_redirect("http://127.0.0.1:" + std::to_string(otherPort) + req.path, 307);
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  const int port = redirecting.bind_to_any_port("127.0.0.1");
  std::thread redirectingThread([&] { redirecting.listen_after_bind(); });

  Start(Dir(), "http://127.0.0.1:" + std::to_string(port));
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(net()->IsSignedIn());
  Report(GPGSIds::leaderboard_normal_chest, 3);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(reachedOther, 0);
  EXPECT_EQ(net()->Inspect().outbox, 1);  // a redirect is no answer: the run waits
  h_.reset();
  for (httplib::Server* s : {&other, &redirecting}) {
    while (!s->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s->stop();
  }
  otherThread.join();
  redirectingThread.join();
}

}  // namespace
