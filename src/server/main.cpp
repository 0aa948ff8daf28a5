// pinpick-server: the games server that players share. Scores are verified by replaying the posted
// run records with the game's own rules; see docs/server-api.md for the API.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "platform/engine/private_folder.h"
#include "server/api.h"
#include "server/child_verifier.h"
#include "server/game_verifier.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/replay_queue.h"
#include "server/store_open.h"

namespace {

// A variable counts only when it holds an absolute path; unset, empty or relative values are
// passed over. With neither usable, the folder lands under the working directory.
std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/pinpick-server";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : ".") + "/.local/share/pinpick-server";
}

// Makes the folder and those above it (mode 700 for what it makes); false with errno set.
bool MakeFolders(const std::string& path) {
  // Cuts the path at each slash and at its end: /a/b makes /a, then /a/b. Starting at 1 keeps a
  // leading slash from giving an empty name.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // mkdir reports EEXIST for a plain file as well, so the end result is checked to be a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits at the last colon, so an IPv6 host keeps its own: [::1]:8787 gives ::1 and 8787. A
// missing host or port is refused. The outputs may have been written even when the result is
// false.
bool SplitListen(const std::string& text, std::string* host, int* port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *host = text.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']')
    *host = host->substr(1, host->size() - 2);
  const std::string digits = text.substr(colon + 1);
  // Digits only and at most five, so stoi can neither throw nor overflow; 99999 gets through here
  // and is refused by the range check below.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::stoi(digits);
  return *port <= 65535;
}

// The path ChildVerifier spawns, so that the worker runs the same program as the server. Empty
// when the link cannot be read.
std::string SelfPath() {
  char path[4096];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // The replay worker's child: serves replays on its pipes and nothing else.
  if (argc == 2 && std::strcmp(argv[1], "--replay-worker") == 0) {
    server::log::SetEnabled(true);
    auto verifier = server::MakeGameVerifier();
    return server::ServeReplays(*verifier);
  }

  CLI::App app{"pinpick-server: the games server whose scores are verified by replay"};
  app.set_version_flag("--version", std::string("pinpick-server ") + PINPICK_VERSION);
  std::string listen = "127.0.0.1:8787";
  std::string data_dir;
  std::string db;
  std::string ranks;
  double claim_lease = 10;
  // hardware_concurrency may return 0 when the count is unknown, and a single core halves to 0;
  // both become 1 worker.
  int workers = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::vector<std::string> origins;
  std::vector<std::string> proxies;
  double clock_offset = 0;
  double answer_wait = 3;
  double replay_timeout = 60;
  server::ApiOptions api_options;
  app.add_option("--listen", listen, "address to listen on, HOST:PORT (port 0: any free one)")
      ->capture_default_str();
  app.add_option("--data-dir", data_dir,
                 "the server's data folder (default ~/.local/share/pinpick-server)");
  app.add_option("--db", db,
                 "the SQLite database (default DATA-DIR/server.sqlite), or a PostgreSQL "
                 "database as postgresql://...");
  app.add_option("--ranks", ranks,
                 "Redis for the ranks, redis://HOST:PORT[/DB] (needs PostgreSQL)");
  app.add_option("--claim-lease", claim_lease,
                 "seconds a replay claim stands on PostgreSQL unless its node renews it")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--workers", workers, "replay workers (each replays in a child process)")
      ->check(CLI::Range(0, 256))
      ->capture_default_str();
  app.add_option("--allow-origin", origins,
                 "an origin whose cross-origin requests are answered (repeatable)");
  app.add_option("--trust-proxy", proxies,
                 "a reverse proxy's address: its requests count against the client address of "
                 "their X-Forwarded-For (repeatable)");
  app.add_option("--clock-offset", clock_offset,
                 "seconds added to the server's UTC clock (tests roll periods over with it)");
  app.add_option("--answer-wait", answer_wait,
                 "seconds a posted run waits for its replay before 202")
      ->check(CLI::Range(0.0, 60.0))
      ->capture_default_str();
  app.add_option("--replay-timeout", replay_timeout, "seconds one replay may take")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--requests-per-minute", api_options.requestsPerMinute,
                 "requests per address and minute (0: no limit)")
      ->check(CLI::Range(0.0, 1e9))
      ->capture_default_str();
  app.add_option("--registrations-per-hour", api_options.registrationsPerHour,
                 "registrations per address and hour (0: no limit)")
      ->check(CLI::Range(0.0, 1e9))
      ->capture_default_str();
  app.add_option("--runs-per-minute", api_options.runsPerMinute,
                 "runs posted per player and minute (0: no limit)")
      ->check(CLI::Range(0.0, 1e9))
      ->capture_default_str();
  // CLI11 also throws for --help and --version. app.exit prints the text and returns 0 for those;
  // every real usage error becomes exit status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return e.get_exit_code() == 0 ? code : 2;
  }
  // A parsed double may be nan or infinite, which llround cannot convert. The bound keeps the
  // offset within 1e13 ms, well inside 64 bits.
  if (!std::isfinite(clock_offset) || std::fabs(clock_offset) > 1e10) {
    std::cerr << "pinpick-server: --clock-offset is out of range\n";
    return 2;
  }
  std::string host;
  int port = 0;
  if (!SplitListen(listen, &host, &port)) {
    std::cerr << "pinpick-server: --listen takes HOST:PORT, e.g. 127.0.0.1:8787\n";
    return 2;
  }

  // The folder is made and checked even when --db names a PostgreSQL database. The default
  // database path depends on it, so it is settled first.
  if (data_dir.empty()) data_dir = DefaultDataDir();
  if (!MakeFolders(data_dir)) {
    std::cerr << "pinpick-server: cannot make the data folder " << data_dir << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  // The server's database is as much worth steering as the game's save: same rule.
  if (auto fault = engine::WhyOthersCanWrite(data_dir)) {
    std::cerr << "pinpick-server: " << engine::DataFolderRefusal(data_dir, *fault) << "\n";
    return 2;
  }
  if (db.empty()) db = data_dir + "/server.sqlite";

  std::string why;
  const server::Clock clock(static_cast<std::int64_t>(std::llround(clock_offset * 1000)));
  // The last value must follow the thread count given to HttpServer below: 8 workers make 32
  // request threads, so 32 + 8 + 2 = 42; 2 workers make the minimum of 16, so 20.
  server::StoreChoice choice{db, ranks, std::chrono::milliseconds(std::llround(claim_lease * 1000)),
                             // one for each request thread and worker, and the store's own two
                             std::max(16, workers * 4) + workers + 2};
  server::OpenedStore opened = server::OpenStore(choice, clock, &why);
  if (!opened.store) {
    std::cerr << "pinpick-server: " << why << "\n";
    return 1;
  }
  auto& store = opened.store;

  // SIGINT and SIGTERM stop the server; a broken connection is the connection's business.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // sigwait needs these signals blocked, or their default action would end the process first.
  // Threads started from here on inherit the mask, which leaves the signals to the watcher, so
  // this must stay ahead of the thread below. Spawned replay workers inherit it too.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  server::Metrics metrics;
  metrics.SetQueueDepth([&store] { return store->QueueDepth(); });
  server::RunQueue queue;
  const std::string self = SelfPath();
  const std::string build = server::RulesBuildId();
  const auto timeout = std::chrono::milliseconds(std::llround(replay_timeout * 1000));

  // The bursts follow from the rates: 60 requests a minute give 12, 20 registrations an hour give
  // 5 and 10 runs a minute give 20. None falls below 1, even for a rate of 0.
  api_options.requestBurst = std::max(1.0, api_options.requestsPerMinute / 5);
  api_options.registrationBurst = std::max(1.0, api_options.registrationsPerHour / 4);
  api_options.runBurst = std::max(1.0, api_options.runsPerMinute * 2);
  api_options.buildId = build;
  api_options.allowedOrigins = origins;
  api_options.trustedProxies = proxies;
  api_options.answerWait = std::chrono::milliseconds(std::llround(answer_wait * 1000));
  server::Api api(*store, clock, metrics, &queue, api_options);
  // The record cap is also the HTTP body cap, so a larger body is turned away before the Api sees
  // it.
  server::HttpServer http(api, {host, port, std::max(16, workers * 4), api_options.maxRecordBytes});
  // Binding comes before the watcher exists, so this early return leaves no joinable thread
  // behind, whose destructor would end the program.
  if (!http.Bind(&why)) {
    std::cerr << "pinpick-server: " << why << "\n";
    return 1;
  }
  // Each call of the factory gives a verifier with a process of its own, spawned only at its first
  // record. The workers are declared after the store, metrics, clock and queue they refer to, and
  // so are destroyed before them.
  server::ReplayWorkers replay(
      *store, [&] { return std::make_unique<server::ChildVerifier>(self, build, timeout); },
      metrics, clock, queue, workers);

  // Waiting in an ordinary thread lets the stop path log and call into the HTTP server, which a
  // signal handler could not do safely.
  std::thread watcher([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server::log::Info("stopping", {{"signal", signal_number}});
    http.Stop();
  });
  // Logged after Bind, so that port 0 shows as the port really taken. A PostgreSQL address is
  // logged only as a word, since such a URI can carry a password.
  server::log::Info("listening", {{"host", host},
                                  {"port", http.port()},
                                  {"db", server::IsPostgresUri(db) ? "postgresql" : db},
                                  {"ranks", ranks.empty() ? "store" : "redis"},
                                  {"workers", workers},
                                  {"build", build}});
  // Blocks this thread until the watcher calls Stop or serving fails.
  const bool served = http.Serve();
  // Serving ended without a signal (it failed): wake the watcher so that it can be joined.
  if (!served) kill(getpid(), SIGTERM);
  // The watcher holds references to http and stop_signals, so it must end before main's locals go.
  watcher.join();
  server::log::Info("stopped");
  return served ? 0 : 1;
}
