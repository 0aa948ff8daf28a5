#include "services/google_play_manager.h"

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/games_service.h"
#include "services/gpgs_ids.h"

GooglePlayManager* GooglePlayManager::Instance = nullptr;

// A destroyed instance must not be found by the next scene.
GooglePlayManager::~GooglePlayManager() {
  if (Instance == this) Instance = nullptr;
}

const char* InfinityLeaderboard(int difficultyLevel) {
  if (difficultyLevel < 0 ||
      static_cast<std::size_t>(difficultyLevel) >= GPGSIds::kInfinityBoards.size())
    return nullptr;
  return GPGSIds::kInfinityBoards[static_cast<std::size_t>(difficultyLevel)];
}

void GooglePlayManager::Awake() {
  // One instance for the whole run: the first survives scene loads, later copies stand down.
  if (Instance && Instance != this) {
    gameObject()->SetActive(false);
    return;
  }
  Instance = this;
  gameObject()->dontDestroyOnLoad = true;
  engine::Application::SetTargetFrameRate(60);
}

bool GooglePlayManager::IsSignedIn() const {
  return platform::GamesService::Get().IsSignedIn();
}

void GooglePlayManager::ReportScore(int score, const std::string& leaderboardID) {
  if (!IsSignedIn()) return;
  ++scoresReported_;
  // Written as it stands: log readers match this line.
  engine::Log::Write("Score reported");
  platform::GamesService::Get().ReportScore(score, leaderboardID, nullptr);
}

void GooglePlayManager::LoadScores(int, int) {}

void GooglePlayManager::UnlockAchievement(const std::string& achievementID) {
  if (!IsSignedIn()) return;
  // Written as it stands, misspelling included: log readers match this line.
  engine::Log::Write("Archievement unlocked");
  platform::GamesService::Get().UnlockAchievement(achievementID, nullptr);
}

void GooglePlayManager::VisitFields(engine::FieldVisitor& v) const { v("signedIn", IsSignedIn()); }
