// GameManager's operations that reach the games service and the advertising service: the one
// seam through which the rest of the game calls them.

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/saturating.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

void GameManager::SignIn() {}
void GameManager::OnClickAchievements() {}
void GameManager::OnClickLeaderboards() {}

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

// Meant to unlock what the state already earns. No achievement rule is written yet, and with
// nobody ever signed in nothing could reach the service, so it does nothing for now.
void GameManager::Achievement() {}

void GameManager::ShowRewardBasedVideoAd(int i) {
  AudioManager::PlayCue("Button");
  adBonusType = i;
  if (adManager) adManager->ShowRewardedVideo(i);
}

void GameManager::AdBonus() {
  AddSaturating(stat_shownVideos, 1);
  if (adBonusType == 0) Revive();
  else GetCoins(2);
}
