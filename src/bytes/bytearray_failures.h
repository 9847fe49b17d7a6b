// ByteArray's failure table: the messages and codes that its reference page
// (docs/reference/ByteArray.md) lists, one row each. Members fail with
// Fail(kIndexOutOfBounds); a row whose code is the value's type takes it with
// WithCode, a row whose message says what was refused takes it with
// WithMessage.
#pragma once

#include "frame/errors.h"

namespace corvane::bytearray_failures {

inline constexpr FailureRow kIndexOutOfBounds{"Index out of bounds.", kOperationFailed};
inline constexpr FailureRow kArrayNotCreated{"Safe array could not be created.", kOperationFailed};
inline constexpr FailureRow kArrayNotChanged{"Safe array could not be changed.", kOperationFailed};
inline constexpr FailureRow kShortWrite{
    "Error write to file. Number of writted bytes different from length of array.",
    kOperationFailed};
inline constexpr FailureRow kInsufficientMemory{"Insufficient memory.", kLimitReached};
// 0x80040000 + the VARTYPE of the value.
inline constexpr FailureRow kUnknownArrayType{"Unknown array type.", kOperationFailed};
inline constexpr FailureRow kUnknownValueType{"Unknown value type.", kOperationFailed};
inline constexpr FailureRow kUnknownKeyType{"Unknown key type.", kOperationFailed};
// Text of a key with a character that the code page lacks.
inline constexpr FailureRow kKeyNotRepresentable{
    "The key text has a character that the code page cannot represent. Give the key as bytes "
    "or set CharSet to \"utf-8\".",
    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)};
inline constexpr FailureRow kUnknownCharSet{"Unknown character set.", E_INVALIDARG};
inline constexpr FailureRow kUnknownAlgorithm{
    "Unknown digest algorithm. Known are MD5, SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 and "
    "Adler-32.",
    E_INVALIDARG};
inline constexpr FailureRow kNoHmac{
    "HMAC needs one of the hash algorithms MD5, SHA-1, SHA-256, SHA-384 or SHA-512.", E_INVALIDARG};
// HRESULT_FROM_NT of the cryptography API's status.
inline constexpr FailureRow kNotComputed{"The digest could not be computed.", E_FAIL};
// ReadFrom's Start that is no whole number.
inline constexpr FailureRow kBadStart{
    "Start must be a whole number: the 1-based position of the first byte to read.", E_INVALIDARG};
// The message says which character of the text was refused, and where.
inline constexpr FailureRow kRefusedText{"", E_INVALIDARG};

}  // namespace corvane::bytearray_failures
