/*
 * Gathers frame lines in memory and hands them to the file in blocks. Add fills the buffer, Flush
 * empties it, and a failed write or close ends in Fail, which shuts the file so that later calls
 * do nothing until Open.
 */
#include "platform/backend/sdl/frame_log.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/engine/log.h"

namespace backend {

bool FrameLog::Open(const std::string& path, std::string* why) {
  Close();
  // Reset after Close, which may itself set it for the previous file.
  failed_ = false;
  written_ = false;
  used_ = 0;
  if (file_.Open(path, why) != engine::file::OutputFile::Status::Opened) return false;
  path_ = path;
  return true;
}

void FrameLog::Add(int index, double ms, double now) {
  if (!file_.is_open()) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%d %.3f\n", index, ms);
  if (n <= 0) return;
  // snprintf returns the full length even when it cuts the line, so the size is held to the 63
  // characters stored.
  const auto size =
      static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
  if (used_ + size > pending_.size()) Flush();
  // The Flush above may have failed and closed the file.
  if (!file_.is_open()) return;
  std::copy(line, line + size, pending_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += size;
  if (!written_ || now - writtenAt_ >= kWriteThroughSeconds) {
    Flush();
    written_ = true;
    writtenAt_ = now;
  }
}

void FrameLog::Flush() {
  if (!file_.is_open() || used_ == 0) return;
  std::string why;
  const bool ok =
      file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), used_), &why);
  used_ = 0;
  if (!ok) Fail(why);
}

void FrameLog::Close() {
  Flush();
  std::string why;
  if (file_.is_open() && !file_.Close(&why)) Fail(why);
}

void FrameLog::Fail(const std::string& why) {
  failed_ = true;
  engine::Log::Write("Frame log: cannot write " + path_ + " (" + why +
                     "); no more frames are logged");
  std::string ignored;
  file_.Close(&ignored);
}

}  // namespace backend
