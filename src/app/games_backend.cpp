/*
 * Connects the game to one games service for its lifetime, the networked one when a server is
 * given and the local one otherwise. The constructor builds it from the catalogue, wires its
 * screens and notices and registers it; the destructor finishes or drops what is pending and takes
 * the registration back. Exactly one of net_ and client_ is set, and the methods that serve both
 * test net_ first to choose between them, so a new one must do the same.
 */
#include "app/games_backend.h"

#include "platform/backend/local/local_games_service.h"
#include "platform/backend/net/net_games_service.h"
#include "platform/engine/notice.h"
#include "scenes/service_screens.h"
#include "services/games_catalogue.h"

namespace pinpick {

void TellPlayer(std::string_view line) {
  engine::Notices::Raise(std::string(line));  // shown on the notice card, and logged
}

GamesBackend::GamesBackend(const std::string& folder, const std::string& player,
                           double answerDelaySeconds, const backend::net::ServerUrl* server)
    : screens_(std::make_unique<scenes::OverlayServiceScreens>()) {
  if (server) {
    backend::net::NetGamesServiceOptions o;
    o.folder = folder;
    o.server = *server;
    o.suggestedName = player;
    // An achievement's id goes to the first list, and every other kind counts as a leaderboard.
    for (const games_catalogue::Item& item : games_catalogue::kItems)
      (item.kind == games_catalogue::Kind::kAchievement ? o.achievements : o.leaderboards)
          .push_back(item.id);
    net_ = std::make_unique<backend::net::NetGamesService>(std::move(o));
    net_->SetScreens(screens_.get());
    net_->tellPlayer = [](const std::string& line) { TellPlayer(line); };
    // Registered last, so that the game cannot reach a service without its screens or its notices.
    platform::GamesService::Set(net_.get());
    return;
  }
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

// The registration is cleared in the body, before the members are destroyed, so it does not
// outlive the service it points to.
GamesBackend::~GamesBackend() {
  FinishPending();
  platform::GamesService::Set(nullptr);
}

// Null when the local service is in use.
backend::net::NetGamesService* GamesBackend::net() {
  return net_.get();
}

void GamesBackend::SetDebugLog(std::function<void(const std::string&)> log) {
  if (net_) {
    net_->SetDebugLog(std::move(log));
    return;
  }
  client_->debugLog = std::move(log);
}

void GamesBackend::FinishPending() {
  // A games server's runs and unlocks wait in the outbox on disk, to be sent at the next start:
  // what is on its way now may go. The local service's queued writes are made.
  if (net_) {
    net_->DropPending();
    return;
  }
  client_->FinishWrites(kLastWritesSeconds);
}

bool GamesBackend::Settled() const {
  if (net_) return net_->idle();
  return client_->pending() == 0;
}

bool GamesBackend::WorkerIdle() const {
  if (net_) return net_->WorkerIdle();
  return true;
}

Json GamesBackend::State() {
  Json out = Json::object();
  if (net_) {
    backend::net::NetGamesService::Snapshot s = net_->Inspect();
    out["player"] = s.player ? Json(*s.player) : Json(nullptr);
    out["playerId"] = s.player ? Json(s.playerId) : Json(nullptr);
    out["server"] = s.server;
    out["outbox"] = s.outbox;
    // Parsing with exceptions off gives a discarded value for malformed text, which then becomes
    // null in the output.
    Json last = s.lastOutcome.empty() ? Json(nullptr) : Json::parse(s.lastOutcome, nullptr, false);
    out["lastRun"] = last.is_discarded() ? Json(nullptr) : last;
    return out;
  }
  backend::local::LocalGamesService::Snapshot s = client_->Inspect();
  out["player"] = s.player ? Json(*s.player) : Json(nullptr);
  out["achievements"] = s.achievements;
  Json boards = Json::object();
  // A board without rows still appears, as an empty array.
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
