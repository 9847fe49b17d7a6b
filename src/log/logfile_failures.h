// LogFile's failure table: the messages and codes that its reference page
// (docs/reference/LogFile.md) lists, one row each. System errors are the
// frame's described form (frame/errors.h).
#pragma once

#include "frame/errors.h"

namespace corvane::logfile_failures {

inline constexpr FailureRow kNoTemplate{
    "Template for filename must be specified. (property TemplateFileName)", kOperationFailed};
inline constexpr FailureRow kBadTemplate{"Could not convert Template to FileName",
                                         kOperationFailed};
// A line that passes one of the composer's limits: nothing of it is written.
inline constexpr FailureRow kTooDeep{
    "Arrays nested more than 64 deep cannot be logged; the line was not written.", kLimitReached};
inline constexpr FailureRow kTooManyValues{
    "A line cannot hold more than 16777216 values (array members included); the line was not "
    "written.",
    kLimitReached};
inline constexpr FailureRow kTooLong{
    "A line cannot be longer than 4294967295 bytes; the line was not written.", kLimitReached};

inline constexpr FailureRow kUnknownCodePage{
    "CodePage must be 0 (the ANSI code page) or 65001 (UTF-8).", E_INVALIDARG};

}  // namespace corvane::logfile_failures
