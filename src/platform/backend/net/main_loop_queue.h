#pragma once
// The browser's job queue: a page has no threads to wait on, so the jobs run on the main thread,
// between frames (a timer of the page's, never inside a frame), and a job that waits (the page's
// fetch, a pause) is resumed by the browser's event loop when the answer is in. One job at a
// time, in order, as on the desktop's worker thread.

#include <memory>

#include "platform/backend/net/async.h"

namespace backend::net {

std::unique_ptr<JobQueue> MakeMainLoopQueue(JobQueue::Idle idle);

}  // namespace backend::net
