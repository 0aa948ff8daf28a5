#pragma once
// Real services for the server's tests and its load program: PostgreSQL, Redis and server nodes,
// each in a temporary folder of its own, on loopback or a unix socket only, stopped when they go.
// PostgreSQL refuses to run as root: then it runs as nobody, who owns only its folder.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace pinpick::test {

// A child process, its output in a file; stopped (SIGTERM, then SIGKILL) and reaped when it goes.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Process& operator=(Process&& other) noexcept;
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // argv[0] is a path; output (both streams) appended to log ("" for /dev/null); run in the
  // folder cwd when one is given.
  static Process Spawn(const std::vector<std::string>& argv, const std::string& log,
                       const std::string& cwd = "");

  pid_t pid() const { return pid_; }
  bool running();
  void Signal(int signal_number);
  // SIGTERM (or another signal), up to `seconds` for it to end, then SIGKILL; the exit status
  // (-1 when killed).
  int Stop(double seconds = 10, int signal_number = 15);
  // Waits for it to end by itself; its exit status.
  int Wait();

 private:
  pid_t pid_ = -1;
};

// Runs a command to its end; its exit status.
int RunCommand(const std::vector<std::string>& argv, const std::string& log,
               const std::string& cwd = "");

// A new folder under the system's temporary folder, mode 700 (owned by `owner` when given).
std::string MakeTempFolder(const std::string& tag, const std::string& owner = "");
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();
// Whether something accepts connections on 127.0.0.1:port, waiting up to `seconds`.
bool WaitForPort(int port, double seconds);

class Postgres {
 public:
  // Makes a cluster with initdb and starts it (unix socket in its folder, no TCP unless
  // tcp_port > 0); nullptr with the reason in *why (PostgreSQL 15 not installed, ...). The
  // server runs as a child of this process, and stops should this process end without
  // stopping it.
  static std::unique_ptr<Postgres> Start(std::string* why, int tcp_port = 0, bool durable = false);
  ~Postgres();

  // postgresql://pinpick@/DATABASE?host=FOLDER
  std::string Uri(const std::string& database = "pinpick") const;
  // A new empty database; false (with *why) when it cannot be made.
  bool CreateDatabase(const std::string& name, std::string* why);
  // "immediate" is a crash: what was committed is recovered from the log at the next start.
  bool Stop(const std::string& mode = "fast");
  bool StartAgain();
  const std::string& folder() const { return folder_; }
  // Runs SQL as the cluster's superuser in one database, for a test to set up or look.
  bool Psql(const std::string& database, const std::string& sql, std::string* out = nullptr);

 private:
  std::vector<std::string> AsOwner(std::vector<std::string> argv) const;
  std::string folder_;
  std::string owner_;
  Process server_;
  int tcp_port_ = 0;
  bool durable_ = false;
};

class Redis {
 public:
  // redis-server on 127.0.0.1 at a free port, without persistence; nullptr with *why.
  static std::unique_ptr<Redis> Start(std::string* why);
  ~Redis();
  std::string Url() const;
  int port() const { return port_; }
  // SIGKILL; a start after it comes back empty.
  void Kill();
  bool StartAgain();
  // A command through redis-cli (arguments as they stand, no shell); its output.
  std::string Cli(const std::vector<std::string>& args);

 private:
  std::string folder_;
  int port_ = 0;
  Process process_;
};

// The binaries of this build.
std::string ServerBinary();
std::string GameBinary();

}  // namespace pinpick::test
