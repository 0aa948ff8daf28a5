// The game against the real games server: a pinpick-server process on loopback, started by the
// test in a folder of its own, which replays every run the game posts with the game's own rules.
// The game is the real game scene, headless; its runs are the recorder's real records.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "core/game_manager.h"
#include "platform/backend/net/net_games_service.h"
#include "platform/engine/application.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "scenes/service_screens.h"
#include "services/gpgs_ids.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

extern char** environ;

namespace {

using pinpick::test::Harness;
using Strings = std::vector<std::string>;

Strings Texts(const std::vector<engine::Text*>& labels) {
  Strings out;
  for (const engine::Text* t : labels) out.push_back(t->text);
  return out;
}

// A port nobody listens on now, for a server that must come back on the same one.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

class ServerProcess {
 public:
  explicit ServerProcess(std::string folder) : folder_(std::move(folder)), port_(FreePort()) {
    Start();
  }
  ~ServerProcess() { Stop(); }

  void Start() {
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string log = folder_ + "/server.log";
    std::vector<std::string> args{PINPICK_SERVER_BINARY, "--listen",  listen, "--data-dir",
                                  folder_ + "/data",     "--workers", "2"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Up when it answers its health.
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(0, 200'000);
    for (int i = 0; i < 200; ++i) {
      if (auto r = c.Get("/health"); r && r->status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "pinpick-server did not come up; its log is " << log;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The build id of the rules it replays with; "none" when it cannot replay.
  std::string Build() {
    httplib::Client c("127.0.0.1", port_);
    auto r = c.Get("/health");
    if (!r || r->status != 200) return {};
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    return j.is_object() && j.contains("build") && j["build"].is_string()
               ? j["build"].get<std::string>()
               : std::string();
  }

  // The board's rows as anyone may read them: "name:score" from the top.
  Strings Board(const std::string& board) {
    httplib::Client c("127.0.0.1", port_);
    auto r = c.Get("/v1/boards/" + board + "?period=all&top=10");
    if (!r || r->status != 200) return {"(no answer)"};
    Strings rows;
    const nlohmann::json page = nlohmann::json::parse(r->body);
    for (const auto& row : page["rows"])
      rows.push_back(row["name"].get<std::string>() + ":" +
                     std::to_string(row["score"].get<int>()));
    return rows;
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = 0;
};

bool WaitFor(const std::function<bool()>& done, Harness& h, double seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class GameOnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pinpick::test::MakeTempDir("pinpick-e2e");
    server_ = std::make_unique<ServerProcess>(root_);
    // A server built without its replay answers every run "pending" for ever: nothing here
    // could be verified on it.
    if (server_->Build() == "none") GTEST_SKIP() << "this pinpick-server cannot replay runs yet";
  }
  void TearDown() override {
    h_.reset();
    server_.reset();
    if (HasFailure()) {
      std::ifstream log(root_ + "/server.log");
      std::cerr << "server.log:\n" << log.rdbuf();
    }
    std::filesystem::remove_all(root_);
  }
  std::string Folder(const std::string& name) {
    const std::string d = root_ + "/" + name;
    std::filesystem::create_directories(d);
    return d;
  }
  // A player who owns the infinity chest and plays it at difficulty 3, so that the scene's start
  // lays the lock out as the recorder sees it.
  void Start(const std::string& dir) {
    if (!std::filesystem::exists(dir + "/save.state")) {
      SaveSystem::SaveData d;
      d.contractAccept = true;
      d.wantGooglePlay = true;
      d.version = 1;
      d.chestType = 1;
      d.difficultyLevel = 3;
      d.lockLifeStoryChest = 5;
      d.chestBought = {true, true, false, false, false, false, false, false, false, false};
      pinpick::test::WriteFile(dir + "/save.state", SaveSystem::Encode(d));
    }
    Harness::Options o;
    o.dataDir = dir;
    o.gamesServer = server_->url();
    h_ = std::make_unique<Harness>(o);
    engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h_->Frames(4);
    ASSERT_NE(net(), nullptr);
  }
  GameManager* gm() { return h_->gm(); }
  backend::net::NetGamesService* net() { return h_->session().games().net(); }
  bool Settle() { return h_->session().Settle(20); }
  // The outbox waits between tries up to a minute: a server back after a while is tried again
  // within that.
  bool Drained(double seconds = 90) {
    return WaitFor([&] { return net()->Inspect().outbox == 0 && net()->idle(); }, *h_, seconds);
  }
  void SignInAs(const std::string& name) {
    gm()->SignIn();
    h_->Frames(2);
    ASSERT_EQ(h_->session().games().screens().open(), "signIn");
    h_->session().Type(name);
    ASSERT_TRUE(h_->Click("signInContinue"));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(net()->IsSignedIn());
  }
  // The infinity chest won with `pins` pins; `midRun` runs once the lock is on.
  void WinEndless(int pins, const std::function<void()>& midRun = {}) {
    ASSERT_EQ(gm()->chestType, 1);
    ASSERT_EQ(gm()->difficultyLevel, 3);
    ASSERT_TRUE(h_->Click("GoToChest"));
    h_->Frames(60);
    ASSERT_TRUE(h_->Click("startChestButton"));
    if (midRun) midRun();
    for (int i = 0; i < pins; ++i) {
      ASSERT_TRUE(h_->UntilInside(3000));
      h_->Tap();
    }
    for (int i = 0; i < 60 && gm()->playing(); ++i) {
      while (gm()->NeedleInsideFirstZone()) h_->Frames(1);
      h_->Tap();
    }
    ASSERT_FALSE(gm()->playing());
    ASSERT_EQ(gm()->actualLockLife, pins);
  }

  std::string root_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Harness> h_;
};

const std::string kBoard = GPGSIds::leaderboard_infinity_chest__3;

TEST_F(GameOnServerTest, AnEndlessWinIsVerifiedAndASecondPlayersPanelShowsTheFirstsScore) {
  Start(Folder("mara"));
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_NO_FATAL_FAILURE(WinEndless(2));
  ASSERT_TRUE(Settle());
  // The server replayed the record and ranked the score it computed.
  const pinpick::Json state = h_->session().games().State();
  EXPECT_EQ(state["lastRun"]["status"], "accepted") << state.dump();
  EXPECT_EQ(state["lastRun"]["score"], 2);
  EXPECT_EQ(state["lastRun"]["board"], kBoard);
  EXPECT_EQ(server_->Board(kBoard), Strings{"Mara:2"});
  EXPECT_EQ(Texts(gm()->leaderboardName), (Strings{"Mara", "", "", "", "", ""}));
  EXPECT_EQ(Texts(gm()->leaderboardValue), (Strings{"2", "", "", "", "", ""}));
  EXPECT_FALSE(gm()->loadRotator->activeSelf());

  h_.reset();
  Start(Folder("lea"));
  ASSERT_NO_FATAL_FAILURE(SignInAs("Lea"));
  ASSERT_NO_FATAL_FAILURE(WinEndless(3));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Texts(gm()->leaderboardName), (Strings{"Lea", "Mara", "", "", "", ""}));
  EXPECT_EQ(Texts(gm()->leaderboardValue), (Strings{"3", "2", "", "", "", ""}));
}

TEST_F(GameOnServerTest, ARunWhoseServerStoppedMidRunWaitsInTheOutboxAndCountsWhenItIsBack) {
  Start(Folder("mara"));
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(Drained());
  ASSERT_NO_FATAL_FAILURE(WinEndless(2, [&] { server_->Stop(); }));
  ASSERT_TRUE(Settle());
  // The game played on: the panel gave up on its rows, the run waits.
  EXPECT_FALSE(gm()->loadRotator->activeSelf());
  EXPECT_EQ(net()->Inspect().outbox, 1);

  server_->Start();
  ASSERT_TRUE(Drained());
  EXPECT_EQ(h_->session().games().State()["lastRun"]["status"], "accepted");
  EXPECT_EQ(server_->Board(kBoard), Strings{"Mara:2"});
}

TEST_F(GameOnServerTest, AGameKilledWithItsRunInTheOutboxLosesNothing) {
  const std::string dir = Folder("mara");
  Start(dir);
  ASSERT_NO_FATAL_FAILURE(SignInAs("Mara"));
  ASSERT_TRUE(Drained());
  h_.reset();
  server_->Stop();

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The game with the server gone: a lock won, and the game killed before it can send it.
    ::close(ready[0]);
    Start(dir);
    platform::GamesService::Get().Authenticate(true, [](bool) {});
    Settle();
    WinEndless(3);
    const char byte = net()->Inspect().outbox == 1 ? 'y' : 'n';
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

  server_->Start();
  Start(dir);
  platform::GamesService::Get().Authenticate(true, [](bool) {});
  ASSERT_TRUE(Drained());
  EXPECT_EQ(server_->Board(kBoard), Strings{"Mara:3"});
}

}  // namespace
