/*
 * Converts between calendar parts and the two 16-bit DOS fields. The date holds years since 1980
 * in bits 9-15, the month in 5-8 and the day in 0-4. The time holds the hour in 11-15, the minute
 * in 5-10 and halved seconds in 0-4.
 */
#include "archive/portable/dos_time.h"

namespace corvane::zip {

void ToDosTime(const TimeParts& parts, uint16_t* dosDate, uint16_t* dosTime) {
  if (parts.year < 1980) {
    *dosDate = (1 << 5) | 1;
    *dosTime = 0;
    return;
  }
  if (parts.year > 2107) {
    *dosDate = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);
    *dosTime = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
    return;
  }
  *dosDate = static_cast<uint16_t>((parts.year - 1980) << 9 | parts.month << 5 | parts.day);
  *dosTime = static_cast<uint16_t>(parts.hour << 11 | parts.minute << 5 | parts.second / 2);
}

TimeParts FromDosTime(uint16_t dosDate, uint16_t dosTime) {
  TimeParts parts;
  parts.year = 1980 + (dosDate >> 9);
  parts.month = dosDate >> 5 & 0x0F;
  parts.day = dosDate & 0x1F;
  parts.hour = dosTime >> 11;
  parts.minute = dosTime >> 5 & 0x3F;
  parts.second = (dosTime & 0x1F) * 2;
  return parts;
}

}  // namespace corvane::zip
