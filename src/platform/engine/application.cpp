#include "platform/engine/application.h"

#include <ifaddrs.h>
#include <net/if.h>

#include "platform/engine/log.h"

namespace engine {
namespace {
int g_fps = 60;
bool g_quit = false;
bool g_net_override = false;
NetworkReachability g_net_value = NetworkReachability::NotReachable;
std::function<bool(const std::string&)> g_opener;
std::string g_last_url;
}  // namespace

int Application::targetFrameRate() { return g_fps; }
void Application::SetTargetFrameRate(int fps) { g_fps = fps; }
void Application::Quit() { g_quit = true; }
bool Application::quitRequested() { return g_quit; }
void Application::ResetQuit() { g_quit = false; }

NetworkReachability Network::internetReachability() {
  if (g_net_override) return g_net_value;
  // Reachable when some interface other than loopback is up and running.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    unsigned flags = a->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
      up = true;
      break;
    }
  }
  freeifaddrs(list);
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void Network::SetOverride(bool enabled, NetworkReachability value) {
  g_net_override = enabled;
  g_net_value = value;
}

bool Browser::OpenURL(const std::string& url) {
  // Only web pages: a configured URL must never become a local file or another scheme.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    Log::Write("OpenURL refused (not a web page): " + url);
    return false;
  }
  g_last_url = url;
  if (!g_opener) {
    Log::Write("OpenURL " + url);
    return true;
  }
  return g_opener(url);
}

void Browser::SetOpener(std::function<bool(const std::string&)> opener) { g_opener = std::move(opener); }
const std::string& Browser::lastOpened() { return g_last_url; }

}  // namespace engine
