/*
 * Plays a stored run record headless and reports how it went. ReadInput fetches a bounded number
 * of bytes from a file or standard input, and RunReplay checks their size and decodes them before
 * anything is played. The result goes to out as ReplayJson's line and complaints go to err, so a
 * refused record leaves out empty.
 */
#include "app/replay_command.h"

#include <iostream>
#include <iterator>
#include <vector>

#include "app/json_fields.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "scenes/run_replay.h"
#include "services/run_record.h"

namespace pinpick {
namespace {

// At most one byte more than a record may hold: enough to refuse a larger one by its size.
bool ReadInput(const std::string& file, std::vector<std::uint8_t>& bytes, std::string& why) {
  const std::size_t limit = runs::kMaxRecordBytes + 1;
  if (file == "-") {
    std::istreambuf_iterator<char> it(std::cin), end;
    // The size test also ends an endless pipe. Input cut off here still counts as read; the caller
    // refuses it by its size.
    for (; it != end && bytes.size() < limit; ++it) bytes.push_back(static_cast<std::uint8_t>(*it));
    return true;
  }
  engine::file::ReadResult read = engine::file::Read(file, limit);
  switch (read.status) {
    case engine::file::ReadStatus::Ok:
      bytes = std::move(read.bytes);
      return true;
    case engine::file::ReadStatus::TooLarge:
      why = "it is larger than a run record may be (" + std::to_string(runs::kMaxRecordBytes) +
            " bytes)";
      return false;
    case engine::file::ReadStatus::Missing:
      why = "no such file";
      return false;
    default:
      why = "it cannot be read (" + read.reason + ")";
      return false;
  }
}

}  // namespace

std::string ReplayJson(const scenes::ReplayResult& r) {
  Json j = Json::object();
  j["outcome"] = r.diverged ? "diverged" : scenes::LockEndName(r.end);
  // This key exists only after a divergence, and the outcome then hides r.end.
  if (r.diverged) j["reason"] = r.reason;
  j["pinsPicked"] = r.pins;
  j["heartsLost"] = r.heartsLost;
  j["score"] = r.score ? Json(r.score->score) : Json(nullptr);
  j["board"] = r.score ? Json(r.score->board) : Json(nullptr);
  j["autoWin"] = r.autoWin;
  j["frames"] = r.frames;
  j["digest"] = r.digest;
  return Dump(j);
}

int RunReplay(const std::string& file, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!ReadInput(file, bytes, why)) {
    err << "pinpick: " << file << ": " << why << '\n';
    return 2;
  }
  // With a limit of exactly kMaxRecordBytes, a longer input would be cut to the maximum and look
  // like a whole record.
  if (bytes.size() > runs::kMaxRecordBytes) {
    err << "pinpick: " << file << ": it is larger than a run record may be\n";
    return 2;
  }
  auto record = runs::Decode(bytes, &why);
  if (!record) {
    err << "pinpick: " << file << ": refused: " << why << '\n';
    return 2;
  }
  // The game's own log lines are no part of the answer.
  engine::Log::SetEcho(false);
  const scenes::ReplayResult result = scenes::ReplayHeadless(*record);
  // Printed before the divergence is looked at, so a diverged run gives both this line and status
  // 1. The flush puts it ahead of the message on err.
  out << ReplayJson(result) << '\n';
  out.flush();
  if (result.diverged) {
    err << "pinpick: " << file << ": the replay diverged at " << result.reason << '\n';
    return 1;
  }
  return 0;
}

}  // namespace pinpick
