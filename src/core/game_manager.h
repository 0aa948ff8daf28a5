#pragma once
// The hub of the game scene: the player's state, the lock in play, the activity flags and the
// references to the scene's other controllers and displays. Every other component reaches it
// through Instance. Its operations are defined in the folder of the area they belong to:
//   core/game_manager.cpp             creation, first frame, per-frame dispatch
//   core/dial.cpp                     zones, needle, timer, tap judgement
//   core/outcomes.cpp                 entering, failing, reviving, repeating, winning, leaving
//   progression/chest_parameters.cpp  lock parameters, difficulty, story progression
//   rewards/coin_flow.cpp             coins of a win and their payout
//   rewards/tree.cpp                  the jewel tree
//   services/save_game.cpp            save and load
//   services/service_calls.cpp        games service (sign-in, achievements, scores), adverts

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"
#include "platform/engine/ui.h"
#include "progression/chest_type.h"

class AdManager;
class CameraShake;
class LevelArrays;
class MenuManager;
class ObjectPooler;

class GameManager : public engine::Component {
 public:
  static GameManager* Instance;
  std::string_view TypeName() const override { return "GameManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  // --- player state (saved) ---
  int rubys = 0;
  int jewels = 0;
  int maxHealth = 5;
  int difficultyLevel = 0;
  int chestType = 0;
  int chestLevel = 0;
  int lockLifeStoryChest = 0;
  std::vector<bool> chestBought = std::vector<bool>(chest::kBoughtSlots, false);
  int treeLevel = 0;
  std::uint64_t treeNextCollect = 0;
  bool autoWin = false;
  bool contractAccept = false;
  bool wantGooglePlay = false;
  int version = 1;  // the save version a new game starts with

  // --- statistics (saved, never shown) ---
  int stat_collectedCoins = 0;
  int stat_chestsTotal = 0;
  int stat_chestsOpened = 0;
  int stat_klickedPins = 0;
  int stat_lostHearts = 0;
  int stat_shownVideos = 0;

  // --- activity flags ---
  bool isDead = false;
  bool isWon = false;
  bool isTree = false;
  bool isJewelCollecting = false;
  bool isDropCollecting = false;

  // --- cross-cutting references ---
  AdManager* adManager = nullptr;
  MenuManager* menuManager = nullptr;
  engine::Animator* cameraAnimator = nullptr;
  engine::Animator* menuAnimator = nullptr;
  LevelArrays* levelArrays = nullptr;
  CameraShake* cameraShake = nullptr;
  float resolutionFactor = 0;
  // The length of the coin flight (chest to counter) in the layout the tuning was done for.
  static constexpr float kReferenceCoinFlight = 993.2f;
  std::vector<engine::GameObject*> menuButton;

  // --- lock parameters ---
  int lockLife = 0;
  std::vector<int> levelStart;
  std::vector<float> levelSize;
  std::vector<float> levelSpeed;
  float zoneSize = 0;
  float xtraCycles = 0;
  int minDistance = 0;
  int midDistance = 0;
  int levelValue = 0;
  bool zigZag = false;
  bool endlessRun = false;
  bool timeIsCountdown = false;

  // --- dial ---
  float actualValue = 0;
  float speed = 0;
  float startPoint = 0;
  float zonePointA = 0;
  float zonePointB = 0;
  float zonePointC = 0;
  float zonePointD = 0;
  float pickTargetA = 0;
  float pickTargetB = 0;
  bool spinDirectionRight = true;
  int actualLockLife = 0;
  float timeForChest = 0;
  engine::GameObject* zone = nullptr;
  engine::GameObject* zone2 = nullptr;
  engine::Transform* endBallRotator = nullptr;
  engine::Transform* endBallRotator2 = nullptr;
  engine::Transform* pickerRotator = nullptr;
  engine::Text* lockLifeText = nullptr;
  engine::Text* timer = nullptr;
  std::vector<engine::GameObject*> clickEffect;

  // --- hearts and outcome panels ---
  int life = 0;
  std::vector<engine::GameObject*> heart;
  std::vector<engine::Animator*> heartAnimator;
  engine::GameObject* startChestButton = nullptr;
  engine::GameObject* getNewHeartsButton = nullptr;
  engine::GameObject* repeatInfinit = nullptr;
  engine::GameObject* getRubysBonusButton = nullptr;
  engine::Text* lockPreciseDisplay = nullptr;
  engine::GameObject* leaderboard = nullptr;
  engine::GameObject* loadRotator = nullptr;

  // --- coin payout ---
  int rubysToCollect = 0;
  float rubysToDisplay = 0;
  float rubysToDisplayTarget = 0;
  engine::Text* rubyDisplay = nullptr;
  engine::Text* rubysToWinDisplay = nullptr;
  engine::GameObject* rubyStart = nullptr;
  engine::GameObject* rubyTarget = nullptr;

  // --- jewel tree ---
  engine::Text* jewelDisplay = nullptr;
  float jewelsToDisplay = 0;
  engine::GameObject* jewelTarget = nullptr;
  engine::GameObject* dropTarget = nullptr;
  engine::Slider* treeExpSlider = nullptr;
  float sliderDropValue = 0;
  float jewelsPerJewel = 0;
  int dropsToActivate = 0;
  engine::Text* treeCollectCountdown = nullptr;
  engine::Text* treeCollectJewels = nullptr;
  engine::Text* treeGrowCostsDisplay = nullptr;
  engine::Button* treeGrowButton = nullptr;
  engine::Button* treeCollectButton = nullptr;
  engine::GameObject* treeCollectTimer = nullptr;

  // --- difficulty controls ---
  engine::Slider* difficultySlider = nullptr;
  engine::Text* difficultyLevelDisplay = nullptr;

  // --- leaderboard panel rows ---
  std::vector<engine::Text*> leaderboardName;
  std::vector<engine::Text*> leaderboardValue;
  std::vector<engine::Text*> leaderboardRank;

  // --- advert bonus ---
  int adBonusType = 0;

  // --- engine callbacks ---
  ~GameManager() override;
  void Awake() override;
  void Start() override;
  void Update() override;

  // --- dial ---
  void PickTheLock(bool click);
  void SetZone();
  // --- outcomes ---
  void GoToChest();
  void StartGame();
  void Dead(bool noHearts);
  void Revive();
  void RepeatLevel();
  void GameWon();
  void GameOver();
  // --- lock parameters ---
  void CalculateChest();
  void SetDifficulty();
  // --- coins ---
  void GetCoins(int multipli);
  void SpawnCoins();
  void CollectCoin();
  // --- tree ---
  void GrowTree();
  void GetJewels();
  bool IsTreeReady();
  void SetTreeButtons();
  void SetSlider();
  void SetText();
  // --- save ---
  void SaveGame();
  void LoadGame();
  // --- games service ---
  void SignIn();
  void OnClickAchievements();
  void UnlockAchievement(const std::string& achievementID);
  void OnClickLeaderboards();
  void ReportScore(int score, const std::string& leaderboardID);
  bool IsSignedIn() const;
  void LoadScores(int chestType, int difficultyLevel);
  void Achievement();
  // --- adverts ---
  void ShowRewardBasedVideoAd(int i);
  void AdBonus();

  // Read-only views of private state for tests and the script driver.
  bool playing() const { return isPlaying; }
  int hundreds() const { return hundredReached; }
  bool firstZoneHit() const { return firstZone; }
  int coinsOfWin() const { return coinsForWin; }
  int tokensToRelease() const { return rubysToActivate; }
  float coinsPerToken() const { return rubysPerRuby; }
  int jewelTokensToRelease() const { return jewelsToCollect; }
  float secondsToHarvest() const { return treeDiff; }
  // The first zone's hit window contains the needle (what a player aims for).
  bool NeedleInsideFirstZone() const { return Inside(actualValue, zonePointA, zonePointB); }
  static bool Inside(float v, float low, float high);

 private:
  // Tests reach the private steps (story progression, ...) through it.
  friend struct GameManagerTestPeer;

  // dial: the frame's work in its order, and where a zone goes
  enum class DialResult { Continue, FrameEnds };
  enum class ZoneSlot { First, Second };
  DialResult DialFrame();
  void AutoPick();
  DialResult JudgeTap();
  void FadeZone(float dt);
  void MoveNeedle(float dt);
  void RunLockTimer(float dt);
  void ShowLockTime();
  void PlaceZone(int j, ZoneSlot slot);
  // outcomes
  void FailureFrame();
  // progression
  void StorySizeUnlock();
  void StoryAdvance();
  // coins
  void WonFrame();
  // tree
  void TreeFrame();

  bool isPlaying = false;
  ObjectPooler* objectPooler = nullptr;
  engine::Transform* zoneRotator = nullptr;
  engine::Transform* zone2Rotator = nullptr;
  engine::Image* zoneFill = nullptr;
  engine::Image* zone2Fill = nullptr;
  engine::CanvasGroup* zoneAlpha = nullptr;
  bool firstZone = false;
  int hundredReached = 0;
  int nextClickEffect = 0;
  int coinsForWin = 0;
  int rubysToActivate = 0;
  float rubysPerRuby = 0;
  float rubyTimer = 0;
  // tree
  int jewelsToCollect = 0;
  float dropTimer = 0;
  float treeDiff = 0;
  int treeMinutesLeft = 0;
  int treeSecondsLeft = 0;
  // What the countdown shows now, so that its text is only formatted when that changes.
  bool countdownShowsWait_ = false;
  long long countdownShown_ = -1;
  bool countdownSet_ = false;
  // size and margin of the zone placed last, for the auto-play window (pickTargetA, pickTargetB)
  float lastZoneSize_ = 0;
  float lastMargin_ = 0;
  // the whole seconds the lock timer shows, and the text written for them
  double shownTime_ = std::numeric_limits<double>::quiet_NaN();
  std::string shownTimeText_;
};
