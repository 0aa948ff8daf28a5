// GameManager's own operations for the games service and the rewarded adverts: the settings'
// sign-in, achievements and leaderboards buttons, score reports and the achievement rules, the
// results panel's leaderboard load, a video asked for and its bonus. The game reaches the
// services from other places too, each where its own step belongs: the win and the failure
// panel ask AdManager whether a video is ready, GooglePlayManager fills the results panel's rows
// and its sign-in answer refreshes the settings' buttons, and that manager sets the frame-rate
// target when it is made.

#include <string>

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/saturating.h"
#include "platform/engine/log.h"
#include "progression/level_arrays.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"

void GameManager::SignIn() {
  if (GooglePlayManager::Instance) GooglePlayManager::Instance->SignIn();
}
void GameManager::OnClickAchievements() {
  if (GooglePlayManager::Instance) GooglePlayManager::Instance->OnClickAchievements();
}
void GameManager::OnClickLeaderboards() {
  if (GooglePlayManager::Instance) GooglePlayManager::Instance->OnClickLeaderboards();
}

void GameManager::UnlockAchievement(const std::string& achievementID) {
  if (GooglePlayManager::Instance) GooglePlayManager::Instance->UnlockAchievement(achievementID);
}

void GameManager::ReportScore(int score, const std::string& leaderboardID) {
  if (GooglePlayManager::Instance) GooglePlayManager::Instance->ReportScore(score, leaderboardID);
}

bool GameManager::IsSignedIn() const {
  return GooglePlayManager::Instance && GooglePlayManager::Instance->IsSignedIn();
}

void GameManager::LoadScores(int chestType, int difficultyLevel) {
  if (GooglePlayManager::Instance)
    GooglePlayManager::Instance->LoadScores(chestType, difficultyLevel);
}

// Unlocks what the state already earns; nothing reaches the service without a signed-in player.
void GameManager::Achievement() {
  if (rubys >= 1000) UnlockAchievement(GPGSIds::achievement_ruby_rain);

  static const char* const kTreeStages[] = {
      GPGSIds::achievement_tree_level_1, GPGSIds::achievement_tree_level_2,
      GPGSIds::achievement_tree_level_3, GPGSIds::achievement_tree_level_4,
      GPGSIds::achievement_tree_level_5};
  int stage = 0;
  if (levelArrays && treeLevel >= 0 &&
      static_cast<std::size_t>(treeLevel) < levelArrays->treeStageLevel.size())
    stage = levelArrays->treeStageLevel[static_cast<std::size_t>(treeLevel)];
  // The stage reached first, then every stage below it.
  if (stage >= 1 && stage <= 5)
    for (int s = stage; s >= 1; --s) UnlockAchievement(kTreeStages[s - 1]);

  // Chests opened, checked with the other rules.
  static constexpr struct {
    int chests;
    const char* id;
  } kChests[] = {{10, GPGSIds::achievement_10},
                 {25, GPGSIds::achievement_25},
                 {50, GPGSIds::achievement_50},
                 {100, GPGSIds::achievement_100}};
  for (const auto& c : kChests)
    if (stat_chestsOpened >= c.chests) UnlockAchievement(c.id);
}

namespace {
// The tag of the platform the game was built for, logged with every video request.
constexpr const char* kPlatformTag =
#if defined(__ANDROID__)
    "Android";
#elif defined(__EMSCRIPTEN__)
    "WebGL";
#elif defined(_WIN32)
    "Windows";
#elif defined(__APPLE__)
    "macOS";
#else
    "Linux";
#endif
}  // namespace

void GameManager::ShowRewardBasedVideoAd(int i) {
  AudioManager::PlayCue(cues::kButton);
  engine::Log::Write(std::to_string(i));
  adBonusType = i;
  // No readiness test: the buttons are offered only while a video is ready.
  if (adManager) adManager->ShowRewardedVideo();
  engine::Log::Write(kPlatformTag);
}

void GameManager::AdBonus() {
  AddSaturating(stat_shownVideos, 1);
  if (adBonusType == 1) {
    Revive();
  } else if (adBonusType == 2) {
    GetCoins(2);
    getRubysBonusButton->SetActive(false);
  }
}
