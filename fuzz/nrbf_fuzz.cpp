// libFuzzer target for the save file reader: any bytes give a record or none, within the
// sanitizers' and the run's memory limits, and a record that reads writes back to one that reads
// the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/nrbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = nrbf::Read(std::span(data, size));
  if (!record) return 0;
  auto again = nrbf::Read(nrbf::Write(*record));
  // NaN floats compare unequal to themselves, so compare what they write.
  if (!again || nrbf::Write(*again) != nrbf::Write(*record)) std::abort();
  return 0;
}
