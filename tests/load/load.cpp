// pinpick-load: the games server held under load and faults, on this machine only (loopback and
// unix sockets). It plays runs in the real game scene, headless (the script driver's sessions),
// starts PostgreSQL, Redis and server nodes of its own, posts the runs through the HTTP API while
// others read pages, does harm meanwhile (a node SIGKILLed mid-replay, PostgreSQL restarted,
// Redis killed and emptied, a client that hangs up after posting), and then checks the outcome
// against a model of its own: nothing accepted lost, nothing counted twice, every rank right.
//
//   pinpick-load [--short] [--store postgresql|sqlite] [--nodes 1,3] [--no-redis] [--seconds S]
//                [--faults kill-node,restart-pg,kill-redis,drop-client] ...
//   pinpick-load pages [--players 1000000] [--rate 1000] [--seconds 10]
//
// It prints the figures and ends with "N passed, M failed" for its checks; the exit status is 0
// only when every check passed. Every loop is bounded in time.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/gpgs_ids.h"
#include "support/run_maker.h"
#include "support/services.h"

namespace {

using nlohmann::json;
using pinpick::test::Postgres;
using pinpick::test::Process;
using pinpick::test::Redis;
using Clock = std::chrono::steady_clock;

// The exit status of a run that could not be made here (a service not installed).
constexpr int kSkipped = 77;

// Uses the steady clock, so a change of the system's wall time cannot bend a measured span or a
// deadline.
double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------------------------------------
// Checks and figures

struct Checks {
  int passed = 0;
  int failed = 0;
  // The counters have no lock. Besides the main thread, the harm thread of a phase calls this, and
  // the main thread makes its own checks before that thread starts or after joining it. A new
  // caller running beside them would need a lock.
  void Check(bool ok, const std::string& what) {
    (ok ? passed : failed)++;
    std::printf("  [%s] %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
  }
};

// Many threads add to one of these at once, so each method takes the mutex.
struct Latencies {
  std::mutex mutex;
  std::vector<double> ms;
  void Add(double v) {
    std::lock_guard lock(mutex);
    ms.push_back(v);
  }
  // Sorts the samples in place and takes the one at index q * n, rounded down. With 5 samples the
  // median is index 2, the third smallest; with 10 samples q = 0.99 gives index 9, the largest.
  // The min keeps q = 1 inside the vector, and no samples gives 0.
  double Quantile(double q) {
    std::lock_guard lock(mutex);
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return ms.size();
  }
};

// ---------------------------------------------------------------------------------------------
// Runs played in the game scene

struct Record {
  // Equals the record's position in the vector PlayRecords returns. RunPhase finds a record's
  // owner from that position.
  int index = 0;
  std::string board;
  int score = 0;  // an endless lock's score is the pins it picked
  std::vector<std::uint8_t> bytes;
};

// Indexed by a plan's difficulty, 0 to 2, so the order here decides on which board the model
// expects a run.
const char* const kBoards[] = {GPGSIds::leaderboard_infinity_chest__0,
                               GPGSIds::leaderboard_infinity_chest__1,
                               GPGSIds::leaderboard_infinity_chest__2};

// Depends on the index alone, so the child that plays a run and the parent that later records its
// board and score get the same plan without passing it between them. Index 4 gives difficulty 1,
// seed 1004 and 3 + 28 % 9 = 4 hits; hits stay within 3 to 11.
pinpick::test::LockPlan PlanOf(int index) {
  pinpick::test::LockPlan plan;
  plan.chestType = 1;
  plan.difficulty = index % 3;
  plan.seed = 1000 + static_cast<std::uint64_t>(index);
  // Scores that tie between players and that beat a player's earlier ones. Locks of a pin or two
  // can be played alike from two layouts, which the server rightly takes for the same run.
  plan.hits = 3 + (index * 7) % 9;
  return plan;
}

// Plays `count` locks in `jobs` processes at once: the game's scene is one per process.
std::vector<Record> PlayRecords(int count, int jobs, const std::string& folder) {
  // Each child writes its runs to files named by index, and the parent reads them back once the
  // children have ended. main calls this before it starts threads, which matters because fork
  // copies just the calling thread.
  std::vector<pid_t> children;
  for (int j = 0; j < jobs; ++j) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Children take every jobs-th index, so no two write the same file. With 4 jobs, child 1
      // plays runs 1, 5, 9 and so on.
      for (int i = j; i < count; i += jobs) {
        std::string why;
        const auto bytes = pinpick::test::PlayLock(PlanOf(i), &why);
        if (bytes.empty()) {
          std::fprintf(stderr, "pinpick-load: run %d could not be played: %s\n", i, why.c_str());
          _exit(1);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        // That has to happen before _exit, which runs no destructors.
        std::ofstream(folder + "/run-" + std::to_string(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
      }
      // _exit rather than exit: the child holds a copy of the parent's unflushed stdout buffer,
      // and a normal exit would print that text a second time.
      _exit(0);
    }
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    // Waits before looking at ok, so the remaining children are still reaped after one has failed.
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::vector<Record> records;
  // One failed child voids the whole set. main takes an empty vector as the sign that the runs
  // could not be played.
  if (!ok) return records;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(folder + "/run-" + std::to_string(i), std::ios::binary);
    Record r;
    r.index = i;
    r.board = kBoards[PlanOf(i).difficulty];
    // The expected score comes from the plan, not from the server, which is what lets RunPhase
    // compare the two later.
    r.score = PlanOf(i).hits;
    r.bytes.assign(std::istreambuf_iterator<char>(in), {});
    records.push_back(std::move(r));
  }
  return records;
}

// ---------------------------------------------------------------------------------------------
// The system under test

struct Options {
  bool shortForm = false;
  std::string store = "postgresql";
  std::vector<int> nodes = {1, 3};
  bool redis = true;
  // In a phase this is the span over which posts are spread when there is harm, and the harm is
  // timed in fractions of it. In pages mode it is the length of the measured load.
  double seconds = 30;
  int players = 24;
  int clients = 12;
  int readers = 4;
  int workers = 1;
  // The names RunPhase looks up. An empty list means a calm phase, where runs are posted as fast
  // as they are answered.
  std::vector<std::string> faults = {"kill-node", "restart-pg", "kill-redis", "drop-client"};
  // Zero or less makes main take half the cores, and at least one process.
  int jobs = 0;
  // pages mode
  int boardPlayers = 1'000'000;
  double rate = 1000;
};

// One server process with its own data folder and log. It can be killed and started again on the
// same folder, with the same flags.
class Node {
 public:
  Node(int index, std::string folder, std::vector<std::string> flags)
      : index_(index), folder_(std::move(folder)), flags_(std::move(flags)) {}
  bool Start() {
    // The port is picked afresh on each start, so a port read before a restart is stale
    // afterwards; callers ask port() or Nodes::PortFor again.
    port_ = pinpick::test::FreePort();
    std::filesystem::create_directories(folder_);
    std::vector<std::string> argv = {pinpick::test::ServerBinary(), "--listen",
                                     "127.0.0.1:" + std::to_string(port_), "--data-dir", folder_};
    argv.insert(argv.end(), flags_.begin(), flags_.end());
    // Each start logs to a file of its own, so FromLog sees the current process alone and
    // ClaimName cannot return the name of one that was killed.
    log_ = folder_ + "/server-" + std::to_string(++starts_) + ".log";
    process_ = Process::Spawn(argv, log_);
    // Polls /health with pauses that add up to 10 s (400 times 25 ms), besides the time the calls
    // take, and gives up at once if the process has ended.
    for (int i = 0; i < 400; ++i) {
      if (!process_.running()) return false;
      httplib::Client c("127.0.0.1", port_);
      c.set_connection_timeout(0, 200'000);
      if (auto r = c.Get("/health"); r && r->status == 200) return true;
      Sleep(0.025);
    }
    return false;
  }
  void Kill() {
    process_.Signal(SIGKILL);
    // Waits for the process to be gone, so that a Start after this does not overlap with the old
    // process on the same data folder.
    process_.Wait();
  }
  void Stop() { process_.Stop(20); }
  bool running() { return process_.running(); }
  int port() const { return port_; }
  int index() const { return index_; }
  // The first match of a pattern's group in its log ("" for none).
  std::string FromLog(const std::regex& pattern) const {
    // Reads the whole log on each call, so a line the server writes later is found by a later
    // call.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    std::smatch m;
    const std::string text = s.str();
    return std::regex_search(text, m, pattern) ? m[1].str() : "";
  }
  // The name its store claims runs under (PostgreSQL only).
  std::string ClaimName() const {
    static const std::regex claims(R"re("claims":"([0-9a-f]+)")re");
    // Empty when the log names no claims, which the kill-node harm takes as having nothing to wait
    // for.
    return FromLog(claims);
  }

 private:
  int index_;
  std::string folder_;
  std::vector<std::string> flags_;
  std::string log_;
  int port_ = 0;
  int starts_ = 0;
  Process process_;
};

// Every node answers alike: a client goes to any that answers, and tries another when it does
// not.
class Nodes {
 public:
  // Filled before the load threads start and not resized after, so the position of a node stays
  // valid. RunPhase gives each Node its position here as its index, and down holds those same
  // numbers.
  std::vector<std::unique_ptr<Node>> all;
  std::mutex mutex;
  std::set<int> down;

  // Starts at node n modulo the count and steps on past nodes marked down. With three nodes and
  // node 2 down, n = 5 begins at 2 and settles on 0. When all are down it still returns the first
  // node's port, and the caller sees a failed call and tries again.
  int PortFor(int n) {
    std::lock_guard lock(mutex);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const auto i = (static_cast<std::size_t>(n) + k) % all.size();
      if (!down.count(static_cast<int>(i))) return all[i]->port();
    }
    return all[0]->port();
  }
  void SetDown(int i, bool is_down) {
    std::lock_guard lock(mutex);
    if (is_down)
      down.insert(i);
    else
      down.erase(i);
  }
};

struct Answer {
  int status = 0;  // 0: no answer (the connection failed)
  // Null when there was no answer, and a discarded value when the reply was not JSON, so look at
  // the status before trusting its fields.
  json body;
  double ms = 0;
};

Answer Call(int port, const std::string& method, const std::string& path, const std::string& token,
            const std::string& body, const std::string& type) {
  // A new connection for each call, so nothing is left over from a node that was killed or
  // restarted. The time in ms therefore includes connecting. Any method other than GET is sent as
  // a POST, and body and type are unused for GET.
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(2);
  c.set_read_timeout(30);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  const auto start = Clock::now();
  httplib::Result r = method == "GET" ? c.Get(path.c_str(), headers)
                                      : c.Post(path.c_str(), headers, body, type.c_str());
  Answer a;
  a.ms = Since(start) * 1000;
  if (!r) return a;
  a.status = r->status;
  // The last argument turns off exceptions: a body that does not parse becomes a discarded value
  // instead of ending the calling thread.
  a.body = json::parse(r->body, nullptr, false);
  return a;
}

// Posts the same bytes until the server keeps them (a 200 or 202), through any node, for up to
// `seconds`: what a client does across node kills and database restarts.
Answer PostUntilKept(Nodes& nodes, int n, const std::string& token, const Record& record,
                     double seconds, int* retries) {
  const auto start = Clock::now();
  const std::string body(record.bytes.begin(), record.bytes.end());
  // Each attempt moves on to the next node, so one dead node costs a single failed call. Any
  // status but 200 and 202 is retried, and the last answer is returned when the time is up.
  // Repeating a post relies on the server giving the same bytes the same run, which the
  // drop-client harm checks.
  for (int attempt = 0;; ++attempt) {
    Answer a = Call(nodes.PortFor(n + attempt), "POST", "/v1/runs", token, body,
                    "application/octet-stream");
    if (a.status == 200 || a.status == 202) return a;
    // Tested after an attempt, so there is at least one, and the total can pass the limit by the
    // length of one call.
    if (Since(start) > seconds) return a;
    ++*retries;
    // The pause grows from 50 ms after the first attempt to 450 ms from attempt 20 on, so a
    // restarting database is not flooded.
    Sleep(0.05 + 0.02 * std::min(attempt, 20));
  }
}

// A client that hangs up as soon as its post is sent, before any answer.
void PostAndHangUp(int port, const std::string& token, const Record& record) {
  // A raw socket, because an HTTP client would wait for the answer that this one must leave
  // unread.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "POST /v1/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                          token + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          std::to_string(record.bytes.size()) + "\r\n\r\n";
    request.append(record.bytes.begin(), record.bytes.end());
    std::size_t sent = 0;
    while (sent < request.size()) {
      // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the server into an error return instead of a SIGPIPE.
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  close(fd);
}

// Returns -1 when the node does not answer or the metric is absent. Callers test for 0, so an
// unreachable node is not mistaken for an empty queue, and -1 cannot lower the maximum that is
// kept.
std::int64_t QueueDepth(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(1);
  auto r = c.Get("/metrics");
  if (!r) return -1;
  static const std::regex depth(R"re(pinpick_queue_depth ([0-9]+))re");
  std::smatch m;
  return std::regex_search(r->body, m, depth) ? std::stoll(m[1]) : -1;
}

// Drops Psql's success flag, so callers judge by the text. An aggregate over no rows is NULL and
// shows as empty text, which the claim search reads as none yet.
std::string Scalar(Postgres& pg, const std::string& db, const std::string& sql) {
  std::string out;
  pg.Psql(db, sql, &out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// One phase of load: a fresh store, `node_count` nodes, the records posted by the players.

struct PhaseResult {
  int nodes = 0;
  double seconds = 0;
  // Accepted runs alone; refused ones and duplicates are left out, so runsPerSecond leaves them
  // out too.
  int verified = 0;
  double runsPerSecond = 0;
  double pagesPerSecond = 0;
  double pageP50 = 0, pageP99 = 0, postP50 = 0, postP99 = 0;
  std::int64_t maxQueue = 0;
  int retries = 0;
};

// Runs in stages that must keep their order: start the nodes, register the players, let clients,
// readers and harm work side by side, wait for the queue to drain, and then ask the server for its
// outcomes and compare them with a model built from the records. The comparison needs the harm
// finished and the queue empty, since it takes the answers as final. A set-up step that fails is
// recorded as a failed check and ends the phase early.
PhaseResult RunPhase(const Options& o, int node_count, const std::vector<Record>& records,
                     Postgres* pg, Redis* redis, const std::string& root, Checks& checks) {
  PhaseResult result;
  result.nodes = node_count;
  // Counts across calls, because phases share one PostgreSQL and one root folder and each needs an
  // unused database name and folder.
  static int phases = 0;
  const std::string phase = "phase" + std::to_string(++phases);
  const std::string folder = root + "/" + phase;
  std::filesystem::create_directories(folder);
  std::string db_name, why;
  std::vector<std::string> flags = {"--workers",
                                    std::to_string(o.workers),
                                    "--requests-per-minute",
                                    "0",
                                    "--registrations-per-hour",
                                    "0",
                                    "--runs-per-minute",
                                    "0",
                                    "--answer-wait",
                                    "2"};
  if (o.store == "postgresql") {
    db_name = phase;
    if (!pg->CreateDatabase(db_name, &why)) {
      checks.Check(false, why);
      return result;
    }
    flags.insert(flags.end(), {"--db", pg->Uri(db_name), "--claim-lease", "2"});
    if (redis) {
      // The same Redis serves each phase in turn, so the ranks of the phase before are wiped
      // before new nodes start.
      redis->Cli({"FLUSHALL"});
      flags.insert(flags.end(), {"--ranks", redis->Url()});
    }
  } else {
    flags.insert(flags.end(), {"--db", folder + "/server.sqlite"});
  }
  const bool faults = !o.faults.empty();
  auto has = [&](const char* f) {
    return std::find(o.faults.begin(), o.faults.end(), f) != o.faults.end();
  };

  Nodes nodes;
  for (int i = 0; i < node_count; ++i) {
    nodes.all.push_back(std::make_unique<Node>(i, folder + "/node-" + std::to_string(i), flags));
    if (!nodes.all.back()->Start()) {
      checks.Check(false, "node " + std::to_string(i) + " started");
      return result;
    }
  }
  std::printf("== %d node(s), %s%s, %d replay worker(s) each\n", node_count, o.store.c_str(),
              redis ? " + Redis" : "", o.workers);

  // Players, registered through any node.
  std::vector<std::string> tokens(static_cast<std::size_t>(o.players));
  std::vector<std::int64_t> ids(static_cast<std::size_t>(o.players));
  for (int p = 0; p < o.players; ++p) {
    Answer a;
    for (int attempt = 0; attempt < 50 && a.status != 201; ++attempt) {
      a = Call(nodes.PortFor(p + attempt), "POST", "/v1/players", "",
               json{{"name", "load-" + std::to_string(p)}}.dump(), "application/json");
      // A conflict ends the attempts at once, and the player then counts as not registered.
      if (a.status == 409) break;
    }
    if (a.status != 201) {
      checks.Check(false, "player " + std::to_string(p) + " registered");
      return result;
    }
    tokens[static_cast<std::size_t>(p)] = a.body.value("token", "");
    // Indexed by the player's number here. The check of the top rows searches this to turn the
    // server's id back into that number.
    ids[static_cast<std::size_t>(p)] = a.body.value("player", std::int64_t{0});
  }
  // The records a player posts; the hang-up client's record is kept aside.
  const int drop_index = static_cast<int>(records.size()) - 1;
  // Deals records out in turn: with 24 players, record 25 belongs to player 1. The posting, the
  // later queries and the model all go through this, so they agree on whose run it is.
  auto owner = [&](int index) { return index % o.players; };

  struct Posted {
    // Stays 0 when the server never kept the record, which counts as lost below.
    std::int64_t run = 0;
    std::string status;  // "accepted", "refused", "pending", "" (never kept)
    int score = 0;
  };
  // Sized up front and written without a lock, since each slot has a single writer: the client
  // that drew its index, or the harm thread for the last record when drop-client is on. The main
  // thread reads it after joining them.
  std::vector<Posted> posted(records.size());
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::atomic<int> retries{0};
  Latencies post_latency, page_latency;
  std::atomic<int> pages{0};
  std::atomic<std::int64_t> max_queue{0};
  // With drop-client the clients stop short of the last record, which leaves that slot of posted
  // to the harm thread.
  const int to_post = faults && has("drop-client") ? drop_index : static_cast<int>(records.size());

  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < o.clients; ++c) {
    threads.emplace_back([&, c] {
      int my_retries = 0;
      // Taking the index and raising the counter is one atomic step, so no record is posted by two
      // clients. In a 30 s phase with 228 runs to post, run 114 is due at 15 s.
      for (int i = next++; i < to_post && !stop; i = next++) {
        // With harm to do, the runs are spread over the phase, so that the harm meets them in
        // flight; without, they go as fast as the nodes answer.
        if (faults)
          std::this_thread::sleep_until(
              start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(o.seconds * i / to_post)));
        const Record& r = records[static_cast<std::size_t>(i)];
        const std::string& token = tokens[static_cast<std::size_t>(owner(i))];
        Answer a = PostUntilKept(nodes, c + i, token, r, 60, &my_retries);
        // The time of the final attempt alone. Failed attempts and the pauses between them show up
        // in the count of retries instead.
        post_latency.Add(a.ms);
        Posted& p = posted[static_cast<std::size_t>(i)];
        // Given up: run stays 0 and the record is reported as lost at the end.
        if (a.status != 200 && a.status != 202) continue;
        p.run = a.body.value("run", std::int64_t{0});
        p.status = a.body.value("status", "");
        p.score = a.body.value("score", 0);
      }
      retries += my_retries;
    });
  }
  for (int rd = 0; rd < o.readers; ++rd) {
    threads.emplace_back([&, rd] {
      // Seeded by the reader's number, so a reader draws the same sequence of players and boards
      // in each phase.
      std::mt19937 random(static_cast<unsigned>(rd));
      for (int n = 0; !stop; ++n) {
        const int p = static_cast<int>(random() % static_cast<unsigned>(o.players));
        const char* board = kBoards[random() % 3];
        // Alternates between a page around a player, which needs that player's token, and the
        // plain top of a board, asked without one.
        const bool around = n % 2 == 0;
        const std::string path =
            std::string("/v1/boards/") + board + (around ? "?around=me&top=5" : "?top=10");
        Answer a = Call(nodes.PortFor(rd + n), "GET", path,
                        around ? tokens[static_cast<std::size_t>(p)] : "", "", "");
        if (a.status == 200) {
          page_latency.Add(a.ms);
          ++pages;
        } else {
          // Keeps a reader from spinning on refused connections while a node or the database is
          // away.
          Sleep(0.02);
        }
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      // Reading and then storing is enough here because no other thread writes max_queue. It is a
      // sample every 0.1 s or so, and a shorter peak can be missed.
      max_queue = std::max<std::int64_t>(max_queue, QueueDepth(nodes.PortFor(0)));
      Sleep(0.1);
    }
  });

  // Harm, in turn, while the load goes on.
  std::vector<std::int64_t> killed_claims;
  // Non-empty once the drop-client harm has run, which tells the outcome check that the last
  // record should exist.
  std::string drop_outcome;
  std::int64_t drop_run = 0;
  // One thread does the harm, so the kinds never overlap in time: each starts at its fraction of
  // the phase or when the one before is done, whichever is later. With 30 s these are 4.5, 10.5,
  // 16.5 and 22.5 s.
  std::thread harm([&] {
    // Waits until that fraction of the phase has passed. stop is set after this thread is joined,
    // so in practice it returns true.
    auto at = [&](double fraction) {
      while (!stop && Since(start) < o.seconds * fraction) Sleep(0.02);
      return !stop;
    };
    if (has("kill-node") && at(0.15)) {
      // SIGKILL a node while it holds a claim: on PostgreSQL, once its claims show in the
      // table, so that the kill is mid-replay; on SQLite (one node) it is started again.
      Node& victim = *nodes.all.back();
      const std::string name = o.store == "postgresql" ? victim.ClaimName() : "";
      // Looks for claims up to 500 times, 5 ms apart. If none shows, the node is killed all the
      // same, and the later check on its claims is skipped because the list is empty.
      for (int i = 0; i < 500 && !name.empty(); ++i) {
        const std::string ids = Scalar(*pg, db_name,
                                       "SELECT string_agg(id::text, ',') FROM run WHERE state = "
                                       "'claimed' AND claimed_by = '" +
                                           name + "'");
        if (!ids.empty()) {
          std::stringstream s(ids);
          // Splits the joined list, so "12,15" becomes 12 and 15.
          for (std::string id; std::getline(s, id, ',');) killed_claims.push_back(std::stoll(id));
          break;
        }
        Sleep(0.005);
      }
      // Marked down before the kill, so new calls already go elsewhere. Calls in flight fail and
      // are repeated by their callers.
      nodes.SetDown(victim.index(), true);
      victim.Kill();
      std::printf("  harm: node %d SIGKILLed holding %zu claim(s)\n", victim.index(),
                  killed_claims.size());
      // A lone node has to come back, or nothing would answer for the rest of the phase. It is
      // marked up after Start returns, because its port is new. With more nodes the victim stays
      // down and the others must take over its claims.
      if (node_count == 1) {
        victim.Start();
        nodes.SetDown(victim.index(), false);
        std::printf("  harm: node %d started again\n", victim.index());
      }
    }
    if (has("restart-pg") && pg && at(0.35)) {
      // An immediate stop ends PostgreSQL without a clean shutdown, so the next start recovers
      // from the write-ahead log. Posts that fail in the second between are retried by the
      // clients.
      pg->Stop("immediate");
      Sleep(1.0);
      pg->StartAgain();
      std::printf("  harm: PostgreSQL crashed (immediate stop) and started again\n");
    }
    if (has("kill-redis") && redis && at(0.55)) {
      redis->Kill();
      Sleep(0.5);
      // The nodes were given this address when they started, so a Redis that comes back on another
      // port is out of their reach.
      const std::string url = redis->Url();
      redis->StartAgain();
      std::printf("  harm: Redis SIGKILLed and started again, empty%s\n",
                  redis->Url() == url ? "" : " (on another port: the nodes do without it)");
    }
    if (has("drop-client") && at(0.75)) {
      const Record& r = records[static_cast<std::size_t>(drop_index)];
      const std::string& token = tokens[static_cast<std::size_t>(owner(drop_index))];
      PostAndHangUp(nodes.PortFor(0), token, r);
      // Leaves the node a moment to take in the abandoned post, so that the retry meets a record
      // it may already hold.
      Sleep(0.3);
      int ignored = 0;
      Answer again = PostUntilKept(nodes, 0, token, r, 60, &ignored);
      // Asks once more, beginning at node 1 modulo the count, so with several nodes the answer can
      // come from a different one than the retry's.
      Answer third = PostUntilKept(nodes, 1, token, r, 60, &ignored);
      drop_run = again.body.value("run", std::int64_t{0});
      drop_outcome = again.body.dump();
      // Filled in as a client would have done, so this record goes through the same outcome checks
      // as the rest.
      Posted& p = posted[static_cast<std::size_t>(drop_index)];
      p.run = drop_run;
      p.status = again.body.value("status", "");
      p.score = again.body.value("score", 0);
      checks.Check(drop_run != 0 && third.body.value("run", std::int64_t{0}) == drop_run,
                   "a record posted by a client that hung up, posted again, is the same run");
      std::printf("  harm: a client hung up after posting; the retry got run %lld\n",
                  static_cast<long long>(drop_run));
    }
  });

  // Until every record was posted (or the time is up), then until the queue is empty.
  while (next < to_post && Since(start) < o.seconds * 3) Sleep(0.02);
  // The first o.clients threads are the clients, and they end by themselves when the indexes run
  // out. They are joined before stop is set, which would make them leave records unposted.
  for (std::size_t i = 0; i < static_cast<std::size_t>(o.clients); ++i) threads[i].join();
  const double posted_in = Since(start);
  harm.join();
  // A claim that a crash cut short waits out its lease before another node takes it, and a
  // sanitizer build on a busy machine replays a few runs a second: two minutes at most.
  for (int i = 0; i < 2400 && QueueDepth(nodes.PortFor(0)) != 0; ++i) Sleep(0.05);
  std::printf("  posted in %.1f s, harm done and queue empty at %.1f s\n", posted_in, Since(start));
  // Includes draining the queue, so the rate worked out from it is of runs replayed, not merely
  // posted.
  result.seconds = Since(start);
  // Set once the queue is empty, which ends the readers and the queue sampler; their figures thus
  // cover the whole span in result.seconds.
  stop = true;
  for (std::size_t i = static_cast<std::size_t>(o.clients); i < threads.size(); ++i)
    threads[i].join();
  result.retries = retries;

  // Every answer final now: pending ones are asked again.
  const int port = nodes.PortFor(0);
  int lost = 0, wrong_score = 0, refused = 0, twins = 0;
  // Run id to the number of records answered with it. Two different records sharing a run would
  // show as 2.
  std::map<std::int64_t, int> run_of_record;
  std::map<int, int> wins;                         // player -> accepted runs
  std::map<std::string, std::map<int, int>> best;  // board -> player -> best score
  for (std::size_t i = 0; i < records.size(); ++i) {
    Posted& p = posted[i];
    if (p.run == 0) {
      // The last record is expected too if the drop-client harm ran, although it lies outside
      // to_post.
      if (static_cast<int>(i) < to_post || !drop_outcome.empty()) ++lost;
      continue;
    }
    const std::string& token = tokens[static_cast<std::size_t>(owner(static_cast<int>(i)))];
    Answer a = Call(port, "GET", "/v1/runs/" + std::to_string(p.run), token, "", "");
    // A 202 means not decided yet; it is asked again for about 10 s (200 times 50 ms) before it
    // counts as lost.
    for (int k = 0; k < 200 && a.status == 202; ++k) {
      Sleep(0.05);
      a = Call(port, "GET", "/v1/runs/" + std::to_string(p.run), token, "", "");
    }
    const std::string status = a.body.value("status", "");
    // An answer given before stays the answer.
    if (a.status != 200 || (p.status != "pending" && status != p.status)) ++lost;
    if (status == "refused" && a.body.value("reason", "") == "duplicate") {
      // Another player's record played the same run (the same layout, the same taps): the
      // server counts it once, as it should, and so does the model.
      ++twins;
      // Skipped before the win and the best score are counted, so the run counts once, for the
      // player whose record was accepted.
      continue;
    }
    if (status == "refused") {
      if (++refused <= 3)
        std::printf("  refused: run %d (%s): %s\n", static_cast<int>(i),
                    a.body.value("reason", "").c_str(), a.body.value("message", "").c_str());
    }
    if (status != "accepted") continue;
    ++result.verified;
    ++run_of_record[p.run];
    const Record& r = records[i];
    // A missing score reads as -1, which no plan produces, so it counts as wrong.
    if (a.body.value("score", -1) != r.score) ++wrong_score;
    ++wins[owner(static_cast<int>(i))];
    // A new entry starts at 0, below the lowest score a plan gives (3), so the first accepted run
    // sets it.
    int& b = best[r.board][owner(static_cast<int>(i))];
    b = std::max(b, r.score);
  }
  checks.Check(lost == 0, "every run the server kept has its outcome (" + std::to_string(lost) +
                              " lost or changed)");
  checks.Check(refused == 0, "no run of the game's own was refused (" + std::to_string(refused) +
                                 "; " + std::to_string(twins) +
                                 " played alike by two players, counted once)");
  checks.Check(wrong_score == 0, "every accepted score is the one played");
  bool once = true;
  for (auto& [run, n] : run_of_record) once = once && n == 1;
  checks.Check(once, "no two records answered with one run");

  if (o.store == "postgresql") {
    checks.Check(Scalar(*pg, db_name, "SELECT count(*) FROM run WHERE state <> 'done'") == "0",
                 "the queue is empty");
    // Counted once: the store's own count of each player's wins is the model's.
    std::string rows = Scalar(*pg, db_name,
                              "SELECT string_agg(name || '=' || wins, ',' ORDER BY "
                              "id) FROM player");
    // Built in the order of the query's rows: players were registered one after another, so
    // ordering by id follows p. The text looks like load-0=10,load-1=9, and a player without
    // accepted runs reads as 0.
    std::string model;
    for (int p = 0; p < o.players; ++p) {
      if (p) model += ',';
      model += "load-" + std::to_string(p) + "=" + std::to_string(wins[p]);
    }
    checks.Check(rows == model, "every win counted once in the store");
    if (!killed_claims.empty()) {
      std::string ids;
      for (auto id : killed_claims) ids += (ids.empty() ? "" : ",") + std::to_string(id);
      const std::string done = Scalar(
          *pg, db_name, "SELECT count(*) FROM run WHERE state = 'done' AND id IN (" + ids + ")");
      // A claim the dead node left unfinished would keep its run out of the done state and make
      // this count too low.
      checks.Check(done == std::to_string(killed_claims.size()),
                   "the killed node's claims were replayed by the others");
    }
  }
  // Achievements from wins: 10 wins unlock the first, whoever replayed them.
  int achievements_wrong = 0;
  for (int p = 0; p < o.players; ++p) {
    Answer a = Call(port, "GET", "/v1/achievements", tokens[static_cast<std::size_t>(p)], "", "");
    bool has10 = false;
    for (const auto& u : a.body.value("unlocked", json::array()))
      has10 = has10 || u.value("id", "") == GPGSIds::achievement_10;
    // Wrong in either direction: the achievement missing at 10 wins or more, or present below 10.
    if (has10 != (wins[p] >= 10)) ++achievements_wrong;
  }
  checks.Check(achievements_wrong == 0, "the 10-win achievement for exactly the players with 10");

  // Ranks against the model: the same best for everyone, ranks a permutation, ties anywhere
  // within their score's ranks.
  int rank_faults = 0;
  for (const char* board : kBoards) {
    const auto& bests = best[board];
    std::vector<int> scores;
    for (auto& [player, score] : bests) scores.push_back(score);
    // Collects the ranks seen on this board. A repeat makes the insert fail, which is how two tied
    // players given the same rank are caught.
    std::set<std::int64_t> ranks;
    for (const auto& entry : bests) {
      // Named, not bound: a lambda below takes the score (clang will not capture a binding).
      const int player = entry.first;
      const int score = entry.second;
      Answer a = Call(port, "GET", std::string("/v1/boards/") + board + "?around=me&top=3",
                      tokens[static_cast<std::size_t>(player)], "", "");
      const json me = a.body.value("me", json());
      // With bests of 11, 9, 9 and 5, a player with 9 has one higher score and two tied, so ranks
      // 2 and 3 are both right for either of them; 1 and 4 are not.
      const auto higher =
          std::count_if(scores.begin(), scores.end(), [&](int s) { return s > score; });
      const auto tied = std::count(scores.begin(), scores.end(), score);
      // Rank 0 stands for a player the page does not show, which the test below counts as a fault.
      const std::int64_t rank = me.is_object() ? me.value("rank", std::int64_t{0}) : 0;
      if (!me.is_object() || me.value("score", -1) != score || rank <= higher ||
          rank > higher + tied || a.body.value("players", 0) != static_cast<int>(bests.size()) ||
          !ranks.insert(rank).second)
        ++rank_faults;
    }
    Answer top = Call(port, "GET", std::string("/v1/boards/") + board + "?top=100", "", "", "");
    int previous = INT32_MAX;
    // Rises by one on each row, tied scores included, so the rows must be numbered 1, 2, 3 without
    // gaps.
    std::int64_t expect_rank = 1;
    for (const auto& row : top.body.value("rows", json::array())) {
      const int s = row.value("score", -1);
      // An id that is not ours gives the index one past the last player, which bests does not
      // hold, so the row counts as a fault.
      const auto id = std::find(ids.begin(), ids.end(), row.value("player", std::int64_t{0}));
      const int player = static_cast<int>(id - ids.begin());
      const auto b = bests.find(player);
      if (s > previous || row.value("rank", std::int64_t{0}) != expect_rank++ || b == bests.end() ||
          b->second != s)
        ++rank_faults;
      previous = s;
    }
    // Catches rows left out, which the loop over the rows that did come cannot see.
    if (top.body.value("rows", json::array()).size() != std::min<std::size_t>(100, bests.size()))
      ++rank_faults;
  }
  checks.Check(rank_faults == 0,
               "every player's best and rank on every board as the model has "
               "them (" +
                   std::to_string(rank_faults) + " wrong)");

  result.runsPerSecond = result.verified / result.seconds;
  result.pagesPerSecond = pages / result.seconds;
  result.pageP50 = page_latency.Quantile(0.5);
  result.pageP99 = page_latency.Quantile(0.99);
  result.postP50 = post_latency.Quantile(0.5);
  result.postP99 = post_latency.Quantile(0.99);
  result.maxQueue = max_queue;
  std::printf(
      "  %d verified runs in %.1f s: %.1f runs/s (%.1f per replay worker); %d pages, %.0f "
      "pages/s; page p50 %.2f ms p99 %.2f ms; post p50 %.1f ms p99 %.1f ms; queue depth at most "
      "%lld; %d retries\n",
      result.verified, result.seconds, result.runsPerSecond,
      result.runsPerSecond / (node_count * o.workers), pages.load(), result.pagesPerSecond,
      result.pageP50, result.pageP99, result.postP50, result.postP99,
      static_cast<long long>(result.maxQueue), result.retries);
  // Stopped last, because the checks above still ask them over HTTP.
  for (auto& n : nodes.all) n->Stop();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Pages of a board of a million players

int PagesMode(const Options& o, const std::string& root, Checks& checks) {
  // Fills one large board straight in the database, then measures one node reading it, first with
  // Redis and then without. A service that cannot start gives 1 here, while failed checks are
  // counted in checks.
  std::string why;
  auto pg = Postgres::Start(&why, 0, true);
  if (!pg) {
    std::printf("pinpick-load: %s\n", why.c_str());
    return 1;
  }
  auto redis = Redis::Start(&why);
  if (!redis) {
    std::printf("pinpick-load: %s\n", why.c_str());
    return 1;
  }
  const std::string board = GPGSIds::leaderboard_infinity_chest__5;
  const std::string uri = pg->Uri();
  std::vector<std::string> flags = {"--workers", "1", "--requests-per-minute", "0", "--db", uri};
  // The schema, made by a node; then a million players, their runs and bests, in bulk.
  std::string token;
  {
    // A short-lived node creates the tables and registers the player whose token the requests use.
    // It is stopped before the bulk insert, so it does not run on with a board changed behind its
    // back.
    Node node(0, root + "/schema", flags);
    if (!node.Start()) {
      checks.Check(false, "a node made the schema");
      return 1;
    }
    Answer a = Call(node.port(), "POST", "/v1/players", "", json{{"name", "me"}}.dump(),
                    "application/json");
    token = a.body.value("token", "");
    node.Stop();
  }
  const auto fill = Clock::now();
  // The total with "me" included: the inserts make ids 2 to n. Scores are (g * 7919) % 100000, so
  // player 20 gets 58380, and as 7919 shares no factor with 100000, a million players land about
  // ten to a score. The board's size is written by hand and must equal n, and setval moves both id
  // sequences past the bulk rows so that later inserts do not collide.
  const std::string n = std::to_string(o.boardPlayers);
  // Scores spread over 0..99999 (ties included); the player "me" (id 1) at the median.
  const std::string sql =
      "BEGIN;"
      "INSERT INTO player (id, name, name_key, token_hash, created_at) SELECT g, 'p' || g, 'p' || "
      "g, 'h' || g, 0 FROM generate_series(2::bigint, " +
      n +
      ") g;"
      "INSERT INTO run (id, player, digest, posted_at, state, status, verified, score, board) "
      "SELECT g, g, 'd' || g, g, 'done', 'accepted', true, (g * 7919) % 100000, '" +
      board + "' FROM generate_series(2::bigint, " + n +
      ") g;"
      "INSERT INTO run (id, player, digest, posted_at, state, status, verified, score, board) "
      "VALUES (1, 1, 'd1', 1, 'done', 'accepted', true, 50000, '" +
      board +
      "');"
      "INSERT INTO best (board, period, player, score, scored_at, run) SELECT board, 'all', "
      "player, score, posted_at, id FROM run;"
      "INSERT INTO board_size VALUES ('" +
      board + "', 'all', " + n +
      ");"
      "SELECT setval(pg_get_serial_sequence('player', 'id'), " +
      n +
      ");"
      "SELECT setval(pg_get_serial_sequence('run', 'id'), " +
      n +
      ");"
      "COMMIT;";
  std::string out;
  // VACUUM takes a statement of its own: a string of several is one transaction.
  if (!pg->Psql("pinpick", sql, &out) || !pg->Psql("pinpick", "VACUUM ANALYZE", &out)) {
    // The text holds what psql printed, so the check's line carries the reason.
    checks.Check(false, "the board was filled: " + out);
    return 1;
  }
  std::printf("== a board of %s players filled in %.1f s\n", n.c_str(), Since(fill));
  const std::string path = "/v1/boards/" + board + "?around=me&top=10";

  for (bool with_redis : {true, false}) {
    auto node_flags = flags;
    if (with_redis) {
      // Emptied so that the node must build the ranks from the database, which is the step timed
      // below.
      redis->Cli({"FLUSHALL"});
      node_flags.insert(node_flags.end(), {"--ranks", redis->Url()});
    }
    Node node(1, root + (with_redis ? "/redis" : "/plain"), node_flags);
    const auto started = Clock::now();
    if (!node.Start()) {
      checks.Check(false, "the node started");
      return 1;
    }
    if (with_redis) {
      // Waits for the key that marks the ranks as complete, up to about two minutes (6000 times 20
      // ms). Measuring earlier would time pages while the ranks are still being built.
      for (int i = 0; i < 6000 && redis->Cli({"EXISTS", "pinpick:ranks:ready"}) != "1"; ++i)
        Sleep(0.02);
      // Asked again, since the loop also ends when its tries run out.
      const bool rebuilt = redis->Cli({"EXISTS", "pinpick:ranks:ready"}) == "1";
      checks.Check(rebuilt, "Redis made from the record");
      static const std::regex rebuilt_ms(R"re("event":"ranks.rebuilt","ms":([0-9.]+))re");
      std::printf("  Redis made from %s scores in %s ms by the node (%.1f s from its start)\n",
                  n.c_str(), node.FromLog(rebuilt_ms).c_str(), Since(started));
      std::printf("  ZCARD %s\n", redis->Cli({"ZCARD", "pinpick:rank:" + board + ":all"}).c_str());
    }
    // One request before the measured load, to show that the page answers and which rank it gives.
    Answer first = Call(node.port(), "GET", path, token, "", "");
    // A missing player or rank reads as 0 and fails the check below.
    const std::int64_t rank = first.body.value("me", json::object()).value("rank", std::int64_t{0});
    std::printf("  %s: the player's rank %lld of %s\n", with_redis ? "with Redis" : "without Redis",
                static_cast<long long>(rank), n.c_str());
    checks.Check(first.status == 200 && rank > 0, "the page around the player answers");

    // Open loop at the rate asked, over a few connections: latency as a player would see it.
    Latencies latency;
    std::atomic<int> answered{0}, failed{0};
    const int threads_n = 8;
    // At 1000 pages a second each of the 8 threads sends 125, one every 8 ms.
    const double per_thread = o.rate / threads_n;
    // Without Redis the load lasts 5 s at most.
    const double seconds = with_redis ? o.seconds : std::min(o.seconds, 5.0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < threads_n; ++t) {
      threads.emplace_back([&] {
        // Each thread keeps its own connection open, so the figures are of pages and not of
        // connecting.
        httplib::Client c("127.0.0.1", node.port());
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_read_timeout(10);
        const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
        for (int k = 0;; ++k) {
          // Counted from the common start rather than from the last answer, so a slow answer does
          // not lower the rate asked: a late thread finds its due time already past and sends at
          // once.
          const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(k / per_thread));
          if (Since(start) > seconds) break;
          std::this_thread::sleep_until(due);
          const auto t0 = Clock::now();
          auto r = c.Get(path.c_str(), headers);
          if (r && r->status == 200) {
            latency.Add(Since(t0) * 1000);
            ++answered;
          } else {
            ++failed;
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    // Measured after the join, so it includes requests still under way when the time ran out.
    const double took = Since(start);
    std::printf(
        "  %s: %d pages in %.1f s (%.0f/s asked %.0f/s), p50 %.2f ms, p99 %.2f ms, %d "
        "failed\n",
        with_redis ? "with Redis" : "without Redis", answered.load(), took, answered / took, o.rate,
        latency.Quantile(0.5), latency.Quantile(0.99), failed.load());
    if (with_redis) {
      // A goal, not a check: the figure depends on the machine and what else it runs.
      std::printf("  goal (p99 under 5 ms): %s\n",
                  latency.Quantile(0.99) < 5.0 ? "met" : "not met");
      // Closed loop: how many pages one node answers.
      std::atomic<int> done{0};
      std::vector<std::thread> flat;
      const auto s2 = Clock::now();
      for (int t = 0; t < 16; ++t)
        flat.emplace_back([&] {
          httplib::Client c("127.0.0.1", node.port());
          c.set_keep_alive(true);
          c.set_tcp_nodelay(true);
          const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
          // No pauses: each of the 16 threads asks again as soon as it is answered, for 3 s.
          // Failed calls are left out of the count.
          while (Since(s2) < 3)
            if (auto r = c.Get(path.c_str(), headers); r && r->status == 200) ++done;
        });
      for (auto& t : flat) t.join();
      std::printf("  one node flat out: %.0f pages/s around the player\n", done / Since(s2));
    }
    node.Stop();
  }
  // Setup worked; main still looks at the failed checks for the exit status.
  return 0;
}

// Turns "1,3" into 1 and 3; empty text gives an empty list.
std::vector<int> ParseList(const std::string& text) {
  std::vector<int> out;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, ',');) out.push_back(std::stoi(part));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a connection whose node was just killed then returns an error that the callers
  // retry, instead of ending this process.
  signal(SIGPIPE, SIG_IGN);
  Options o;
  CLI::App app{"pinpick-load: the games server under load and faults, on loopback"};
  std::string nodes = "1,3", faults = "kill-node,restart-pg,kill-redis,drop-client";
  bool no_redis = false;
  app.add_flag("--short", o.shortForm, "the suite's form: a few seconds");
  app.add_option("--store", o.store, "postgresql or sqlite")
      ->check(CLI::IsMember({"postgresql", "sqlite"}));
  app.add_option("--nodes", nodes, "the node counts to run, e.g. 1,3");
  app.add_flag("--no-redis", no_redis, "ranks from the store alone");
  app.add_option("--seconds", o.seconds, "how long each phase posts runs")
      ->check(CLI::Range(1.0, 3600.0));
  app.add_option("--players", o.players)->check(CLI::Range(2, 10000));
  app.add_option("--clients", o.clients)->check(CLI::Range(1, 256));
  app.add_option("--readers", o.readers)->check(CLI::Range(0, 256));
  app.add_option("--workers", o.workers, "replay workers per node")->check(CLI::Range(1, 64));
  app.add_option("--faults", faults, "harm done during the last phase, or 'none'");
  app.add_option("--jobs", o.jobs, "processes that play the runs (default: half the cores)");
  auto* pages = app.add_subcommand("pages", "pages of a board of a million players");
  pages->add_option("--players", o.boardPlayers)->check(CLI::Range(1000, 100'000'000));
  pages->add_option("--rate", o.rate, "pages a second asked of one node")
      ->check(CLI::Range(1.0, 1e6));
  pages->add_option("--seconds", o.seconds)->check(CLI::Range(1.0, 3600.0));
  // Returns from main by itself for --help or bad options, so the code below sees values within
  // their ranges.
  CLI11_PARSE(app, argc, argv);
  o.nodes = ParseList(nodes);
  // Redis is used with PostgreSQL only; with SQLite the option makes no difference.
  o.redis = !no_redis && o.store == "postgresql";
  o.faults.clear();
  if (faults != "none") {
    std::stringstream s(faults);
    for (std::string f; std::getline(s, f, ',');) o.faults.push_back(f);
  }
  if (o.store == "sqlite") {
    // One node whatever --nodes says, and the harm that needs PostgreSQL or Redis is dropped from
    // the list.
    o.nodes = {1};
    std::erase_if(o.faults, [](auto& f) { return f == "restart-pg" || f == "kill-redis"; });
  }
  // hardware_concurrency may return 0 when it cannot tell, and one core halves to 0, so at least
  // one process is ensured.
  if (o.jobs <= 0) o.jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
  // Comes after the parsing, so in the short form these four values replace any given on the
  // command line.
  if (o.shortForm) {
    o.seconds = 4;
    o.players = 8;
    o.clients = 6;
    o.readers = 2;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("pinpick-load on %u cores\n", cores);

  const std::string root = pinpick::test::MakeTempFolder("load");
  Checks checks;
  int status = 0;
  if (pages->parsed()) {
    status = PagesMode(o, root, checks);
  } else {
    // Records enough for the phases: players alternate 9 and 10 wins, around the achievement.
    const int count = (o.shortForm ? o.players * 3 : o.players * 19 / 2) + 1;
    const auto t0 = Clock::now();
    // Played once and posted again in each phase; with a fresh store each time they are not
    // duplicates of earlier ones.
    const std::vector<Record> records = PlayRecords(count, o.jobs, root);
    if (records.empty()) {
      std::printf("pinpick-load: the runs could not be played\n");
      return 1;
    }
    std::printf("%d runs played in the game scene in %.1f s (%d processes)\n", count, Since(t0),
                o.jobs);
    std::string why;
    // Stays null with SQLite, and redis also with --no-redis. RunPhase takes null as a service
    // that is not there.
    std::unique_ptr<Postgres> pg;
    std::unique_ptr<Redis> redis;
    if (o.store == "postgresql") {
      // Not installed here: skipped (77, as ctest is told), saying why.
      pg = Postgres::Start(&why, 0, !o.shortForm);
      if (!pg) {
        std::printf("pinpick-load: %s\n", why.c_str());
        return why.find("not installed") != std::string::npos ? kSkipped : 1;
      }
      if (o.redis) {
        redis = Redis::Start(&why);
        if (!redis) {
          std::printf("pinpick-load: %s\n", why.c_str());
          return why.find("not installed") != std::string::npos ? kSkipped : 1;
        }
      }
    }
    // Each node count measured without harm (the short form measures the first only), then the
    // harm done to the largest.
    std::vector<PhaseResult> results;
    // A copy with the faults cleared, so the speed-up compares phases without harm.
    Options calm = o;
    calm.faults.clear();
    for (std::size_t i = 0; i < o.nodes.size(); ++i) {
      if (o.shortForm && i > 0) break;
      results.push_back(RunPhase(calm, o.nodes[i], records, pg.get(), redis.get(), root, checks));
    }
    if (results.size() >= 2 && results.front().runsPerSecond > 0)
      std::printf("speed-up from %d to %d node(s): %.2fx on %u cores\n", results.front().nodes,
                  results.back().nodes,
                  results.back().runsPerSecond / results.front().runsPerSecond, cores);
    if (!o.faults.empty()) {
      std::printf("-- with harm\n");
      // Its figures are dropped; this phase matters for the checks it adds.
      RunPhase(o, *std::max_element(o.nodes.begin(), o.nodes.end()), records, pg.get(), redis.get(),
               root, checks);
    }
  }
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // change the result.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::printf("%d passed, %d failed\n", checks.passed, checks.failed);
  // Both must hold: a pages run that could not be set up is a failure even when no check was made.
  return status == 0 && checks.failed == 0 ? 0 : 1;
}
