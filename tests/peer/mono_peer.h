#pragma once
// The C# peer of the save file tests (SaveDataPeer.cs, with the record's classes in SaveData.cs),
// built with Debian's mono (mcs) once per test run into a temporary folder and run with mono. The
// install script installs both; a machine without them fails these tests with a message saying so.

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef PINPICK_SOURCE_DIR
#error "the tests need PINPICK_SOURCE_DIR"
#endif

namespace peer {

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pinpick-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Result {
  int status = -1;     // exit status, or -1 when it did not run or exit
  std::string output;  // standard output and standard error together
};

inline Result Shell(const std::string& command) {
  Result r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = ::pclose(p);
  if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

class MonoPeer {
 public:
  // Built on first use and kept for the rest of the run.
  static MonoPeer& Get() {
    static MonoPeer peer;
    return peer;
  }

  // Empty when the peer is ready; otherwise what is wrong.
  const std::string& problem() const { return problem_; }

  // Runs the peer with these arguments.
  Result Run(const std::vector<std::string>& args) const {
    std::string command = "mono " + ShellQuote(exe_);
    for (const auto& a : args) {
      command += ' ';
      command += ShellQuote(a);
    }
    return Shell(command);
  }

 private:
  MonoPeer() {
    if (Shell("command -v mcs").status != 0 || Shell("command -v mono").status != 0) {
      problem_ =
          "mono not found: these tests need Debian's mono-mcs and mono-runtime "
          "(scripts/install-deps.sh installs them)";
      return;
    }
    if (dir_.path().empty()) {
      problem_ = "cannot create a temporary folder for the mono peer";
      return;
    }
    // The assembly name becomes the library name in the files it writes.
    exe_ = dir_.path() + "/Assembly-CSharp.exe";
    const std::string peer = std::string(PINPICK_SOURCE_DIR) + "/tests/peer/";
    Result r = Shell("mcs -nologo -out:" + ShellQuote(exe_) + " " +
                     ShellQuote(peer + "SaveDataPeer.cs") + " " + ShellQuote(peer + "SaveData.cs"));
    if (r.status != 0) problem_ = "mcs could not build the peer:\n" + r.output;
  }

  TempDir dir_;
  std::string exe_;
  std::string problem_;
};

}  // namespace peer
