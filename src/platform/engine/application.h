#pragma once
// Application-wide settings and services: the frame-rate target, quitting, network
// reachability, and opening a web page (or one of the game's own pages) in the system browser.

#include <filesystem>
#include <functional>
#include <string>

namespace engine {

class Application {
 public:
  // Frames per second the window backend aims for; <= 0 means as fast as the display allows.
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static void Quit();
  static bool quitRequested();
  static void ResetQuit();
  // Started with --developer: the developer's hidden functions answer. Off in a player's game.
  static bool developer();
  static void SetDeveloper(bool on);
  // Where the player's data is kept, in the words the game's texts use: "on this computer", or
  // "in this browser" in a browser build.
  static const char* dataKeptWhere();
  // The games server the player's name, runs and achievements go to, as a player reads its
  // address ("games.example.org", "127.0.0.1:8787"); empty when everything stays here. The
  // consent panel and the sign-in sheet say so; set by whoever chooses the games service.
  static const std::string& gamesServer();
  static void SetGamesServer(std::string shown);
};

enum class NetworkReachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork
};

class Network {
 public:
  static NetworkReachability internetReachability();
  // Tests and scripts can pin the answer.
  static void SetOverride(bool enabled,
                          NetworkReachability value = NetworkReachability::NotReachable);
};

// The game's own privacy policy and terms of use, as file: URLs; empty when a page is missing.
struct ShippedPages {
  std::string privacyPolicy;
  std::string termsOfUse;
};

// Looks for the pages of a binary that lies in `binary_dir`: first beside it in
// assets/pages/ (the build tree), then in ../share/pinpick/pages/ (installed under any prefix).
ShippedPages FindShippedPages(const std::filesystem::path& binary_dir);

// The file: URL of an absolute path, every byte but the unreserved ones and '/' percent-encoded.
std::string FileUrl(const std::filesystem::path& absolute);

class Browser {
 public:
  // Hands the URL to the system browser. Opened are http and https URLs and the file: URLs of
  // the two shipped pages; any other file: URL, any other scheme and any URL with a control
  // character are refused with a log line. The URL reaches the opener as one string, never
  // through a shell.
  static bool OpenURL(const std::string& url);
  // The backend installs how a URL is opened (SDL_OpenURL in the window, which runs xdg-open
  // with the URL as one argument; a log line headless).
  static void SetOpener(std::function<bool(const std::string&)> opener);
  static const std::string& lastOpened();

  // The shipped pages of the running binary, looked for on first use. They are the defaults of
  // the game's two page URL settings, and the only file: URLs that OpenURL opens.
  static const ShippedPages& Pages();
  // Tests, or a platform that keeps its pages elsewhere, name them instead.
  static void SetPages(ShippedPages pages);
};

}  // namespace engine
