// ZipArchive's failure table: the messages and codes that its reference
// page (docs/reference/ZipArchive.md) lists. Messages that quote an entry or
// a file name are composed where they arise (ziparchive.cpp, FailText).
#pragma once

#include "frame/errors.h"

namespace corvane {

// Codes of the archive's own failures.
constexpr HRESULT kZipNoEntry = LibCode(1);    // 0x80040001: no such position or name
constexpr HRESULT kZipState = LibCode(2);      // 0x80040002: not open (for this)
constexpr HRESULT kZipData = LibCode(-3);      // 0x8003FFFD: damaged or unsupported data
constexpr HRESULT kZipUnsafe = LibCode(0x10);  // 0x80040010: an unsafe entry name
constexpr HRESULT kZipLimit = LibCode(0x11);   // 0x80040011: an expansion limit
constexpr HRESULT kZipExists = LibCode(0x12);  // 0x80040012: the file exists

}  // namespace corvane

namespace corvane::zip_failures {

inline constexpr FailureRow kEmptyFileName{"The file name is empty.", E_INVALIDARG};
inline constexpr FailureRow kBadLevel{"The compression level must be from -1 to 9.", E_INVALIDARG};
inline constexpr FailureRow kEmptyFolderName{"The folder name is empty.", E_INVALIDARG};
inline constexpr FailureRow kBadRecursive{"Recursive must be True or False.", DISP_E_TYPEMISMATCH};
inline constexpr FailureRow kBadData{"Data must be a byte array, a ByteArray or text.",
                                     DISP_E_TYPEMISMATCH};
inline constexpr FailureRow kNotReading{"No archive is open for reading: call Open first.",
                                        kZipState};
inline constexpr FailureRow kNotWriting{"No archive is open for writing: call Create first.",
                                        kZipState};
inline constexpr FailureRow kAlreadyOpen{"An archive is already open: call Close first.",
                                         kZipState};
inline constexpr FailureRow kBadIndex{"Give an entry's position (1 to Count) or its name.",
                                      DISP_E_TYPEMISMATCH};
inline constexpr FailureRow kIndexOutOfBounds{"Index out of bounds.", kZipNoEntry};
inline constexpr FailureRow kBadMaxRatio{"MaxRatio must be 0 (no limit) or more.", E_INVALIDARG};
inline constexpr FailureRow kBadMaxTotalSize{
    "MaxTotalSize must be 0 (no limit) or a number of bytes.", E_INVALIDARG};
inline constexpr FailureRow kEmptyDestination{"The destination is empty.", E_INVALIDARG};
inline constexpr FailureRow kTotalTooLarge{
    "The archive's entries are larger than MaxTotalSize allows.", kZipLimit};

}  // namespace corvane::zip_failures
