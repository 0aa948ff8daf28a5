#pragma once
// Application-wide settings and services: the frame-rate target, quitting, network
// reachability and opening a web page in the system browser.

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
};

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Network {
 public:
  static NetworkReachability internetReachability();
  // Tests and scripts can pin the answer.
  static void SetOverride(bool enabled, NetworkReachability value = NetworkReachability::NotReachable);
};

class Browser {
 public:
  // Hands the URL to the system browser. Only http and https URLs are opened.
  static bool OpenURL(const std::string& url);
  // The backend installs how a URL is opened (the window installs SDL_OpenURL); with none
  // installed, as headless, the URL is written to the log instead.
  static void SetOpener(std::function<bool(const std::string&)> opener);
  static const std::string& lastOpened();
};

}  // namespace engine
