// ZLib's failure table: the messages and codes that its reference page
// (docs/reference/ZLib.md) lists, one row each. zlib's own result codes
// become 0x80040000 + the (negative) code; system errors are the frame's
// described form (frame/errors.h).
#pragma once

#include <zlib.h>

#include "frame/errors.h"

namespace corvane::zlib_failures {

// Convert, Compress and UnCompress: zlib's own codes.
inline constexpr FailureRow kZLibVersion{"ZLib version error.", LibCode(Z_VERSION_ERROR)};
inline constexpr FailureRow kZLibBuffer{"ZLib buffer error.", LibCode(Z_BUF_ERROR)};
inline constexpr FailureRow kZLibMemory{"ZLib memory error.", LibCode(Z_MEM_ERROR)};
inline constexpr FailureRow kZLibData{"ZLib data error.", LibCode(Z_DATA_ERROR)};

// CompressAs and UnCompressAs.
inline constexpr FailureRow kUnknownCompressFormat{
    "Unknown format: compress as zfZLib (0), zfGZip (1) or zfDeflate (2).", E_INVALIDARG};
inline constexpr FailureRow kUnknownFormat{
    "Unknown format: use zfZLib (0), zfGZip (1), zfDeflate (2) or zfAuto (3).", E_INVALIDARG};
inline constexpr FailureRow kBadLevel{"The compression level must be from -1 to 9.", E_INVALIDARG};
inline constexpr FailureRow kNotZLib{"The data is not a zlib stream.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kNotGZip{"The data is not in the gzip format.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kNeitherFormat{
    "The data is neither a zlib stream nor in the gzip format.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kCorrupt{"The compressed data is corrupt.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kCheckValue{
    "The check value does not match the data: the data is damaged.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kTrailingBytes{"Other bytes follow the end of the compressed data.",
                                           LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kNeedsDictionary{
    "The stream needs a preset dictionary, which is not supported.", LibCode(Z_DATA_ERROR)};
inline constexpr FailureRow kCutShort{"The compressed data ends before the end of the stream.",
                                      LibCode(Z_BUF_ERROR)};
inline constexpr FailureRow kTooLarge{"The result is larger than the size limit.",
                                      LibCode(Z_BUF_ERROR)};

}  // namespace corvane::zlib_failures
