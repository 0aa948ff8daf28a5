#include "platform/backend/net/main_loop_queue.h"

#include <emscripten/eventloop.h>

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace backend::net {
namespace {

class MainLoopQueue : public JobQueue {
 public:
  explicit MainLoopQueue(Idle idle) : idle_(std::move(idle)) { Soon(); }
  ~MainLoopQueue() override { Stop(); }

  void Post(MakeJob job) override {
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    Soon();
  }

  void Wake() override {
    woken_ = true;
    Soon();
  }

  std::size_t busy() const override {
    return jobs_.size() + (running_ ? 1 : 0) + (woken_ && idle_ ? 1 : 0);
  }

  void Stop() override {
    stopping_ = true;
    jobs_.clear();
    ClearTimer(&soonTimer_);
    ClearTimer(&idleTimer_);
    // A pause of the job in progress ends now, so that the job can end.
    std::map<std::uint64_t, Pending> pauses = std::move(pauses_);
    pauses_.clear();
    for (auto& [key, pause] : pauses) {
      emscripten_clear_timeout(pause.timer);
      pause.then();
    }
  }

  void After(double seconds, std::function<void()> then) override {
    if (stopping_) {
      then();
      return;
    }
    const std::uint64_t key = ++lastKey_;
    auto* ticket = new Ticket{this, key};
    const long timer = emscripten_set_timeout(&MainLoopQueue::PauseEnded, seconds * 1000, ticket);
    pauses_.emplace(key, Pending{timer, ticket, std::move(then)});
  }

 private:
  struct Ticket {
    MainLoopQueue* queue;
    std::uint64_t key;
  };
  struct Pending {
    long timer;
    Ticket* ticket;
    std::function<void()> then;
    Pending(long t, Ticket* k, std::function<void()> f) : timer(t), ticket(k), then(std::move(f)) {}
    Pending(Pending&& o) noexcept
        : timer(o.timer), ticket(std::exchange(o.ticket, nullptr)), then(std::move(o.then)) {}
    Pending(const Pending&) = delete;
    ~Pending() { delete ticket; }
  };

  static void PauseEnded(void* data) {
    auto* ticket = static_cast<Ticket*>(data);
    MainLoopQueue& q = *ticket->queue;
    auto it = q.pauses_.find(ticket->key);
    if (it == q.pauses_.end()) return;
    std::function<void()> then = std::move(it->second.then);
    q.pauses_.erase(it);  // frees the ticket
    then();
  }

  // The queue's turn comes at the page's next timer, outside whatever frame asked.
  void Soon() {
    if (stopping_ || soonTimer_ != 0) return;
    soonTimer_ = emscripten_set_timeout(
        [](void* data) {
          auto* q = static_cast<MainLoopQueue*>(data);
          q->soonTimer_ = 0;
          q->Pump();
        },
        0, this);
  }

  void ClearTimer(long* timer) {
    if (*timer != 0) emscripten_clear_timeout(*timer);
    *timer = 0;
  }

  // Starts what is due while nothing runs. A job that ends without waiting hands on here,
  // not by starting the next one inside its own end (which would grow the stack).
  void Pump() {
    if (pumping_) return;
    pumping_ = true;
    while (!stopping_ && !running_) {
      if (!jobs_.empty()) {
        MakeJob make = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        make().Start([this] {
          running_ = false;
          // A job may have left work for later (a send that failed): the idle work looks.
          woken_ = true;
          Pump();
        });
        continue;
      }
      if (woken_ && idle_) {
        woken_ = false;
        running_ = true;
        ClearTimer(&idleTimer_);
        again_ = -1;
        idle_(&again_).Start([this] {
          running_ = false;
          ArmIdle(again_);
          Pump();
        });
        continue;
      }
      break;
    }
    pumping_ = false;
  }

  void ArmIdle(double seconds) {
    ClearTimer(&idleTimer_);
    if (seconds < 0 || stopping_) return;
    idleTimer_ = emscripten_set_timeout(
        [](void* data) {
          auto* q = static_cast<MainLoopQueue*>(data);
          q->idleTimer_ = 0;
          q->Wake();
        },
        seconds * 1000, this);
  }

  Idle idle_;
  std::deque<MakeJob> jobs_;
  bool running_ = false;
  bool woken_ = true;
  bool stopping_ = false;
  bool pumping_ = false;
  double again_ = -1;
  long soonTimer_ = 0;
  long idleTimer_ = 0;
  std::uint64_t lastKey_ = 0;
  std::map<std::uint64_t, Pending> pauses_;
};

}  // namespace

std::unique_ptr<JobQueue> MakeMainLoopQueue(JobQueue::Idle idle) {
  return std::make_unique<MainLoopQueue>(std::move(idle));
}

}  // namespace backend::net
