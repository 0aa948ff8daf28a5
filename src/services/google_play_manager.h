#pragma once
// The games service: sign-in, achievements, score reports and the leaderboard panel's rows,
// through the client of platform/games_service.h. It survives scene loads. With the default
// client nobody is ever signed in, and every operation that needs a player does nothing.

#include <string>

#include "platform/engine/component.h"

class GooglePlayManager : public engine::Component {
 public:
  static GooglePlayManager* Instance;
  std::string_view TypeName() const override { return "GooglePlayManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  ~GooglePlayManager() override;
  void Awake() override;
  bool IsSignedIn() const;
  void ReportScore(int score, const std::string& leaderboardID);
  void LoadScores(int chestType, int difficultyLevel);
  void UnlockAchievement(const std::string& achievementID);

  int scoresReported() const { return scoresReported_; }

 private:
  int scoresReported_ = 0;
};
