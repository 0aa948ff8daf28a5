// The loading scene as a player meets it, headless: the consent panel on a first start (and
// whenever the stored consent is not given), the box and the confirm button, the fade-out that
// waits for both the load and the consent, and the launch event in analytics.jsonl.
#include "screens/loading_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_manager.h"
#include "platform/backend/local/local_analytics.h"
#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage.h"
#include "platform/engine/ui.h"
#include "scenes/service_screens.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

struct LoadingScreenTestPeer {
  static void Set(LoadingScreen& s, float progress, bool contract_accept) {
    s.progress = progress;
    s.contractAccept = contract_accept;
  }
  static bool ContractAccept(const LoadingScreen& s) { return s.contractAccept; }
  static float Progress(const LoadingScreen& s) { return s.progress; }
  static engine::Animator* Animator(const LoadingScreen& s) { return s.animator; }
};

namespace {

using pinpick::test::Harness;
using Peer = LoadingScreenTestPeer;

// The intro has played and ContinueGame has run by then.
constexpr int kIntroFrames = 50;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LoadingScreenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    h_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // The loading scene on a folder of its own, with a save whose consent flag is `stored`
  // (none when nullopt).
  void Launch(std::optional<bool> stored, float dt = pinpick::kDefaultScriptDt) {
    dir_ = pinpick::test::MakeTempDir("pinpick-loading");
    if (stored) {
      engine::Storage::SetPersistentDataPath(dir_);
      SaveSystem::SaveData data;
      data.contractAccept = *stored;
      data.lockLifeStoryChest = 5;
      data.chestBought[0] = true;
      ASSERT_TRUE(SaveSystem::Save(data));
    }
    Harness::Options options;
    options.dataDir = dir_;
    options.scene = 0;
    options.dt = dt;
    h_ = std::make_unique<Harness>(options);
  }

  LoadingScreen* screen() const {
    return dynamic_cast<LoadingScreen*>(h_->FindComponent("LoadingScreen"));
  }

  // Frames until the game scene runs, at most `max`; how many it took, or -1.
  int FramesToGameScene(int max) {
    for (int i = 0; i < max; ++i) {
      if (h_->scene() == 1) return i;
      h_->Frames(1);
    }
    return h_->scene() == 1 ? max : -1;
  }

  std::string dir_;
  std::unique_ptr<Harness> h_;
};

// The stored consent decides whether the panel is asked; without consent the game scene waits
// however long the load has been done.
TEST_F(LoadingScreenTest, StoredConsentDecidesThePanelAndTheHandOver) {
  struct Case {
    const char* name;
    std::optional<bool> stored;
    bool asks;
  };
  const Case cases[] = {
      {"no save", std::nullopt, true}, {"stored false", false, true}, {"stored true", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch(c.stored);
    ASSERT_NE(screen(), nullptr);
    EXPECT_FALSE(screen()->datenschutz->activeInHierarchy()) << "hidden while the intro plays";
    EXPECT_EQ(screen()->operation(), nullptr) << "nothing loads during the intro";
    h_->Frames(kIntroFrames);
    ASSERT_NE(screen()->operation(), nullptr);
    EXPECT_EQ(screen()->datenschutz->activeInHierarchy(), c.asks);
    EXPECT_EQ(Peer::ContractAccept(*screen()), !c.asks);
    EXPECT_FALSE(screen()->acceptCheckbox->activeInHierarchy());
    EXPECT_FALSE(screen()->startGame->interactable);
    if (c.asks) {
      EXPECT_EQ(FramesToGameScene(600), -1) << "entered without consent";
      EXPECT_EQ(Peer::Progress(*screen()), 1.0f) << "the load itself completed";
      EXPECT_EQ(screen()->slider->value(), 1.0f);
      EXPECT_EQ(screen()->operation()->progress, 0.9f) << "held at 0.9";
      EXPECT_FALSE(Peer::Animator(*screen())->IsTriggerSet("FadeOut"));
      ASSERT_TRUE(h_->Click("AcceptContract"));
      ASSERT_TRUE(h_->Click("startGame"));
      EXPECT_FALSE(screen()->datenschutz->activeInHierarchy());
    }
    // Consent settled and the bar full: the fade-out plays and the game scene takes over.
    EXPECT_GT(FramesToGameScene(120), 0);
    ASSERT_NE(h_->gm(), nullptr);
    h_.reset();
    TearDown();
  }
}

// Consent given while the bar still fills: the fade-out waits for the bar, then starts at once.
// The panel's box takes presses once it has faded in far enough to read; with frames of 50 ms
// that is long before the load (a number of build steps a frame) is done.
TEST_F(LoadingScreenTest, ConsentBeforeTheLoadCompletesFadesOutWhenTheBarIsFull) {
  Launch(std::nullopt, 0.05f);
  for (int i = 0; i < 100 && !screen()->datenschutz->activeInHierarchy(); ++i) h_->Frames(1);
  ASSERT_TRUE(h_->Click("AcceptContract"));
  ASSERT_TRUE(h_->Click("startGame"));
  ASSERT_LT(Peer::Progress(*screen()), 1.0f) << "the load was to be still running";
  engine::Animator* a = Peer::Animator(*screen());
  for (int i = 0; i < 60 && Peer::Progress(*screen()) <= 0.99f; ++i) {
    EXPECT_EQ(a->currentStateName(), "Idle");
    h_->Frames(1);
  }
  h_->Frames(1);
  EXPECT_EQ(a->currentStateName(), "FadeOut");
  EXPECT_FALSE(screen()->nextSceen);
  EXPECT_GT(FramesToGameScene(60), 0);
}

// Escape on the consent panel presses its confirm button, so it closes only once the box is
// ticked; before that it does nothing, as it does with no panel shown.
TEST_F(LoadingScreenTest, EscapeConfirmsOnlyOnceTheBoxIsTicked) {
  auto escape = [this] {
    auto done = h_->session().Key("escape");
    EXPECT_TRUE(done) << done.error;
  };
  Launch(std::nullopt);
  h_->Frames(kIntroFrames);
  ASSERT_TRUE(screen()->datenschutz->activeInHierarchy());
  escape();
  EXPECT_TRUE(screen()->datenschutz->activeInHierarchy());
  EXPECT_FALSE(Peer::ContractAccept(*screen()));
  ASSERT_TRUE(h_->Click("AcceptContract"));
  escape();
  EXPECT_FALSE(screen()->datenschutz->activeInHierarchy());
  EXPECT_TRUE(Peer::ContractAccept(*screen()));
  EXPECT_GT(FramesToGameScene(120), 0);
  h_.reset();
  TearDown();

  Launch(true);
  h_->Frames(kIntroFrames);
  escape();
  EXPECT_FALSE(screen()->datenschutz->activeInHierarchy());
  EXPECT_GT(FramesToGameScene(120), 0);
}

// The fade-out test on its own: it needs both a full bar and settled consent, and 0.99 is not
// full.
TEST_F(LoadingScreenTest, FadeOutNeedsMoreThan099AndConsent) {
  struct Case {
    float progress;
    bool consent;
    bool fades;
  };
  const Case cases[] = {{0.99f, true, false},
                        {0.9901f, true, true},
                        {1.0f, true, true},
                        {1.0f, false, false},
                        {0.5f, true, false}};
  Launch(std::nullopt);
  h_->Frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.progress << (c.consent ? " with" : " without") << " consent");
    LoadingScreen* s = screen();
    Peer::Animator(*s)->ResetTrigger("FadeOut");
    Peer::Set(*s, c.progress, c.consent);
    s->Update();
    EXPECT_EQ(Peer::Animator(*s)->IsTriggerSet("FadeOut"), c.fades);
  }
}

// Ticking twice leaves the box empty and the confirm button dim and unclickable; a page link
// changes nothing on the screen and opens the game's own page.
TEST_F(LoadingScreenTest, CheckboxTickedTwiceAndPageLinks) {
  Launch(std::nullopt);
  h_->Frames(kIntroFrames);
  ASSERT_TRUE(h_->Click("AcceptContract"));
  EXPECT_TRUE(screen()->acceptCheckbox->activeInHierarchy());
  EXPECT_TRUE(screen()->startGame->interactable);
  ASSERT_TRUE(h_->Click("AcceptContract"));
  EXPECT_FALSE(screen()->acceptCheckbox->activeInHierarchy());
  EXPECT_FALSE(screen()->startGame->interactable);
  EXPECT_EQ(h_->TryClick("startGame"), "'startGame' is not interactable");

  ASSERT_TRUE(h_->Click("OpenDatenschutz"));
  ASSERT_TRUE(h_->Click("OpenNutzungsbedinungen"));
  const std::vector<std::string> urls = h_->session().TakeOpenedUrls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], screen()->privacyPolicyUrl);
  EXPECT_EQ(urls[1], screen()->termsOfUseUrl);
  EXPECT_NE(urls[0].find("privacy.html"), std::string::npos) << urls[0];
  EXPECT_NE(urls[1].find("terms.html"), std::string::npos) << urls[1];
  EXPECT_TRUE(screen()->datenschutz->activeInHierarchy());
  EXPECT_FALSE(screen()->acceptCheckbox->activeInHierarchy());
  EXPECT_FALSE(Peer::ContractAccept(*screen()));
}

// Every launch appends one line, the first and every later one. Consent on the loading screen
// writes no save, so a launch before the game's first save point asks again; after one it does
// not.
TEST_F(LoadingScreenTest, EveryLaunchAppendsTheEventToAnalyticsJsonl) {
  Launch(std::nullopt);
  const std::string file = dir_ + "/analytics.jsonl";
  h_->Frames(3);
  h_->Reload(0);
  ASSERT_TRUE(h_->PassLoadingScreen());
  h_->Reload(0);
  h_->Frames(1);
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j["event"], "tutorial_complete");
    EXPECT_EQ(j["version"], PINPICK_VERSION);
    EXPECT_TRUE(std::regex_match(j["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  }
  EXPECT_EQ(nlohmann::json::parse(lines[0])["time"], "2024-01-01T00:00:00") << "the pinned clock";
  EXPECT_FALSE(std::filesystem::exists(h_->savePath()));

  h_->Frames(kIntroFrames);
  EXPECT_TRUE(screen()->datenschutz->activeInHierarchy()) << "no save point yet: asked again";
  ASSERT_TRUE(h_->PassLoadingScreen());
  h_->gm()->SaveGame();  // what every save point of the game does
  h_->Reload(0);
  h_->Frames(kIntroFrames);
  EXPECT_FALSE(screen()->datenschutz->activeInHierarchy());
  EXPECT_GT(FramesToGameScene(120), 0) << "stored consent passes straight on";
  EXPECT_EQ(Lines(file).size(), 4u);
}

// The privacy policy the consent panels link to names every file the game leaves in its data
// folder, the kept copies of damaged files included.
// The consent panel and the sign-in sheet say where the player's data goes: nowhere without a
// games server, and to the one chosen (named as the player reads it) with one.
TEST_F(LoadingScreenTest, ConsentAndSignInSayWhereThePlayersDataGoes) {
  struct Case {
    std::string server;
    std::string consent, signIn;
  };
  for (const Case& c : std::vector<Case>{
           {"", "on this computer, and sends nothing anywhere.",
            "kept under this name on this computer."},
           {"http://127.0.0.1:8787/pinpick",
            "on this computer. Your name, runs and achievements go to the games server "
            "127.0.0.1:8787; its players see them.",
            "on the games server at 127.0.0.1:8787, where its players see them."},
           {"https://games.example.org", "go to the games server games.example.org;",
            "at games.example.org,"},
       }) {
    SCOPED_TRACE(c.server);
    Harness::Options options;
    options.scene = 0;
    options.gamesServer = c.server;
    h_ = std::make_unique<Harness>(options);
    // The sign-in sheet is one of the games service's screens, on the overlay.
    auto text = [&](std::string_view name) {
      engine::GameObject* o = h_->Find(name);
      if (!o && engine::Overlay::get()) o = engine::Overlay::get()->Find(name);
      auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
      return t ? t->text : std::string("(no ") + std::string(name) + ")";
    };
    EXPECT_NE(text("datenschutz/body").find(c.consent), std::string::npos)
        << text("datenschutz/body");
    {
      scenes::OverlayServiceScreens screens;
      screens.ShowSignIn("Mara", [](std::optional<std::string>) {});
      EXPECT_NE(text("signInSheet/body").find(c.signIn), std::string::npos)
          << text("signInSheet/body");
      screens.CloseAll();
    }
    h_.reset();
  }
  EXPECT_EQ(engine::Application::gamesServer(), "") << "told of a server no longer in use";
}

TEST_F(LoadingScreenTest, ThePrivacyPolicyNamesEveryFileOfTheDataFolder) {
  dir_ = pinpick::test::MakeTempDir("pinpick-loading");
  std::ofstream(dir_ + "/save.state", std::ios::binary) << "not a save";
  std::ofstream(dir_ + "/settings.json", std::ios::binary) << "{not json";
  Harness::Options options;
  options.dataDir = dir_;
  options.scene = 0;
  h_ = std::make_unique<Harness>(options);
  ASSERT_TRUE(h_->PassLoadingScreen());
  h_->Frames(60);
  ASSERT_TRUE(h_->Click("Settings"));
  ASSERT_TRUE(h_->Click("soundToggle"));
  h_->gm()->SaveGame();

  std::string url = engine::Browser::Pages().privacyPolicy;
  ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
  std::string path;
  for (std::size_t i = 7; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += url[i];
    }
  }
  std::ifstream in(path);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty()) << path;

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  // (The lock file is the program's, not the harness's: the script driver's tests see to it.)
  for (const char* expected : {"save.state", "settings.json", "analytics.jsonl", "games.sqlite",
                               "save.state.corrupt-", "settings.json.corrupt-"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return n.rfind(expected, 0) == 0; }))
        << expected << " missing";
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A kept copy is named by its stamp: the page names it up to the stamp.
    const std::string named = std::regex_replace(name, std::regex(R"(\d{8}-\d{6}(-\d+)?$)"), "");
    EXPECT_NE(named, "") << "nothing left of the name";
    EXPECT_NE(page.find("<code>" + named + "</code>"), std::string::npos)
        << "the privacy policy does not name " << named;
  }
}

TEST(LocalAnalyticsTest, LinesCarryTheLocalTime) {
  // 2024-02-29 23:59:59.9 and the first and last second of the calendar.
  EXPECT_EQ(backend::LocalAnalytics::Line(638448479999000000ULL, "e", "1"),
            R"({"time":"2024-02-29T23:59:59","event":"e","version":"1"})");
  EXPECT_EQ(backend::LocalAnalytics::Line(0, "e", "1"),
            R"({"time":"0001-01-01T00:00:00","event":"e","version":"1"})");
  EXPECT_EQ(backend::LocalAnalytics::Line(3'155'378'975'999'999'999ULL, "e", "1"),
            R"({"time":"9999-12-31T23:59:59","event":"e","version":"1"})");
}

// Past the limit the older half goes, cut at a line: what is left are whole lines, the newest.
TEST(LocalAnalyticsTest, PastTheLimitTheOlderHalfIsDropped) {
  const std::string dir = pinpick::test::MakeTempDir("pinpick-analytics");
  const std::string file = dir + "/analytics.jsonl";
  constexpr std::size_t kLimit = 1000;
  int written = 0;
  auto line = [](int i) {
    return "{\"n\":" + std::to_string(i) + ",\"pad\":\"xxxxxxxxxxxxxxxx\"}";
  };
  std::size_t last_size = 0;
  bool dropped = false;
  for (; written < 200; ++written) {
    ASSERT_EQ(backend::AppendKeepingNewest(file, line(written), kLimit),
              backend::AppendResult::kWritten);
    const std::size_t size = std::filesystem::file_size(file);
    EXPECT_LE(size, kLimit);
    if (size < last_size) {
      dropped = true;
      EXPECT_LE(size, kLimit / 2);
      EXPECT_GT(size, kLimit / 2 - line(written).size() - 1) << "no more than half was dropped";
    }
    last_size = size;
  }
  EXPECT_TRUE(dropped);
  const std::vector<std::string> lines = Lines(file);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], line(written - static_cast<int>(lines.size()) + static_cast<int>(i)));

  // A file left without its last newline still gets whole lines.
  std::ofstream(file, std::ios::binary) << "{\"torn\":1}";
  ASSERT_EQ(backend::AppendKeepingNewest(file, "{\"n\":1}", kLimit),
            backend::AppendResult::kWritten);
  EXPECT_EQ(Lines(file), (std::vector<std::string>{"{\"torn\":1}", "{\"n\":1}"}));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The launch line goes only into a file of the game's own. A link (whatever it names: a large
// file, a small one of another user), something that is no regular file, or a file that cannot
// be read is left as it is for the whole run, and the log says so once.
TEST(LocalAnalyticsTest, WhatIsNotTheGamesOwnIsLeftAlone) {
  const std::string dir = pinpick::test::MakeTempDir("pinpick-analytics");
  const std::string data = dir + "/data", file = data + "/analytics.jsonl";
  struct Case {
    const char* what;
    void (*make)(const std::string& dir, const std::string& file);
  };
  const Case cases[] = {
      {"a link to a large file",
       [](const std::string& d, const std::string& f) {
         std::ofstream(d + "/large.log", std::ios::binary) << std::string(3'700'000, 'x');
         std::filesystem::create_symlink(d + "/large.log", f);
       }},
      {"a link to a small file",
       [](const std::string& d, const std::string& f) {
         std::ofstream(d + "/small.jsonl", std::ios::binary) << "{\"someone\":\"else\"}\n";
         std::filesystem::create_symlink(d + "/small.jsonl", f);
       }},
      {"a dangling link",
       [](const std::string& d, const std::string& f) {
         std::filesystem::create_symlink(d + "/nothing-yet", f);
       }},
      {"a folder",
       [](const std::string&, const std::string& f) { std::filesystem::create_directory(f); }},
      {"a FIFO", [](const std::string&, const std::string& f) { ::mkfifo(f.c_str(), 0600); }},
      {"a file of mode 000",
       [](const std::string&, const std::string& f) {
         std::ofstream(f, std::ios::binary) << "{\"kept\":1}\n";
         std::filesystem::permissions(f, std::filesystem::perms::none);
       }},
      {"a file that may not be read",
       [](const std::string&, const std::string& f) {
         std::ofstream(f, std::ios::binary) << "{\"kept\":1}\n";
         engine::storage_faults::FailReads("/analytics.jsonl", EACCES);
       }},
  };
  const std::string previous = engine::Storage::persistentDataPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/data");
    std::filesystem::remove(dir + "/large.log");
    std::filesystem::remove(dir + "/small.jsonl");
    std::filesystem::create_directory(data);
    c.make(dir, file);
    // What is there, link and all, before the runs.
    using Entry =
        std::tuple<std::string, int, std::string, std::string>;  // path, kind, link, bytes
    auto snapshot = [&] {
      std::vector<Entry> out;
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const auto kind = e.symlink_status().type();
        out.emplace_back(e.path().string(), static_cast<int>(kind),
                         e.is_symlink() ? std::filesystem::read_symlink(e.path()).string() : "",
                         kind == std::filesystem::file_type::regular
                             ? pinpick::test::ReadFile<std::string>(e.path().string())
                             : "");
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    const std::vector<Entry> before = snapshot();
    engine::Log::Clear();
    engine::Storage::SetPersistentDataPath(data);
    {
      backend::LocalAnalytics analytics("1");
      analytics.LogEvent("tutorial_complete");
      analytics.LogEvent("tutorial_complete");
    }
    engine::storage_faults::Clear();
    engine::Storage::SetPersistentDataPath(previous);
    EXPECT_EQ(snapshot(), before);
    const auto& log = engine::Log::Lines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                              return l.find("analytics.jsonl is left as it is") !=
                                     std::string::npos;
                            }),
              1);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The game's own file grown far past the limit (by an older game, or by hand) keeps its newer
// half, in whole lines, rather than being cut to the one new line.
TEST(LocalAnalyticsTest, AFileFarPastTheLimitKeepsItsNewerHalf) {
  const std::string dir = pinpick::test::MakeTempDir("pinpick-analytics");
  const std::string file = dir + "/analytics.jsonl";
  constexpr std::size_t kLimit = backend::LocalAnalytics::kMaxBytes;
  std::string old;
  std::vector<std::string> written;
  for (int i = 0; old.size() < 2'800'000; ++i) {
    written.push_back(backend::LocalAnalytics::Line(638400000000000000ULL + i * 10'000'000ULL,
                                                    "tutorial_complete", std::to_string(i)));
    old += written.back() + "\n";
  }
  std::ofstream(file, std::ios::binary) << old;
  const std::string line = "{\"n\":\"new\"}";
  ASSERT_EQ(backend::AppendKeepingNewest(file, line, kLimit), backend::AppendResult::kWritten);
  const std::vector<std::string> lines = Lines(file);
  const std::size_t size = std::filesystem::file_size(file);
  EXPECT_LE(size, kLimit / 2);
  EXPECT_GT(size, kLimit / 2 - 2 * written.back().size()) << "no more than the older half went";
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines.back(), line);
  // The rest are the file's last lines, whole and in order.
  const std::size_t kept = lines.size() - 1;
  for (std::size_t i = 0; i < kept; ++i)
    EXPECT_EQ(lines[i], written[written.size() - kept + i]) << i;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
