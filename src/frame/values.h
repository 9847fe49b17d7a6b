// Script values as text, bytes and options: the named rules by which every
// member turns an argument into what it works on. Each member keeps its own
// error messages: the rules say what happened, the member says it.
//
// - "text in a code page": UTF-16 text becomes bytes of a code page, never
//   through the system's best-fit mapping (which turns characters into
//   look-alikes); a character the code page lacks is either replaced by the
//   code page's default character or refused. The other way, bytes of a code
//   page become a string; bytes that stand for no character are either
//   replaced or refused, by the same rule.
// - "bytes from a string, array or ByteArray": the bytes of a value, read
//   where they are (a byte array's or a ByteArray object's data are not
//   copied; a string is converted into a buffer of the rule's own).
// - "references": a reference to a variant stands for the variant.
// - "optional": an argument left out, given as Empty or given as Null.
// - "call the type information again with rewritten arguments": see
//   frame/dispatch.h.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "frame/raii.h"

namespace corvane {

// References -----------------------------------------------------------------

// The library's one rule for references: follows VT_BYREF|VT_VARIANT
// references to the variant they refer to. A null reference, and a chain
// longer than any real one (a reference to itself), stop at that reference:
// every member then takes it as a value of a type of its own (one that it
// refuses, ignores or cannot convert, as it does any other such type).
inline const VARIANT* Deref(const VARIANT* v) {
  for (int depth = 0; depth < 64 && v && V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v);
       ++depth) {
    v = V_VARIANTREF(v);
  }
  return v;
}

// Optional ----------------------------------------------------------------

// An argument left out: none at all, or the marker (an error value
// DISP_E_PARAMNOTFOUND) that hosts pass for a skipped optional argument.
bool IsLeftOut(const VARIANT* value);
// The marker itself, for a member that passes an argument on as left out.
VARIANT LeftOutMarker();
// Empty or Null: some members take these as a left-out argument too (JScript
// has no other way to leave out an argument before the last).
bool IsEmptyOrNull(const VARIANT* value);
// Left out, Empty or Null (references to a variant followed).
bool IsAbsent(const VARIANT* value);

// Text in a code page -------------------------------------------------------

// What becomes of a character that the code page cannot represent, and of
// bytes that stand for no character of the code page.
enum class Unrepresentable {
  // The code page's default character takes its place ("?" in the Windows
  // and ISO code pages); in UTF-8 an unpaired surrogate becomes U+FFFD.
  // Bytes become the system's replacement (U+FFFD, or the code page's own).
  kReplace,
  // The conversion fails with ERROR_NO_UNICODE_TRANSLATION.
  kRefuse,
};

// Converts length UTF-16 units of text to bytes of codePage (0 the ANSI, 1
// the OEM code page, any other number that page), never by best fit. With
// out null or room 0 it only counts. Returns the byte count; 0 with *error
// set when it fails: ERROR_INSUFFICIENT_BUFFER (room too small),
// ERROR_NO_UNICODE_TRANSLATION (a refused character) or the system's code
// (a code page it cannot convert with). An empty text gives 0 and error 0.
// replacement: a one-byte character of the caller's to replace with in
// place of the code page's default (not for UTF-7 and UTF-8).
int TextToCodePage(UINT codePage, const wchar_t* text, int length, Unrepresentable rule, char* out,
                   int room, DWORD* error, const char* replacement = nullptr);

// The same into a string of its own; returns 0 or the error.
DWORD TextToCodePage(UINT codePage, const wchar_t* text, int length, Unrepresentable rule,
                     std::string* out);

// Converts count bytes of codePage (0 the ANSI, 1 the OEM code page, any
// other number that page) to a new string in *out: an empty one for count
// 0. Returns 0, or the error with *out null: ERROR_NOT_ENOUGH_MEMORY,
// ERROR_NO_UNICODE_TRANSLATION (refused bytes; code pages that take no
// flags always replace) or the system's code (a code page it cannot convert
// with). Never more characters than bytes for nearly every code page: the
// string is made once at that size and shortened.
DWORD TextFromCodePage(UINT codePage, const char* bytes, int count, Unrepresentable rule,
                       BSTR* out);

// Bytes from a string, array or ByteArray ------------------------------------

// Answered to QueryInterface (with IID_IHeldBytes only) by the library's own
// objects that hold bytes: the rules read their data in place.
struct IHeldBytes : IUnknown {
  // The data array (one dimension of bytes), or null when there is none.
  // Valid while the object lives and is not changed.
  virtual SAFEARRAY* STDMETHODCALLTYPE HeldBytes() = 0;
};
extern const IID IID_IHeldBytes;

// Which values a member takes as bytes.
struct ByteRules {
  // Strings: text in this code page, with this rule for characters it lacks.
  UINT codePage = CP_ACP;
  Unrepresentable unrepresentable = Unrepresentable::kReplace;
  // A byte array given by reference (VT_BYREF | VT_ARRAY | VT_UI1).
  bool arrayByReference = false;
  // A byte-array variant without an array: no bytes (else not taken).
  bool nullArrayIsEmpty = false;
  // Objects: the library's own byte holders are read in place; other
  // objects that answer this interface give their default value. Null:
  // objects are not taken.
  const IID* objects = nullptr;
  // Values of other types become text with the platform's conversion.
  bool othersAsText = false;
  // The bytes are a secret: the rule's own copies are wiped when it ends.
  bool secret = false;
};

// The bytes of one value, valid while this object lives (it holds the
// array's data access and the object that owns them).
class ValueBytes {
 public:
  ValueBytes() = default;
  ValueBytes(const ValueBytes&) = delete;
  ValueBytes& operator=(const ValueBytes&) = delete;
  ~ValueBytes();

  // S_OK: data() and size() hold the bytes. S_FALSE: the rules do not take
  // a value of this type (type() tells which, for the member's message).
  // Otherwise the failure: HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)
  // for a refused character, the system's error of a failed conversion, an
  // object's own failure.
  HRESULT Read(const VARIANT* value, const ByteRules& rules);

  const BYTE* data() const { return data_; }
  size_t size() const { return size_; }
  // The value's type (references to a variant followed).
  VARTYPE type() const { return type_; }

 private:
  // A value that is no object: a string, a byte array or, where the rules
  // say so, any value as text.
  HRESULT ReadPlain(const VARIANT* value, const ByteRules& rules);
  HRESULT ReadArray(SAFEARRAY* array);
  HRESULT ReadText(const wchar_t* text, size_t length, const ByteRules& rules);
  HRESULT ReadObject(IUnknown* object, const ByteRules& rules);
  void Wipe();

  const BYTE* data_ = nullptr;
  size_t size_ = 0;
  VARTYPE type_ = VT_EMPTY;
  bool secret_ = false;
  std::optional<SafeArrayData> access_;
  ComPtr<IHeldBytes> holder_;
  UniqueVariant inner_;  // an object's default value
  UniqueVariant text_;   // a value as text
  char inline_[256];     // short texts
  std::string converted_;
};

}  // namespace corvane
