#include "platform/engine/application.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/engine/log.h"

namespace engine {
namespace {
int g_fps = 60;
bool g_quit = false;
bool g_developer = false;
bool g_net_override = false;
NetworkReachability g_net_value = NetworkReachability::NotReachable;
std::function<bool(const std::string&)> g_opener;
std::string g_last_url;
}  // namespace

int Application::targetFrameRate() {
  return g_fps;
}
void Application::SetTargetFrameRate(int fps) {
  g_fps = fps;
}
void Application::Quit() {
  g_quit = true;
}
bool Application::quitRequested() {
  return g_quit;
}
void Application::ResetQuit() {
  g_quit = false;
}
bool Application::developer() {
  return g_developer;
}
void Application::SetDeveloper(bool on) {
  g_developer = on;
}
const char* Application::dataKeptWhere() {
#if defined(__EMSCRIPTEN__)
  return "in this browser";
#else
  return "on this computer";
#endif
}
namespace {
std::string& GamesServerOrigin() {
  static std::string origin;
  return origin;
}
}  // namespace
const std::string& Application::gamesServer() {
  return GamesServerOrigin();
}
void Application::SetGamesServer(std::string shown) {
  GamesServerOrigin() = std::move(shown);
}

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

namespace {

bool HasPrefixNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// C0 controls, DEL, and the C1 controls as UTF-8 (C2 80 to C2 9F): a URL never needs them, and
// a newline or an escape in one is a way to smuggle something past whoever reads it next.
bool HasControlCharacter(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// For the log: a refused URL is shown with its control bytes escaped, so it stays one line.
std::string Printable(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const bool c1 =
        c == 0xc2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xe0) == 0x80;
    if (c1) {
      out += "\\u00";
      const auto next = static_cast<unsigned char>(s[++i]);
      out += kHex[next >> 4];
      out += kHex[next & 0xf];
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += s[i];
    }
  }
  return out;
}

// http://host... or https://host...: a scheme we know and a host after it.
bool IsWebUrl(std::string_view url) {
  std::size_t rest = 0;
  if (HasPrefixNoCase(url, "https://")) {
    rest = 8;
  } else if (HasPrefixNoCase(url, "http://")) {
    rest = 7;
  } else {
    return false;
  }
  return url.size() > rest && url[rest] != '/' && url[rest] != '?' && url[rest] != '#';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path a file: URL names (file:///p, file://localhost/p or file:/p), decoded. Empty
// when it is not such a URL: another host, a query or fragment, a bad escape or a NUL in it.
std::string FileUrlPath(std::string_view url) {
  if (!HasPrefixNoCase(url, "file:")) return {};
  std::string_view rest = url.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && HasPrefixNoCase(host, "localhost"))) return {};
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos) return {};
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
    if (lo < 0) return {};
    const char decoded = static_cast<char>(hi * 16 + lo);
    if (HasControlCharacter(std::string_view(&decoded, 1))) return {};
    path += decoded;
    i += 2;
  }
  return path;
}

// The real file behind a path (links and ".." resolved), or empty when there is none.
std::filesystem::path Canonical(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return {};
  return real;
}

std::filesystem::path RunningBinaryFolder() {
#if defined(__EMSCRIPTEN__)
  // Emscripten names the running program in "_": under Node the script beside its .wasm (the
  // browser's page names its pages itself).
  if (const char* program = std::getenv("_"); program && *program == '/')
    return std::filesystem::path(program).parent_path();
  return {};
#else
  // Linux and Android name the running binary here; elsewhere the platform names its pages.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
#endif
}

bool g_pages_known = false;
ShippedPages g_pages;

}  // namespace

std::string FileUrl(const std::filesystem::path& absolute) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char ch : absolute.string()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xf];
    }
  }
  return url;
}

ShippedPages FindShippedPages(const std::filesystem::path& binary_dir) {
  ShippedPages pages;
  if (binary_dir.empty()) return pages;
  const std::filesystem::path folders[] = {binary_dir / "assets" / "pages",
                                           binary_dir / ".." / "share" / "pinpick" / "pages"};
  auto find = [&](const char* file) -> std::string {
    for (const auto& folder : folders) {
      std::filesystem::path real = Canonical((folder / file).string());
      if (!real.empty()) return FileUrl(real);
    }
    return {};
  };
  pages.privacyPolicy = find("privacy.html");
  pages.termsOfUse = find("terms.html");
  return pages;
}

const ShippedPages& Browser::Pages() {
  if (!g_pages_known) {
    g_pages = FindShippedPages(RunningBinaryFolder());
    g_pages_known = true;
    if (g_pages.privacyPolicy.empty()) Log::Write("Privacy policy page not found beside the game");
    if (g_pages.termsOfUse.empty()) Log::Write("Terms of use page not found beside the game");
  }
  return g_pages;
}

void Browser::SetPages(ShippedPages pages) {
  g_pages = std::move(pages);
  g_pages_known = true;
}

bool Browser::OpenURL(const std::string& url) {
  if (HasControlCharacter(url)) {
    Log::Write("OpenURL refused (control character): " + Printable(url));
    return false;
  }
  std::string target = url;
  if (HasPrefixNoCase(url, "file:")) {
    // Of the local files only the game's own two pages: a configured URL must never open
    // whatever else lies on the disk. The page is named by its real path, links resolved.
    const std::filesystem::path real = Canonical(FileUrlPath(url));
    const ShippedPages& pages = Pages();
    target.clear();
    for (const std::string* page : {&pages.privacyPolicy, &pages.termsOfUse}) {
      if (!real.empty() && Canonical(FileUrlPath(*page)) == real) target = *page;
    }
    if (target.empty()) {
      Log::Write("OpenURL refused (not one of the game's pages): " + url);
      return false;
    }
  } else if (!IsWebUrl(url)) {
    Log::Write("OpenURL refused (not a web page): " + url);
    return false;
  }
  g_last_url = target;
  if (!g_opener) {
    Log::Write("OpenURL " + target);
    return true;
  }
  return g_opener(target);
}

void Browser::SetOpener(std::function<bool(const std::string&)> opener) {
  g_opener = std::move(opener);
}
const std::string& Browser::lastOpened() {
  return g_last_url;
}

}  // namespace engine
