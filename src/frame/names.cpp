/*
 * Builds the descriptions that refuse a name holding a NUL or longer than the system takes, tests
 * for an inner NUL, and copies a name back into a BSTR. Each refusal formats a 160-byte message
 * around the kind's text and raises it through Fail with E_INVALIDARG.
 */
#include "frame/names.h"

#include <cstdio>
#include <cwchar>

#include "frame/errors.h"

namespace corvane {

namespace {
const char* KindText(NameKind kind) {
  switch (kind) {
    case NameKind::FileName:
      return "file name";
    case NameKind::ProgramName:
      return "program name";
    case NameKind::CommandLine:
      return "command line";
    case NameKind::Folder:
      return "current folder";
    case NameKind::EnvironmentEntry:
      return "environment entry";
    case NameKind::ProfileName:
      return "section or key name";
    case NameKind::UserName:
      return "user name";
    case NameKind::Domain:
      return "domain";
    case NameKind::Password:
      return "password";
    case NameKind::FolderName:
      return "folder name";
    case NameKind::EntryName:
      return "name in the archive";
    case NameKind::Pattern:
      return "pattern";
  }
  // Reached only for a value outside the listed kinds.
  return "name";
}
}  // namespace

bool HoldsNul(const wchar_t* text, std::size_t length) {
  // A null text holds no NUL, whatever length says.
  return text && std::wmemchr(text, L'\0', length) != nullptr;
}

HRESULT RefuseNul(REFCLSID clsid, NameKind kind) {
  char message[160];
  std::snprintf(message, sizeof message,
                "The %s holds a NUL character (Chr(0)), which would end it early; nothing was "
                "done.",
                KindText(kind));
  return Fail(clsid, FailureRow{message, E_INVALIDARG});
}

HRESULT RefuseLongName(REFCLSID clsid, NameKind kind, std::size_t limit) {
  char message[160];
  std::snprintf(message, sizeof message,
                "The %s is longer than the %u characters that the system takes; nothing was done.",
                KindText(kind), static_cast<unsigned>(limit));
  return Fail(clsid, FailureRow{message, E_INVALIDARG});
}

BSTR BstrFromName(const wchar_t* text, std::size_t length) {
  // npos measures text up to its NUL; a null text counts as length 0.
  if (length == std::wstring::npos) length = text ? std::wcslen(text) : 0;
  // A null text becomes an empty string, so the result is null only when allocation fails.
  return SysAllocStringLen(text ? text : L"", static_cast<UINT>(length));
}

}  // namespace corvane
