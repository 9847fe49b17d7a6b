// ZipArchive through late binding: archives with unsafe names, damaged data,
// encryption and bombs are refused without a file left under a final name;
// what it writes reads back whole; its errors carry number and text.
// Label: heapcheck (decodes and writes entries through buffers of its own, on several threads)
#include <windows.h>
// after windows.h
#include <psapi.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Corvane.h"
#include "archive/portable/archive_writer.h"
#include "archive/portable/zip_records.h"
#include "archive/ziparchive.h"
#include "support/com_support.h"
#include "support/zip_memory.h"
#include "archive/com/zip_fixture.h"

namespace corvane::test {
namespace {

struct Item {
  std::string name;  // UTF-8, written as it is (no checks)
  std::string data;
  bool deflate = false;
};

std::string Deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An archive with exactly these names, written by the container code
// directly (the object itself would refuse such names).
std::string Archive(const std::vector<Item>& items) {
  zip::MemoryArchive file;
  zip::ArchiveWriter writer(file);
  for (const Item& item : items) {
    zip::NewEntry entry;
    entry.utf8Name = item.name;
    entry.method = item.deflate ? zip::kMethodDeflate : zip::kMethodStored;
    entry.dosDate = (44 << 9) | (3 << 5) | 1;
    entry.expectedSize = item.data.size();
    writer.BeginEntry(&entry);
    const std::string stored = item.deflate ? Deflate(item.data) : item.data;
    writer.WriteData(stored.data(), stored.size());
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                            static_cast<uInt>(item.data.size()));
    writer.EndEntry(static_cast<uint32_t>(crc), item.data.size());
  }
  writer.Finish();
  return file.bytes;
}

// The offset of the first central directory record.
size_t Central(const std::string& archive) { return archive.find("PK\x01\x02"); }

// Flips bits of a field of an entry in its central record (at offset from
// the record's start) and in its local header alike, so that the archive
// opens and only the data disagree with both.
void Damage(std::string* archive, size_t record, size_t offset, char bits) {
  uint32_t local = 0;
  std::memcpy(&local, &(*archive)[record + 42], 4);
  (*archive)[record + offset] ^= bits;
  (*archive)[local + offset - 2] ^= bits;  // the local header lacks "version made by"
}

TEST_F(ZipArchiveTest, EveryUnsafeNameIsRefusedBeforeAnythingIsWritten) {
  const char* names[] = {
      "../escaped.txt",
      "a/../../escaped.txt",
      "..\\escaped.txt",
      "/abs/escaped.txt",
      "\\abs\\escaped.txt",
      "//server/share/escaped.txt",
      "C:/escaped.txt",
      "c:escaped.txt",
      "file.txt:stream",
      "CON",
      "sub/NUL.txt",
      "COM1.log",
      "LPT1",
      "dots. ",
      "bad|name",
  };
  for (const char* name : names) {
    const std::wstring archive =
        Save(L"unsafe.zip", Archive({{"first.txt", "safe"}, {name, "payload"}}));
    const std::wstring target = Path(L"out");
    CreateDirectoryW(target.c_str(), nullptr);
    Open(archive);
    const CallResult r = Method(zip_.get(), L"ExtractAll", {target.c_str()});
    EXPECT_EQ(DISP_E_EXCEPTION, r.hr) << name;
    EXPECT_EQ(kZipUnsafe, r.scode) << name;
    EXPECT_NE(std::wstring::npos, r.description.find(L"was refused")) << name;
    // The description names the entry as stored.
    std::wstring wide(name, name + std::strlen(name));
    EXPECT_NE(std::wstring::npos, r.description.find(L"\"" + wide + L"\"")) << name;
    EXPECT_TRUE(Listing(target).empty()) << name;
    EXPECT_TRUE(Listing(root_).size() == 2) << name;  // unsafe.zip and out
    EXPECT_EQ("<missing>", Load(Path(L"escaped.txt"))) << name;
    // One entry at a time into the folder is refused the same way.
    const CallResult one = Method(zip_.get(), L"Extract", {2, target.c_str()});
    EXPECT_EQ(kZipUnsafe, one.scode) << name;
    EXPECT_TRUE(Listing(target).empty()) << name;
    Method(zip_.get(), L"Close");
  }
}

TEST_F(ZipArchiveTest, SymbolicLinkEntriesAreRefused) {
  std::string bytes = Archive({{"link", "/etc/passwd"}});
  const size_t central = Central(bytes);
  bytes[central + 5] = zip::kHostUnix;          // made by: Unix
  const uint32_t mode = 0120777u << 16;         // a symbolic link
  std::memcpy(&bytes[central + 38], &mode, 4);  // external attributes
  Open(Save(L"link.zip", bytes));
  const CallResult r = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  EXPECT_EQ(kZipUnsafe, r.scode);
  EXPECT_NE(std::wstring::npos, r.description.find(L"symbolic link")) << r.description;
  const CallResult file = Method(zip_.get(), L"Extract", {L"link", Path(L"link.txt").c_str()});
  EXPECT_EQ(kZipUnsafe, file.scode);
  EXPECT_EQ("<missing>", Load(Path(L"link.txt")));
}

TEST_F(ZipArchiveTest, DamagedDataLeavesNoFileUnderTheFinalName) {
  const std::string good =
      Archive({{"a.txt", std::string(100000, 'a') + "end", true}, {"b.txt", "stored text"}});
  struct Case {
    const char* what;
    size_t offset;  // in the central directory record of b.txt or a.txt
    const char* words;
    bool first;
  } cases[] = {
      {"CRC of a stored entry", 16, "CRC-32 does not match", false},
      {"size of a stored entry", 24, "size does not match", false},
      {"CRC of a deflated entry", 16, "CRC-32 does not match", true},
      {"size of a deflated entry", 24, "size does not match", true},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    size_t record = Central(bytes);
    if (!c.first) record = bytes.find("PK\x01\x02", record + 4);
    Damage(&bytes, record, c.offset, 0x01);
    Open(Save(L"damaged.zip", bytes));
    const std::wstring target = Path(L"out");
    // An existing file under the final name stays as it was.
    CreateDirectoryW(target.c_str(), nullptr);
    const std::wstring existing = target + (c.first ? L"\\a.txt" : L"\\b.txt");
    Save(L"out\\" + std::wstring(c.first ? L"a.txt" : L"b.txt"), "old");
    const CallResult r = Method(zip_.get(), L"ExtractAll", {target.c_str(), true});
    EXPECT_EQ(kZipData, r.scode) << c.what;
    EXPECT_NE(std::wstring::npos,
              r.description.find(std::wstring(c.words, c.words + std::strlen(c.words))))
        << c.what << ": " << r.description;
    EXPECT_EQ("old", Load(existing)) << c.what;
    // No temporary file stays behind.
    for (const std::wstring& name : Listing(target)) {
      EXPECT_TRUE(name == L"a.txt" || name == L"b.txt") << c.what << ": " << name.c_str();
    }
    const CallResult bytesRead = Method(zip_.get(), L"ReadBytes", {c.first ? L"a.txt" : L"b.txt"});
    EXPECT_EQ(kZipData, bytesRead.scode) << c.what;
    Method(zip_.get(), L"Close");
    RemoveTree(target);
  }
}

TEST_F(ZipArchiveTest, ManyEntriesFailAtTheFirstDamagedOneInArchiveOrder) {
  // Enough entries for several threads. Two are damaged: a large one, which
  // fails late, and a small one after it, which fails early.
  std::vector<Item> items;
  for (int i = 1; i < 40; ++i) {
    if (i == 10) items.push_back({"big.bin", std::string(8u << 20, 'b')});
    items.push_back({"f" + std::to_string(i) + ".txt", "text " + std::to_string(i)});
  }
  std::string bytes = Archive(items);
  size_t record = Central(bytes);
  for (size_t index = 0; index <= 20; ++index) {
    if (index == 9 || index == 20) Damage(&bytes, record, 16, 0x01);  // big.bin's, f20.txt's CRC-32
    record = bytes.find("PK\x01\x02", record + 4);
  }
  Open(Save(L"damaged.zip", bytes));
  const std::wstring target = Path(L"out");
  for (int run = 0; run < 3; ++run) {
    const CallResult r = Method(zip_.get(), L"ExtractAll", {target.c_str(), true});
    EXPECT_EQ(kZipData, r.scode);
    EXPECT_NE(std::wstring::npos, r.description.find(L"\"big.bin\"")) << r.description;
    // The entries before it are there; never a damaged entry under its
    // final name, nor a temporary file.
    for (int i = 1; i < 10; ++i) {
      EXPECT_EQ("text " + std::to_string(i), Load(target + L"\\f" + std::to_wstring(i) + L".txt"));
    }
    for (const std::wstring& name : Listing(target)) {
      EXPECT_TRUE(name != L"big.bin" && name != L"f20.txt" && name.find(L".tmp") == name.npos)
          << name.c_str();
    }
  }
}

TEST_F(ZipArchiveTest, EncryptedAndUnsupportedEntriesAreNotExtracted) {
  std::string bytes = Archive({{"secret.txt", "not really secret"}, {"other.bin", "data"}});
  const size_t first = Central(bytes);
  bytes[first + 8] |= zip::kFlagEncrypted;
  const size_t second = bytes.find("PK\x01\x02", first + 4);
  Damage(&bytes, second, 10, 12);  // stored (0) becomes method 12 (bzip2)
  Open(Save(L"odd.zip", bytes));
  const CallResult flag = Get(zip_.get(), L"Item", {1});
  ASSERT_EQ(S_OK, flag.hr);
  EXPECT_EQ(VARIANT_TRUE, V_BOOL(Get(V_DISPATCH(flag.value.get()), L"IsEncrypted").value.get()));
  const CallResult secret = Method(zip_.get(), L"ReadBytes", {L"secret.txt"});
  EXPECT_EQ(kZipData, secret.scode);
  EXPECT_NE(std::wstring::npos, secret.description.find(L"encrypted")) << secret.description;
  const CallResult all = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  EXPECT_EQ(kZipData, all.scode);
  EXPECT_TRUE(Listing(Path(L"out")).empty());
  const CallResult method = Method(zip_.get(), L"Extract", {2, Path(L"other.bin").c_str()});
  EXPECT_EQ(kZipData, method.scode);
  EXPECT_NE(std::wstring::npos, method.description.find(L"method is not supported"))
      << method.description;
  EXPECT_EQ("<missing>", Load(Path(L"other.bin")));
}

TEST_F(ZipArchiveTest, BombsStopAtTheLimits) {
  const std::string zeros(16u << 20, '\0');
  Open(Save(L"bomb.zip", Archive({{"zeros.bin", zeros, true}})));
  // 16 MiB of zeros deflate about 1000 to 1: a ratio limit of 100 stops it.
  Put(zip_.get(), L"MaxRatio", {100});
  const CallResult ratio = Method(zip_.get(), L"Extract", {1, Path(L"zeros.bin").c_str()});
  EXPECT_EQ(kZipLimit, ratio.scode);
  EXPECT_NE(std::wstring::npos, ratio.description.find(L"MaxRatio")) << ratio.description;
  EXPECT_EQ("<missing>", Load(Path(L"zeros.bin")));
  // The total limit counts what one call writes, the declared sizes first.
  Put(zip_.get(), L"MaxRatio", {0});
  Put(zip_.get(), L"MaxTotalSize", {double(1u << 20)});
  const CallResult total = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  EXPECT_EQ(kZipLimit, total.scode);
  EXPECT_TRUE(Listing(Path(L"out")).empty());
  const CallResult one = Method(zip_.get(), L"Extract", {1, Path(L"zeros.bin").c_str()});
  EXPECT_EQ(kZipLimit, one.scode);
  EXPECT_NE(std::wstring::npos, one.description.find(L"MaxTotalSize")) << one.description;
  EXPECT_EQ("<missing>", Load(Path(L"zeros.bin")));
  Put(zip_.get(), L"MaxTotalSize", {0.0});
  EXPECT_EQ(S_OK, Method(zip_.get(), L"Extract", {1, Path(L"zeros.bin").c_str()}).hr);
  EXPECT_EQ(zeros, Load(Path(L"zeros.bin")));
}

TEST_F(ZipArchiveTest, DamagedDirectoryIsACleanError) {
  const std::string good = Archive({{"a.txt", "text"}, {"b.txt", "more"}});
  const std::string cases[] = {
      good.substr(0, good.size() - 5),  // end record cut
      good.substr(0, Central(good) + 20) + good.substr(good.rfind("PK\x05\x06")),
      "not a zip at all",
  };
  for (const std::string& bytes : cases) {
    const CallResult r = Method(zip_.get(), L"Open", {Save(L"bad.zip", bytes).c_str()});
    EXPECT_EQ(kZipData, r.scode);
    EXPECT_NE(std::wstring::npos, r.description.find(L"bad.zip\" cannot be read")) << r.description;
    EXPECT_EQ(0, V_I4(Get(zip_.get(), L"Count").value.get()));
  }
}

TEST_F(ZipArchiveTest, WrittenArchiveReadsBackWhole) {
  // A file over the in-memory limit streams; bytes, text and a ByteArray.
  std::string big(6u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 8);
  const std::wstring bigPath = Save(L"big.bin", big);
  const std::wstring archive = Path(L"new.zip");
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {archive.c_str()}).hr);
  ASSERT_EQ(S_OK, Method(zip_.get(), L"AddFile", {bigPath.c_str(), L"data/big.bin"}).hr);
  ASSERT_EQ(S_OK, Method(zip_.get(), L"AddFile", {bigPath.c_str(), L"stored.bin", 0}).hr);
  ASSERT_EQ(S_OK, Method(zip_.get(), L"AddBytes", {L"text/\u00e9t\u00e9.txt", L"caf\u00e9"}).hr);
  ComPtr<IDispatch> array = CreateObject(L"Corvane.ByteArray");
  Put(array.get(), L"String", {L"from a ByteArray"});
  ASSERT_EQ(S_OK, Method(zip_.get(), L"AddBytes", {L"ba.txt", array.get()}).hr);
  const CallResult twice = Method(zip_.get(), L"AddBytes", {L"ba.txt", L"again"});
  EXPECT_EQ(E_INVALIDARG, twice.scode);
  EXPECT_NE(std::wstring::npos, twice.description.find(L"already in the archive"));
  const CallResult unsafe = Method(zip_.get(), L"AddBytes", {L"../x.txt", L"x"});
  EXPECT_EQ(E_INVALIDARG, unsafe.scode);
  const CallResult reading = Method(zip_.get(), L"ReadBytes", {1});
  EXPECT_EQ(kZipState, reading.scode);
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Close").hr);

  Open(archive);
  EXPECT_EQ(4, V_I4(Get(zip_.get(), L"Count").value.get()));
  const CallResult bytes = Method(zip_.get(), L"ReadBytes", {L"data/big.bin"});
  ASSERT_EQ(S_OK, bytes.hr) << bytes.description;
  const CallResult whole = Get(V_DISPATCH(bytes.value.get()), L"ByteArray");
  EXPECT_TRUE(BytesOf(whole.value.get()) == big);
  const CallResult text = Method(zip_.get(), L"ReadBytes", {L"text/\u00e9t\u00e9.txt"});
  EXPECT_EQ("caf\xC3\xA9", BytesOf(Get(V_DISPATCH(text.value.get()), L"ByteArray").value.get()));
  const CallResult entry = Get(zip_.get(), L"Item", {L"stored.bin"});
  ASSERT_EQ(S_OK, entry.hr);
  IDispatch* stored = V_DISPATCH(entry.value.get());
  EXPECT_EQ(0, V_I4(Get(stored, L"Method").value.get()));
  EXPECT_EQ(double(big.size()), V_R8(Get(stored, L"Size").value.get()));
  EXPECT_EQ(double(big.size()), V_R8(Get(stored, L"CompressedSize").value.get()));
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
  EXPECT_EQ(static_cast<LONG>(crc), V_I4(Get(stored, L"CRC32").value.get()));
  const CallResult big1 = Get(zip_.get(), L"Item", {1});
  EXPECT_LT(V_R8(Get(V_DISPATCH(big1.value.get()), L"CompressedSize").value.get()),
            double(big.size()));

  EXPECT_EQ(kZipNoEntry, Get(zip_.get(), L"Item", {5}).scode);
  EXPECT_EQ(kZipNoEntry, Get(zip_.get(), L"Item", {0}).scode);
  const CallResult missing = Get(zip_.get(), L"Item", {L"nope"});
  EXPECT_EQ(kZipNoEntry, missing.scode);
  EXPECT_EQ(L"No entry is named \"nope\".", missing.description);
  // A name of a million characters: the description quotes its start only.
  const std::wstring huge(1000000, L'n');
  const CallResult hugeMissing = Get(zip_.get(), L"Item", {huge.c_str()});
  EXPECT_EQ(kZipNoEntry, hugeMissing.scode);
  EXPECT_EQ(L"No entry is named \"" + huge.substr(0, 300) + L"...\".", hugeMissing.description);

  const CallResult all = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  ASSERT_EQ(S_OK, all.hr) << all.description;
  EXPECT_EQ(4, V_I4(all.value.get()));
  EXPECT_TRUE(Load(Path(L"out\\data\\big.bin")) == big);
  EXPECT_EQ("caf\xC3\xA9", Load(Path(L"out\\text\\\u00e9t\u00e9.txt")));
  // A second time only with Overwrite: without it the file there stays as
  // it was and no temporary file is left beside it.
  Save(L"out\\data\\big.bin", "mine");
  const CallResult again = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  EXPECT_EQ(kZipExists, again.scode);
  EXPECT_TRUE(Load(Path(L"out\\data\\big.bin")) == "mine");
  EXPECT_EQ(std::vector<std::wstring>{L"big.bin"}, Listing(Path(L"out\\data")));
  EXPECT_EQ(S_OK, Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str(), true}).hr);
}

TEST_F(ZipArchiveTest, AddFolderTakesMatchingFilesAndKeepsEmptyFolders) {
  CreateDirectoryW(Path(L"tree").c_str(), nullptr);
  CreateDirectoryW(Path(L"tree\\empty").c_str(), nullptr);
  CreateDirectoryW(Path(L"tree\\sub").c_str(), nullptr);
  Save(L"tree\\a.log", "a");
  Save(L"tree\\b.txt", "b");
  Save(L"tree\\sub\\c.LOG", "c");
  const std::wstring archive = Path(L"tree\\self.zip");  // inside the folder it packs
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {archive.c_str()}).hr);
  const CallResult added =
      Method(zip_.get(), L"AddFolder", {Path(L"tree").c_str(), L"logs", Arg::Missing(), L"*.log"});
  ASSERT_EQ(S_OK, added.hr) << added.description;
  EXPECT_EQ(2, V_I4(added.value.get()));
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Close").hr);
  const auto namesIn = [this](const std::wstring& file) {
    Open(file);
    std::vector<std::wstring> names;
    const LONG count = V_I4(Get(zip_.get(), L"Count").value.get());
    for (LONG i = 1; i <= count; ++i) {
      names.push_back(Bstr(
          Get(V_DISPATCH(Get(zip_.get(), L"Item", {int(i)}).value.get()), L"Name").value.get()));
    }
    Method(zip_.get(), L"Close");
    return names;
  };
  EXPECT_EQ((std::vector<std::wstring>{L"logs/", L"logs/a.log", L"logs/empty/", L"logs/sub/",
                                       L"logs/sub/c.LOG"}),
            namesIn(archive));

  // An empty NameInArchive puts the folder's contents at the top.
  const std::wstring top = Path(L"top.zip");
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {top.c_str()}).hr);
  ASSERT_EQ(
      S_OK,
      Method(zip_.get(), L"AddFolder", {Path(L"tree").c_str(), L"", Arg::Missing(), L"*.log"}).hr);
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Close").hr);
  EXPECT_EQ((std::vector<std::wstring>{L"a.log", L"empty/", L"sub/", L"sub/c.LOG"}), namesIn(top));
}

TEST_F(ZipArchiveTest, AddFolderStopsAtTheFirstUnreadableFileInOrder) {
  // Enough files to be read by several threads; two cannot be opened (held
  // open without sharing): the error is the first one's, and the archive
  // holds exactly the files before it, each whole.
  CreateDirectoryW(Path(L"many").c_str(), nullptr);
  std::vector<std::wstring> names;
  for (int i = 10; i < 50; ++i) {
    names.push_back(L"f" + std::to_wstring(i) + L".txt");
    Save(L"many\\" + names.back(), std::string(1000 + i, static_cast<char>('a' + i % 26)));
  }
  std::vector<UniqueHandle> held;
  for (const wchar_t* name : {L"many\\f15.txt", L"many\\f40.txt"}) {
    held.emplace_back(CreateFileW(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.back().valid());
  }
  const std::wstring archive = Path(L"many.zip");
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {archive.c_str()}).hr);
  const CallResult added = Method(zip_.get(), L"AddFolder", {Path(L"many").c_str(), L""});
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), added.scode) << added.description;
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Close").hr);
  Open(archive);
  ASSERT_EQ(5, V_I4(Get(zip_.get(), L"Count").value.get()));
  for (int i = 0; i < 5; ++i) {
    const CallResult bytes = Method(zip_.get(), L"ReadBytes", {names[i].c_str()});
    ASSERT_EQ(S_OK, bytes.hr) << bytes.description;
    EXPECT_TRUE(BytesOf(Get(V_DISPATCH(bytes.value.get()), L"ByteArray").value.get()) ==
                Load(Path(L"many\\" + names[i])));
  }
}

}  // namespace
}  // namespace corvane::test
