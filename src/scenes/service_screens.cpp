// The games service's screens on the overlay. Each is a card over a veil that takes every press
// while it is open; each has a close button, and Escape closes the one on top. The sign-in sheet
// holds the name to play under in a text field; Return continues, as the button does.

#include "scenes/service_screens.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/text_field.h"
#include "platform/engine/ui.h"
#include "scenes/art.h"
#include "scenes/runs_view.h"
#include "services/games_catalogue.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Image;
using engine::Text;
namespace pal = art::palette;

// Rows are built once at fixed places, and each list then fills them. Eleven at a pitch of 124 run
// from y 640 down to -600, which clears the Close button at -808.
constexpr int kAchievementRows = 11;
constexpr int kBoardRows = 10;
// Tabs of a board that keeps periods ("today", "this week", "all time"), in the band of the
// column heads, which give way to them.
constexpr int kPeriodTabs = 3;
constexpr float kFieldFont = 56;
constexpr float kFieldWidth = 700;

// A left-aligned label starts at the left edge of its rectangle: placed by that edge here.
Text* LeftLabel(engine::Scene& s, GameObject* parent, std::string name, std::string text,
                float left, float y, engine::Vec2 size, float font, engine::Color color) {
  // The rectangle is positioned by its centre, so half the width is added to the edge: left -326
  // with width 500 gives centre -76, and the text starts at -326.
  return art::Label(s, parent, std::move(name), std::move(text), {left + size.x / 2, y}, size, font,
                    color, Text::Align::Left);
}

// "23 Dec 2026" from wall-clock ticks (100 ns since 0001-01-01).
std::string DateOf(std::uint64_t ticks) {
  // 24 * 60 * 60 seconds times 10,000,000 ticks a second; the division drops the time of day, so
  // the date is that of the tick count with no time zone applied.
  constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;
  // Days from 0001-01-01 to 1970-01-01, then the civil date of a day count since 1970.
  std::int64_t z = static_cast<std::int64_t>(ticks / kTicksPerDay) - 719162 + 719468;
  // Days now count from 1 March of year 0, so a leap day falls at the end of a counted year. An
  // era is 400 years, or 146097 days, after which the calendar repeats. Tick 0 gives day 306, era
  // 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Year of the era, 0 to 399. The terms take out the leap days before dividing by 365; on the
  // last day, 146096, they give 145999 / 365 = 399 where a plain division would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Day of the year counted from 1 March, which is 0.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March, 0 to 11. Five months from March hold 153 days, so this needs no table of
  // month lengths: day 306 gives 1532 / 153 = 10, which is January.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counted year that began the March before, so they take the
  // next calendar year. Tick 0 comes out as "1 Jan 1".
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
}

// Strips spaces and tabs from both ends; text made only of them gives an empty view. The result
// points into the characters passed in and must not outlive them.
std::string_view Trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t";
  auto a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

// An id the catalogue lacks is shown as it is. That pointer belongs to the caller's string, so use
// the result while the string lives.
const char* TitleOf(const std::string& id) {
  const games_catalogue::Item* item = games_catalogue::Find(id);
  return item ? item->title : id.c_str();
}

// The widgets of one row. Star and lock sit on the same badge and exactly one is shown once the
// row is filled. The row's own panel is not kept here: it is reached as the parent of the title.
struct AchievementRow {
  Image* badge = nullptr;
  GameObject* star = nullptr;
  GameObject* lock = nullptr;
  Text* title = nullptr;
  Text* description = nullptr;
  Text* when = nullptr;
};

// The widgets of one place on a board. The background is also the parent of the three texts, so
// switching its object shows or hides the whole row.
struct BoardRowView {
  Image* bg = nullptr;
  Text* rank = nullptr;
  Text* name = nullptr;
  Text* score = nullptr;
};

}  // namespace

// The objects of the three screens and what drives them each frame.
class ServiceScreensView : public engine::Component {
 public:
  std::string_view TypeName() const override { return "ServiceScreens"; }
  // Points back at the object whose view_ points here. Each side clears the other's pointer in its
  // destructor, so either may go first.
  OverlayServiceScreens* owner = nullptr;

  GameObject* signIn = nullptr;
  engine::TextField* nameField = nullptr;
  engine::Button* continueButton = nullptr;
  // The answer the open sheet owes. FinishSignIn moves it out before calling it, so one request is
  // answered at most once.
  std::function<void(std::optional<std::string>)> signInDone;

  GameObject* achievements = nullptr;
  Text* achievementsCount = nullptr;
  std::array<AchievementRow, kAchievementRows> achievementRows;

  GameObject* leaderboards = nullptr;
  Text* boardTitle = nullptr;
  Text* boardPage = nullptr;
  GameObject* boardEmpty = nullptr;
  std::array<GameObject*, 3> boardHeads{};
  Text* boardYou = nullptr;
  std::array<BoardRowView, kBoardRows> boardRows;
  // The view's own copy, so that arrows and tabs can redraw without asking the service again.
  std::vector<platform::GamesServiceScreens::Board> boards;
  std::size_t board = 0;
  std::array<art::BuiltButton, kPeriodTabs> periodTabs{};
  std::size_t period = kPeriodTabs - 1;  // all time, as the results panel's rows are

 private:
  // Eleven achievement rows are all in after six updates, ten board rows after five.
  static constexpr int kRowsPerFrame = 2;
  // One queue serves both lists and is sized for the longer. Entries before cascadeNext_ have been
  // shown; those from there up to cascadeCount_ still wait.
  std::array<GameObject*, std::max(kAchievementRows, kBoardRows)> cascade_{};
  std::size_t cascadeCount_ = 0, cascadeNext_ = 0;

 public:
  // The check against view_ keeps a view from clearing a pointer that has moved on to another one.
  ~ServiceScreensView() override {
    if (owner && owner->view_ == this) owner->view_ = nullptr;
  }

  // A list comes in a couple of rows a frame, top first: each row's texts are laid out when it
  // first shows, and a whole screen of them at once made one long frame.
  void StartCascade() { cascadeCount_ = cascadeNext_ = 0; }
  // Hides the row and queues it for Update to show. Call StartCascade before the first row of a
  // list, and queue rows from the top, since they appear in queue order.
  void Cascade(GameObject* row) {
    row->SetActive(false);
    if (cascadeCount_ < cascade_.size()) cascade_[cascadeCount_++] = row;
  }

  // Shows waiting rows, then handles Escape, then sets the Continue button. Escape on the sheet
  // goes through FinishSignIn, not Close, because its caller is waiting for an answer. The canvas
  // is tested before the key is asked for, so a key meant for another canvas is left alone.
  void Update() override {
    for (int k = 0; k < kRowsPerFrame && cascadeNext_ < cascadeCount_; ++k)
      cascade_[cascadeNext_++]->SetActive(true);
    // Only while this canvas is on top of the overlay: a video break over it takes the key.
    if (engine::Overlay::TopScreenCanvas() == gameObject() && engine::Input::TakeBackDown()) {
      // The one on top: the sheet can open over a screen, never the other way round.
      if (signIn->activeSelf())
        FinishSignIn(false);
      else if (leaderboards->activeSelf())
        Close(leaderboards);
      else if (achievements->activeSelf())
        Close(achievements);
    }
    // Blank text disables the button with the same test FinishSignIn applies, so what the button
    // shows agrees with what is accepted.
    if (signIn->activeSelf()) continueButton->interactable = !Trimmed(nameField->text()).empty();
  }

  // The overlay may have been hidden by an earlier Close, so opening a screen also shows the
  // overlay.
  void Open(GameObject* screen) {
    screen->SetActive(true);
    engine::Overlay::Show(true);
  }

  // The screen is switched off before the overlay is asked to hide, so it no longer counts as
  // open. Closing a screen that is already closed is allowed; CloseAll relies on it.
  void Close(GameObject* screen) {
    screen->SetActive(false);
    engine::Overlay::HideIfIdle();
  }

  // Reads the active flags directly: they are the only record of what is open, so nothing has to
  // be kept in step.
  bool anyOpen() const {
    return signIn->activeSelf() || achievements->activeSelf() || leaderboards->activeSelf();
  }

  // The single way out of the sheet, for Continue, Return, Cancel, Escape, CloseAll and a newer
  // request. Accepting a blank name does nothing and leaves the sheet open; cancelling answers
  // with no name. With the sheet closed it returns at once.
  void FinishSignIn(bool accepted) {
    if (!signIn->activeSelf()) return;
    std::optional<std::string> name;
    if (accepted) {
      std::string_view trimmed = Trimmed(nameField->text());
      // Return does not pass through the button's interactable flag, so the blank test is needed
      // here as well.
      if (trimmed.empty()) return;
      // Copied, as the view only borrows the field's characters and the answer is given after the
      // field is blurred and closed.
      name = std::string(trimmed);
    }
    nameField->Blur();
    Close(signIn);
    // Taken before the call: an answer may open the sheet again.
    auto done = std::move(signInDone);
    // A moved-from std::function has no specified content, so it is emptied here. This must
    // precede the call: done may open the sheet again, and clearing afterwards would lose the new
    // callback.
    signInDone = nullptr;
    if (done) done(std::move(name));
  }

  // Redraws everything on the leaderboards screen from boards, board and period. Opening, both
  // arrows and the tabs all come through here. With no boards it returns before the modulo, which
  // would divide by zero.
  void ShowBoard(std::size_t index) {
    if (boards.empty()) return;
    // Wraps at both ends. With 3 boards, the left arrow on board 0 passes 0 + 3 - 1 = 2, and the
    // right arrow on board 2 passes 3, which becomes 0.
    board = index % boards.size();
    const auto& whole = boards[board];
    // A board with periods shows the one of the tab chosen, and keeps that tab board to board.
    const bool tabs = !whole.periods.empty();
    // A board with 2 periods while tab 2 is chosen falls back to tab 1. The new value is stored,
    // so later boards open on tab 1 too.
    if (tabs && period >= whole.periods.size()) period = whole.periods.size() - 1;
    // Gives the rest of the method one pair of rows and player, whether they come from a period or
    // from the board itself. The members are references into boards, so boards must not change
    // while it is in use.
    struct Shown {
      const std::vector<platform::GamesServiceScreens::BoardRow>& top;
      const std::optional<platform::GamesServiceScreens::BoardRow>& player;
    } b = tabs ? Shown{whole.periods[period].top, whole.periods[period].player}
               : Shown{whole.top, whole.player};
    for (std::size_t t = 0; t < periodTabs.size(); ++t) {
      art::BuiltButton& tab = periodTabs[t];
      // A tab without a period is hidden, which covers every tab on a board that keeps no periods.
      const bool has = tabs && t < whole.periods.size();
      tab.root->SetActive(has);
      if (!has) continue;
      tab.label->SetText(whole.periods[t].label);
      const bool chosen = t == period;
      // Colours are set for chosen and unchosen tabs alike, since a tab may still be gold from the
      // last draw.
      const art::ButtonStyle style = chosen ? art::GoldButton() : art::SlateButton();
      tab.face->color = style.face;
      tab.face->gradientTop = style.faceTop;
      tab.label->color = style.text;
    }
    boardTitle->SetText(TitleOf(whole.id));
    boardPage->SetText(std::to_string(board + 1) + " / " + std::to_string(boards.size()));
    StartCascade();
    for (std::size_t i = 0; i < boardRows.size(); ++i) {
      BoardRowView& row = boardRows[i];
      // A board shorter than the list leaves its spare rows hidden and out of the cascade.
      bool has = i < b.top.size();
      row.bg->gameObject()->SetActive(has);
      if (!has) continue;
      Cascade(row.bg->gameObject());
      const auto& e = b.top[i];
      row.rank->SetText(std::to_string(e.rank) + ".");
      row.name->SetText(e.name);
      row.score->SetText(e.score);
      // The player's row is found by rank: rank 4 lights the row of rank 4. A player ranked below
      // the rows shown lights none and appears only in the line at the foot.
      bool mine = b.player && b.player->rank == e.rank;
      row.bg->color = mine ? engine::Color{0.36f, 0.27f, 0.60f, 1} : engine::Color{1, 1, 1, 0.05f};
      // Gold goes by position in the list, the first three rows, not by the rank number.
      row.rank->color = i < 3 ? pal::kGold : pal::kMuted;
    }
    boardEmpty->SetActive(b.top.empty());
    // Column heads over rows only, and not under the tabs.
    for (GameObject* head : boardHeads) head->SetActive(!b.top.empty() && !tabs);
    if (b.player)
      boardYou->SetText("Your rank: " + std::to_string(b.player->rank) +
                        ".  Best: " + b.player->score);
    else
      boardYou->SetText("No score of yours on this board yet.");
  }
};

namespace {

// A screen's root with its veil, added first so that the card built later lies over it. It starts
// inactive, because the active flag is what the rest of the code reads as open.
GameObject* ScreenRoot(engine::Scene& s, GameObject* canvas, const std::string& name) {
  GameObject* root = art::Node(s, canvas, name, {0, 0}, {1080, 1920}, false);
  art::Veil(s, root, art::Part(root, "veil"), {0.02f, 0.015f, 0.05f, 0.78f});
  return root;
}

// Builds the sheet once. Its callbacks capture the view, a component of the same canvas the sheet
// hangs on.
void BuildSignIn(engine::Scene& s, GameObject* canvas, ServiceScreensView* v) {
  v->signIn = ScreenRoot(s, canvas, "signInSheet");
  GameObject* card = art::Panel(s, v->signIn, "signInSheet/card", {0, 60}, {900, 980});
  art::Shape(s, card, "signInSheet/badge", Image::Shape::Ellipse, {0, 400}, {150, 150}, pal::kMint);
  art::AccountIcon(s, card, "signInSheet/badgeIcon", {0, 400}, 110, {0.04f, 0.16f, 0.10f, 1});
  art::Label(s, card, "signInSheet/title", "Your games account", {0, 282}, {820, 90}, 60,
             pal::kGold);
  // With no server set, the text names where the data is kept instead. The longer sentence with
  // the server's name uses font 32 rather than 38 in the same box.
  const std::string& server = engine::Application::gamesServer();
  art::Label(
      s, card, "signInSheet/body",
      "Your achievements and leaderboard scores are kept under this name " +
          (server.empty() ? std::string(engine::Application::dataKeptWhere()) + "."
                          : "on the games server at " + server + ", where its players see them."),
      {0, 156}, {780, 130}, server.empty() ? 38 : 32, pal::kCream);
  // The left edge is -350 + 12 = -338, a little inside the field's own edge at -350.
  LeftLabel(s, card, "signInSheet/nameLabel", "Player name", -kFieldWidth / 2 + 12, 40,
            {kFieldWidth, 56}, 36, pal::kMuted);

  GameObject* field =
      art::Rounded(s, card, "signInName", {0, -44}, {kFieldWidth, 110}, 24, pal::kCream)
          ->gameObject();
  // The field's image has to receive presses for the Button added below to be clicked.
  field->GetComponent<Image>()->raycastTarget = true;
  // Six units smaller than the field on each side, which leaves the cream behind it as a rim.
  art::Rounded(s, field, "signInName/inner", {0, 0}, {kFieldWidth - 12, 98}, 20,
               {1.0f, 0.985f, 0.95f, 1});
  // Starts at -350 + 34 = -316 and is 640 wide, so it ends at 324, inside the field's right edge
  // at 350.
  Text* text = LeftLabel(s, field, "signInName/text", "", -kFieldWidth / 2 + 34, 0,
                         {kFieldWidth - 60, 100}, kFieldFont, pal::kInk);
  auto* tf = field->AddComponent<engine::TextField>();
  text->fitWidth = true;  // a long name shrinks inside the field
  tf->label = text;
  tf->textColor = pal::kInk;
  tf->selectedColor = pal::kViolet;
  tf->onSubmit = [v] { v->FinishSignIn(true); };
  v->nameField = tf;
  // Pressing the field gives it the keys.
  field->AddComponent<engine::Button>()->onClick = [tf] { tf->Focus(); };

  art::MakeButton(s, card, "signInCancel", {-210, -300}, {370, 130}, art::SlateButton(), "Cancel",
                  52, [v] { v->FinishSignIn(false); });
  // Kept so that Update can switch it on and off as the name is typed.
  v->continueButton =
      art::MakeButton(s, card, "signInContinue", {210, -300}, {370, 130}, art::GoldButton(),
                      "Continue", 52, [v] { v->FinishSignIn(true); })
          .button;
}

// Builds empty rows only; ShowAchievements writes the texts and picks the icons each time the
// screen opens.
void BuildAchievements(engine::Scene& s, GameObject* canvas, ServiceScreensView* v) {
  v->achievements = ScreenRoot(s, canvas, "achievementsScreen");
  GameObject* card =
      art::Panel(s, v->achievements, "achievementsScreen/card", {0, 0}, {1000, 1820});
  art::Shape(s, card, "achievementsScreen/trophy", Image::Shape::Star, {-300, 816}, {80, 80},
             pal::kGold);
  art::Label(s, card, "achievementsScreen/title", "Achievements", {20, 816}, {560, 90}, 64,
             pal::kGold);
  v->achievementsCount =
      art::Label(s, card, "achievementsScreen/count", "", {0, 740}, {800, 56}, 38, pal::kMuted);
  for (int i = 0; i < kAchievementRows; ++i) {
    // Rows 112 high at a pitch of 124 leave a gap of 12: 640, 516, 392 and so on.
    const float y = 640 - 124.0f * static_cast<float>(i);
    const std::string n = "achievementsScreen/row" + std::to_string(i);
    AchievementRow& row = v->achievementRows[static_cast<std::size_t>(i)];
    GameObject* r =
        art::Rounded(s, card, n, {0, y}, {920, 112}, 26, {1, 1, 1, 0.05f})->gameObject();
    row.badge =
        art::Shape(s, r, n + "/badge", Image::Shape::Ellipse, {-392, 0}, {88, 88}, pal::kSlate);
    // Star and padlock share the badge's centre; ShowAchievements shows one and hides the other.
    row.star =
        art::Shape(s, r, n + "/star", Image::Shape::Star, {-392, 2}, {60, 60}, pal::kGoldLight)
            ->gameObject();
    row.lock = art::PadlockIcon(s, r, n + "/lock", {-392, 0}, 50);
    row.title = LeftLabel(s, r, n + "/title", "", -326, 20, {500, 54}, 40, pal::kCream);
    row.description =
        LeftLabel(s, r, n + "/description", "", -326, -26, {560, 44}, 30, pal::kMuted);
    row.when =
        art::Label(s, r, n + "/when", "", {330, 0}, {230, 50}, 30, pal::kMuted, Text::Align::Right);
  }
  art::MakeButton(s, card, "achievementsClose", {0, -808}, {420, 120}, art::GoldButton(), "Close",
                  54, [v] { v->Close(v->achievements); });
}

// Builds the frame, tabs, rows and empty state without data. ShowBoard fills them and decides
// which of them are visible.
void BuildLeaderboards(engine::Scene& s, GameObject* canvas, ServiceScreensView* v) {
  v->leaderboards = ScreenRoot(s, canvas, "leaderboardsScreen");
  GameObject* card =
      art::Panel(s, v->leaderboards, "leaderboardsScreen/card", {0, 0}, {1000, 1820});
  art::BarsIcon(s, card, "leaderboardsScreen/icon", {-300, 816}, 76, pal::kGold);
  art::Label(s, card, "leaderboardsScreen/title", "Leaderboards", {20, 816}, {560, 90}, 64,
             pal::kGold);

  // The board shown, between its arrows.
  art::Rounded(s, card, "leaderboardsScreen/boardBg", {0, 690}, {920, 130}, 30,
               {0.05f, 0.04f, 0.11f, 0.7f});
  v->boardTitle =
      art::Label(s, card, "leaderboardsScreen/board", "", {0, 708}, {630, 60}, 36, pal::kCream);
  v->boardPage =
      art::Label(s, card, "leaderboardsScreen/page", "", {0, 652}, {300, 40}, 30, pal::kMuted);
  // Adds size - 1 rather than taking 1 away, because the index is unsigned and board 0 would wrap
  // to a huge number.
  art::BuiltButton prev =
      art::MakeButton(s, card, "leaderboardsPrev", {-380, 690}, {120, 100}, art::SlateButton(), "<",
                      56, [v] { v->ShowBoard(v->board + v->boards.size() - 1); });
  art::BuiltButton next =
      art::MakeButton(s, card, "leaderboardsNext", {380, 690}, {120, 100}, art::SlateButton(), ">",
                      56, [v] { v->ShowBoard(v->board + 1); });
  (void)prev;
  (void)next;

  // The heads use the same x positions as the columns of the rows below: -360, left edge -270, and
  // 330. Move them together.
  v->boardHeads = {art::Label(s, card, "leaderboardsScreen/headRank", "Rank", {-360, 580},
                              {140, 44}, 30, pal::kMuted)
                       ->gameObject(),
                   LeftLabel(s, card, "leaderboardsScreen/headName", "Player", -270, 580, {300, 44},
                             30, pal::kMuted)
                       ->gameObject(),
                   art::Label(s, card, "leaderboardsScreen/headScore", "Best", {330, 580},
                              {200, 44}, 30, pal::kMuted, Text::Align::Right)
                       ->gameObject()};
  // Named by position, for scripts: leaderboardsPeriod0 is the first tab.
  for (int t = 0; t < kPeriodTabs; ++t) {
    // Centres at -300, 0 and 300; tabs 280 wide leave gaps of 20.
    const float x = -300.0f + 300.0f * static_cast<float>(t);
    const std::size_t index = static_cast<std::size_t>(t);
    // The index is captured by value, so each tab keeps its own number. A press stores the period
    // and redraws the same board.
    v->periodTabs[index] =
        art::MakeButton(s, card, "leaderboardsPeriod" + std::to_string(t), {x, 585}, {280, 66},
                        art::SlateButton(), "-", 32, [v, index] {
                          v->period = index;
                          v->ShowBoard(v->board);
                        });
    v->periodTabs[index].root->SetActive(false);
  }
  for (int i = 0; i < kBoardRows; ++i) {
    // Runs from 500 to -436, so the last row ends at -482, above the player's bar, whose top is at
    // -550.
    const float y = 500 - 104.0f * static_cast<float>(i);
    const std::string n = "leaderboardsScreen/row" + std::to_string(i);
    BoardRowView& row = v->boardRows[static_cast<std::size_t>(i)];
    row.bg = art::Rounded(s, card, n, {0, y}, {920, 92}, 24, {1, 1, 1, 0.05f});
    GameObject* r = row.bg->gameObject();
    row.rank = art::Label(s, r, n + "/rank", "", {-360, 0}, {140, 60}, 42, pal::kGold);
    row.name = LeftLabel(s, r, n + "/name", "", -270, 0, {460, 60}, 42, pal::kCream);
    row.score = art::Label(s, r, n + "/score", "", {330, 0}, {200, 60}, 42, pal::kCream,
                           Text::Align::Right);
    // Names and scores come from the service at whatever length, so each text shrinks to its
    // column.
    row.rank->fitWidth = row.name->fitWidth = row.score->fitWidth = true;
  }
  // An empty board fills the middle of the list, not a line at its top over a blank card.
  v->boardEmpty = art::Node(s, card, "leaderboardsScreen/empty", {0, 60}, {800, 520});
  // Halo, icon and text hang on boardEmpty, so ShowBoard shows or hides them with one call.
  art::Shape(s, v->boardEmpty, "leaderboardsScreen/emptyHalo", Image::Shape::Ellipse, {0, 120},
             {260, 260}, {1, 1, 1, 0.05f});
  art::BarsIcon(s, v->boardEmpty, "leaderboardsScreen/emptyIcon", {0, 120}, 150, pal::kSlate);
  art::Label(s, v->boardEmpty, "leaderboardsScreen/emptyText",
             "No scores yet. Open this chest to set the first one.", {0, -100}, {760, 120}, 40,
             pal::kMuted);
  art::Rounded(s, card, "leaderboardsScreen/youBg", {0, -600}, {920, 100}, 30,
               {0.05f, 0.04f, 0.11f, 0.7f});
  v->boardYou =
      art::Label(s, card, "leaderboardsScreen/you", "", {0, -600}, {860, 60}, 38, pal::kCream);
  v->boardYou->fitWidth = true;
  // The player's own best runs, to watch again, open over the boards.
  art::MakeButton(s, card, "leaderboardsRuns", {-230, -808}, {400, 120}, art::SlateButton(),
                  "Best runs", 48, [] { ShowBestRuns(); });
  art::MakeButton(s, card, "leaderboardsClose", {230, -808}, {400, 120}, art::GoldButton(), "Close",
                  54, [v] { v->Close(v->leaderboards); });
}

}  // namespace

// The view belongs to the overlay's scene and is not destroyed here; it only loses its pointer
// back.
OverlayServiceScreens::~OverlayServiceScreens() {
  if (view_) view_->owner = nullptr;
}

// Returns the view, building all three screens on the first call. If the view has been destroyed
// since, its destructor has set view_ to null and the next call builds afresh.
ServiceScreensView& OverlayServiceScreens::View() {
  if (view_) return *view_;
  engine::Scene& s = engine::Overlay::scene();
  GameObject* canvas = s.CreateObject("gamesServiceCanvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  auto* v = canvas->AddComponent<ServiceScreensView>();
  v->owner = this;
  BuildAchievements(s, canvas, v);
  BuildLeaderboards(s, canvas, v);
  BuildSignIn(s, canvas, v);  // last: drawn over the others
  view_ = v;
  return *v;
}

// Opens the sheet with the suggested name filled in. An empty suggestion is allowed; Continue then
// stays disabled until something is typed.
void OverlayServiceScreens::ShowSignIn(const std::string& suggestedName,
                                       std::function<void(std::optional<std::string>)> done) {
  ServiceScreensView& v = View();
  // A sheet already open is answered as cancelled: one question at a time.
  if (v.signIn->activeSelf()) v.FinishSignIn(false);
  // Stored only after the old sheet is finished; stored earlier, the new callback would receive
  // the old sheet's cancellation.
  v.signInDone = std::move(done);
  v.nameField->SetText(suggestedName);
  v.Open(v.signIn);
  // Focus comes last, once the sheet is active and holds its text.
  v.nameField->Focus();
}

// Refills every row on each call, so nothing is left from the last time the screen was open.
void OverlayServiceScreens::ShowAchievements(std::vector<Achievement> achievements) {
  ServiceScreensView& v = View();
  int unlocked = 0;
  v.StartCascade();
  for (std::size_t i = 0; i < v.achievementRows.size(); ++i) {
    AchievementRow& row = v.achievementRows[i];
    const bool has = i < achievements.size();
    // The title's parent is the row's panel, so this switches the whole row.
    row.title->gameObject()->parent()->SetActive(has);
    if (!has) continue;
    v.Cascade(row.title->gameObject()->parent());
    const Achievement& a = achievements[i];
    // An id missing from the catalogue still gets a row, with the id as its title and no
    // description.
    const games_catalogue::Item* item = games_catalogue::Find(a.id);
    row.title->SetText(item ? item->title : a.id);
    row.description->SetText(item ? item->description : "");
    row.star->SetActive(a.unlocked);
    row.lock->SetActive(!a.unlocked);
    row.badge->color = a.unlocked ? pal::kGoldDeep : pal::kSlate;
    row.title->color = a.unlocked ? pal::kCream : pal::kMuted;
    // The unlock time is read only for an unlocked achievement.
    row.when->SetText(a.unlocked ? DateOf(a.unlockedAt) : "Locked");
    row.when->color = a.unlocked ? pal::kMint : pal::kMuted;
    unlocked += a.unlocked ? 1 : 0;
  }
  v.achievementsCount->SetText(std::to_string(unlocked) + " of " +
                               std::to_string(achievements.size()) + " unlocked");
  v.Open(v.achievements);
}

// Starts at the first board but keeps the period tab chosen earlier. The boards are stored before
// ShowBoard, which reads them, and drawn before the screen opens.
void OverlayServiceScreens::ShowLeaderboards(std::vector<Board> boards) {
  ServiceScreensView& v = View();
  v.boards = std::move(boards);
  v.ShowBoard(0);
  v.Open(v.leaderboards);
}

// Without a view nothing was ever opened, and none is built just to close it. The sheet goes
// through FinishSignIn so that its caller hears of the cancellation; the other two have nobody
// waiting.
void OverlayServiceScreens::CloseAll() {
  if (!view_) return;
  view_->FinishSignIn(false);
  view_->Close(view_->achievements);
  view_->Close(view_->leaderboards);
}

// Tests in the order Escape uses, so with the sheet over a screen the answer is "signIn". It never
// builds the view.
std::string OverlayServiceScreens::open() const {
  if (!view_) return {};
  if (view_->signIn->activeSelf()) return "signIn";
  if (view_->leaderboards->activeSelf()) return "leaderboards";
  if (view_->achievements->activeSelf()) return "achievements";
  return {};
}

}  // namespace scenes
