// ZipArchive against what archives from strangers try: many records over
// one entry, links inside the target folder, NUL characters in names, "./"
// entries, a file that another program holds, and limits changed while an
// extraction runs.
#include <windows.h>
// after windows.h
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Corvane.h"
#include "archive/com/zip_fixture.h"
#include "archive/portable/archive_writer.h"
#include "archive/unit/archive_bytes.h"
#include "archive/ziparchive.h"
#include "support/com_support.h"
#include "support/zip_memory.h"

namespace corvane::test {
namespace {

using zip::test::SharedEntryArchive;

// A string argument of exactly these characters, NULs included.
Arg Text(const std::wstring& text) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  Arg arg(v);
  VariantClear(&v);
  return arg;
}

// An archive of stored entries with exactly these names (no checks).
std::string Stored(const std::vector<std::pair<std::string, std::string>>& items) {
  zip::MemoryArchive file;
  zip::ArchiveWriter writer(file);
  for (const auto& item : items) {
    zip::NewEntry entry;
    entry.utf8Name = item.first;
    entry.dosDate = (44 << 9) | (3 << 5) | 1;
    entry.expectedSize = item.second.size();
    writer.BeginEntry(&entry);
    writer.WriteData(item.second.data(), item.second.size());
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.second.data()),
                                    static_cast<uInt>(item.second.size())));
    writer.EndEntry(crc, item.second.size());
  }
  writer.Finish();
  return file.bytes;
}

// A folder link named name in folder, pointing at relativeTarget. Under
// Wine a Unix symbolic link stands in for a junction (made by mklink /J on
// Windows): the system reports both as reparse points.
bool MakeFolderLink(const std::wstring& folder, const std::wstring& name,
                    const std::wstring& relativeTarget) {
  std::wstring command = L"/bin/ln -s " + relativeTarget + L" " + name;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return false;
  }
  UniqueHandle owned(process.hProcess), thread(process.hThread);
  // A Unix program's handle may be signalled before it has run: wait for
  // the link itself.
  const std::wstring link = folder + L"\\" + name;
  for (int i = 0; i < 1000; ++i) {
    if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

TEST_F(ZipArchiveTest, RecordsSharingOneEntryAreRefusedOnOpen) {
  // 1 MiB of zeros under every record: 100 and 16,384 records would expand
  // to 100 MiB and 16 GiB, each entry within every limit on its own.
  const std::string zeros(1u << 20, '\0');
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size())));
  for (size_t records : {size_t{100}, size_t{16384}}) {
    const std::string bytes = SharedEntryArchive("f0", zeros, crc, records,
                                                 [](size_t i) { return "f" + std::to_string(i); });
    const std::wstring archive = Save(L"overlap.zip", bytes);
    const CallResult open = Method(zip_.get(), L"Open", {archive.c_str()});
    EXPECT_EQ(kZipData, open.scode) << records;
    EXPECT_NE(std::wstring::npos, open.description.find(L"\"f0\" and \"f1\" overlap"))
        << records << ": " << open.description;
    EXPECT_EQ(0, V_I4(Get(zip_.get(), L"Count").value.get()));
    const CallResult all = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
    EXPECT_EQ(kZipState, all.scode);
    EXPECT_EQ((std::vector<std::wstring>{L"overlap.zip"}), Listing(root_)) << records;
  }
}

TEST_F(ZipArchiveTest, LocalHeadersThatDisagreeAreRefusedOnOpen) {
  const std::string good = Stored({{"a.txt", "first"}, {"b.txt", "second"}});
  const size_t second = zip::test::Read32(good, zip::test::EndRecord(good) + 16) +
                        zip::kCentralHeaderSize + 5;  // b.txt's central record
  const size_t local = zip::test::Read32(good, second + 42);
  struct Case {
    const char* what;
    size_t at;  // in b.txt's local header
    const wchar_t* words;
  } cases[] = {
      {"name", 30, L"\"b.txt\" does not agree"},
      {"method", 8, L"\"b.txt\" does not agree"},
      {"CRC-32", 14, L"\"b.txt\" does not agree"},
      {"size", 22, L"\"b.txt\" does not agree"},
      {"compressed size, into the directory", 19, L"\"b.txt\" runs into the central directory"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[local + c.at] ^= 0x04;
    if (c.at == 19) {  // both sizes 1 KB longer, in both records: only the span is wrong
      bytes[second + 21] ^= 0x04;
      bytes[local + 23] ^= 0x04;
      bytes[second + 25] ^= 0x04;
    }
    const CallResult open = Method(zip_.get(), L"Open", {Save(L"bad.zip", bytes).c_str()});
    EXPECT_EQ(kZipData, open.scode) << c.what;
    EXPECT_NE(std::wstring::npos, open.description.find(c.words))
        << c.what << ": " << open.description;
  }
}

TEST_F(ZipArchiveTest, NothingIsWrittenThroughALinkInsideTheTarget) {
  const std::wstring target = Path(L"target"), outside = Path(L"outside");
  CreateDirectoryW(target.c_str(), nullptr);
  CreateDirectoryW(outside.c_str(), nullptr);
  CreateDirectoryW((target + L"\\real").c_str(), nullptr);
  ASSERT_TRUE(MakeFolderLink(target, L"link", L"../outside"));
  ASSERT_TRUE(MakeFolderLink(target + L"\\real", L"deeper", L"../../outside"));
  ASSERT_NE(0u, GetFileAttributesW((target + L"\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  for (const char* name : {"link/evil.txt", "link/sub/evil.txt", "real/deeper/evil.txt"}) {
    Open(Save(L"links.zip", Stored({{"first.txt", "safe"}, {name, "payload"}})));
    const std::wstring wide(name, name + strlen(name));
    const CallResult all = Method(zip_.get(), L"ExtractAll", {target.c_str(), true});
    EXPECT_EQ(kZipUnsafe, all.scode) << name;
    EXPECT_NE(std::wstring::npos, all.description.find(L"\"" + wide + L"\" was refused"))
        << all.description;
    EXPECT_NE(std::wstring::npos, all.description.find(L"link or junction")) << all.description;
    const CallResult one = Method(zip_.get(), L"Extract", {2, target.c_str(), true});
    EXPECT_EQ(kZipUnsafe, one.scode) << name;
    EXPECT_TRUE(Listing(outside).empty()) << name;
    Method(zip_.get(), L"Close");
  }
}

TEST_F(ZipArchiveTest, NoMemberCutsANameAtANul) {
  const std::wstring made = Path(L"made.zip");
  const std::wstring file = Save(L"in.txt", "in");
  const std::wstring cut = Path(L"p");
  for (const std::wstring& tail : {std::wstring(L"\0x", 2), std::wstring(L"\0", 1)}) {
    struct Case {
      const wchar_t* member;
      std::vector<Arg> args;
      bool writing;
    };
    const std::vector<Case> cases = {
        {L"Create", {Text(cut + tail)}, false},
        {L"Open", {Text(made + tail)}, false},
        {L"AddFile", {Text(file + tail)}, true},
        {L"AddFile", {file.c_str(), Text(L"e.txt" + tail)}, true},
        {L"AddFolder", {Text(root_ + tail)}, true},
        {L"AddFolder", {root_.c_str(), Text(L"e" + tail)}, true},
        {L"AddFolder", {root_.c_str(), L"e", true, Text(L"*.txt" + tail)}, true},
        {L"AddBytes", {Text(L"e.txt" + tail + L"..\\..\\evil.txt"), L"x"}, true},
        {L"AddBytes", {Text(L"e.txt" + tail), L"x"}, true},
    };
    for (const Case& c : cases) {
      if (c.writing) {
        ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {made.c_str()}).hr);
      }
      const CallResult r =
          c.args.size() == 1 ? Method(zip_.get(), c.member, {c.args[0]})
          : c.args.size() == 2
              ? Method(zip_.get(), c.member, {c.args[0], c.args[1]})
              : Method(zip_.get(), c.member, {c.args[0], c.args[1], c.args[2], c.args[3]});
      EXPECT_EQ(E_INVALIDARG, r.scode) << c.member;
      EXPECT_NE(std::wstring::npos, r.description.find(L"holds a NUL character (Chr(0))"))
          << c.member << ": " << r.description;
      EXPECT_EQ(0, V_I4(Get(zip_.get(), L"Count").value.get())) << c.member;
      Method(zip_.get(), L"Close");
    }
    EXPECT_EQ("<missing>", Load(cut));
    // Reading: the destination of Extract and the folder of ExtractAll.
    Open(Save(L"one.zip", Stored({{"a.txt", "a"}})));
    const CallResult extract = Method(zip_.get(), L"Extract", {1, Text(Path(L"a.txt") + tail)});
    EXPECT_EQ(E_INVALIDARG, extract.scode);
    const CallResult all = Method(zip_.get(), L"ExtractAll", {Text(Path(L"out") + tail)});
    EXPECT_EQ(E_INVALIDARG, all.scode);
    // A name with a NUL finds only an entry of exactly that name.
    EXPECT_EQ(kZipNoEntry, Method(zip_.get(), L"ReadBytes", {Text(L"a.txt" + tail)}).scode);
    Method(zip_.get(), L"Close");
    EXPECT_EQ("<missing>", Load(Path(L"a.txt")));
    EXPECT_EQ("<missing>", Load(Path(L"out")));
  }
}

TEST_F(ZipArchiveTest, AnEntryNameWithANulIsShownWholeWithItsReason) {
  Open(Save(L"zero.zip", Stored({{std::string("ok.txt\0/../x.txt", 16), "x"}})));
  const CallResult all = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  EXPECT_EQ(kZipUnsafe, all.scode);
  EXPECT_NE(std::wstring::npos,
            all.description.find(L"The entry \"ok.txt\\0/../x.txt\" was refused: "))
      << all.description;
  const CallResult found =
      Method(zip_.get(), L"ReadBytes", {Text(std::wstring(L"ok.txt\0/../x.txt", 16))});
  EXPECT_EQ(S_OK, found.hr) << found.description;
}

TEST_F(ZipArchiveTest, DotSlashEntriesAreSkipped) {
  Open(Save(L"dot.zip", Stored({{"./", ""}, {"./a.txt", "a"}, {".", ""}})));
  const CallResult all = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  ASSERT_EQ(S_OK, all.hr) << all.description;
  EXPECT_EQ(1, V_I4(all.value.get()));
  EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), Listing(Path(L"out")));
  EXPECT_EQ(S_OK, Method(zip_.get(), L"Extract", {1, Path(L"out").c_str()}).hr);
}

TEST_F(ZipArchiveTest, AFileThatCannotBeReplacedIsNamedWithItsEntry) {
  // Another program holds the file (or put a folder there) between the
  // check and the rename, as when two extractions race.
  Open(Save(L"race.zip", Stored({{"a.txt", "new"}, {"dir", "file data"}})));
  const std::wstring target = Path(L"out");
  CreateDirectoryW(target.c_str(), nullptr);
  CreateDirectoryW((target + L"\\dir").c_str(), nullptr);
  const CallResult folder = Method(zip_.get(), L"Extract", {2, target.c_str(), true});
  EXPECT_EQ(HRESULT_FACILITY(folder.scode), FACILITY_WIN32) << folder.description;
  EXPECT_NE(std::wstring::npos, folder.description.find(L"The entry \"dir\" could not be written"))
      << folder.description;
  Save(L"out\\a.txt", "old");
  UniqueHandle held(CreateFileW((target + L"\\a.txt").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.valid());
  const CallResult file = Method(zip_.get(), L"Extract", {1, target.c_str(), true});
  EXPECT_EQ(HRESULT_FACILITY(file.scode), FACILITY_WIN32) << file.description;
  EXPECT_NE(std::wstring::npos, file.description.find(L"The entry \"a.txt\" could not be written"))
      << file.description;
}

// The zone's name as Wine takes it (TZ), empty when none is set.
std::wstring ZoneName() {
  wchar_t zone[64] = L"";
  GetEnvironmentVariableW(L"TZ", zone, 64);
  return zone;
}

TEST_F(ZipArchiveTest, DosTimesConvertByTheRulesOfTheirDate) {
  // Noon on a summer and on a winter day, as DOS times (local, no extended
  // timestamp). In a zone with daylight saving time the two have different
  // offsets (archive.zone runs this in Europe/Berlin: UTC+2 and UTC+1).
  std::string bytes = Stored({{"summer.txt", "s"}, {"winter.txt", "w"}});
  size_t record = bytes.find("PK\x01\x02");
  for (uint16_t month : {7, 1}) {
    const uint16_t date = static_cast<uint16_t>((2024 - 1980) << 9 | month << 5 | 15);
    const uint16_t time = 12 << 11;
    uint32_t local = 0;
    std::memcpy(&local, &bytes[record + 42], 4);
    for (size_t at : {record + 12, size_t{local} + 10}) {
      std::memcpy(&bytes[at], &time, 2);
      std::memcpy(&bytes[at + 2], &date, 2);
    }
    record = bytes.find("PK\x01\x02", record + 4);
  }
  Open(Save(L"times.zip", bytes));
  ASSERT_EQ(S_OK, Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()}).hr);
  const bool berlin = ZoneName() == L"Europe/Berlin";
  int i = 0;
  for (const wchar_t* name : {L"summer.txt", L"winter.txt"}) {
    const int utcHour = i++ == 0 ? 10 : 11;
    // Modified gives the local time stored, whatever the zone.
    const CallResult entry = Get(zip_.get(), L"Item", {name});
    const CallResult modified = Get(V_DISPATCH(entry.value.get()), L"Modified");
    SYSTEMTIME shown{};
    ASSERT_TRUE(VariantTimeToSystemTime(V_DATE(modified.value.get()), &shown));
    EXPECT_EQ(12, shown.wHour) << name;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Path(std::wstring(L"out\\") + name).c_str(),
                                     GetFileExInfoStandard, &data));
    SYSTEMTIME written{};
    FileTimeToSystemTime(&data.ftLastWriteTime, &written);
    if (berlin) {
      EXPECT_EQ(utcHour, written.wHour) << name;
    }
  }
}

struct ExtractionRun {
  IDispatch* zip;  // the object is shared between threads as it is
  std::wstring target;
  HRESULT hr = E_FAIL;
};

DWORD WINAPI RunExtraction(void* parameter) {
  auto* run = static_cast<ExtractionRun*>(parameter);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  run->hr = Method(run->zip, L"ExtractAll", {run->target.c_str(), true}).hr;
  CoUninitialize();
  return 0;
}

TEST_F(ZipArchiveTest, LimitsChangeOnlyBetweenExtractions) {
  // Setting a limit waits for the extraction that runs: when the setting
  // returns, every file is there. Many small files make the extraction
  // long next to the setting.
  constexpr int kFiles = 400;
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 0; i < kFiles; ++i) items.push_back({"f" + std::to_string(i), "data"});
  Open(Save(L"many.zip", Stored(items)));
  ExtractionRun run;
  run.zip = zip_.get();
  run.target = Path(L"out");
  UniqueHandle thread(CreateThread(nullptr, 0, RunExtraction, &run, 0, nullptr));
  ASSERT_TRUE(thread.valid());
  while (Listing(run.target).empty() && WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT) {
  }
  ASSERT_EQ(S_OK, Put(zip_.get(), L"MaxRatio", {5}).hr);
  size_t written = 0;
  for (const std::wstring& name : Listing(run.target)) written += name.find(L".tmp") == name.npos;
  EXPECT_EQ(size_t{kFiles}, written);
  WaitForSingleObject(thread.get(), INFINITE);
  EXPECT_EQ(S_OK, run.hr);
  EXPECT_EQ(5, V_I4(Get(zip_.get(), L"MaxRatio").value.get()));
}

}  // namespace
}  // namespace corvane::test
