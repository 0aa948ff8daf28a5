#pragma once
// The window's frame log (--frame-log): a line a frame, "INDEX MS", the frame's number from 0 and
// the time since the previous frame began in milliseconds to three decimals. Lines are kept in
// a fixed buffer and written through at least every half second, so logging costs a frame no
// allocation and rarely a write.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "platform/engine/storage.h"

namespace backend {

class FrameLog {
 public:
  // How often pending lines are written through, in seconds.
  static constexpr double kWriteThroughSeconds = 0.5;

  // Opens the file for the log, emptied, as an output file (never a file of the data folder, a
  // FIFO or a device). False with the reason.
  bool Open(const std::string& path, std::string* why = nullptr);
  bool is_open() const { return file_.is_open(); }
  // One frame's line; `now` is the time in seconds, on any clock that only goes forward. The
  // first line is written through at once.
  void Add(int index, double ms, double now);
  // Writes through what is pending.
  void Flush();
  void Close();
  // A write failed (a full disk): said at once in the log, and nothing more is written.
  bool failed() const { return failed_; }

 private:
  void Fail(const std::string& why);

  engine::file::OutputFile file_;
  std::string path_;
  std::array<char, 4096> pending_{};
  std::size_t used_ = 0;
  double writtenAt_ = 0;
  bool written_ = false;  // anything written through yet
  bool failed_ = false;
};

}  // namespace backend
