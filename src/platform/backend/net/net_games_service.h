#pragma once
// The networked games service: the games-service client over HTTP to our games server, which
// every player shares. The server trusts no number from the client: a score reaches a board
// only as the run record it was played in, which the server replays.
//
// Calls return at once. Their work runs as jobs of one queue, in the order the calls were made
// (on the desktop a worker thread, in the browser the main loop between frames, waiting on the
// page's fetch), and each answer is posted to engine::Completions for a later frame: the network
// never holds a frame. What must reach the server (a run, an unlock) goes into the outbox on the
// disk first and is sent from there, in order, whenever the server answers; offline the game plays
// on.
//
// The player signs in on the service's sheet under a display name, which registers them on the
// server; the token it gives is kept in the data folder (Accounts) and sent to that server only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/net/accounts.h"
#include "platform/backend/net/async.h"
#include "platform/backend/net/outbox.h"
#include "platform/backend/net/server_url.h"
#include "platform/backend/net/transport.h"
#include "platform/games_service.h"
#include "platform/games_service_screens.h"
#include "platform/service_faults.h"

namespace backend::net {

struct NetGamesServiceOptions {
  std::string folder;  // the data folder: outbox.sqlite and games-server.json
  ServerUrl server;
  std::vector<std::string> achievements;  // the catalogue, in screen order
  std::vector<std::string> leaderboards;
  std::string suggestedName;  // offered on the sign-in sheet when no account is known
  // The transport; null: the platform's (cpp-httplib's, or the browser's fetch).
  std::function<std::unique_ptr<Transport>(const ServerUrl&)> makeTransport;
};

class NetGamesService : public platform::GamesService {
 public:
  // The kinds of request a script can make fail (see platform/service_faults.h): the same names
  // as the local service's, so that a script reads the same on either.
  static constexpr const char* kFailSignIn = platform::games_faults::kSignIn;
  static constexpr const char* kFailScore = platform::games_faults::kScore;
  static constexpr const char* kFailAchievement = platform::games_faults::kAchievement;
  static constexpr const char* kFailScoresPage = platform::games_faults::kScoresPage;
  static constexpr const char* kFailProfiles = platform::games_faults::kProfiles;

  explicit NetGamesService(NetGamesServiceOptions options);
  // Gives up what is in flight (the outbox keeps it) and joins the worker.
  ~NetGamesService() override;

  void SetScreens(platform::GamesServiceScreens* screens) { screens_ = screens; }
  // Tells the player what they must know (a name taken, the server unreachable at sign-in).
  std::function<void(const std::string&)> tellPlayer;
  // The client's own debug lines, once start-up switched them on (default: none). They come from
  // the worker thread too: the sink is called under a lock, one line at a time.
  void SetDebugLog(std::function<void(const std::string&)> log);

  // --- the client ---
  void Start() override;
  void Authenticate(bool silent, Done done) override;
  void SignOut() override;
  bool IsSignedIn() const override { return player_.has_value(); }
  void ReportProgress(const std::string& achievementId, double progress, Done done) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) override;
  void ShowAchievementsUI() override;
  void ShowLeaderboardUI() override;
  void LoadScores(const std::string& leaderboardId, platform::LeaderboardStart start, int rowCount,
                  platform::LeaderboardCollection collection,
                  platform::LeaderboardTimeSpan timeSpan,
                  std::function<void(platform::ScorePage)> done) override;
  void LoadUsers(const std::vector<std::string>& userIds,
                 std::function<void(std::vector<platform::UserProfile>)> done) override;

  // A finished run of any chest type: into the outbox, sent when the server answers; the scores
  // reported in the same frame are answered by its outcome. The server counts verified wins of
  // every chest for the achievements it unlocks itself.
  void SubmitRun(const std::vector<std::uint8_t>& record) override;

  // --- for the script driver and tests ---
  struct Snapshot {
    std::optional<std::string> player;  // the signed-in player's name
    std::string playerId;
    std::string server;       // the origin
    std::int64_t outbox = 0;  // items waiting for this server
    std::string lastOutcome;  // the server's answer to the last run sent, as JSON
  };
  Snapshot Inspect();
  // Nothing queued or running on the worker and no answer waiting for a frame.
  bool idle() const;
  // Nothing queued or running on the job queue (answers may wait for a frame).
  bool WorkerIdle() const { return worker_->busy() == 0; }
  // The engine dropped its completions (a reset): answers of what was asked before are not
  // delivered; the outbox keeps what it holds.
  void DropPending();
  const std::string& origin() const { return origin_; }

 private:
  struct SendOutcome;
  void Queue(JobQueue::MakeJob job);
  template <class F>
  void Answer(F done);
  void Debug(const std::string& line) const;

  // The jobs (their arguments by value: a coroutine keeps them while it waits).
  // Sends the outbox in order until it is empty or the server cannot take more; every caller
  // waiting on an item is answered either way.
  Op<bool> Flush();
  Op<SendOutcome> Send(Outbox::Item item, Account account);
  Job Idle(double* again);
  Job Register(std::string name, Done done);
  Job Unlock(std::string player, std::string achievementId, Done done);
  Job SettleRun(std::int64_t id, std::vector<Done> claims);
  Job LoadPage(std::string leaderboardId, bool centred, int rowCount, bool fail, std::string token,
               std::function<void(platform::ScorePage)> done);
  Job Achievements(std::string token);
  Job Leaderboards(Account me);

  NetGamesServiceOptions options_;
  std::string origin_;
  platform::GamesServiceScreens* screens_ = nullptr;
  std::unique_ptr<Transport> transport_;
  Outbox outbox_;
  Accounts accounts_;

  // Main thread only.
  std::optional<Account> player_;
  // Scores reported in this frame wait for its run (the recorder hands it over at the frame's
  // end), and so does what was asked after them, so that the run goes first.
  std::vector<Done> claims_;
  std::vector<JobQueue::MakeJob> held_;
  void Release();
  bool debugging_ = false;
  mutable std::mutex debugMutex_;
  std::function<void(const std::string&)> debugLog_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> answersInFlight_{0};
  // Answers still queued when this is gone find out here, on the main thread.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // The job queue's only.
  std::map<std::string, std::string> names_;  // user id -> display name, from the pages seen
  std::map<std::int64_t, std::vector<Done>> waiting_;  // outbox item id -> its callers
  std::map<std::int64_t, bool> settled_;  // outbox item id -> accepted, for the last few sent
  double backoffSeconds_ = 0;             // since the last failed send
  double retryAt_ = 0;                    // seconds on the steady clock

  mutable std::mutex snapshotMutex_;
  std::string lastOutcome_;

  // Last: stopped first, while everything it uses still stands.
  std::unique_ptr<JobQueue> worker_;
};

}  // namespace backend::net
