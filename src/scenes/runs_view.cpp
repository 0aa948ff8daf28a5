/*
 * Offers recorded runs for watching, from the results panel and from a list of best runs on the
 * overlay. The list's canvas is built at its first opening and then reused through g_view; each
 * opening fills its fixed rows anew from the store. A row keeps only the path of its run, and the
 * record itself is read when Watch is pressed. The results button takes the record straight from
 * the scene's recorder and needs no store.
 */
#include "scenes/runs_view.h"

#include <array>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "core/cues.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/ui.h"
#include "scenes/art.h"
#include "scenes/game_scene_parts.h"
#include "scenes/run_recorder.h"
#include "scenes/watch.h"
#include "services/games_catalogue.h"
#include "services/run_store.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Text;
namespace pal = art::palette;

// One row a board: the story chest's and the infinity chest's ten.
constexpr int kRows = 11;

// The path is what Watch reads. Fill leaves the old one in a row it hides, where the row's button
// is hidden too.
struct RunRow {
  GameObject* root = nullptr;
  Text* board = nullptr;
  Text* score = nullptr;
  std::string path;
};

// For an unknown board the result points into id itself, so use it while that string lives.
const char* BoardTitle(const std::string& id) {
  const games_catalogue::Item* item = games_catalogue::Find(id);
  return item ? item->title : id.c_str();
}

// The best runs screen on the overlay, and its rows.
class BestRunsView : public engine::Component {
 public:
  std::string_view TypeName() const override { return "BestRuns"; }
  GameObject* screen = nullptr;
  Text* message = nullptr;
  GameObject* empty = nullptr;
  std::array<RunRow, kRows> rows;

  // The Back press is asked for last in the condition, so it is taken only when this screen is
  // open and on top. Otherwise it is left for another screen.
  void Update() override {
    // Only while its canvas is the overlay's top screen, as every overlay screen does.
    if (screen->activeSelf() && engine::Overlay::TopScreenCanvas() == gameObject() &&
        engine::Input::TakeBackDown())
      Close();
  }

  void Fill() {
    message->SetText("");
    std::vector<RunStore::Entry> bests;
    // Without a store the list stays empty, and the screen shows its empty text.
    if (RunStore* store = RunStore::Current()) bests = store->Bests();
    // In the boards' order, as the leaderboards screen lists them.
    std::vector<RunStore::Entry> ordered;
    // Walking the catalogue first gives its order. A run without a best score, or on a board the
    // catalogue does not have, is not listed.
    for (const games_catalogue::Item& item : games_catalogue::kItems)
      for (const RunStore::Entry& e : bests)
        if (e.best && e.best->board == item.id) ordered.push_back(e);
    // Every row is visited, so those filled last time are hidden again: with three bests, rows 0
    // to 2 show and 3 to 10 do not.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      RunRow& row = rows[i];
      const bool has = i < ordered.size();
      row.root->SetActive(has);
      if (!has) continue;
      row.board->SetText(BoardTitle(ordered[i].best->board));
      row.score->SetText(std::to_string(ordered[i].best->score));
      row.path = ordered[i].path;
    }
    empty->SetActive(ordered.empty());
  }

  void Watch(std::size_t i) {
    AudioManager::PlayCue(cues::kButton);
    RunStore* store = RunStore::Current();
    if (!store || i >= rows.size()) return;
    std::string why;
    // The path comes from the last Fill, so the file may have changed since; a failed read is an
    // ordinary case here.
    auto record = store->Read(rows[i].path, &why);
    if (!record) {
      Fill();  // a damaged one went aside
      // Must follow Fill, which clears the message.
      message->SetText("This run cannot be watched: " + why + ".");
      return;
    }
    // The list stays open under the run: closing the run comes back to it.
    WatchRun(std::move(*record));
  }

  void Close() {
    screen->SetActive(false);
    engine::Overlay::HideIfIdle();
  }
};

BestRunsView* g_view = nullptr;

// Sits on the list's canvas and clears g_view when the canvas is destroyed, so the next View
// builds a new one instead of using a dead pointer.
class ViewLink : public engine::Component {
 public:
  ~ViewLink() override { g_view = nullptr; }
};

BestRunsView& View() {
  if (g_view) return *g_view;
  engine::Scene& s = engine::Overlay::scene();
  GameObject* canvas = s.CreateObject("bestRunsCanvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  auto* v = canvas->AddComponent<BestRunsView>();
  canvas->AddComponent<ViewLink>();
  v->screen = art::Node(s, canvas, "bestRunsScreen", {0, 0}, {1080, 1920}, false);
  art::Veil(s, v->screen, art::Part(v->screen, "veil"), {0.02f, 0.015f, 0.05f, 0.78f});
  GameObject* card = art::Panel(s, v->screen, "bestRunsScreen/card", {0, 0}, {1000, 1820});
  art::PlayIcon(s, card, "bestRunsScreen/icon", {-290, 816}, 70, pal::kGold);
  art::Label(s, card, "bestRunsScreen/title", "Best runs", {20, 816}, {560, 90}, 64, pal::kGold);
  art::Label(s, card, "bestRunsScreen/hint", "Your best run on every board, to watch again.",
             {0, 730}, {900, 56}, 36, pal::kMuted);
  for (int i = 0; i < kRows; ++i) {
    // Row centres go down by 112 from 610 to -510. Rows are 100 high, which leaves gaps of 12, and
    // the last one ends at -560, above the message whose top is at -595.
    const float y = 610 - 112.0f * static_cast<float>(i);
    const std::string n = "bestRunsScreen/row" + std::to_string(i);
    RunRow& row = v->rows[static_cast<std::size_t>(i)];
    row.root = art::Rounded(s, card, n, {0, y}, {920, 100}, 26, {1, 1, 1, 0.05f})->gameObject();
    row.board = art::Label(s, row.root, n + "/board", "", {-150, 0}, {560, 56}, 38, pal::kCream,
                           Text::Align::Left);
    row.score = art::Label(s, row.root, n + "/score", "", {190, 0}, {140, 56}, 40, pal::kGold,
                           Text::Align::Right);
    row.board->fitWidth = row.score->fitWidth = true;
    // A copy for the handler. The button is tied to the row's place, not to a run, so refilling
    // the rows needs no new handlers.
    const auto index = static_cast<std::size_t>(i);
    art::MakeButton(s, row.root, "bestRunsWatch[" + std::to_string(i) + "]", {356, 0}, {180, 80},
                    art::VioletButton(), "Watch", 36, [v, index] { v->Watch(index); });
  }
  v->empty = art::Label(s, card, "bestRunsScreen/empty",
                        "No best runs yet. Win a chest with a leaderboard to set one.", {0, 100},
                        {800, 140}, 40, pal::kMuted)
                 ->gameObject();
  v->message =
      art::Label(s, card, "bestRunsScreen/message", "", {0, -640}, {900, 90}, 34, pal::kRose);
  v->message->fitWidth = true;
  art::MakeButton(s, card, "bestRunsClose", {0, -808}, {420, 120}, art::GoldButton(), "Close", 54,
                  [v] {
                    AudioManager::PlayCue(cues::kButton);
                    v->Close();
                  });
  // Set once everything is built; from then on View returns this one.
  g_view = v;
  return *v;
}

}  // namespace

void BuildWatchAgain(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  art::BuiltButton b = art::MakeButton(
      s, p.resultsContent, "watchAgainButton", {0, -830}, {560, 110}, art::SlateButton(),
      "Watch it again", 44,
      [&s] {
        AudioManager::PlayCue(cues::kButton);
        // Looked up at the press, when the run has been played; at build time there is no finished
        // record yet.
        auto* rec = s.FindComponentOfType<RunRecorder>();
        if (rec && rec->finished()) WatchRun(rec->finished()->record);
      },
      28);
  art::PlayIcon(s, b.root, art::Part(b.root, "icon"), {-212, 2}, 40, pal::kCream);
  b.root->SetActive(false);
}

void ShowBestRuns() {
  BestRunsView& v = View();
  // Over whatever screen it was opened from.
  engine::Overlay::scene().BringToFront(v.gameObject());
  // Filled before the screen is switched on, so rows of an earlier opening do not show.
  v.Fill();
  v.screen->SetActive(true);
  engine::Overlay::Show(true);
}

bool BestRunsShown() {
  // Asks g_view and not View, so the question alone does not build the screen.
  return g_view && g_view->screen->activeSelf();
}

}  // namespace scenes
