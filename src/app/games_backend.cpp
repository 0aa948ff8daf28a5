#include "app/games_backend.h"

#include "platform/backend/local/local_games_service.h"
#include "platform/engine/notice.h"
#include "scenes/service_screens.h"
#include "services/games_catalogue.h"

namespace pinpick {

void TellPlayer(std::string_view line) {
  engine::Notices::Raise(std::string(line));  // shown on the notice card, and logged
}

GamesBackend::GamesBackend(const std::string& folder, const std::string& player,
                           double answerDelaySeconds)
    : screens_(std::make_unique<scenes::OverlayServiceScreens>()) {
  backend::local::LocalGamesServiceOptions o;
  o.folder = folder;
  o.accountName = player;
  o.answerDelaySeconds = answerDelaySeconds;
  for (const games_catalogue::Item& item : games_catalogue::kItems)
    (item.kind == games_catalogue::Kind::kAchievement ? o.catalogue.achievements
                                                      : o.catalogue.leaderboards)
        .push_back(item.id);
  client_ = std::make_unique<backend::local::LocalGamesService>(std::move(o));
  client_->SetScreens(screens_.get());
  client_->tellPlayer = [](const std::string& line) { TellPlayer(line); };
  platform::GamesService::Set(client_.get());
}

GamesBackend::~GamesBackend() {
  FinishPending();
  platform::GamesService::Set(nullptr);
}

void GamesBackend::FinishPending() {
  client_->FinishWrites(kLastWritesSeconds);
}

Json GamesBackend::State() {
  backend::local::LocalGamesService::Snapshot s = client_->Inspect();
  Json out = Json::object();
  out["player"] = s.player ? Json(*s.player) : Json(nullptr);
  out["achievements"] = s.achievements;
  Json boards = Json::object();
  for (const auto& [id, rows] : s.boards) {
    Json list = Json::array();
    for (const auto& r : rows)
      list.push_back(Json{{"rank", r.rank}, {"name", r.name}, {"score", r.score}});
    boards[id] = std::move(list);
  }
  out["boards"] = std::move(boards);
  return out;
}

}  // namespace pinpick
