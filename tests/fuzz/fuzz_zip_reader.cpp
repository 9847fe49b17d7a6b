// Any bytes as an archive: reading the directory and decoding every entry
// never crashes or hangs, stays within the expansion limits, and every name
// the extraction rule accepts is made of plain names only (nothing that
// could lead out of the target folder). Nothing is written to disk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/portable/directory_reader.h"
#include "archive/portable/entry_decoder.h"
#include "archive/portable/safe_path.h"
#include "support/zip_memory.h"

namespace {
using namespace corvane::zip;

void CheckPath(const Entry& entry) {
  const SafePath path = MakeSafePath(entry);
  if (path.refusal) return;
  if (path.parts.empty()) std::abort();
  for (const std::u16string& part : path.parts) {
    if (part.empty() || part == u"." || part == u"..") std::abort();
    for (char16_t c : part) {
      if (c == u'/' || c == u'\\' || c == u':' || c < 0x20) std::abort();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryArchive file;
  file.bytes.assign(reinterpret_cast<const char*>(data), size);
  Directory directory;
  std::string why;
  if (!ReadDirectory(file, &directory, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  constexpr uint64_t kBudget = 8u << 20;
  Budget budget(kBudget);
  Limits limits;
  limits.budget = &budget;
  for (const Entry& entry : directory.entries) {
    CheckPath(entry);
    uint64_t offset = 0;
    if (!LocateData(file, entry, directory.directoryOffset, &offset, &why)) continue;
    if (offset + entry.compressedSize > size) std::abort();
    StringSource source(file.bytes.substr(offset, entry.compressedSize));
    StringSink sink;
    uint64_t produced = 0;
    const DecodeResult result = DecodeEntry(entry, source, sink, limits, &produced);
    if (sink.data.size() != produced || produced > kBudget || produced > entry.size) std::abort();
    if (result == DecodeResult::kOk && produced != entry.size) std::abort();
  }
  return 0;
}
