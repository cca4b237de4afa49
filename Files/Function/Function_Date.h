// Dates and times as game code keeps them: reals counting days since 1899-12-30 00:00 UTC, the
// fraction being the UTC time of day. Values made from the clock sit in the middle of their
// second, so converting back truncates onto that second.
#pragma once
#include <cstdint>

// (t + 0.5) / 86400 + 25569 for Unix seconds t.
double Date_FromUnixTime(int64_t t);
// The second that holds the value; a value below 25569 counts days from 1970-01-01 instead.
int64_t Date_ToUnixTime(double x);
// Seconds counted from 1970-01-01 (no 25569 offset) and back.
int64_t Time_ToSeconds(double x);
double Time_FromSeconds(int64_t t);
bool Date_IsLeapYear(int64_t year);

// The 48 date built-ins, which close the miscellaneous family.
void InitDateFunctions();
