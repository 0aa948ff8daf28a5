// What the failure and results panels tell a player beyond the game's own fields: why a lock
// could not be revived, what the video on the results panel gives, which board the rows are from
// and what their numbers count, and a new best on that board. They read the game and never
// change it.

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "platform/games_service.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"
#include "services/games_catalogue.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Text;
using engine::Vec2;
namespace pal = art::palette;

Text* TextOf(engine::Scene& s, const std::string& name) {
  GameObject* o = s.Find(name);
  return o ? o->GetComponent<Text>() : nullptr;
}

// --- the failure panel ------------------------------------------------------------------------

// A time-out takes the revive button away: its place says why, so that the card has no hole.
class NoReviveLine : public engine::Component {
 public:
  std::string_view TypeName() const override { return "NoReviveLine"; }
  GameObject* revive = nullptr;
  GameObject* line = nullptr;
  void Update() override {
    if (line->activeSelf() == revive->activeSelf()) line->SetActive(!revive->activeSelf());
  }
};

void BuildFailureNotes(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameObject* line = art::Label(s, p.failureCard, "failurePanel/noRevive",
                                "The clock ran out before the last pin. Try the lock again.",
                                {0, -50}, {720, 130}, 40, pal::kMuted)
                         ->gameObject();
  line->SetActive(false);
  auto* watch = p.failureCard->AddComponent<NoReviveLine>();
  watch->revive = p.gm->getNewHeartsButton;
  watch->line = line;
}

// --- the video's button on the results panel ---------------------------------------------------

// The video pays the lock's coins twice more on top of the first credit: the button says how
// many. It follows the win's coins from the moment they are credited, before the results show
// (once the video has paid, the button is gone).
class BonusLabel : public engine::Component {
 public:
  std::string_view TypeName() const override { return "BonusLabel"; }
  GameManager* gm = nullptr;
  Text* label = nullptr;
  void Update() override {
    const int coins = gm->coinsOfWin();
    if (coins == shown_) return;
    shown_ = coins;
    label->SetText("Watch for +" + std::to_string(2 * static_cast<std::int64_t>(coins)));
  }

 private:
  int shown_ = -1;
};

void BuildBonusLabel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameObject* button = p.gm->getRubysBonusButton;
  Text* label = TextOf(s, art::Part(button, "label"));
  // The number ends just left of the coin it counts.
  label->gameObject()->transform.localPosition = {4, 2, 0};
  label->gameObject()->transform.size = {400, 110};
  label->align = Text::Align::Right;
  label->fitWidth = true;
  art::CoinIcon(s, button, art::Part(button, "coin"), {248, 2}, 64);
  auto* bonus = p.canvas->AddComponent<BonusLabel>();
  bonus->gm = p.gm;
  bonus->label = label;
}

// --- the leaderboard panel ---------------------------------------------------------------------

// The panel's rows as the player reads them: the board's title and what its numbers count on
// top, then only the rows that hold an entry, one under the other, with the panel's card fitted
// to them. The rank texts stay where the games service writes them.
class BoardLayout : public engine::Component {
 public:
  std::string_view TypeName() const override { return "BoardLayout"; }
  GameManager* gm = nullptr;
  Text* title = nullptr;
  Text* counts = nullptr;
  GameObject* rule = nullptr;
  std::vector<GameObject*> cardParts;  // shadow, rim, face: as tall as the panel
  std::vector<float> cardGrow;         // each part's height over the panel's
  struct Row {
    GameObject* rank;
    GameObject* name;
    GameObject* value;
  };
  std::vector<Row> rows;

  static constexpr float kTop = 180;  // the panel's top edge, in its own units
  static constexpr float kTitleY = kTop - 36;
  static constexpr float kCountsY = kTop - 78;
  static constexpr float kFirstRowY = kTop - 120;
  static constexpr float kRowStep = 46;
  static constexpr float kBottomPad = 40;
  static constexpr int kRowsWhileLoading = 2;

  void OnEnable() override { Title(); }
  void Update() override { Layout(); }

 private:
  // Which board the rows come from: the one the game loads for the chest just played.
  void Title() {
    bool shown = false;
    const char* id =
        GooglePlayManager::DisplayedLeaderboard(gm->chestType, gm->difficultyLevel, &shown);
    const games_catalogue::Item* item = games_catalogue::Find(id);
    title->SetText(item ? item->title : id);
    // The story's board keeps the size of each full chest won; the others, an endless run's picks.
    const bool story = std::string_view(id) == GPGSIds::leaderboard_normal_chest;
    counts->SetText(story ? "pins of the biggest chest" : "pins in one run");
  }

  void Layout() {
    std::uint32_t filled = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (!Empty(gm->leaderboardName, r) || !Empty(gm->leaderboardValue, r)) filled |= 1u << r;
    const bool loading = gm->loadRotator && gm->loadRotator->activeSelf();
    if (filled == laidOut_ && loading == loadingLaidOut_) return;
    laidOut_ = filled;
    loadingLaidOut_ = loading;

    int shown = 0;
    bool top_seen = false, rule_set = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const bool has = (filled >> r) & 1u;
      for (GameObject* o : {rows[r].rank, rows[r].name, rows[r].value})
        if (o) o->SetActive(has);
      if (!has) continue;
      const float y = kFirstRowY - kRowStep * static_cast<float>(shown);
      // Rows 4 to 6 may be the player's neighbours further down: a rule sets them off the top.
      if (r >= 3 && top_seen && !rule_set) {
        rule->transform.localPosition.y = y + kRowStep / 2;
        rule_set = true;
      }
      top_seen = top_seen || r < 3;
      for (GameObject* o : {rows[r].rank, rows[r].name, rows[r].value})
        if (o) o->transform.localPosition.y = y;
      ++shown;
    }
    rule->SetActive(rule_set);
    counts->gameObject()->SetActive(shown > 0);
    // While the rows are on their way the spinner has the room of two.
    const int room = shown > 0 ? shown : (loading ? kRowsWhileLoading : 0);
    const float height =
        room > 0 ? kTop - kFirstRowY + kRowStep * static_cast<float>(room - 1) + kBottomPad
                 : kTop - kTitleY + kBottomPad;
    for (std::size_t i = 0; i < cardParts.size(); ++i) {
      engine::Transform& t = cardParts[i]->transform;
      t.size.y = height + cardGrow[i];
      t.localPosition.y = kTop - height / 2 + (i == 0 ? -18.0f : 0.0f);
    }
    if (gm->loadRotator)
      gm->loadRotator->transform.localPosition.y =
          kFirstRowY - kRowStep * static_cast<float>(kRowsWhileLoading - 1) / 2;
  }

  static bool Empty(const std::vector<Text*>& labels, std::size_t i) {
    return i >= labels.size() || !labels[i] || labels[i]->text.empty();
  }

  std::uint32_t laidOut_ = ~0u;
  bool loadingLaidOut_ = false;
};

void BuildBoardLayout(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  GameObject* board = gm->leaderboard;
  auto* layout = board->AddComponent<BoardLayout>();
  layout->gm = gm;
  layout->title = art::Label(s, board, "leaderboard/title", "", {0, BoardLayout::kTitleY},
                             {760, 54}, 36, pal::kGold);
  layout->title->fitWidth = true;
  // Over the score column, whose right edge it shares.
  layout->counts = art::Label(s, board, "leaderboard/counts", "", {150, BoardLayout::kCountsY},
                              {480, 40}, 30, pal::kMuted, Text::Align::Right);
  layout->counts->fitWidth = true;
  layout->rule = s.Find("leaderboard/rule");
  // The card's gloss would run through the title.
  s.Find(art::Part(board, "gloss"))->SetActive(false);
  const float panel_height = board->transform.size.y;
  for (const char* part : {"shadow", "rim", "face"}) {
    GameObject* o = s.Find(art::Part(board, part));
    layout->cardParts.push_back(o);
    layout->cardGrow.push_back(o->transform.size.y - panel_height);
  }
  for (std::size_t r = 0; r < gm->leaderboardName.size(); ++r) {
    static constexpr const char* kTopRanks[] = {"1.", "2.", "3."};
    GameObject* rank =
        r < 3 ? s.Find(art::Part(board, kTopRanks[r])) : gm->leaderboardRank[r - 3]->gameObject();
    layout->rows.push_back(
        {rank, gm->leaderboardName[r]->gameObject(), gm->leaderboardValue[r]->gameObject()});
  }
}

// --- a new best --------------------------------------------------------------------------------

// The player's best on the board of the lock just entered, asked of the games service as the
// lock is entered, before the win reports its score: afterwards the board holds the new one.
struct BestBefore {
  bool answered = false;
  std::optional<std::int64_t> best;  // none: no score of the player's on the board yet
};

// Marks a score that beats the player's own best on its board: "New best!" and the best it
// beat. Only chests whose win is scored have a board (the story chest at its full size, the
// infinity chest), and only a signed-in player has a best on it.
class NewBest : public engine::Component {
 public:
  std::string_view TypeName() const override { return "NewBest"; }
  GameManager* gm = nullptr;
  GameObject* mark = nullptr;
  Text* before = nullptr;

  void Start() override {
    entered_ = gm->stat_chestsTotal;
    opened_ = gm->stat_chestsOpened;
    mark->SetActive(false);
  }

  void Update() override {
    if (!asked_ && gm->stat_chestsTotal != entered_) Ask();
    if (!judged_ && gm->stat_chestsOpened != opened_) Judge();
  }

 private:
  // The board a win of this lock is scored on, with the score it will report; null for none.
  const char* Board() const {
    if (gm->chestType == 1) return InfinityLeaderboard(gm->difficultyLevel);
    if (gm->chestType == 0 && gm->lockLife == gm->lockLifeStoryChest)
      return GPGSIds::leaderboard_normal_chest;
    return nullptr;
  }

  void Ask() {
    asked_ = true;
    board_ = Board();
    platform::GamesService& client = platform::GamesService::Get();
    if (!board_ || !client.IsSignedIn()) return;
    // The answer may come after this scene is gone: it keeps to the shared record.
    answer_ = std::make_shared<BestBefore>();
    client.LoadScores(
        board_, platform::LeaderboardStart::PlayerCentered, 1,
        platform::LeaderboardCollection::Public, platform::LeaderboardTimeSpan::AllTime,
        [answer = answer_](platform::ScorePage page) {
          if (!page.ok) return;
          if (page.entries.empty()) {
            answer->answered = true;
            return;
          }
          // A score the service shows in another form than digits tells nothing.
          const std::string& text = page.entries.front().formattedValue;
          std::int64_t best = 0;
          auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), best);
          if (ec != std::errc() || end != text.data() + text.size()) return;
          answer->best = best;
          answer->answered = true;
        });
  }

  void Judge() {
    judged_ = true;
    if (!board_ || !answer_ || !answer_->answered) return;
    if (!platform::GamesService::Get().IsSignedIn()) return;
    // What the win reported (the story chest's is its pin count, an endless run's its picks).
    const std::int64_t score = gm->chestType == 0 ? gm->lockLife : gm->actualLockLife;
    if (score <= 0 || (answer_->best && score <= *answer_->best)) return;
    before->SetText(answer_->best ? "Best before: " + std::to_string(*answer_->best)
                                  : "First score");
    mark->SetActive(true);
  }

  int entered_ = 0, opened_ = 0;
  bool asked_ = false, judged_ = false;
  const char* board_ = nullptr;
  std::shared_ptr<BestBefore> answer_;
};

void BuildNewBest(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameObject* c = p.resultsContent;
  // Beside the reward, tilted as a sticker is.
  GameObject* mark = art::Node(s, c, "resultsPanel/newBest", {384, 596}, {250, 130});
  GameObject* badge = art::Node(s, mark, "resultsPanel/newBest/badge", {0, 16}, {240, 66});
  badge->transform.localRotation = 6;
  art::Rounded(s, badge, "resultsPanel/newBest/shadow", {0, -6}, {236, 62}, 31, pal::kShadow);
  art::Rounded(s, badge, "resultsPanel/newBest/bg", {0, 0}, {236, 62}, 31, pal::kHeart,
               {1.0f, 0.5f, 0.55f, 1});
  art::Label(s, badge, "resultsPanel/newBest/label", "New best!", {0, 1}, {220, 58}, 38,
             pal::kCream)
      ->fitWidth = true;
  Text* before =
      art::Label(s, mark, "resultsPanel/newBest/before", "", {0, -44}, {250, 40}, 28, pal::kCream);
  before->fitWidth = true;
  // On the canvas, which is always there: the results are hidden until the win.
  auto* watch = p.canvas->AddComponent<NewBest>();
  watch->gm = p.gm;
  watch->mark = mark;
  watch->before = before;
}

}  // namespace

void BuildOutcomeNotes(GameSceneParts& p) {
  BuildFailureNotes(p);
  BuildBonusLabel(p);
  BuildBoardLayout(p);
  BuildNewBest(p);
}

}  // namespace scenes
