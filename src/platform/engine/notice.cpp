/*
 * Holds pending notices in one queue shared by the whole program: new texts join the back, reading
 * and dismissing work on the front.
 */
#include "platform/engine/notice.h"

#include <algorithm>
#include <deque>

#include "platform/engine/log.h"

namespace engine {
namespace {
std::deque<std::string>& Waiting() {
  static std::deque<std::string> notices;
  return notices;
}
}  // namespace

void Notices::Raise(const std::string& text) {
  // Logged before the duplicate check, so a repeat still leaves a line.
  Log::Write("Notice: " + text);
  auto& w = Waiting();
  if (std::find(w.begin(), w.end(), text) == w.end()) w.push_back(text);
}

const std::string* Notices::Current() {
  return Waiting().empty() ? nullptr : &Waiting().front();
}

void Notices::DismissCurrent() {
  if (!Waiting().empty()) Waiting().pop_front();
}

std::size_t Notices::Count() {
  return Waiting().size();
}

void Notices::Clear() {
  Waiting().clear();
}

}  // namespace engine
