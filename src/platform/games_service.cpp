/*
 * Hands out the client last installed, or, while that is null, one shared signed-out client built
 * on first use.
 */
#include "platform/games_service.h"

#include "platform/offline/signed_out_games_service.h"

namespace platform {
namespace {
GamesService* g_client = nullptr;
}  // namespace

GamesService& GamesService::Get() {
  static SignedOutGamesService signed_out;
  return g_client ? *g_client : signed_out;
}

void GamesService::Set(GamesService* client) {
  g_client = client;
}

}  // namespace platform
