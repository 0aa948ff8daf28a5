#pragma once
// A rank index beside the store of record: counts the players ahead of a score in O(log n), where
// the database would count the rows one by one. The store stays the record; the index is a copy
// that can be lost and made again, and is only asked while it says it holds everything.
//
// Ranks order by score (higher first), then by the time the score was posted (earlier first),
// then by run. The index packs a score and the second it was posted into one number, a "cell";
// a higher cell ranks ahead. Players of one cell (equal scores posted in the same second) are few,
// and the store orders them itself.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct RankEntry {
  std::string board;
  std::string period;  // the period's key, "all", "week-2024-05-06", "day-2024-05-08"
  std::int64_t player = 0;
  std::int64_t score = 0;
  std::int64_t scoredAtMs = 0;
};

// A cell: 20 bits of score above 33 bits of seconds (reversed, so that earlier is higher), 53
// bits in all, which a double (a Redis sorted set's score) holds exactly. A score s >= 0 takes
// the cell score s + 1; every negative score shares cell score 0, and every score past the
// range shares the top one, each at any time: cells must order as the ranks do, so a shared
// score cell cannot split by time. Times before 1970 or past the year 2242 share the second at
// their end of the range. The store orders the players within a cell itself, so ranks stay exact.
struct RankCell {
  static constexpr int kTimeBits = 33;
  static constexpr std::int64_t kMaxScore = (std::int64_t{1} << 20) - 1;
  static constexpr std::int64_t kMaxSecond = (std::int64_t{1} << kTimeBits) - 1;

  std::int64_t score = 0;   // the cell's score, 0 to kMaxScore
  std::int64_t second = 0;  // 0 to kMaxSecond

  static RankCell Of(std::int64_t score, std::int64_t at_ms);
  // The packed number; a higher one ranks ahead.
  std::int64_t Packed() const { return (score << kTimeBits) + (kMaxSecond - second); }

  // The scores and times (inclusive) that fall into this cell, for the store's count within it.
  bool shared() const { return score == 0 || score == kMaxScore; }
  std::int64_t minScore() const {
    return score == 0 ? std::numeric_limits<std::int64_t>::min() : score - 1;
  }
  std::int64_t maxScore() const {
    return score == 0 ? -1
                      : (score == kMaxScore ? std::numeric_limits<std::int64_t>::max() : score - 1);
  }
  std::int64_t minAtMs() const {
    return shared() || second == 0 ? std::numeric_limits<std::int64_t>::min() : second * 1000;
  }
  std::int64_t maxAtMs() const {
    return shared() || second == kMaxSecond ? std::numeric_limits<std::int64_t>::max()
                                            : second * 1000 + 999;
  }
};

inline RankCell RankCell::Of(std::int64_t score, std::int64_t at_ms) {
  RankCell c;
  c.score = score < 0 ? 0 : (score >= kMaxScore - 1 ? kMaxScore : score + 1);
  if (c.shared()) return c;
  // Floor to the second, also before 1970.
  const std::int64_t s = at_ms >= 0 ? at_ms / 1000 : -((999 - at_ms) / 1000);
  c.second = s < 0 ? 0 : (s > kMaxSecond ? kMaxSecond : s);
  return c;
}

class RankIndex {
 public:
  virtual ~RankIndex() = default;

  struct Ahead {
    std::int64_t ahead = 0;    // players in cells ahead of the one asked about
    std::int64_t players = 0;  // players on the board in that period
  };
  // Nullopt while the index cannot be trusted (lost, being made again, or out of reach): the
  // store then counts for itself.
  virtual std::optional<Ahead> CountAhead(const std::string& board, const std::string& period,
                                          RankCell cell) = 0;
  // Keeps each entry's best cell (a lower one never replaces a higher); false when the index
  // could not be written (the store keeps the entries to be put again).
  virtual bool Put(const std::vector<RankEntry>& entries) = 0;

  // Every best score the record holds, for making the index again; false when the record could
  // not be read to its end.
  using Source = std::function<bool(const std::function<bool(const std::vector<RankEntry>&)>&)>;
  // Looks after the index: when it was lost, makes it again from source (one node at a time).
  // Called now and then from one thread of the store.
  virtual void Maintain(const Source& source) = 0;
};

}  // namespace server
