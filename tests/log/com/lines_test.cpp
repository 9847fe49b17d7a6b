// LogFile lines: line-begin fields, values of every kind, URL encoding,
// separators, counters, and Log through IDispatch and through the vtable.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <cmath>
#include <sstream>
#include <vector>

#include "logtest.h"

namespace corvane::test {
namespace {

class LogLines : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // No header, so that the file holds just the lines.
    ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
    UseTemplate(L"lines.log");
  }
  // Writes one line with Log and returns it (the file holds only it).
  std::string LogOf(std::initializer_list<Arg> args) {
    EXPECT_EQ(Method(log_.get(), L"Log", args).hr, S_OK);
    return TakeLine();
  }
  std::string LogLineOf(const Arg& text) {
    EXPECT_EQ(Method(log_.get(), L"LogLine", {text}).hr, S_OK);
    return TakeLine();
  }
  // The last line written since the previous call.
  std::string TakeLine() {
    const std::string all = Contents();
    std::string line = all.substr(seen_);
    seen_ = all.size();
    return line;
  }
  void Set(const wchar_t* name, const Arg& value) {
    ASSERT_EQ(Put(log_.get(), name, {value}).hr, S_OK) << name;
  }
  size_t seen_ = 0;
};

SAFEARRAY* Variants(std::initializer_list<Arg> items, LONG lower = 0) {
  SAFEARRAY* a =
      SafeArrayCreateVectorEx(VT_VARIANT, lower, static_cast<ULONG>(items.size()), nullptr);
  LONG i = lower;
  for (const Arg& item : items) {
    SafeArrayPutElement(a, &i, const_cast<VARIANT*>(&item.v));
    ++i;
  }
  return a;
}

TEST_F(LogLines, TheExampleLines) {
  EXPECT_EQ(LogOf({L"GET", L"/a b.asp", 50, L""}), "2004-05-03+09:07:05 GET /a+b.asp 50 -\r\n");
  EXPECT_EQ(LogLineOf(L"a+b 100%"), "2004-05-03+09:07:05 a%2Bb+100%25\r\n");
}

TEST_F(LogLines, LineBeginAloneAndNoSeparatorBeforeTheFirstValue) {
  EXPECT_EQ(LogOf({}), "2004-05-03+09:07:05\r\n");
  EXPECT_EQ(LogLineOf(L""), "2004-05-03+09:07:05\r\n");
  Set(L"LineBegin", 0);
  EXPECT_EQ(LogOf({}), "\r\n");
  EXPECT_EQ(LogOf({L"a", L"b"}), "a b\r\n");
  EXPECT_EQ(LogLineOf(L"a b"), "a+b\r\n");
  Set(L"FieldSeparator", L"\t|");
  EXPECT_EQ(LogOf({L"a", L"b", 3}), "a\t|b\t|3\r\n");
}

TEST_F(LogLines, MarksForEmptyNullNothingAndEmptyStrings) {
  EXPECT_EQ(LogOf({L"", Arg(), Arg::Null(), Arg(static_cast<IDispatch*>(nullptr)), L"x"}),
            "2004-05-03+09:07:05 - -E -N -O x\r\n");
  // Marks are never encoded, whatever the separator.
  Set(L"FieldSeparator", L"%");
  EXPECT_EQ(LogOf({L""}), "2004-05-03+09:07:05%-\r\n");
}

TEST_F(LogLines, UrlEncodingOfValuesOnly) {
  Set(L"LineBegin", 0);
  EXPECT_EQ(LogOf({L"a b", L"100%", L"1+1", L"\t", L"\r\n", L"&=?\u00e9~"}),
            "a+b 100%25 1%2B1 %09 %0D%0A &=?\xe9~\r\n");
  Arg withNul;
  V_VT(&withNul.v) = VT_BSTR;
  V_BSTR(&withNul.v) = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(LogOf({withNul}), "a%00b\r\n");
  EXPECT_EQ(LogLineOf(withNul), "a%00b\r\n");
  Set(L"Encode", 257);  // only the low byte counts
  EXPECT_EQ(LogOf({L"a b"}), "a+b\r\n");
  Set(L"Encode", 0);
  EXPECT_EQ(LogOf({L"a b\r\n%", L"+"}), "a b\r\n% +\r\n");
  EXPECT_EQ(LogLineOf(withNul), std::string("a\0b\r\n", 5));
  Set(L"Encode", 2);
  EXPECT_EQ(LogOf({L"a b"}), "a b\r\n");
}

TEST_F(LogLines, LeadingNulCountsAsEmpty) {
  Set(L"LineBegin", 8);
  Arg nul;
  V_VT(&nul.v) = VT_BSTR;
  V_BSTR(&nul.v) = SysAllocStringLen(L"\0abc", 4);
  EXPECT_EQ(LogLineOf(nul), "1\r\n");
  EXPECT_EQ(LogOf({nul, L"z"}), "2 z\r\n");
}

TEST_F(LogLines, OtherTypesGoThroughThePlatformConversion) {
  Set(L"LineBegin", 0);
  Set(L"Encode", 0);
  Arg cy;
  V_VT(&cy.v) = VT_CY;
  V_CY(&cy.v).int64 = 123450;
  Arg error;
  V_VT(&error.v) = VT_ERROR;
  V_ERROR(&error.v) = DISP_E_PARAMNOTFOUND;
  // The texts are the platform's own.
  auto platform = [](const Arg& a) {
    UniqueVariant text;
    EXPECT_EQ(VariantChangeType(text.get(), const_cast<VARIANT*>(&a.v), 0, VT_BSTR), S_OK);
    char ansi[256] = "";
    WideCharToMultiByte(CP_ACP, 0, V_BSTR(text.get()),
                        static_cast<int>(SysStringLen(V_BSTR(text.get()))), ansi, sizeof ansi - 1,
                        nullptr, nullptr);
    return std::string(ansi);
  };
  const Arg values[] = {1.5, true, false, static_cast<short>(-7), cy, -2147483647 - 1};
  std::string expected;
  for (const Arg& a : values) expected += platform(a) + " ";
  EXPECT_EQ(platform(values[0]), "1.5");
  EXPECT_EQ(platform(values[4]), "12.345");
  EXPECT_EQ(LogOf({values[0], values[1], values[2], values[3], values[4], values[5], error}),
            expected + "-?\r\n");
  // Integers of every width, written by hand, agree with the platform.
  auto typed = [](VARTYPE type, LONGLONG value) {
    Arg a;
    V_VT(&a.v) = type;
    V_I8(&a.v) = value;  // the low bytes hold the narrower types
    return a;
  };
  const Arg integers[] = {typed(VT_I1, -128),          typed(VT_UI1, 255),
                          typed(VT_I2, -32768),        typed(VT_UI2, 65535),
                          typed(VT_INT, -5),           typed(VT_UINT, 4000000000LL),
                          typed(VT_UI4, 4294967295LL), typed(VT_I8, INT64_MIN),
                          typed(VT_UI8, -1),           typed(VT_I4, 0)};
  for (const Arg& a : integers) {
    EXPECT_EQ(LogOf({a}), platform(a) + "\r\n") << V_VT(&a.v);
  }
  EXPECT_EQ(platform(integers[7]), "-9223372036854775808");
  // Doubles: short exact decimals are written by hand, the rest by the
  // platform; the texts agree either way.
  const double doubles[] = {
      0,       12.5, -3.25,      200,     0.0001, 0.00001,           1e15, 1e14,     0.1 + 0.2,
      1.0 / 3, -0.0, 123456.789, -1e-300, 1e300,  999999999999999.0, 4.35, 0.000125, -7.0};
  for (double d : doubles) {
    const Arg a(d);
    EXPECT_EQ(LogOf({a}), platform(a) + "\r\n") << d;
  }
  unsigned seed = 7;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double d = static_cast<double>(static_cast<int>(seed >> 4) - 100000000) /
                     std::pow(10.0, static_cast<double>(seed % 9));
    const Arg a(d);
    ASSERT_EQ(LogOf({a}), platform(a) + "\r\n") << d;
  }
  // A byte array is an array of something other than variants: the
  // platform makes a string of its bytes ("AB" is one UTF-16 unit, which
  // the ANSI code page has no character for).
  const Arg bytes = Arg::Array(MakeBytes({65, 66}));
  const std::string text = platform(bytes);
  EXPECT_EQ(text, "?");
  EXPECT_EQ(LogOf({bytes}), text + "\r\n");
}

TEST_F(LogLines, Arrays) {
  Set(L"LineBegin", 0);
  EXPECT_EQ(LogOf({Arg::Array(Variants({1, L"two", Arg::Null()}), VT_VARIANT)}),
            "[1\atwo\a-N]\r\n");
  EXPECT_EQ(LogOf({L"a", Arg::Array(Variants({}), VT_VARIANT), L"b"}), "a [] b\r\n");
  // Nested arrays get their own brackets, separated by the array separator.
  Arg inner = Arg::Array(Variants({2, 3}), VT_VARIANT);
  EXPECT_EQ(LogOf({Arg::Array(Variants({1, inner, 4}), VT_VARIANT)}), "[1\a[2\a3]\a4]\r\n");
  Set(L"ArraySeparator", L",");
  EXPECT_EQ(LogOf({L"x y", Arg::Array(Variants({L"a b", L""}), VT_VARIANT), L"z"}),
            "x+y [a+b,-] z\r\n");
  // A lower bound of 1: exactly the elements.
  EXPECT_EQ(LogOf({Arg::Array(Variants({7, 8}, 1), VT_VARIANT)}), "[7,8]\r\n");
  // Two dimensions: as far as the first dimension's count reaches.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_VARIANT, 2, bounds);
  VARIANT* cells = nullptr;
  SafeArrayAccessData(grid, reinterpret_cast<void**>(&cells));
  for (int i = 0; i < 6; ++i) {
    V_VT(&cells[i]) = VT_I4;
    V_I4(&cells[i]) = 10 + i;
  }
  SafeArrayUnaccessData(grid);
  EXPECT_EQ(LogOf({Arg::Array(grid, VT_VARIANT)}), "[10,11]\r\n");
  // A reference to an array of variants.
  UniqueSafeArray referenced(Variants({5, 6}));
  Arg byRef;
  V_VT(&byRef.v) = VT_BYREF | VT_ARRAY | VT_VARIANT;
  V_ARRAYREF(&byRef.v) = referenced.address();
  EXPECT_EQ(LogOf({byRef}), "[5,6]\r\n");
  V_VT(&byRef.v) = VT_EMPTY;  // the array is ours
}

// depth arrays inside one another, the innermost holding the number 1.
SAFEARRAY* Nested(int depth) {
  SAFEARRAY* a = Variants({1});
  for (int i = 1; i < depth; ++i) {
    const Arg inner = Arg::Array(a, VT_VARIANT);
    a = Variants({inner});
  }
  return a;
}

// An element that refers to an array of variants.
void PutArrayReference(SAFEARRAY* in, LONG index, SAFEARRAY** target) {
  VARIANT* cells = nullptr;
  ASSERT_EQ(SafeArrayAccessData(in, reinterpret_cast<void**>(&cells)), S_OK);
  V_VT(&cells[index]) = VT_BYREF | VT_ARRAY | VT_VARIANT;
  V_ARRAYREF(&cells[index]) = target;
  SafeArrayUnaccessData(in);
}

// A line that passes a limit is not written at all, and the caller learns
// which limit it passed. The limits are the nesting of arrays and the number
// of values in a line.
TEST_F(LogLines, ALinePastALimitFailsWholeAndSaysWhichLimit) {
  Set(L"LineBegin", 8);
  const std::wstring tooDeep =
      L"Arrays nested more than 64 deep cannot be logged; the line was not written.";
  // 64 arrays inside one another are written; 65 and more fail the line.
  EXPECT_EQ(LogOf({Arg::Array(Nested(64), VT_VARIANT)}),
            "1 " + std::string(64, '[') + "1" + std::string(64, ']') + "\r\n");
  for (int depth : {65, 70}) {
    ExpectError(Method(log_.get(), L"Log", {L"a", Arg::Array(Nested(depth), VT_VARIANT), L"b"}),
                0x80040002, tooDeep);
    EXPECT_EQ(TakeLine(), "") << depth;
  }
  // An array that holds itself passes the same limit.
  UniqueSafeArray self(SafeArrayCreateVector(VT_VARIANT, 0, 2));
  PutArrayReference(self.get(), 1, self.address());
  UniqueSafeArray line(Variants({L"x", Arg()}));
  PutArrayReference(line.get(), 1, self.address());
  EXPECT_EQ(vt_->Log(line.get()), static_cast<HRESULT>(0x80040002));
  EXPECT_EQ(TakeLine(), "");
  line.reset();
  self.reset();

  // 256 references to one array of 256 references to one array of 256
  // values: more than 2^24 values in all, little memory. (Dates without a
  // DateTimeFormat add no text, so the line stays small until it fails.)
  ASSERT_EQ(vt_->put_DateTimeFormat(nullptr), S_OK);
  // (middle refers to dates and goes first.)
  UniqueSafeArray dates(SafeArrayCreateVector(VT_VARIANT, 0, 256));
  UniqueSafeArray middle(SafeArrayCreateVector(VT_VARIANT, 0, 256));
  UniqueSafeArray top(SafeArrayCreateVector(VT_VARIANT, 0, 256));
  for (LONG i = 0; i < 256; ++i) {
    Arg date = DateArg(2004, 5, 3, 9, 7, 5);
    ASSERT_EQ(SafeArrayPutElement(dates.get(), &i, &date.v), S_OK);
    PutArrayReference(middle.get(), i, dates.address());
    PutArrayReference(top.get(), i, middle.address());
  }
  ExpectError(Method(log_.get(), L"Log", {Arg::Array(top.release(), VT_VARIANT)}), 0x80040002,
              L"A line cannot hold more than 16777216 values (array members included); the "
              L"line was not written.");
  EXPECT_EQ(TakeLine(), "");
  // The line after it is written as usual; the refused lines were counted.
  EXPECT_EQ(LogOf({L"after"}), "6 after\r\n");
  // A value that cannot be converted is no limit: it stays "-?".
  Arg error;
  V_VT(&error.v) = VT_ERROR;
  V_ERROR(&error.v) = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(LogOf({Arg::Array(Variants({error}), VT_VARIANT)}), "7 [-?]\r\n");
}

TEST_F(LogLines, ObjectsByTheirDefaultValueInBraces) {
  Set(L"LineBegin", 0);
  ComPtr<IDispatch> abc = ValueObject::WithText(L"a b");
  ComPtr<IDispatch> none = ValueObject::WithoutValue();
  ComPtr<IDispatch> empty = ValueObject::WithText(L"");
  EXPECT_EQ(LogOf({abc.get(), none.get(), empty.get()}), "{a+b} {-?} {-}\r\n");
  // Passed by reference, an object is a value like any other: no braces.
  IDispatch* raw = abc.get();
  Arg byRef;
  V_VT(&byRef.v) = VT_BYREF | VT_DISPATCH;
  V_DISPATCHREF(&byRef.v) = &raw;
  EXPECT_EQ(LogOf({byRef}), "a+b\r\n");
  V_VT(&byRef.v) = VT_EMPTY;
}

// An object's default value may run code that changes this very logger:
// the line goes on with the separators it started with.
TEST_F(LogLines, SeparatorsChangedWhileALineIsMadeApplyToTheNextLine) {
  Set(L"LineBegin", 0);
  Set(L"ArraySeparator", L"|");
  ComPtr<IDispatch> meddler = ValueObject::WithTextAndAction(L"m", [this] {
    Set(L"FieldSeparator", L";;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;");
    Set(L"ArraySeparator", L"########################################");
  });
  SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  VARIANT* items = nullptr;
  SafeArrayAccessData(list, reinterpret_cast<void**>(&items));
  V_VT(&items[0]) = VT_I4;
  V_I4(&items[0]) = 1;
  V_VT(&items[1]) = VT_DISPATCH;
  V_DISPATCH(&items[1]) = meddler.get();
  meddler->AddRef();
  V_VT(&items[2]) = VT_I4;
  V_I4(&items[2]) = 3;
  SafeArrayUnaccessData(list);
  EXPECT_EQ(LogOf({L"a", Arg::Array(list, VT_VARIANT), L"b"}), "a [1|{m}|3] b\r\n");
  EXPECT_EQ(LogOf({L"a", L"b"}), "a;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;b\r\n");
}

// The first dimension's count, but never more elements than the array holds.
TEST_F(LogLines, ArraysOfSeveralDimensionsReadNoMoreThanTheyHold) {
  Set(L"LineBegin", 0);
  SAFEARRAYBOUND bounds[2] = {{4, 0}, {0, 0}};
  EXPECT_EQ(LogOf({L"a", Arg::Array(SafeArrayCreate(VT_VARIANT, 2, bounds), VT_VARIANT), L"b"}),
            "a [] b\r\n");
}

TEST_F(LogLines, DatesWithTheFormatWhateverLocalDateTimeSays) {
  Set(L"LineBegin", 0);
  const Arg date = DateArg(1999, 12, 31, 23, 59, 58);
  EXPECT_EQ(LogOf({date}), "1999-12-31+23:59:58\r\n");
  Set(L"LocalDateTime", false);
  EXPECT_EQ(LogOf({date}), "1999-12-31+23:59:58\r\n");
  // Inside a reference to a variant: formatted too.
  VARIANT target = date.v;
  EXPECT_EQ(LogOf({Arg::Ref(&target), L"x"}), "1999-12-31+23:59:58 x\r\n");
  // A reference to a date is converted by the platform (and encoded).
  DATE d = V_DATE(&date.v);
  Arg dateRef;
  V_VT(&dateRef.v) = VT_BYREF | VT_DATE;
  V_DATEREF(&dateRef.v) = &d;
  UniqueVariant platform;
  ASSERT_EQ(VariantChangeType(platform.get(), const_cast<VARIANT*>(&date.v), 0, VT_BSTR), S_OK);
  std::wstring text = V_BSTR(platform.get());
  platform.reset();
  for (wchar_t& c : text) c = c == L' ' ? L'+' : c;
  EXPECT_EQ(LogOf({dateRef}), std::string(text.begin(), text.end()) + "\r\n");
  V_VT(&dateRef.v) = VT_EMPTY;
  // Too long for 31 characters: the field stays, empty, with its separator.
  Set(L"DateTimeFormat", L"%A, %B %d, %Y at %H:%M:%S");
  EXPECT_EQ(LogOf({L"a", date, L"b"}), "a  b\r\n");
  Set(L"DateTimeFormat", L"%d.%m.%y");
  EXPECT_EQ(LogOf({L"a", date, L"b"}), "a 31.12.99 b\r\n");
  ASSERT_EQ(vt_->put_DateTimeFormat(nullptr), S_OK);
  EXPECT_EQ(LogOf({L"a", date, L"b"}), "a b\r\n");
}

TEST_F(LogLines, DateFieldsAndTheirLimits) {
  Set(L"LineBegin", 1 | 2 | 4 | 8);
  EXPECT_EQ(LogOf({L"x"}), "2004-05-03 2004-05-03+09:07:05 09:07:05 1 x\r\n");
  Set(L"DateTimeFormat", L"%A, %B %d, %Y at %H:%M:%S");  // 32 characters
  Set(L"LineBegin", 4 | 8);
  EXPECT_EQ(LogOf({L"x"}), " 2 x\r\n");
  Set(L"LineBegin", 8 | 4);
  Set(L"DateTimeFormat", L"%Z");  // no zone known for this clock: empty
  EXPECT_EQ(LogOf({L"x"}), "3 x\r\n");
  // Without DateTimeFormat there are no date fields at all.
  ASSERT_EQ(vt_->put_DateTimeFormat(nullptr), S_OK);
  Set(L"LineBegin", 1 | 4 | 8);
  EXPECT_EQ(LogOf({L"x"}), "4 x\r\n");
}

TEST_F(LogLines, CounterRules) {
  Set(L"LineBegin", 8);
  EXPECT_EQ(LogOf({}), "1\r\n");
  Set(L"LogCounter", 41);
  EXPECT_EQ(LogOf({}), "42\r\n");
  Set(L"LogCounter", -5);
  EXPECT_EQ(LogOf({}), "4294967292\r\n");
  Set(L"LogCounter", -1);
  EXPECT_EQ(LogOf({}), "0\r\n");
  Set(L"LogCounter", 2147483647);
  EXPECT_EQ(LogOf({}), "2147483648\r\n");
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), -2147483647 - 1);
  // Lines count whether or not the counter is shown.
  Set(L"LineBegin", 0);
  EXPECT_EQ(LogOf({}), "\r\n");
  Set(L"LineBegin", 8);
  EXPECT_EQ(LogOf({}), "2147483650\r\n");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), 0);
  EXPECT_EQ(LogOf({}), "1\r\n");
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line.substr(0, line.size() - 2));
  std::string field;
  while (in >> field) out.push_back(field);
  return out;
}

unsigned long long Number(const std::string& s) {
  EXPECT_FALSE(s.empty());
  for (char c : s) EXPECT_TRUE(c >= '0' && c <= '9') << s;
  return std::stoull(s);
}

TEST_F(LogLines, EveryLineBeginFieldInItsPlace) {
  Set(L"LineBegin", -1);
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  const std::vector<std::string> f = Fields(LogOf({L"v"}));
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(f[0], "2004-05-03");
  EXPECT_EQ(f[1], "2004-05-03+09:07:05");
  EXPECT_EQ(f[2], "09:07:05");
  EXPECT_EQ(f[3], "1");
  EXPECT_LT(Number(f[4]), 5000u);     // tick count since the open, ms
  EXPECT_LT(Number(f[5]), 5000u);     // high-resolution ms
  EXPECT_LT(Number(f[6]), 5000000u);  // high-resolution µs
  Number(f[7]);                       // raw counter ticks
  EXPECT_EQ(Number(f[8]), GetCurrentProcessId());
  Number(f[9]);
  Number(f[10]);
  EXPECT_EQ(Number(f[11]), GetCurrentThreadId());
  Number(f[12]);
  Number(f[13]);
  EXPECT_EQ(f[14], "v");
  // Bits that select nothing add nothing.
  Set(L"LineBegin", 2048 | 32768 | 0x40000000);
  EXPECT_EQ(LogOf({L"v"}), "v\r\n");
}

// The CPU-time fields in ms: process kernel and user time since the open,
// thread kernel and user time in all. Time burned before the open (system
// time by page faults, then more user than system time by a spin) keeps each
// field's range apart from the others' and from a wrong baseline; each field
// lies between the system's readings around the open and the line.
TEST_F(LogLines, CpuTimeFieldsAreTheirOwn) {
  ASSERT_TRUE(BurnKernelTime(1000000)) << "no 100 ms of system time within 20 s";
  ASSERT_TRUE(BurnUserTime(2000000)) << "no 200 ms of user time within 20 s";
  Set(L"LineBegin", 512 | 1024 | 8192 | 16384);
  const CpuTimes beforeOpen = ProcessTimesNow();
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  const CpuTimes thread1 = ThreadTimesNow();
  const std::vector<std::string> f = Fields(LogOf({}));
  const CpuTimes thread2 = ThreadTimesNow(), afterLine = ProcessTimesNow();
  ASSERT_EQ(f.size(), 4u);
  constexpr ULONGLONG kMs = 10000;
  const ULONGLONG processKernel = (afterLine.kernel - beforeOpen.kernel) / kMs;
  const ULONGLONG processUser = (afterLine.user - beforeOpen.user) / kMs;
  ASSERT_LT(processKernel, beforeOpen.kernel / kMs);  // since the open is not in all
  ASSERT_LT(processUser, beforeOpen.user / kMs);
  ASSERT_LT(thread2.kernel, thread1.user);  // kernel and user ranges apart
  EXPECT_LE(Number(f[0]), processKernel);
  EXPECT_LE(Number(f[1]), processUser);
  EXPECT_GE(Number(f[2]), thread1.kernel / kMs);
  EXPECT_LE(Number(f[2]), thread2.kernel / kMs);
  EXPECT_GE(Number(f[3]), thread1.user / kMs);
  EXPECT_LE(Number(f[3]), thread2.user / kMs);
}

TEST_F(LogLines, ElapsedFieldsGrowWithTime) {
  Set(L"LineBegin", 16 | 32 | 64 | 128);
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  const std::vector<std::string> a = Fields(LogOf({}));
  Sleep(50);
  const std::vector<std::string> b = Fields(LogOf({}));
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_GE(Number(b[0]) - Number(a[0]), 30u);
  EXPECT_GE(Number(b[1]) - Number(a[1]), 40u);
  EXPECT_LT(Number(b[1]) - Number(a[1]), 5000u);
  EXPECT_GE(Number(b[2]) - Number(a[2]), 40000u);
  EXPECT_GT(Number(b[3]), Number(a[3]));
}

TEST_F(LogLines, MicrosecondCounter) {
  CallResult first = Get(log_.get(), L"micshrCounter");
  ASSERT_EQ(first.hr, S_OK);
  ASSERT_EQ(V_VT(first.value.get()), VT_CY);
  Sleep(20);
  CY second{};
  ASSERT_EQ(vt_->get_micshrCounter(&second), S_OK);
  const LONGLONG microseconds = (second.int64 - V_CY(first.value.get()).int64) / 10000;
  EXPECT_GE(microseconds, 15000);
  EXPECT_LT(microseconds, 5000000);
}

TEST_F(LogLines, LogThroughTheVtable) {
  Set(L"LineBegin", 0);
  UniqueSafeArray values(Variants({L"a b", 2, Arg::Null()}));
  ASSERT_EQ(vt_->Log(values.get()), S_OK);
  values.reset();
  EXPECT_EQ(TakeLine(), "a+b 2 -N\r\n");
  values.reset(Variants({L"x", L"y"}, 1));
  ASSERT_EQ(vt_->Log(values.get()), S_OK);
  values.reset();
  EXPECT_EQ(TakeLine(), "x y\r\n");
  ASSERT_EQ(vt_->Log(nullptr), S_OK);
  EXPECT_EQ(TakeLine(), "\r\n");
  const UniqueBstr line(SysAllocString(L"text"));
  ASSERT_EQ(vt_->LogLine(line.get()), S_OK);
  ASSERT_EQ(vt_->LogLine(nullptr), S_OK);
  EXPECT_EQ(TakeLine(), "text\r\n\r\n");
}

TEST_F(LogLines, LogThroughDispatchFollowsReferencesAndKeepsTheCallersValues) {
  Set(L"LineBegin", 0);
  UniqueVariant text;
  V_VT(text.get()) = VT_BSTR;
  V_BSTR(text.get()) = SysAllocString(L"by ref");
  VARIANT outer;
  V_VT(&outer) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&outer) = text.get();
  EXPECT_EQ(LogOf({Arg::Ref(text.get()), 1, Arg::Ref(&outer)}), "by+ref 1 by+ref\r\n");
  EXPECT_EQ(V_VT(text.get()), VT_BSTR);
  EXPECT_STREQ(V_BSTR(text.get()), L"by ref");
  // A reference that leads back to itself is not followed forever.
  VARIANT loop;
  V_VT(&loop) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&loop) = &loop;
  EXPECT_EQ(LogOf({Arg::Ref(&loop), L"after"}), "-? after\r\n");
}

TEST_F(LogLines, LogDispatchRules) {
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"Log");
  ASSERT_EQ(log_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  VARIANT arg;
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 5;
  DISPID named = 0;
  DISPPARAMS params = {&arg, &named, 1, 1};
  EXPECT_EQ(log_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(log_->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  Set(L"LineBegin", 0);
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(log_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
  EXPECT_EQ(TakeLine(), "\r\n");
}

TEST_F(LogLines, ARefusedOpenWritesAndCountsNothing) {
  Set(L"LineBegin", 8);
  EXPECT_EQ(LogOf({L"a"}), "1 a\r\n");
  // A folder of the file's name cannot be opened as the file.
  ASSERT_TRUE(CreateDirectoryA((Folder() + "taken.log").c_str(), nullptr));
  UseTemplate(L"taken.log");
  CallResult r = Method(log_.get(), L"Log", {L"b"});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode & 0xFFFF0000, static_cast<HRESULT>(0x80070000)) << std::hex << r.scode;
  EXPECT_EQ(r.description, SystemMessage(r.scode & 0xFFFF));
  EXPECT_EQ(r.source, L"Corvane.LogFile");
  EXPECT_EQ(V_BOOL(Get(log_.get(), L"IsOpen").value.get()), VARIANT_FALSE);
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), 1);
  UseTemplate(L"lines.log");
  EXPECT_EQ(LogOf({L"c"}), "1 c\r\n");
}

}  // namespace
}  // namespace corvane::test
