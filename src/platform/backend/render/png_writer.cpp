/*
 * Turns rows of RGB bytes into a complete PNG held in memory and, on request, writes it to disk.
 * EncodePng filters the rows into one buffer, Deflate compresses that buffer through BitWriter,
 * and Chunk frames the results with lengths and checksums. Two bit orders meet here: numbers
 * outside the compressed block go out high byte first, while the block itself is packed from the
 * low bit up. WritePng encodes before it opens the file, so bad dimensions leave the disk
 * untouched.
 */
#include "platform/backend/render/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/engine/log.h"
#include "platform/engine/storage.h"

namespace backend {
namespace {

// Table-driven CRC, low bit first. The inversions on entry and exit cancel between calls, so
// passing an earlier result as `crc` continues it over further bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t a = 1, b = 0;
  while (n > 0) {
    // 5552 is the longest run of bytes for which `b` cannot overflow 32 bits before it is reduced,
    // so the costly modulo runs once a chunk instead of once a byte.
    std::size_t chunk = std::min<std::size_t>(n, 5552);
    n -= chunk;
    while (chunk--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

// Packs bit fields into `out_`, which the caller owns and must keep alive. Between calls fewer
// than 8 bits wait in `acc_`, so bytes may be appended to `out_` directly only before the first
// field or after Finish.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // `value` must have no bits set at or above `count`: they would be ORed into the field that
  // follows.
  void Bits(std::uint32_t value, int count) {  // least significant bit first
    acc_ |= static_cast<std::uint64_t>(value) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void Huffman(std::uint32_t code, int length) {  // Huffman codes go most significant bit first
    std::uint32_t rev = 0;
    // Bits sends the low bit first, so the code is mirrored beforehand: 0x30 in 8 bits (00110000)
    // becomes 0x0C (00001100).
    for (int i = 0; i < length; ++i) rev |= ((code >> i) & 1u) << (length - 1 - i);
    Bits(rev, length);
  }
  void Finish() {
    if (used_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of deflate.
void Literal(BitWriter& w, int sym) {
  if (sym < 144)
    w.Huffman(0x30 + sym, 8);
  else if (sym < 256)
    w.Huffman(0x190 + sym - 144, 9);
  else if (sym < 280)
    w.Huffman(sym - 256, 7);
  else
    w.Huffman(0xC0 + sym - 280, 8);
}

constexpr int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs length 3 to 258 and distance 1 to 32768; the searches run down from the last entry and
// rely on the first base to stop them. Length 20 at distance 100 gives li 12 (base 19), so symbol
// 269 and extra 1 in 2 bits, then di 13 (base 97) and extra 3 in 5 bits.
void Match(BitWriter& w, int length, int distance) {
  int li = 28;
  while (kLenBase[li] > length) --li;
  Literal(w, 257 + li);
  w.Bits(static_cast<std::uint32_t>(length - kLenBase[li]), kLenExtra[li]);
  int di = 29;
  while (kDistBase[di] > distance) --di;
  w.Huffman(static_cast<std::uint32_t>(di), 5);
  w.Bits(static_cast<std::uint32_t>(distance - kDistBase[di]), kDistExtra[di]);
}

// A zlib stream of `data`: one final fixed-Huffman block, greedy matches over hash chains.
void Deflate(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
  // The two zlib header bytes, read as one big-endian number, must be a multiple of 31: 0x7801 is
  // 30721, or 31 * 991.
  out.push_back(0x78);
  out.push_back(0x01);
  BitWriter w(out);
  w.Bits(1, 1);  // final block
  w.Bits(1, 2);  // fixed Huffman codes

  constexpr int kWindow = 32768, kHashBits = 15, kMaxChain = 24, kMaxLen = 258;
  const int n = static_cast<int>(data.size());
  // `head` holds the newest position for a hash and `prev`, indexed by position modulo the window,
  // the one before it; -1 ends a chain.
  std::vector<int> head(1 << kHashBits, -1);
  std::vector<int> prev(kWindow, -1);
  auto hash = [&](int i) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
  };
  auto insert = [&](int i) {
    // The hash reads three bytes, so the last two positions are never entered.
    if (i + 2 >= n) return;
    int h = hash(i);
    prev[i & (kWindow - 1)] = head[h];
    head[h] = i;
  };

  int i = 0;
  while (i < n) {
    int best_len = 0, best_dist = 0;
    if (i + 2 < n) {
      int cand = head[hash(i)];
      const int limit = std::min(kMaxLen, n - i);
      for (int chain = 0; cand >= 0 && i - cand < kWindow && chain < kMaxChain; ++chain) {
        // A candidate can only beat the best match if it also agrees at the byte just past it, so
        // one comparison spares most full scans. `best_len` is below `limit` here, which keeps
        // both reads inside the data.
        if (data[cand + best_len] == data[i + best_len]) {
          int len = 0;
          while (len < limit && data[cand + len] == data[i + len]) ++len;
          // Strictly longer only: among equal lengths the nearest candidate, met first, stays. A
          // match may run past `i` into the bytes it is producing: ten equal bytes become one
          // literal and a match of length 9 at distance 1.
          if (len > best_len) {
            best_len = len;
            best_dist = i - cand;
            if (len == limit) break;
          }
        }
        int next = prev[cand & (kWindow - 1)];
        if (next >= cand) break;  // the slot was reused by a newer position
        cand = next;
      }
    }
    // Different triples can share a hash, so a candidate may match fewer than 3 bytes, which
    // deflate has no code for.
    if (best_len >= 3) {
      Match(w, best_len, best_dist);
      // Positions inside the match are entered too, so that later matches can begin there.
      for (int k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      Literal(w, data[i]);
      insert(i);
      ++i;
    }
  }
  // Symbol 256 ends the block; Finish then pads to a whole byte, because the checksum of the
  // uncompressed data must start on one.
  Literal(w, 256);
  w.Finish();
  std::uint32_t adler = Adler32(data.data(), data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(adler >> s));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the body alone, while the CRC covers type and body; hence `start` is taken
// after the length is written.
void Chunk(std::vector<std::uint8_t>& out, const char type[4],
           const std::vector<std::uint8_t>& body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// Picks whichever of left, up and upper left is closest to a + b - c. Ties must resolve in the
// order a, b, c, as the decoder repeats the same choice: 10, 20, 15 gives 15.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::uint8_t* rgb, int width, int height) {
  // An empty result is the failure signal; a successful one holds at least the signature.
  if (!rgb || width <= 0 || height <= 0 || width > 65535 || height > 65535) return {};
  const std::size_t stride = static_cast<std::size_t>(width) * 3;

  // Each row takes the filter with the smallest sum of magnitudes, the usual heuristic.
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * static_cast<std::size_t>(height));
  std::vector<std::uint8_t> trial[5];
  for (auto& t : trial) t.resize(stride);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgb + stride * static_cast<std::size_t>(y);
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    long best_sum = -1;
    int best = 0;
    for (int f = 0; f < 5; ++f) {
      long sum = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        // Neighbours are the source bytes three back (same channel, previous pixel) and one row
        // up, not filtered ones; outside the image they count as 0.
        int a = x >= 3 ? row[x - 3] : 0, b = up ? up[x] : 0, c = (up && x >= 3) ? up[x - 3] : 0;
        int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : Paeth(a, b, c);
        auto v = static_cast<std::uint8_t>(row[x] - pred);
        trial[f][x] = v;
        // The residual is weighed as a signed byte, so 255 counts as 1, being -1 modulo 256.
        sum += v < 128 ? v : 256 - v;
      }
      // On a tie the lower filter number stays.
      if (best_sum < 0 || sum < best_sum) best_sum = sum, best = f;
    }
    // The decoder needs the filter number in front of its row, which is the extra byte in the
    // reserve above.
    raw.push_back(static_cast<std::uint8_t>(best));
    raw.insert(raw.end(), trial[best].begin(), trial[best].end());
  }

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  Chunk(png, "IHDR", ihdr);
  std::vector<std::uint8_t> idat;
  Deflate(raw, idat);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const std::string& path, const std::uint8_t* rgb, int width, int height) {
  std::vector<std::uint8_t> png = EncodePng(rgb, width, height);
  if (png.empty()) {
    engine::Log::Write("Screenshot not written (bad size): " + path);
    return false;
  }
  // Never over the game's own files, a FIFO or a device: see OutputFile.
  engine::file::OutputFile file;
  std::string why;
  if (file.Open(path, &why) != engine::file::OutputFile::Status::Opened) {
    engine::Log::Write("Screenshot not written (" + why + "): " + path);
    return false;
  }
  // Close is checked as well as Write, so an error reported only on closing still makes the call
  // fail.
  if (!file.Write(png, &why) || !file.Close(&why)) {
    engine::Log::Write("Screenshot not written (" + why + "): " + path);
    return false;
  }
  return true;
}

}  // namespace backend
