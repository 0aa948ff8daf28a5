// libFuzzer target for the run record reader: any bytes give a record or none, within the
// sanitizers' and the run's memory limits, and a record that reads writes back to bytes that read
// as the same record. The build id is not checked, so that mutations reach the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "services/run_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const runs::DecodeOptions any{.anyBuild = true};
  auto record = runs::Decode(std::span(data, size), nullptr, any);
  if (!record) return 0;
  auto again = runs::Decode(runs::Encode(*record), nullptr, any);
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
