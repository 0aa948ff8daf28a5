#pragma once
// The games service: sign-in, achievements, score reports, the service's own screens and the
// leaderboard panel's rows, through the client of platform/games_service.h. One instance
// survives scene loads; whether a player is signed in is always asked of the client.

#include <cstdint>
#include <string>

#include "platform/engine/component.h"

class GooglePlayManager : public engine::Component {
 public:
  static GooglePlayManager* Instance;
  std::string_view TypeName() const override { return "GooglePlayManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  ~GooglePlayManager() override;
  void Awake() override;
  void Start() override;
  void Update() override;

  void LogIn();
  void SignIn();
  void SignInCallback(bool success);
  void UnlockAchievement(const std::string& achievementID);
  void ReportScore(int score, const std::string& leaderboardID);
  void OnClickAchievements();
  void OnClickLeaderboards();
  void LoadScores(int chestType, int difficultyLevel);

  bool IsSignedIn() const;
  // The board the panel shows for a lock, and whether the panel stays shown.
  static const char* DisplayedLeaderboard(int chestType, int difficultyLevel, bool* panelShown);

 private:
  struct LoadContext;
  // Counts the game scenes seen: a load's rows go only to the scene it was started for.
  std::uint64_t SceneSerial();
  std::uint64_t sceneSerial_ = 0;
  const void* sceneSeen_ = nullptr;
};
