// A won lock pays its coins, the chest pours tokens into the counter, and the game returns to
// a fresh menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/engine/runner.h"
#include "rewards/object_pooler.h"
#include "screens/menu_manager.h"
#include "services/save_system.h"
#include "support/game_manager_peer.h"
#include "support/harness.h"

namespace {
using pinpick::test::Harness;

// Wins a five-pin story lock by auto-play and returns the frames it took.
void WinStoryLock(Harness& h) {
  h.gm()->autoWin = true;
  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(60);
  ASSERT_TRUE(h.Click("startChestButton"));
  for (int i = 0; i < 4000 && h.gm()->playing(); ++i) h.Frames(1);
  ASSERT_FALSE(h.gm()->playing());
  h.gm()->autoWin = false;
}

// Opens the won chest and runs frames until the game scene has been loaded again.
int PourUntilReload(Harness& h, int max_frames = 4000) {
  GameManager* before = h.gm();
  h.gm()->menuManager->OpenChest();
  for (int i = 0; i < max_frames; ++i) {
    h.Frames(1);
    if (h.gm() && h.gm() != before) return i + 1;
  }
  return -1;
}

int Count(const std::vector<engine::PlayedCue>& cues, const std::string& name) {
  return static_cast<int>(
      std::count_if(cues.begin(), cues.end(), [&](auto& c) { return c.clip == name; }));
}
}  // namespace

TEST(PayoutTest, WonLockPaysPoursFadesAndTheProgressSurvivesARestart) {
  Harness h;
  h.Frames(3);
  WinStoryLock(h);
  EXPECT_EQ(h.gm()->rubys, 4);
  h.Sounds();
  GameManager* played = h.gm();
  int frames = PourUntilReload(h);
  ASSERT_GT(frames, 0) << "the payout never returned to the menu";
  auto cues = h.Sounds();
  EXPECT_EQ(Count(cues, "Open"), 1);
  EXPECT_GE(Count(cues, "Spawn"), 1);
  EXPECT_GE(Count(cues, "Collect"), 1);
  EXPECT_NE(h.gm(), played);
  // The fresh scene shows the true balance; the story advanced.
  EXPECT_EQ(h.gm()->rubys, 4);
  EXPECT_EQ(h.gm()->rubyDisplay->text, "4");
  EXPECT_EQ(h.gm()->lockLifeStoryChest, 6);
  EXPECT_EQ(h.gm()->lockLife, 6);
  EXPECT_FALSE(h.gm()->isWon);

  h.Reload();  // a program restart: only the file carries over
  h.Frames(2);
  EXPECT_EQ(h.gm()->rubys, 4);
  EXPECT_EQ(h.gm()->lockLifeStoryChest, 6);
  EXPECT_EQ(h.gm()->stat_chestsOpened, 1);
  EXPECT_EQ(h.gm()->stat_chestsTotal, 1);
  EXPECT_EQ(h.gm()->stat_klickedPins, 5);
  EXPECT_EQ(h.gm()->stat_collectedCoins, 4);
}

TEST(PayoutTest, PayoutSizeKeepsAtMostEightyTokens) {
  struct Case {
    int coins, tokens, per_token;
  };
  const Case cases[] = {{1, 1, 1},    {80, 80, 1},    {81, 40, 2},
                        {161, 53, 3}, {1000, 76, 13}, {10000, 80, 125}};
  Harness h;
  h.Frames(2);
  for (const auto& c : cases) {
    GameManagerTestPeer::SetCoinsForWin(*h.gm(), c.coins);
    h.gm()->SpawnCoins();
    EXPECT_EQ(h.gm()->rubysToCollect, c.tokens) << c.coins;
    EXPECT_EQ(h.gm()->tokensToRelease(), c.tokens) << c.coins;
    EXPECT_EQ(h.gm()->coinsPerToken(), static_cast<float>(c.per_token)) << c.coins;
  }
}

TEST(PayoutTest, CoinsOfAWinAndTheAdvertBonus) {
  Harness h;
  h.Frames(2);
  GameManager* gm = h.gm();
  // 50 pins of the story chest at difficulty 2: (40 * 0.01 + 1) * 1 * 50 = 70 coins.
  gm->chestType = 0;
  gm->difficultyLevel = 2;
  gm->actualLockLife = 50;
  int before = gm->rubys;
  gm->GetCoins(1);
  EXPECT_EQ(gm->coinsOfWin(), 70);
  EXPECT_EQ(gm->rubys, before + 70);
  gm->GetCoins(2);
  EXPECT_EQ(gm->rubys, before + 70 + 140);
  EXPECT_EQ(gm->coinsOfWin(), 210) << "the label shows the first payout and the bonus";
  EXPECT_EQ(gm->rubysToWinDisplay->text, "210");
  EXPECT_EQ(gm->stat_collectedCoins, 210);
  // Balances stop at the 32-bit limit instead of wrapping.
  gm->rubys = 2147483600;
  gm->GetCoins(1);
  EXPECT_EQ(gm->rubys, 2147483647);
}

TEST(PayoutTest, TokensAreReleasedTwoATickAndEveryPayoutEnds) {
  const int amounts[] = {1, 2, 3, 7, 80, 81, 161, 1000, 10000};
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    for (int coins : amounts) {
      Harness::Options o;
      o.seed = seed;
      Harness h(o);
      h.Frames(2);
      GameManager* gm = h.gm();
      GameManagerTestPeer::SetCoinsForWin(*gm, coins);
      gm->menuManager->OpenChest();
      int released_max = 0, last = -1;
      bool reloaded = false;
      for (int i = 0; i < 4000; ++i) {
        if (h.gm() != gm) {
          reloaded = true;
          break;
        }
        int before = gm->tokensToRelease();
        h.Frames(1);
        if (h.gm() != gm) {
          reloaded = true;
          break;
        }
        if (last >= 0) released_max = std::max(released_max, before - gm->tokensToRelease());
        last = before;
      }
      EXPECT_TRUE(reloaded) << coins << " coins, seed " << seed << ": the payout never ended";
      EXPECT_LE(released_max, 2) << coins;
    }
  }
}

TEST(PayoutTest, AWinWorthNoCoinsEndsAtOnce) {
  Harness h;
  h.Frames(2);
  GameManagerTestPeer::SetCoinsForWin(*h.gm(), 0);
  EXPECT_GT(PourUntilReload(h, 600), 0);
}

TEST(PayoutTest, PoolHandsTokensOutInRingOrderWithoutMakingNewOnes) {
  Harness h;
  h.Frames(2);
  auto* pooler = ObjectPooler::Instance;
  ASSERT_NE(pooler, nullptr);
  auto& queue = pooler->poolDictionary.at(2);
  std::size_t size = queue.Count();
  ASSERT_GT(size, 0u);
  engine::GameObject* first = queue.At(0);
  EXPECT_FALSE(first->activeSelf()) << "tokens are made inactive";
  std::size_t objects = engine::SceneManager::active()->objects().size();
  for (std::size_t i = 0; i < size; ++i) pooler->SpawnFromPool(2);
  EXPECT_EQ(queue.At(0), first);
  EXPECT_TRUE(first->activeSelf());
  pooler->SetPoolInactive(2);
  for (std::size_t i = 0; i < size; ++i) EXPECT_FALSE(queue.At(i)->activeSelf());
  EXPECT_EQ(queue.At(0), first) << "the order is the same as before";
  EXPECT_EQ(pooler->SpawnFromPool(2), first);
  EXPECT_EQ(queue.Count(), size);
  EXPECT_EQ(engine::SceneManager::active()->objects().size(), objects);
}

// A float holds whole numbers exactly only up to 2^24: the counter's value can round past the
// balance (2^31 - 1 is 2^31 as a float). Whatever the float says, the counter never shows more
// than the balance it counts towards, nor more than 32 bits hold.
TEST(PayoutTest, TheCounterNeverShowsMoreThanTheBalance) {
  for (int balance : {2147483647, 1073741889}) {  // the limit; 2^30 + 65, a float 2^30 + 128
    Harness h;
    SaveSystem::SaveData d{};
    d.contractAccept = true;
    d.version = 1;
    d.rubys = balance;
    d.lockLifeStoryChest = 5;
    d.chestBought = {true, false, false, false, false, false, false, false, false, false};
    ASSERT_TRUE(SaveSystem::Save(d));
    h.Reload();
    h.Frames(3);
    WinStoryLock(h);
    GameManager* played = h.gm();
    const long long credited = played->rubys;
    ASSERT_GE(credited, balance);
    played->menuManager->OpenChest();
    std::set<std::string> shown;
    for (int i = 0; i < 4000 && h.gm() == played; ++i) {
      shown.insert(played->rubyDisplay->text);
      h.Frames(1);
    }
    ASSERT_NE(h.gm(), played) << balance << ": the payout never returned to the menu";
    for (const std::string& text : shown) EXPECT_LE(std::stoll(text), credited) << balance;
    EXPECT_EQ(h.gm()->rubyDisplay->text, std::to_string(credited))
        << "the fresh scene shows the balance";
  }
}
