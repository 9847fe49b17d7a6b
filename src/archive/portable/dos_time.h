// MS-DOS date and time fields (local time, two-second steps, 1980-2107) and
// their parts.
#pragma once

#include <cstdint>

namespace corvane::zip {

struct TimeParts {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Times before 1980 become 1980-01-01 00:00:00, after 2107 the last DOS time.
void ToDosTime(const TimeParts& parts, uint16_t* dosDate, uint16_t* dosTime);
TimeParts FromDosTime(uint16_t dosDate, uint16_t dosTime);

}  // namespace corvane::zip
