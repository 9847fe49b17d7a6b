// The container code on its own: archives written and read back, ZIP64 where
// it is needed, damaged directories, the decoder's checks and limits, names.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/portable/dos_time.h"
#include "archive/portable/name_decoding.h"
#include "archive/portable/safe_path.h"
#include "archive_bytes.h"
#include "support/zip_memory.h"

namespace corvane::zip {
namespace {

// Compresses data as a raw deflate stream with no zlib header or trailer, which the negative
// window bits select and which ZIP entries carry. The output buffer is sized by deflateBound, so
// one deflate call with Z_FINISH must reach Z_STREAM_END, and the buffer is then cut to total_out.
std::string Deflate(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The CRC-32 of the uncompressed bytes, started from 0, as an entry's directory record holds it.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes one complete entry with a fixed Unix time and the matching DOS time. For deflate the
// bytes are compressed here, so the writer only sees what it stores, while EndEntry gets the CRC
// and size of the original data. An ASSERT failing here returns from Add only, and the test goes
// on.
void Add(ArchiveWriter& writer, const std::string& name, const std::string& data, uint16_t method) {
  NewEntry entry;
  entry.utf8Name = name;
  entry.method = method;
  entry.expectedSize = data.size();
  entry.hasUnixTime = true;
  entry.unixTime = 1700000000;
  ToDosTime({2023, 11, 14, 23, 13, 20}, &entry.dosDate, &entry.dosTime);
  ASSERT_TRUE(writer.BeginEntry(&entry));
  const std::string stored = method == kMethodDeflate ? Deflate(data) : data;
  ASSERT_TRUE(writer.WriteData(stored.data(), stored.size()));
  ASSERT_EQ(ArchiveWriter::EndResult::kOk, writer.EndEntry(Crc(data), data.size()));
}

// Finds the entry's data through its local header, reads compressedSize bytes from there and
// decodes them, expecting the given result. It returns whatever reached the sink even when
// decoding fails, so tests can check how much was written before a stop.
std::string Decode(RandomAccess& archive, const Directory& directory, const Entry& entry,
                   DecodeResult expected = DecodeResult::kOk, Limits limits = {}) {
  uint64_t offset = 0;
  std::string why;
  EXPECT_TRUE(LocateData(archive, entry, directory.directoryOffset, &offset, &why)) << why;
  std::string data(static_cast<size_t>(entry.compressedSize), '\0');
  EXPECT_TRUE(archive.ReadAt(offset, data.data(), data.size()));
  StringSource source(data);
  StringSink sink;
  uint64_t produced = 0;
  EXPECT_EQ(expected, DecodeEntry(entry, source, sink, limits, &produced));
  return sink.data;
}

// Covers a deflated entry, a stored one, a name outside ASCII and a folder, all written by one
// writer.
TEST(ArchiveFormat, WrittenEntriesReadBackWithNamesTimesAndContents) {
  MemoryArchive archive;
  ArchiveWriter writer(archive);
  const std::string text(5000, 'x');
  Add(writer, "plain.txt", text, kMethodDeflate);
  Add(writer, "stored.bin", "abc", kMethodStored);
  Add(writer, "\xC3\xA9t\xC3\xA9/\xE2\x82\xAC.txt", "euro", kMethodDeflate);
  Add(writer, "empty/", "", kMethodStored);
  ASSERT_TRUE(writer.Finish());

  Directory directory;
  std::string why;
  ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << why;
  ASSERT_EQ(4u, directory.entries.size());
  const auto& e = directory.entries;
  EXPECT_EQ(u"plain.txt", e[0].name);
  EXPECT_EQ(0, e[0].flags & kFlagUtf8);
  EXPECT_EQ(u"\u00E9t\u00E9/\u20AC.txt", e[2].name);
  EXPECT_EQ(kFlagUtf8, e[2].flags & kFlagUtf8);
  EXPECT_TRUE(e[3].IsFolder());
  EXPECT_FALSE(e[0].IsFolder());
  EXPECT_TRUE(e[0].hasUnixTime);
  EXPECT_EQ(1700000000, e[0].unixTime);
  const TimeParts t = FromDosTime(e[0].dosDate, e[0].dosTime);
  EXPECT_EQ(2023, t.year);
  EXPECT_EQ(20, t.second);
  EXPECT_LT(e[0].compressedSize, e[0].size);
  EXPECT_EQ(text, Decode(archive, directory, e[0]));
  EXPECT_EQ("abc", Decode(archive, directory, e[1]));
  EXPECT_EQ("euro", Decode(archive, directory, e[2]));
  EXPECT_EQ("", Decode(archive, directory, e[3]));
  // Nothing needed ZIP64: no such record anywhere.
  EXPECT_EQ(std::string::npos, archive.bytes.find("PK\x06\x06"));
}

// 65546 entries is more than the 16-bit count of the plain end record can hold (65535), so the
// writer must add ZIP64 end records. The last name is f65545, that is count - 1.
TEST(ArchiveFormat, MoreThan65535EntriesUseZip64EndRecords) {
  MemoryArchive archive;
  ArchiveWriter writer(archive);
  const int count = 65536 + 10;
  for (int i = 0; i < count; ++i) Add(writer, "f" + std::to_string(i), "", kMethodStored);
  ASSERT_TRUE(writer.Finish());
  EXPECT_NE(std::string::npos, archive.bytes.find("PK\x06\x06"));
  Directory directory;
  std::string why;
  ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << why;
  ASSERT_EQ(static_cast<size_t>(count), directory.entries.size());
  EXPECT_EQ(u"f65545", directory.entries.back().name);
}

TEST(ArchiveFormat, Zip64FieldsReplaceTheFullFields) {
  // An entry whose central record says 0xFFFFFFFF for both sizes and the
  // offset, with the values in its ZIP64 field.
  MemoryArchive archive;
  ArchiveWriter writer(archive);
  NewEntry big;
  big.utf8Name = "big";
  // 5 GiB is 5368709120, more than 0xFFFFFFFF, so the writer picks a ZIP64 local header before any
  // data is known, even though only 5 bytes follow.
  big.expectedSize = 5ull << 30;  // a ZIP64 local header
  ASSERT_TRUE(writer.BeginEntry(&big));
  ASSERT_TRUE(writer.WriteData("hello", 5));
  ASSERT_EQ(ArchiveWriter::EndResult::kOk, writer.EndEntry(Crc("hello"), 5));
  std::string why;
  ASSERT_TRUE(writer.Finish());
  EXPECT_TRUE(writer.entries()[0].zip64Local);
  Directory directory;
  ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << why;
  EXPECT_EQ("hello", Decode(archive, directory, directory.entries[0]));
}

TEST(ArchiveFormat, DamagedDirectoriesAreDescribed) {
  MemoryArchive good;
  ArchiveWriter writer(good);
  Add(writer, "a.txt", "some text", kMethodDeflate);
  Add(writer, "b.txt", "more text", kMethodDeflate);
  ASSERT_TRUE(writer.Finish());
  // The end record is searched from the back and the first central record from the front; each
  // case below damages the archive at one of these places.
  const size_t end = good.bytes.rfind("PK\x05\x06");
  const size_t directory = good.bytes.find("PK\x01\x02");
  struct Case {
    const char* what;
    std::string bytes;
    const char* words;
  } cases[] = {
      {"empty file", "", "not a zip archive"},
      {"no end record", good.bytes.substr(0, end), "not a zip archive"},
      {"directory cut", good.bytes.substr(0, directory + 10) + good.bytes.substr(end), "damaged"},
      {"count too high", good.bytes, "damaged"},
      {"offset past the end", good.bytes, "damaged"},
      {"record signature", good.bytes, "damaged"},
  };
  // Both entry counts of the end record (on this disk and in total) become 9, although only 2
  // records exist.
  cases[3].bytes[end + 10] = 9;
  cases[3].bytes[end + 8] = 9;
  // Replaces the lowest byte of the little-endian directory offset in the end record.
  cases[4].bytes[end + 16] = '\x7F';
  // Turns the first central record's "PK" signature into "PX".
  cases[5].bytes[directory + 1] = 'X';
  for (auto& c : cases) {
    MemoryArchive archive;
    archive.bytes = c.bytes;
    Directory read;
    std::string why;
    EXPECT_FALSE(ReadDirectory(archive, &read, &why)) << c.what;
    EXPECT_NE(std::string::npos, why.find(c.words)) << c.what << ": " << why;
  }
}

TEST(ArchiveFormat, DecoderRefusesWhatDoesNotMatchTheDirectory) {
  MemoryArchive archive;
  ArchiveWriter writer(archive);
  const std::string zeros(4u << 20, '\0');
  Add(writer, "zeros", zeros, kMethodDeflate);
  Add(writer, "text", "some text that is here", kMethodDeflate);
  ASSERT_TRUE(writer.Finish());
  Directory directory;
  std::string why;
  ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << why;
  const Entry zeroEntry = directory.entries[0];
  Entry e = directory.entries[1];

  Entry wrongCrc = e;
  // Each copy below changes one directory field of the good entry, so the same data must fail with
  // the result named for that field.
  wrongCrc.crc ^= 1;
  Decode(archive, directory, wrongCrc, DecodeResult::kCrcMismatch);
  Entry shorter = e;
  shorter.size -= 1;
  // The test expects nothing in the sink when the entry is one byte shorter than the data.
  EXPECT_EQ("", Decode(archive, directory, shorter, DecodeResult::kSizeMismatch));
  Entry longer = e;
  longer.size += 1;
  Decode(archive, directory, longer, DecodeResult::kSizeMismatch);
  Entry encrypted = e;
  encrypted.flags |= kFlagEncrypted;
  Decode(archive, directory, encrypted, DecodeResult::kEncrypted);
  Entry method = e;
  method.method = 12;
  Decode(archive, directory, method, DecodeResult::kUnsupportedMethod);
  Entry cut = e;
  // Three bytes fewer leaves the deflate stream unfinished.
  cut.compressedSize -= 3;
  Decode(archive, directory, cut, DecodeResult::kCorrupt);

  // 4 MiB of zeros deflate to about 4 KB: over a ratio of 100, and over a
  // budget of 2 MiB; the decoder stops near the limit, not at the end.
  Limits ratio;
  ratio.maxRatio = 100;
  EXPECT_GT(zeroEntry.size / zeroEntry.compressedSize, 100u);
  EXPECT_LT(Decode(archive, directory, zeroEntry, DecodeResult::kRatioExceeded, ratio).size(),
            zeroEntry.size);
  Budget twoMiB(2u << 20);
  Limits budget;
  // A maxRatio of 0 turns off the ratio check, so here only the budget can stop decoding; the last
  // decode shows the same 0 letting all 4 MiB through.
  budget.maxRatio = 0;
  budget.budget = &twoMiB;
  EXPECT_LE(Decode(archive, directory, zeroEntry, DecodeResult::kBudgetExceeded, budget).size(),
            2u << 20);
  Limits none;
  none.maxRatio = 0;
  EXPECT_EQ(zeros, Decode(archive, directory, zeroEntry, DecodeResult::kOk, none));
}

TEST(ArchiveFormat, OneBudgetCountsWhatEveryEntryWrites) {
  MemoryArchive archive;
  ArchiveWriter writer(archive);
  const std::string text(600000, 't');
  Add(writer, "one", text, kMethodDeflate);
  Add(writer, "two", text, kMethodStored);
  ASSERT_TRUE(writer.Finish());
  Directory directory;
  std::string why;
  ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << why;
  // Each fits on its own, not both: the second stops where the first left
  // the budget.
  Budget shared(1000000);
  Limits limits;
  limits.budget = &shared;
  EXPECT_EQ(text, Decode(archive, directory, directory.entries[0], DecodeResult::kOk, limits));
  EXPECT_EQ(400000u, shared.left());
  EXPECT_LE(Decode(archive, directory, directory.entries[1], DecodeResult::kBudgetExceeded, limits)
                .size(),
            400000u);
}

// A random-access view of bytes with count bytes of something else before
// them.
class Prefixed : public RandomAccess {
 public:
  // Prepends count bytes of 'M', so each offset inside the archive moves by count while the
  // archive's own fields stay unchanged.
  Prefixed(const std::string& bytes, size_t count) : bytes_(std::string(count, 'M') + bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    // Tests offset first, so that size - offset cannot wrap around before count is compared with
    // it.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }

 private:
  std::string bytes_;
};

TEST(ArchiveFormat, Zip64RecordsOfSmallArchivesAreRead) {
  MemoryArchive plain;
  ArchiveWriter writer(plain);
  Add(writer, "a.txt", std::string(3000, 'a'), kMethodDeflate);
  ASSERT_TRUE(writer.Finish());
  // The central record holds 0xFFFFFFFF for the sizes and the offset, the
  // values are in its ZIP64 field; then the same behind ZIP64 end records,
  // and both behind bytes of any length (a self-extracting stub).
  const std::string extra = test::WithZip64Extra(plain.bytes);
  // The compressed and uncompressed sizes sit next to each other in the central record, so eight
  // 0xFF bytes show that both were replaced.
  ASSERT_NE(std::string::npos, extra.find(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)));
  // In the WithZip64End form the locator gives the ZIP64 end record's offset from the start of the
  // archive itself, so the reader must also allow for the prefix there.
  for (const std::string& bytes : {extra, test::WithZip64End(extra)}) {
    for (size_t prefix : {0, 1, 56, 4099}) {
      Prefixed archive(bytes, prefix);
      Directory directory;
      std::string why;
      ASSERT_TRUE(ReadDirectory(archive, &directory, &why)) << prefix << ": " << why;
      ASSERT_EQ(1u, directory.entries.size());
      const Entry& entry = directory.entries[0];
      EXPECT_EQ(3000u, entry.size);
      // The reader has to see the shift: with 56 bytes before the archive, the entry's local
      // header really starts at 56 rather than at the stored 0.
      EXPECT_EQ(prefix, entry.localHeaderOffset);
      EXPECT_EQ(std::string(3000, 'a'), Decode(archive, directory, entry)) << prefix;
    }
  }
}

// Every archive built here has a single local header at offset 0, so a second central record can
// only overlap the first.
TEST(ArchiveFormat, EntriesThatOverlapOrDisagreeAreRefused) {
  const std::string data(5000, 'z');
  const uint32_t crc = Crc(data);
  const auto numbered = [](size_t i) { return "n" + std::to_string(i); };
  const auto same = [](size_t) { return std::string("n0"); };
  struct Case {
    const char* what;
    std::string bytes;
    const char* words;
    size_t first, second;
  } cases[] = {
      {"two records, one entry", test::SharedEntryArchive("n0", data, crc, 2, numbered),
       "%1 and %2 overlap", 0, 1},
      {"the same name too", test::SharedEntryArchive("n0", data, crc, 100, same),
       "%1 and %2 overlap", 0, 1},
      {"one record", test::SharedEntryArchive("n0", data, crc, 1, numbered), nullptr, 0, 0},
  };
  std::string disagreeing = cases[2].bytes;
  // The local header's fixed part is 30 bytes, so byte 30 is the first byte of its name; "n0"
  // becomes "X0" there while the central record still says "n0".
  disagreeing[30] = 'X';  // the local header's name
  std::string intoDirectory = cases[2].bytes;
  // Both sizes, in the local header and the central record, 32 KB.
  const size_t central = disagreeing.find("PK\x01\x02");
  // Bytes 19 and 23 are the high bytes of the local header's compressed and uncompressed sizes,
  // and central + 21 and central + 25 are the same in the central record. 5000 is 0x1388, so each
  // size becomes 0x7F88, which is 32648 and reaches past the data into the directory.
  for (size_t at : {size_t{19}, size_t{23}, central + 21, central + 25}) intoDirectory[at] = 0x7F;
  for (auto& c : cases) {
    MemoryArchive archive;
    archive.bytes = c.bytes;
    Directory directory;
    std::string why;
    if (!c.words) {
      EXPECT_TRUE(ReadDirectory(archive, &directory, &why)) << c.what << ": " << why;
      continue;
    }
    EXPECT_FALSE(ReadDirectory(archive, &directory, &why)) << c.what;
    EXPECT_NE(std::string::npos, why.find(c.words)) << c.what << ": " << why;
    EXPECT_EQ(c.first, directory.faultEntry) << c.what;
    EXPECT_EQ(c.second, directory.otherFaultEntry) << c.what;
  }
  // These faults concern one entry only, so no second entry is named.
  for (const std::string& bytes : {disagreeing, intoDirectory}) {
    MemoryArchive archive;
    archive.bytes = bytes;
    Directory directory;
    std::string why;
    EXPECT_FALSE(ReadDirectory(archive, &directory, &why));
    EXPECT_EQ(0u, directory.faultEntry) << why;
    EXPECT_EQ(kNoEntry, directory.otherFaultEntry) << why;
  }
}

TEST(ArchiveFormat, NamesAreShownWithNulsAndCutWhenLong) {
  // NULs are shown as \0 inside quotes; a name of 1000 characters is cut to kShownLength of them,
  // followed by "...".
  EXPECT_EQ(u"\"a\\0b\\0\"", ShowName(std::u16string(u"a\0b\0", 4)));
  const std::u16string shown = ShowName(std::u16string(1000, u'x'));
  EXPECT_EQ(u"\"" + std::u16string(kShownLength, u'x') + u"...\"", shown);
}

TEST(ArchiveFormat, UnsafeNamesAreRefusedWithTheirReason) {
  struct Case {
    std::u16string name;
    const char* words;  // null: safe
  } cases[] = {
      {u"../evil.txt", "\"..\""},
      {u"a/../../evil.txt", "\"..\""},
      {u"a\\..\\..\\evil.txt", "\"..\""},
      {u"/etc/passwd", "absolute"},
      {u"\\Windows\\win.ini", "absolute"},
      {u"\\\\server\\share\\x", "UNC"},
      {u"//server/share/x", "UNC"},
      {u"C:\\Windows\\x", "drive letter"},
      {u"c:x", "drive letter"},
      {u"file.txt:stream", "alternate data stream"},
      {u"CON", "device"},
      {u"sub/nul.txt", "device"},
      {u"COM1", "device"},
      {u"lpt9.log", "device"},
      {u"CONIN$", "device"},
      {u"a/b. ", "dot or a blank"},
      {u"dots...", "dot or a blank"},
      {u"what?.txt", "character"},
      {std::u16string(u"nul\0byte", 8), "character"},
      {u"", "empty"},
      {u"./", "no file or folder"},
      {u".", "no file or folder"},
      {u"ok/file.txt", nullptr},
      {u"./ok//file.txt", nullptr},
      {u"console.txt", nullptr},
      {u"COM10", nullptr},
      {u"\u00E9t\u00E9/\u20AC.txt", nullptr},
  };
  for (const auto& c : cases) {
    const SafePath path = MakeSafePath(c.name);
    const std::string shown = EncodeUtf8(c.name);
    if (!c.words) {
      EXPECT_EQ(nullptr, path.refusal) << shown;
      // An accepted name always yields at least one path part, while a refused one yields none.
      EXPECT_FALSE(path.parts.empty()) << shown;
      continue;
    }
    ASSERT_NE(nullptr, path.refusal) << shown;
    EXPECT_NE(nullptr, std::strstr(path.refusal, c.words)) << shown << ": " << path.refusal;
    EXPECT_TRUE(path.parts.empty()) << shown;
  }
  EXPECT_EQ((std::vector<std::u16string>{u"ok", u"file.txt"}),
            MakeSafePath(u"./ok//file.txt").parts);
  // "./" names the target itself: extraction skips it; nothing else is.
  EXPECT_TRUE(MakeSafePath(u"./").namesNothing);
  EXPECT_FALSE(MakeSafePath(u"").namesNothing);
  EXPECT_FALSE(MakeSafePath(u"../").namesNothing);
}

TEST(ArchiveFormat, NamesDecodeAsUtf8OrCp437) {
  // Bytes 0x80 and above map through the CP437 table, for example 0xFF becomes U+00A0.
  EXPECT_EQ(u"\u00C7\u00FC\u2592\u00A0", DecodeCp437("\x80\x81\xB1\xFF"));
  EXPECT_EQ(u"a\u00E9\u20AC\U0001F600", DecodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // Overlong, cut-off and surrogate forms are replaced, one U+FFFD a byte.
  EXPECT_EQ(u"\uFFFD\uFFFDx", DecodeUtf8("\xC0\xAFx"));
  EXPECT_EQ(u"\uFFFD", DecodeUtf8("\xE2"));
  EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", DecodeUtf8("\xED\xA0\x80"));
  EXPECT_EQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", EncodeUtf8(u"a\u00E9\u20AC\U0001F600"));
  // Without the flag: CP437, except well-formed UTF-8 from Unix systems.
  const std::string utf8 = "\xC3\xA9";
  EXPECT_EQ(u"\u00E9", DecodeEntryName(utf8, true, 0));
  EXPECT_EQ(u"\u00E9", DecodeEntryName(utf8, false, kHostUnix));
  // Without the flag or a Unix host the same two bytes are read as CP437: C3 becomes U+251C and A9
  // becomes U+2310.
  EXPECT_EQ(u"\u251C\u2310", DecodeEntryName(utf8, false, 0));
  // 0x82 alone is not valid UTF-8, so even a Unix entry falls back to CP437, where it is é.
  EXPECT_EQ(u"\u00E9", DecodeEntryName("\x82", false, kHostUnix));
}

TEST(ArchiveFormat, LinksAreRefusedAndPatternsMatch) {
  Entry link;
  link.name = u"link";
  // The host sits in the upper byte of version-made-by, and the Unix file mode sits in the upper
  // 16 bits of the external attributes: 0120777 is a symbolic link, 0100644 a regular file.
  link.versionMadeBy = kHostUnix << 8;
  link.externalAttributes = 0120777u << 16;
  EXPECT_NE(nullptr, std::strstr(MakeSafePath(link).refusal, "symbolic link"));
  link.externalAttributes = 0100644u << 16;
  EXPECT_EQ(nullptr, MakeSafePath(link).refusal);
  Entry reparse;
  reparse.name = u"junction";
  // 0x400 is the Windows reparse-point attribute, which here is refused without any host byte
  // being set.
  reparse.externalAttributes = 0x400;
  EXPECT_NE(nullptr, MakeSafePath(reparse).refusal);
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  } cases[] = {
      {u"*", u"any.txt", true},     {u"*.log", u"a.LOG", true}, {u"*.log", u"a.log.txt", false},
      {u"a?c", u"abc", true},       {u"a?c", u"ac", false},     {u"*a*b", u"xxaxxb", true},
      {u"*a*b", u"xxaxxbx", false}, {u"", u"", true},           {u"**", u"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, MatchesPattern(c.pattern, c.name))
        << EncodeUtf8(c.pattern) << " " << EncodeUtf8(c.name);
  }
}

}  // namespace
}  // namespace corvane::zip
