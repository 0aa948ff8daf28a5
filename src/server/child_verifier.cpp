/*
 * Runs each replay in a worker process reached over two pipes, and holds both sides of that
 * exchange. Verify starts the worker when there is none, sends one record and reads one verdict
 * under a deadline; ServeReplays is the loop answering at the other end. Both use the same framing
 * and JSON helpers, so a change to either format changes both sides together. pid_ below 0 means
 * no worker, and a failed exchange ends in Stop, which brings that state back. Nothing here locks,
 * so calls to one verifier must not overlap.
 */
#include "server/child_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "server/log.h"

extern char** environ;

namespace server {
namespace {

// Start places the pipe ends on these numbers and ServeReplays uses them unasked, so they must
// agree.
constexpr int kRecordFd = 3;
constexpr int kVerdictFd = 4;
// A verdict is a few hundred bytes; a record is capped by the API long before this.
constexpr std::uint32_t kMaxMessage = 64 * 1024 * 1024;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly size bytes, waiting at most until deadline (none when deadline is max()).
bool ReadAll(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd pfd{fd, POLLIN, 0};
      // Waits in slices of at most a minute, which also keeps the count within poll's int: with
      // 150 s left it polls for up to 60, 60 and 30 s, and the loop checks the deadline again
      // after each.
      const int ready =
          poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
    }
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, const void* data, std::size_t size) {
  // Lowest byte first, whatever the machine's own order: 300 bytes are announced as 2C 01 00 00.
  const std::uint8_t length[4] = {
      static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
      static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  return WriteAll(fd, length, 4) && WriteAll(fd, data, size);
}

bool ReceiveMessage(int fd, std::string* out, std::chrono::steady_clock::time_point deadline) {
  std::uint8_t length[4];
  if (!ReadAll(fd, length, 4, deadline)) return false;
  // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24 would
  // not fit an int.
  const std::uint32_t size =
      length[0] | length[1] << 8 | length[2] << 16 | static_cast<std::uint32_t>(length[3]) << 24;
  // Checked before the resize, so a garbled length cannot ask for gigabytes.
  if (size > kMaxMessage) return false;
  out->resize(size);
  return ReadAll(fd, out->data(), size, deadline);
}

Verdict Refused(const std::string& reason, const std::string& message) {
  Verdict v;
  v.kind = Verdict::Kind::kRefused;
  v.reason = reason;
  v.message = message;
  return v;
}

}  // namespace

std::string VerdictToJson(const Verdict& v) {
  nlohmann::json j = {{"kind", v.kind == Verdict::Kind::kReplayed ? "replayed" : "refused"},
                      {"reason", v.reason},
                      {"message", v.message},
                      {"won", v.won},
                      {"autoWin", v.autoWin},
                      {"score", v.score},
                      {"board", v.board},
                      {"digest", v.digest}};
  // Bytes that are not UTF-8 are replaced in the output; the default handler would throw on them.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every field must be present with its exact type (a score of 12.0 is refused), and kind must be
// one of the two known words. On false, *v may already be partly filled and must not be used.
bool VerdictFromJson(const std::string& text, Verdict* v) {
  // With exceptions off, bad JSON gives a discarded value, which the object test then turns away.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  auto str = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  auto boolean = [&](const char* key, bool* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return false;
    *out = it->get<bool>();
    return true;
  };
  std::string kind;
  auto score = j.find("score");
  if (!str("kind", &kind) || !str("reason", &v->reason) || !str("message", &v->message) ||
      !str("board", &v->board) || !str("digest", &v->digest) || !boolean("won", &v->won) ||
      !boolean("autoWin", &v->autoWin) || score == j.end() || !score->is_number_integer())
    return false;
  v->score = score->get<std::int64_t>();
  v->kind = kind == "replayed" ? Verdict::Kind::kReplayed : Verdict::Kind::kRefused;
  return kind == "replayed" || kind == "refused";
}

ChildVerifier::ChildVerifier(std::string program, std::string build_id,
                             std::chrono::milliseconds timeout)
    : program_(std::move(program)), build_id_(std::move(build_id)), timeout_(timeout) {}

ChildVerifier::~ChildVerifier() {
  Stop();
}

bool ChildVerifier::Start() {
  int records[2], verdicts[2];
  // Close-on-exec keeps the parent's ends out of this worker and out of others spawned at the same
  // time. A worker holding a copy of the write end would never see its record pipe close. The dup2
  // actions below make copies that do survive the exec.
  if (pipe2(records, O_CLOEXEC) != 0) return false;
  if (pipe2(verdicts, O_CLOEXEC) != 0) {
    close(records[0]);
    close(records[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The game's code may print: its standard output goes to the server's log, never the pipe.
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  posix_spawn_file_actions_adddup2(&actions, records[0], kRecordFd);
  posix_spawn_file_actions_adddup2(&actions, verdicts[1], kVerdictFd);
  std::string arg0 = program_, arg1 = "--replay-worker";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const int rc = posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the worker's ends: while it held verdicts[1] open, a worker's death would
  // never read as end of file.
  close(records[0]);
  close(verdicts[1]);
  if (rc != 0) {
    close(records[1]);
    close(verdicts[0]);
    // A failed spawn may leave pid_ unspecified, and Verify takes a value below 0 as the cue to
    // start again.
    pid_ = -1;
    log::Error("replay.spawn", {{"program", program_}, {"error", std::strerror(rc)}});
    return false;
  }
  to_child_ = records[1];
  from_child_ = verdicts[0];
  return true;
}

// May be called in any state, even twice, since closed descriptors and the pid are set back to -1.
// SIGKILL cannot be caught, so the wait does not depend on the replay finishing, and it reaps the
// child so that no zombie stays.
void ChildVerifier::Stop() {
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  to_child_ = from_child_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

Verdict ChildVerifier::Verify(std::span<const std::uint8_t> record) {
  if (pid_ < 0 && !Start()) return Refused("unavailable", "the replay worker could not be started");
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::string answer;
  // A child that died since its last replay is started again once.
  bool sent = SendMessage(to_child_, record.data(), record.size());
  // With SIGPIPE ignored, as main sets it, writing to a dead worker fails here instead of ending
  // the server. Only a failed send is retried; a worker that dies during the replay is not given
  // the same record again. The deadline is not extended for the restart.
  if (!sent) {
    Stop();
    if (!Start()) return Refused("unavailable", "the replay worker could not be started");
    sent = SendMessage(to_child_, record.data(), record.size());
  }
  Verdict verdict;
  if (sent && ReceiveMessage(from_child_, &answer, deadline) && VerdictFromJson(answer, &verdict))
    return verdict;
  // Taken before Stop, so that the time spent killing and reaping cannot make a crash look like a
  // timeout.
  const bool late = std::chrono::steady_clock::now() >= deadline;
  // The worker goes even if it is only slow: its late verdict would otherwise be read as the
  // answer to the next record.
  Stop();
  if (late) {
    log::Warn("replay.timeout", {{"bytes", record.size()}, {"ms", timeout_.count()}});
    return Refused("too-long", "the replay took longer than the server allows");
  }
  log::Error("replay.crashed", {{"bytes", record.size()}});
  return Refused("bad-record", "the replay of this record stopped unexpectedly");
}

int ServeReplays(Verifier& verifier) {
  // If the parent is gone, the write then fails and the loop returns 1, where the signal would
  // have killed the process.
  signal(SIGPIPE, SIG_IGN);
  std::string record;
  while (ReceiveMessage(kRecordFd, &record, std::chrono::steady_clock::time_point::max())) {
    const Verdict v = verifier.Verify(
        std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
    const std::string answer = VerdictToJson(v);
    if (!SendMessage(kVerdictFd, answer.data(), answer.size())) return 1;
  }
  return 0;
}

}  // namespace server
