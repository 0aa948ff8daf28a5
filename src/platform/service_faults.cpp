/*
 * Keeps one process-wide registry of request kinds and, apart from it, a count of failures still
 * to come per kind, all under one mutex. Arm raises a count and Take lowers it by one while it is
 * above zero. Neither of them consults the declared list.
 */
#include "platform/service_faults.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {
namespace {
struct Faults {
  std::mutex mutex;
  std::vector<std::string> declared;
  std::vector<std::pair<std::string, int>> armed;  // kind, failures still to come
};
Faults& F() {
  static Faults f;
  return f;
}
}  // namespace

void ServiceFaults::Declare(std::string_view kind) {
  std::lock_guard lock(F().mutex);
  auto& d = F().declared;
  if (std::find(d.begin(), d.end(), kind) == d.end()) d.emplace_back(kind);
}

bool ServiceFaults::IsDeclared(std::string_view kind) {
  std::lock_guard lock(F().mutex);
  auto& d = F().declared;
  return std::find(d.begin(), d.end(), kind) != d.end();
}

std::vector<std::string> ServiceFaults::Declared() {
  std::lock_guard lock(F().mutex);
  return F().declared;
}

void ServiceFaults::Arm(std::string_view kind) {
  std::lock_guard lock(F().mutex);
  for (auto& [k, n] : F().armed)
    if (k == kind) {
      ++n;
      return;
    }
  F().armed.emplace_back(std::string(kind), 1);
}

bool ServiceFaults::Take(std::string_view kind) {
  std::lock_guard lock(F().mutex);
  // A spent entry stays at 0 and the next Arm reuses it: two Arms give two true Takes, then false.
  for (auto& [k, n] : F().armed)
    if (k == kind && n > 0) {
      --n;
      return true;
    }
  return false;
}

void ServiceFaults::Clear() {
  std::lock_guard lock(F().mutex);
  F().armed.clear();
}

}  // namespace platform
