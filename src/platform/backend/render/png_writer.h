#pragma once
// A small PNG encoder for screenshots: 8-bit RGB, adaptive row filters, and a single deflate
// block with fixed Huffman codes and greedy LZ77 matches. Flat UI art packs down well with
// that, and it needs no library.

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

// `rgb` holds height rows of width * 3 bytes, top row first. Empty on bad dimensions.
std::vector<std::uint8_t> EncodePng(const std::uint8_t* rgb, int width, int height);

// Encodes and writes the file; false (and a log line) on failure.
bool WritePng(const std::string& path, const std::uint8_t* rgb, int width, int height);

}  // namespace backend
