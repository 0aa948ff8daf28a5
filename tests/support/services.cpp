/*
 * Runs the real programs that tests need as child processes: a private PostgreSQL cluster and a
 * Redis, each in its own temporary folder. Everything is launched through Process::Spawn, which
 * forks on one lasting thread and ties the child's life to the test process. Start makes the
 * folder and calls StartAgain, which launches the service and polls until it is ready; after a
 * stop or a kill, StartAgain can be called again on the same folder. The destructors stop the
 * service before they delete its folder. Psql and Cli run the command line clients and read their
 * output back from a file.
 */
#include "support/services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace pinpick::test {
namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin/";
// The unprivileged user that PostgreSQL runs as when the tests run as root.
constexpr const char* kServiceUser = "nobody";

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Children are forked from one thread that lasts as long as the process: a child's signal for
// its parent's end (PR_SET_PDEATHSIG) comes when the thread that forked it ends, and a thread
// that restarts a service in passing ends long before the tests do.
pid_t ForkFromLastingThread(const std::function<pid_t()>& fork_child) {
  struct Spawner {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<pid_t()> job;
    // Doubles as the flag for a waiting job: non-null means that job is set. It points to a
    // promise on the caller's stack.
    std::promise<pid_t>* done = nullptr;
  };
  static Spawner* spawner = [] {
    auto* s = new Spawner;  // never destroyed: its thread runs until the process ends
    std::thread([s] {
      for (;;) {
        std::unique_lock lock(s->mutex);
        // The condition is checked before sleeping, so a job posted before the thread gets here is
        // not missed, and a spurious wake-up does nothing.
        s->wake.wait(lock, [s] { return s->done != nullptr; });
        s->done->set_value(s->job());
        // The mutex is held from taking the job until after this reset, so the next caller cannot
        // post a job that this line would wipe out.
        s->done = nullptr;
        s->wake.notify_all();
      }
    }).detach();
    return s;
  }();
  static std::mutex one_at_a_time;
  // There is a single slot for a job, so callers queue here until the one before has its pid.
  std::lock_guard turn(one_at_a_time);
  std::promise<pid_t> done;
  auto pid = done.get_future();
  {
    std::lock_guard lock(spawner->mutex);
    spawner->job = fork_child;
    spawner->done = &done;
  }
  spawner->wake.notify_all();
  // Blocking here keeps the promise, and whatever fork_child captured by reference, alive until
  // the job has run.
  return pid.get();
}

}  // namespace

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far is stopped and reaped before its pid is overwritten. Clearing the
    // other handle's pid then leaves one owner, so no child is waited for or signalled twice.
    Stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

Process Process::Spawn(const std::vector<std::string>& argv, const std::string& log,
                       const std::string& cwd) {
  Process p;
  const pid_t parent = getpid();
  // Made before the fork: the child of a process with threads may not allocate.
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which last until the fork is done; the child then
  // has its own copy of the memory.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ForkFromLastingThread([&]() -> pid_t {
    const pid_t forked = ::fork();
    // The parent's side, and a failed fork with -1, leave here. Below this line only the child
    // runs, and it must reach execv or _exit.
    if (forked != 0) return forked;
    // Its own process group, so that a signal meant for the tests does not reach it; and it
    // goes when they do, should they end without stopping it (killed, timed out).
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that ends after prctl. If the tests ended between the
    // fork and that call, the parent's pid has already changed, and the child leaves by itself.
    if (getppid() != parent) _exit(127);
    // The log is opened for appending, so a service that is started again adds to its earlier log.
    const int fd = log.empty() ? ::open("/dev/null", O_WRONLY)
                               : ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (in >= 0) dup2(in, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    // Reached only when execv fails. Spawn still returns a handle with a pid in that case; the
    // failure shows later, as exit status 127 from Wait or as running() turning false.
    _exit(127);
  });
  if (pid < 0) return p;
  p.pid_ = pid;
  return p;
}

bool Process::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Asking also reaps: once the child has ended, its exit status is dropped here and a later Wait
  // or Stop returns -1.
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void Process::Signal(int signal_number) {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

// Sends the signal, then looks every 10 ms whether the child has ended; past the deadline it sends
// SIGKILL and waits without a limit. The result is the exit status, or -1 when there was no child
// or a signal ended it.
int Process::Stop(double seconds, int signal_number) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal_number);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    Sleep(0.01);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Process::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCommand(const std::vector<std::string>& argv, const std::string& log,
               const std::string& cwd) {
  Process p = Process::Spawn(argv, log, cwd);
  // A failed fork gives -1 and a failed exec 127, so a caller that compares with 0 catches both.
  return p.Wait();
}

std::string MakeTempFolder(const std::string& tag, const std::string& owner) {
  // A relative TMPDIR is passed over, since children may run in another working directory.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/pinpick-" + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0700);
  if (!owner.empty()) {
    if (const passwd* pw = getpwnam(owner.c_str())) {
      // With mode 0700 the service's user could not enter a folder that still belonged to root.
      if (chown(pattern.c_str(), pw->pw_uid, pw->pw_gid) != 0) return {};
    }
  }
  return pattern;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, and getsockname reads which it was. Nothing holds the
  // port once the socket is closed, so another program can take it first; Redis::StartAgain tries
  // again for that reason. The result is 0 when no port was found.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool WaitForPort(int port, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try takes a new socket, because one whose connect failed cannot be relied on for
    // another attempt.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    Sleep(0.02);
  }
  return false;
}

std::vector<std::string> Postgres::AsOwner(std::vector<std::string> argv) const {
  if (owner_.empty()) return argv;
  // The "--" ends runuser's own options, so that flags such as -D reach the command behind it.
  argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", owner_, "--"});
  return argv;
}

std::unique_ptr<Postgres> Postgres::Start(std::string* why, int tcp_port, bool durable) {
  if (access((std::string(kPgBin) + "initdb").c_str(), X_OK) != 0) {
    *why = std::string("PostgreSQL 15 is not installed (no ") + kPgBin +
           "initdb): run ./scripts/install-deps.sh";
    return nullptr;
  }
  std::unique_ptr<Postgres> pg(new Postgres);
  // initdb and postgres refuse to run as root, so a root test run hands both to the service user;
  // otherwise the owner stays empty and the commands run as they are.
  pg->owner_ = geteuid() == 0 ? kServiceUser : "";
  pg->tcp_port_ = tcp_port;
  pg->durable_ = durable;
  pg->folder_ = MakeTempFolder("pg", pg->owner_);
  if (pg->folder_.empty()) {
    *why = "cannot make a folder for PostgreSQL";
    return nullptr;
  }
  const std::string log = pg->folder_ + "/initdb.log";
  if (RunCommand(pg->AsOwner({std::string(kPgBin) + "initdb", "-D", pg->folder_ + "/data", "-U",
                              "pinpick", "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8", "-N"}),
                 log, pg->folder_) != 0) {
    *why = "initdb failed in " + pg->folder_;
    return nullptr;
  }
  if (!pg->StartAgain()) {
    *why = "PostgreSQL did not start; see " + pg->folder_ + "/server.log";
    return nullptr;
  }
  if (!pg->CreateDatabase("pinpick", why)) return nullptr;
  return pg;
}

Postgres::~Postgres() {
  // The data is deleted next, so there is no point in waiting for an orderly shutdown.
  Stop("immediate");
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool Postgres::StartAgain() {
  // The postmaster itself, not pg_ctl's daemon: a child of ours, which a fast shutdown (SIGINT)
  // stops when we end.
  std::vector<std::string> argv = {
      std::string(kPgBin) + "postgres",
      "-D",
      folder_ + "/data",
      "-k",
      folder_,
      "-c",
      std::string("listen_addresses=") + (tcp_port_ > 0 ? "127.0.0.1" : ""),
      "-c",
      "max_connections=300"};
  // The port also names the socket file: with 5433 it is .s.PGSQL.5433, which is why the wait
  // below looks for two names.
  if (tcp_port_ > 0) argv.insert(argv.end(), {"-p", std::to_string(tcp_port_)});
  // Without fsync, commits survive a crash of the server process but not one of the whole machine;
  // tests that only need speed can live with that.
  if (!durable_) argv.insert(argv.end(), {"-c", "fsync=off"});
  if (!owner_.empty()) {
    // setpriv changes the user in place and sets the signal for our end after it (a change of
    // user clears the one set before).
    const passwd* pw = getpwnam(owner_.c_str());
    if (!pw) return false;
    // setpriv replaces itself with postgres under the same pid, so the signals that Stop sends
    // reach the postmaster directly.
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                               "--regid=" + std::to_string(pw->pw_gid), "--clear-groups",
                               "--pdeathsig=INT", "--"});
  }
  server_ = Process::Spawn(argv, folder_ + "/server.log", folder_);
  // Ready once it answers a query on its socket.
  for (int i = 0; i < 3000; ++i) {
    if (!server_.running()) return false;
    // The socket file can appear before queries are accepted, so it only decides whether running
    // psql is worth a try.
    if (access((folder_ + "/.s.PGSQL.5432").c_str(), F_OK) == 0 ||
        (tcp_port_ > 0 &&
         access((folder_ + "/.s.PGSQL." + std::to_string(tcp_port_)).c_str(), F_OK) == 0)) {
      if (RunCommand({"/usr/bin/psql", "-X", "-q", "-d", Uri("postgres"), "-c", "SELECT 1"}, "") ==
          0)
        return true;
    }
    Sleep(0.02);
  }
  return false;
}

bool Postgres::Stop(const std::string& mode) {
  if (!server_.running()) return false;
  // Fast: SIGINT, what is committed written out; immediate: SIGQUIT, a crash that the next start
  // recovers from its log.
  server_.Stop(60, mode == "immediate" ? SIGQUIT : SIGINT);
  // The data folder is left in place, so StartAgain brings the same databases back.
  return true;
}

std::string Postgres::Uri(const std::string& database) const {
  std::string uri = "postgresql://pinpick@";
  // With tcp_port_ 5433 the URI names the loopback host and that port. With 0 the host part stays
  // empty and folder_ goes in as the host parameter, which libpq takes for a socket directory
  // because it starts with a slash.
  if (tcp_port_ > 0) return uri + "127.0.0.1:" + std::to_string(tcp_port_) + "/" + database;
  return uri + "/" + database + "?host=" + folder_;
}

bool Postgres::Psql(const std::string& database, const std::string& sql, std::string* out) {
  const std::string log = folder_ + "/psql.out";
  // Spawn appends to its log, so an old file would put the previous answer in front of this one.
  // Calls on one instance share the file and have to take turns.
  std::filesystem::remove(log);
  const int rc = RunCommand({"/usr/bin/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d",
                             Uri(database), "-c", sql},
                            log);
  // Standard error goes to the same file, so after a failed statement the text is psql's message
  // instead of rows.
  if (out) {
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    *out = text.str();
    while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) out->pop_back();
  }
  return rc == 0;
}

bool Postgres::CreateDatabase(const std::string& name, std::string* why) {
  // The name is the test's own constant, quoted as an identifier all the same.
  if (name.find('"') != std::string::npos ||
      !Psql("postgres", "CREATE DATABASE \"" + name + "\"")) {
    *why = "cannot make the database " + name;
    return false;
  }
  return true;
}

std::unique_ptr<Redis> Redis::Start(std::string* why) {
  if (access("/usr/bin/redis-server", X_OK) != 0) {
    *why = "Redis is not installed (no /usr/bin/redis-server): run ./scripts/install-deps.sh";
    return nullptr;
  }
  std::unique_ptr<Redis> redis(new Redis);
  redis->folder_ = MakeTempFolder("redis");
  if (redis->folder_.empty() || !redis->StartAgain()) {
    *why = "Redis did not start in " + redis->folder_;
    return nullptr;
  }
  return redis;
}

Redis::~Redis() {
  process_.Stop(5);
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool Redis::StartAgain() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A restart keeps the port, so clients holding the old Url() can reconnect. If that port
    // fails, later attempts move to a new one, and Url() has to be read again.
    if (port_ == 0 || attempt > 0) port_ = FreePort();
    process_ = Process::Spawn(
        {"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save",
         "", "--appendonly", "no", "--dir", folder_, "--protected-mode", "yes"},
        folder_ + "/redis.log");
    // An answering port could belong to another program that took it first, in which case our own
    // Redis would have exited; hence the second check.
    if (WaitForPort(port_, 10) && process_.running()) return true;
    process_.Stop(1);
  }
  return false;
}

void Redis::Kill() {
  process_.Signal(SIGKILL);
  // Reaping here means the old process is really gone when Kill returns; port_ is kept for
  // StartAgain.
  process_.Wait();
}

std::string Redis::Url() const {
  return "redis://127.0.0.1:" + std::to_string(port_);
}

std::string Redis::Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/redis-cli", "-p", std::to_string(port_)};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = folder_ + "/cli.out";
  std::filesystem::remove(log);
  // The exit status is not used: an error reaches the caller only as text, since both output
  // streams go to the file. A plain reply such as PONG comes back without its newline.
  RunCommand(argv, log);
  std::ifstream f(log);
  std::stringstream text;
  text << f.rdbuf();
  std::string out = text.str();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ServerBinary() {
  return PINPICK_SERVER_BINARY;
}

std::string GameBinary() {
  return PINPICK_BINARY;
}

}  // namespace pinpick::test
