/*
 * Builds and writes the trace lines. ReadSetting runs once at load and sets g_on and the file path
 * from the environment. A Call records the local time and a performance-counter reading when it is
 * constructed. Finish then joins the time, the thread, the member name found through the class's
 * TypeInfoCache, the kind of call, the argument types and the result into one line. Append opens
 * the file, writes that line with a single WriteFile call and closes it again, so nothing stays
 * open between calls.
 */
#include "frame/trace.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "frame/names.h"
#include "frame/portable/utf8.h"
#include "frame/raii.h"
#include "frame/typeinfo.h"

namespace corvane::trace {

bool g_on = false;

namespace {

std::wstring& TraceFile() {
  static std::wstring path;
  return path;
}

// A VARTYPE as its name without the VT_ prefix (ARRAY|UI1, BYREF|VARIANT).
std::string TypeName(VARTYPE vt) {
  // The table is indexed by the base VARTYPE from 0 (VT_EMPTY) to 23 (VT_UINT), and slot 15 prints
  // as its number. A base past the table prints in decimal, so VT_RECORD (36) shows as "36", and
  // 0x2011 shows as "ARRAY|UI1".
  static const char* const kBase[] = {"EMPTY",   "NULL",    "I2",      "I4",       "R4",    "R8",
                                      "CY",      "DATE",    "BSTR",    "DISPATCH", "ERROR", "BOOL",
                                      "VARIANT", "UNKNOWN", "DECIMAL", "15",       "I1",    "UI1",
                                      "UI2",     "UI4",     "I8",      "UI8",      "INT",   "UINT"};
  std::string name;
  if (vt & VT_ARRAY) name += "ARRAY|";
  if (vt & VT_BYREF) name += "BYREF|";
  const VARTYPE base = vt & VT_TYPEMASK;
  if (base < sizeof kBase / sizeof kBase[0]) return name + kBase[base];
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(base));
  return name + number;
}

const char* HowCalled(WORD flags) {
  // The flags are tested from putref down to get. A call that carries both the method and the
  // property-get bits shows as "method/get".
  if (flags & DISPATCH_PROPERTYPUTREF) return "putref";
  if (flags & DISPATCH_PROPERTYPUT) return "put";
  if (flags & DISPATCH_METHOD) return (flags & DISPATCH_PROPERTYGET) ? "method/get" : "method";
  if (flags & DISPATCH_PROPERTYGET) return "get";
  return "?";
}

std::string Utf8(const wchar_t* text) {
  std::string out;
  if (text) {
    // Unpaired surrogates are replaced rather than refused, so a malformed name still shows. A
    // null text gives an empty string.
    utf8::Encode(reinterpret_cast<const char16_t*>(text), std::wcslen(text),
                 utf8::LoneSurrogate::kReplace, &out);
  }
  return out;
}

// "IByteArray.Mid", or the id in hexadecimal where no name is found.
std::string MemberName(TypeInfoCache& types, LCID lcid, DISPID id) {
  ITypeInfo* info = nullptr;
  std::string text;
  // Load adds no reference to info, so nothing is released here.
  if (SUCCEEDED(types.Load(lcid, &info))) {
    UniqueBstr itf;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, itf.put(), nullptr, nullptr, nullptr))) {
      text = Utf8(itf.get());
    }
    UniqueBstr member;
    UINT count = 0;
    if (SUCCEEDED(info->GetNames(id, member.put(), 1, &count)) && count == 1) {
      return text + "." + Utf8(member.get());
    }
  }
  char number[24];
  // The interface name stays as a prefix even when the member has no name. Id 5 gives
  // "IByteArray.#0x5", or ".#0x5" when there is no type information. A negative id such as -4
  // prints as 0xFFFFFFFC.
  std::snprintf(number, sizeof number, ".#0x%lX", static_cast<unsigned long>(id));
  return text + number;
}

void Append(const std::string& line) {
  const NameText name(TraceFile());
  // The file is opened again for every line. OPEN_ALWAYS creates it on first use, and
  // FILE_APPEND_DATA puts each write at its end. Full sharing lets other threads and processes
  // append while readers follow the file.
  UniqueHandle file(CreateFileW(name.get(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // a trace that cannot be written is left out
  DWORD written = 0;
  WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void ReadSetting() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetEnvironmentVariableW(L"CORVANE_TRACE", path, MAX_PATH + 1);
  // A value of 1 to MAX_PATH characters turns tracing on. A longer value makes the call return the
  // size it needs, which is above MAX_PATH, so tracing stays off, as it does when the variable is
  // unset or empty.
  g_on = length > 0 && length <= MAX_PATH;
  if (g_on) TraceFile().assign(path, length);
}

Call::Call(TypeInfoCache& types, LCID lcid, DISPID id, WORD flags, const DISPPARAMS* params)
    : types_(types), lcid_(lcid), id_(id), flags_(flags), params_(params) {
  GetLocalTime(&began_);
  // The local time only dates the line; the duration comes from the performance counter.
  QueryPerformanceCounter(&start_);
}

void Call::Finish(HRESULT hr, const EXCEPINFO* excep) {
  LARGE_INTEGER end, frequency;
  QueryPerformanceCounter(&end);
  QueryPerformanceFrequency(&frequency);
  // Counter ticks times 1000, divided by ticks per second, give milliseconds; 12,000 ticks at
  // 10,000,000 per second give 1.2 ms. A zero frequency gives 0 rather than a division by zero.
  const double milliseconds = frequency.QuadPart
                                  ? static_cast<double>(end.QuadPart - start_.QuadPart) * 1000.0 /
                                        static_cast<double>(frequency.QuadPart)
                                  : 0.0;
  char head[96];
  std::snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u [thread 0x%lx] ",
                began_.wYear, began_.wMonth, began_.wDay, began_.wHour, began_.wMinute,
                began_.wSecond, began_.wMilliseconds, GetCurrentThreadId());
  std::string line = head + MemberName(types_, lcid_, id_) + " " + HowCalled(flags_) + " (";
  // Arguments arrive last to first.
  const UINT count = params_ ? params_->cArgs : 0;
  for (UINT i = 0; i < count; ++i) {
    if (i) line += ", ";
    // Index count - 1 - i walks the arguments in script order: with two arguments, i = 0 reads
    // rgvarg[1], the first one written.
    line += TypeName(V_VT(&params_->rgvarg[count - 1 - i]));
  }
  char tail[80];
  // The EXCEPINFO's scode is added only for DISP_E_EXCEPTION and only when the caller passed a
  // structure.
  if (hr == DISP_E_EXCEPTION && excep) {
    std::snprintf(tail, sizeof tail, ") -> 0x%08lX (0x%08lX) %.3f ms\r\n",
                  static_cast<unsigned long>(hr), static_cast<unsigned long>(excep->scode),
                  milliseconds);
  } else {
    std::snprintf(tail, sizeof tail, ") -> 0x%08lX %.3f ms\r\n", static_cast<unsigned long>(hr),
                  milliseconds);
  }
  Append(line + tail);
}

}  // namespace corvane::trace
