#include "services/google_play_manager.h"

#include <memory>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/games_service.h"
#include "progression/chest_catalogue.h"
#include "screens/menu_manager.h"
#include "services/gpgs_ids.h"
#include "services/save_system.h"

GooglePlayManager* GooglePlayManager::Instance = nullptr;

namespace {
platform::GamesService& Client() {
  return platform::GamesService::Get();
}

void SetLabel(const std::vector<engine::Text*>& labels, std::size_t i, std::string_view text) {
  if (i >= labels.size() || !labels[i]) return;
  std::string copy(text);
  labels[i]->text.swap(copy);
}
}  // namespace

// One load of the panel: shared by the continuations of its chain and by nothing else.
struct GooglePlayManager::LoadContext {
  std::string leaderboard;
  GameManager* gameManager = nullptr;
  int playerRank = 0;
  std::vector<std::string> playerIdArray;
  std::vector<std::string> playerIdSecondArray;
  std::uint64_t scene = 0;
  // The controller is still the one of the scene the load started in.
  bool Live() const {
    return Instance && Instance->SceneSerial() == scene && GameManager::Instance == gameManager;
  }
};

// A destroyed instance must not be found by the next scene.
GooglePlayManager::~GooglePlayManager() {
  if (Instance == this) Instance = nullptr;
}

static_assert(static_cast<int>(GPGSIds::kInfinityBoards.size()) == chest::kDifficultyLevels,
              "a chest scored by difficulty has a board for every level");

const char* InfinityLeaderboard(int difficultyLevel) {
  if (difficultyLevel < 0 ||
      static_cast<std::size_t>(difficultyLevel) >= GPGSIds::kInfinityBoards.size())
    return nullptr;
  return GPGSIds::kInfinityBoards[static_cast<std::size_t>(difficultyLevel)];
}

void GooglePlayManager::Awake() {
  engine::Application::SetTargetFrameRate(60);
  // One instance for the whole run: the first survives scene loads, later copies stand down.
  if (Instance && Instance != this) {
    gameObject()->SetActive(false);
    return;
  }
  Instance = this;
  gameObject()->dontDestroyOnLoad = true;
}

void GooglePlayManager::Start() {
  // The default configuration, activated as the game's games service with debug logging on.
  Client().Start();
  LogIn();
}

void GooglePlayManager::Update() {
  SceneSerial();
}

// Looked at every frame, so that two scenes in a row always differ: the next scene is built
// while the one before still stands, so it never takes the address of the one it replaces.
std::uint64_t GooglePlayManager::SceneSerial() {
  const void* scene = engine::SceneManager::active();
  if (scene != sceneSeen_) {
    sceneSeen_ = scene;
    ++sceneSerial_;
  }
  return sceneSerial_;
}

bool GooglePlayManager::IsSignedIn() const {
  return Client().IsSignedIn();
}

void GooglePlayManager::LogIn() {
  if (engine::Network::internetReachability() == engine::NetworkReachability::NotReachable) return;
  // No save yet does not stop it: a new game wants the service.
  if (auto record = SaveSystem::LoadGame(); record && !record->wantGooglePlay) return;
  if (Client().IsSignedIn()) return;
  Client().Authenticate(true, [this](bool success) { SignInCallback(success); });
}

void GooglePlayManager::SignIn() {
  if (Client().IsSignedIn()) {
    Client().SignOut();
    if (GameManager* gm = GameManager::Instance) {
      gm->wantGooglePlay = false;
      if (gm->menuManager) gm->menuManager->SetSettingButtons();
    }
    return;
  }
  Client().Authenticate(false, [this](bool success) { SignInCallback(success); });
}

void GooglePlayManager::SignInCallback(bool success) {
  GameManager* gm = GameManager::Instance;
  if (gm) gm->wantGooglePlay = success;
  if (success) UnlockAchievement(GPGSIds::achievement_welcome);
  if (gm && gm->menuManager) gm->menuManager->SetSettingButtons();
}

void GooglePlayManager::UnlockAchievement(const std::string& achievementID) {
  if (!IsSignedIn()) return;
  Client().ReportProgress(achievementID, 100.0, [](bool) {
    // The line is written as it stands, misspelling included: log readers match it.
    engine::Log::Write("Archievement unlocked");
  });
}

void GooglePlayManager::ReportScore(int score, const std::string& leaderboardID) {
  if (!IsSignedIn()) return;
  Client().ReportScore(static_cast<std::int64_t>(score), leaderboardID,
                       [](bool) { engine::Log::Write("Score reported"); });
}

void GooglePlayManager::OnClickAchievements() {
  if (IsSignedIn()) Client().ShowAchievementsUI();
}

void GooglePlayManager::OnClickLeaderboards() {
  if (IsSignedIn()) Client().ShowLeaderboardUI();
}

const char* GooglePlayManager::DisplayedLeaderboard(int chestType, int difficultyLevel,
                                                    bool* panelShown) {
  const chest::Row* row = chest::Find(chestType);
  const chest::Board board = row ? row->board : chest::Board::kNone;
  // A chest without a board of its own loads the story's rows, under a hidden panel.
  *panelShown = board != chest::Board::kNone;
  if (board == chest::Board::kByDifficulty)
    if (const char* id = InfinityLeaderboard(difficultyLevel)) return id;
  return GPGSIds::leaderboard_normal_chest;
}

void GooglePlayManager::LoadScores(int chestType, int difficultyLevel) {
  using platform::LeaderboardCollection;
  using platform::LeaderboardStart;
  using platform::LeaderboardTimeSpan;
  using platform::ScorePage;
  using platform::UserProfile;

  auto ctx = std::make_shared<LoadContext>();
  ctx->gameManager = GameManager::Instance;
  ctx->leaderboard = GPGSIds::leaderboard_normal_chest;
  ctx->scene = SceneSerial();
  GameManager* gm = ctx->gameManager;
  if (!gm) return;

  bool shown = false;
  ctx->leaderboard = DisplayedLeaderboard(chestType, difficultyLevel, &shown);
  if (gm->leaderboard) gm->leaderboard->SetActive(shown);

  auto hideSpinner = [ctx] {
    if (ctx->gameManager->loadRotator) ctx->gameManager->loadRotator->SetActive(false);
  };
  // Rows 1 to n from the top of the board, then their names; `then` runs when the names are in.
  auto fillTop = [ctx](int rows, std::function<void()> then) {
    Client().LoadScores(
        ctx->leaderboard, LeaderboardStart::TopScores, rows, LeaderboardCollection::Public,
        LeaderboardTimeSpan::AllTime, [ctx, rows, then](ScorePage page) {
          if (!ctx->Live()) return;
          GameManager* gm = ctx->gameManager;
          ctx->playerIdArray.assign(static_cast<std::size_t>(rows), "");
          for (std::size_t i = 0; i < page.entries.size() && i < ctx->playerIdArray.size(); ++i) {
            SetLabel(gm->leaderboardValue, i, page.entries[i].formattedValue);
            ctx->playerIdArray[i] = page.entries[i].userId;
          }
          if (rows == 6) {
            SetLabel(gm->leaderboardRank, 0, "4.");
            SetLabel(gm->leaderboardRank, 1, "5.");
            SetLabel(gm->leaderboardRank, 2, "6.");
          }
          Client().LoadUsers(ctx->playerIdArray, [ctx, then](std::vector<UserProfile> users) {
            if (!ctx->Live()) return;
            for (std::size_t i = 0; i < users.size(); ++i)
              SetLabel(ctx->gameManager->leaderboardName, i, users[i].userName);
            if (then) then();
          });
        });
  };

  Client().LoadScores(
      ctx->leaderboard, LeaderboardStart::PlayerCentered, 1, LeaderboardCollection::Public,
      LeaderboardTimeSpan::AllTime, [ctx, fillTop, hideSpinner](ScorePage page) {
        if (!ctx->Live()) return;
        if (page.ok && page.entries.empty()) {
          // No score of the player on this board yet: the top five, and the player's row as "-".
          fillTop(5, [ctx, hideSpinner] {
            GameManager* gm = ctx->gameManager;
            SetLabel(gm->leaderboardRank, 0, "4.");
            SetLabel(gm->leaderboardRank, 1, "5.");
            SetLabel(gm->leaderboardRank, 2, "-");
            SetLabel(gm->leaderboardName, 5, "You");
            SetLabel(gm->leaderboardValue, 5, "-");
            hideSpinner();
          });
          return;
        }
        if (!page.entries.empty()) ctx->playerRank = static_cast<int>(page.entries[0].rank);
        if (ctx->playerRank < 6) {
          fillTop(6, hideSpinner);
          return;
        }
        fillTop(3, nullptr);  // the spinner stays for the rows around the player
        Client().LoadScores(
            ctx->leaderboard, LeaderboardStart::PlayerCentered, 3, LeaderboardCollection::Public,
            LeaderboardTimeSpan::AllTime, [ctx, hideSpinner](ScorePage page) {
              if (!ctx->Live()) return;
              GameManager* gm = ctx->gameManager;
              ctx->playerIdSecondArray.assign(3, "");
              for (std::size_t i = 0; i < page.entries.size() && i < 3; ++i) {
                SetLabel(gm->leaderboardValue, i + 3, page.entries[i].formattedValue);
                SetLabel(gm->leaderboardRank, i, std::to_string(page.entries[i].rank) + ".");
                ctx->playerIdSecondArray[i] = page.entries[i].userId;
              }
              Client().LoadUsers(
                  ctx->playerIdSecondArray, [ctx, hideSpinner](std::vector<UserProfile> users) {
                    if (!ctx->Live()) return;
                    for (std::size_t i = 0; i < users.size() && i < 3; ++i)
                      SetLabel(ctx->gameManager->leaderboardName, i + 3, users[i].userName);
                    hideSpinner();
                  });
            });
      });
}

void GooglePlayManager::VisitFields(engine::FieldVisitor& v) const {
  v("signedIn", IsSignedIn());
}
