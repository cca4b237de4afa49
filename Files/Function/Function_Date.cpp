// The date built-ins. Calendar fields are the local-time breakdown of a value's second, and
// changed fields go back through the local-time normalisation. Both keep to the range the
// player has always had, 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC: outside it a second
// has no breakdown (getters answer 0, strings are empty) and normalising answers -1.
#include "Files/Function/Function_Date.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"

namespace {

// Implements the date_* built-ins on values that count days, with the time of day as the fraction.
// A routine turns such a value into whole seconds, breaks these into calendar fields, reads or
// changes the fields, and converts back when it answers a date. Two readings of a value run side
// by side: the date reading takes off the days before 1970, the time reading does not, and a
// routine must convert back the way it came. Nothing is kept between calls, and the built-ins
// become reachable through InitDateFunctions.
constexpr int64_t kLastSecond = 32535215999;  // 3000-12-31 23:59:59 UTC
// Also the dividing line in Date_ToUnixTime: a value below it is taken as a bare time or day count
// starting at 1970.
constexpr double kUnixDay = 25569.0;          // 1970-01-01 in date values
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// month0 must be 0 to 11, as it indexes the table unchecked; ValidDay tests the month before
// calling for that reason. February 2024 gives 29, February 2023 gives 28.
int MonthLength(int64_t year, int month0) {
    return month0 == 1 && Date_IsLeapYear(year) ? 29 : kMonthDays[month0];
}

// The range test comes before localtime_r, so the limits are in UTC seconds while the fields are
// local: second 0 west of UTC breaks down to 31 December 1969. On false, out must not be read.
bool Breakdown(int64_t t, std::tm* out) {
    if (t < 0 || t > kLastSecond) return false;
    std::time_t tt = static_cast<std::time_t>(t);
    return localtime_r(&tt, out) != nullptr;
}

// Fields worked out in 64 bits (game numbers may be anything) back to Unix seconds, -1 when
// they do not fit or fall outside the range.
struct Fields {
    // The order matters, because the creators and FromTm fill this struct by position.
    int64_t year = 0, mon = 0, mday = 0, hour = 0, min = 0, sec = 0;  // year - 1900, month 0-11
    int isdst = -1;
};
// Carries tm_isdst along, where the creators pass -1. The later mktime then reads the changed
// fields with that daylight-saving state, so a summer date moved into winter can come out with its
// wall clock an hour different.
Fields FromTm(const std::tm& t) {
    return {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst};
}
// Relies on mktime to carry fields that run over: month index 12 becomes January of the next year,
// and day 0 the last day of the month before. Callers must test for a negative answer or pass it
// to Date_FromUnixTime as the failure value.
int64_t Normalise(const Fields& f) {
    const int64_t v[6] = {f.year, f.mon, f.mday, f.hour, f.min, f.sec};
    // Checked before the casts below, which would otherwise cut a huge field down to some
    // unrelated number that looks usable.
    for (int64_t x : v)
        if (x < INT32_MIN || x > INT32_MAX) return -1;
    std::tm t{};
    t.tm_year = static_cast<int>(f.year);
    t.tm_mon = static_cast<int>(f.mon);
    t.tm_mday = static_cast<int>(f.mday);
    t.tm_hour = static_cast<int>(f.hour);
    t.tm_min = static_cast<int>(f.min);
    t.tm_sec = static_cast<int>(f.sec);
    t.tm_isdst = f.isdst;
    std::time_t r = std::mktime(&t);
    // A negative result covers both mktime's own failure answer of -1 and moments before 1970.
    if (r < 0 || r > kLastSecond) return -1;
    return static_cast<int64_t>(r);
}

// Answers 64 bits so that the callers' offsets (year - 1900, month - 1) and the factor of 7 for
// weeks are worked out wide, leaving the range check to Normalise.
inline int64_t Int(const ScriptValue* a, int i) { return Real_ToInt(a[i].val); }

bool DateFields(double x, std::tm* t) { return Breakdown(Date_ToUnixTime(x), t); }
// Does not take off the days before 1970. A full date therefore lands 25569 days later than its
// real day, but as that is a whole number of days the UTC time of day is the same.
bool TimeFields(double x, std::tm* t) { return Breakdown(Time_ToSeconds(x), t); }

// Seconds since 1 January 00:00 of the fields' year, in 32-bit arithmetic as always.
int32_t SecondsOfYear(int64_t year, int month0, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (year < 0) return 0;
    int32_t before = 0;
    for (int m = 0; m < month0 && m < 12; ++m) before += MonthLength(year, m);
    return (((before + day - 1) * 24 + hour) * 60 + minute) * 60 + second;
}

void Set(ScriptValue* r, double d) { ScriptValue_SetReal(r, d); }

// ---- current and created values -------------------------------------------------------------
void F_Current(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    Set(r, Date_FromUnixTime(static_cast<int64_t>(std::time(nullptr))));
}

// The creators leave daylight saving to the normalisation, so the fields given are the wall
// clock that the getters read back, summer or winter.
void F_CreateDateTime(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // Fields out of range are carried and not refused: 31 April 2023 becomes 1 May, and month 13
    // becomes January of the next year. Only a result outside the supported range gives the
    // failure value.
    Fields f{Int(a, 0) - 1900, Int(a, 1) - 1, Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5), -1};
    Set(r, Date_FromUnixTime(Normalise(f)));
}
void F_CreateDate(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Fields f{Int(a, 0) - 1900, Int(a, 1) - 1, Int(a, 2), 0, 0, 0, -1};
    Set(r, Date_FromUnixTime(Normalise(f)));
}
// The time getters read a value as seconds from 1970-01-01 in local time, so the time is made
// on that day; where the local clock is ahead of UTC its early hours are still 1969 in UTC,
// and the next day stands in.
void F_CreateTime(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Fields f{70, 0, 1, Int(a, 0), Int(a, 1), Int(a, 2), -1};
    int64_t t = Normalise(f);
    // With a clock two hours ahead of UTC, 01:00 on 1 January is second -3600 and is refused;
    // 01:00 on 2 January is second 82800, which the time getters read back as 01:00.
    if (t < 0) {
        f.mday = 2;
        t = Normalise(f);
    }
    Set(r, t < 0 ? Date_FromUnixTime(-1) : Time_FromSeconds(t));
}

// ---- validity ----------------------------------------------------------------------------
// Every argument a real holding a whole 32-bit number.
bool Whole(int argc, int want, const ScriptValue* a, int64_t* v) {
    if (argc != want) return false;
    for (int i = 0; i < want; ++i) {
        if (ScriptValue_IsString(&a[i])) return false;
        int32_t n = Real_Truncate(a[i].val);
        // Comparing back refuses fractions and NaN: 2.5 truncates to 2 and differs, and NaN is
        // unequal to everything.
        if (static_cast<double>(n) != a[i].val) return false;
        v[i] = n;
    }
    return true;
}
// The month tests must stay ahead of MonthLength, which indexes by month. Years from 0 up pass, a
// wider span than the creators can represent, so a valid date may still give the failure value
// when created.
bool ValidDay(int64_t y, int64_t m, int64_t d) { return y >= 0 && m >= 1 && m <= 12 && d >= 1 && d <= MonthLength(y, static_cast<int>(m - 1)); }
bool ValidTime(int64_t h, int64_t m, int64_t s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }

void F_ValidDateTime(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    int64_t v[6];
    Set(r, Whole(argc, 6, a, v) && ValidDay(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]) ? 1.0 : 0.0);
}
void F_ValidDate(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    int64_t v[3];
    Set(r, Whole(argc, 3, a, v) && ValidDay(v[0], v[1], v[2]) ? 1.0 : 0.0);
}
void F_ValidTime(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    int64_t v[3];
    Set(r, Whole(argc, 3, a, v) && ValidTime(v[0], v[1], v[2]) ? 1.0 : 0.0);
}

// ---- increments: one field changed, the rest carried by the normalisation with the
// daylight-saving state the breakdown gave ---------------------------------------------------
enum class Field { kYear, kMonth, kDay, kHour, kMinute, kSecond };
// Scale lets weeks reuse the day field with a factor of 7. Hours, minutes and seconds use the time
// reading in both directions, so the whole days of a full date survive: 25569.5 plus one hour
// gives about 25569.54.
template <Field Which, int Scale = 1>
void F_Inc(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    constexpr bool kTime = Which == Field::kHour || Which == Field::kMinute || Which == Field::kSecond;
    std::tm t;
    if (!(kTime ? TimeFields(a[0].val, &t) : DateFields(a[0].val, &t))) {
        Set(r, Date_FromUnixTime(-1));
        return;
    }
    Fields f = FromTm(t);
    int64_t n = Int(a, 1) * Scale;
    switch (Which) {
        case Field::kYear: f.year += n; break;
        // The day of the month is not clamped: 31 January 2023 plus one month is 31 February,
        // which normalises to 3 March.
        case Field::kMonth: f.mon += n; break;
        case Field::kDay: f.mday += n; break;
        case Field::kHour: f.hour += n; break;
        case Field::kMinute: f.min += n; break;
        case Field::kSecond: f.sec += n; break;
    }
    int64_t s = Normalise(f);
    Set(r, s < 0 ? Date_FromUnixTime(-1) : (kTime ? Time_FromSeconds(s) : Date_FromUnixTime(s)));
}

// ---- getters --------------------------------------------------------------------------------
enum class Get { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond, kWeekday, kDayOfYear, kHourOfYear, kMinuteOfYear, kSecondOfYear, kDaysInMonth, kDaysInYear, kLeapYear };
// The field is picked at compile time. Only the plain hour, minute and second use the time
// reading; the of-year counts need the real date and use the date reading.
template <Get What>
void F_Get(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    constexpr bool kTime = What == Get::kHour || What == Get::kMinute || What == Get::kSecond;
    std::tm t;
    if (!(kTime ? TimeFields(a[0].val, &t) : DateFields(a[0].val, &t))) {
        Set(r, 0.0);
        return;
    }
    int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
    double v = 0;
    switch (What) {
        case Get::kYear: v = static_cast<double>(year); break;
        case Get::kMonth: v = t.tm_mon + 1; break;
        // Counts blocks of seven days from 1 January, starting at 0, whatever the weekday: 1 to 7
        // January give 0, 8 January gives 1.
        case Get::kWeek: v = t.tm_yday / 7; break;
        case Get::kDay: v = t.tm_mday; break;
        case Get::kHour: v = t.tm_hour; break;
        case Get::kMinute: v = t.tm_min; break;
        case Get::kSecond: v = t.tm_sec; break;
        // 0 is Sunday and 6 is Saturday, as in tm_wday.
        case Get::kWeekday: v = t.tm_wday; break;
        // The extra day makes the count start at 1: 1 January gives (2 - 1) * 86400 / 86400 = 1.
        // The hour, minute and second counts below start at 0, so 2 January 05:30 is hour 29.
        case Get::kDayOfYear: v = SecondsOfYear(year, t.tm_mon, t.tm_mday + 1, t.tm_hour, t.tm_min, t.tm_sec) / 86400; break;
        case Get::kHourOfYear: v = SecondsOfYear(year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) / 3600; break;
        case Get::kMinuteOfYear: v = SecondsOfYear(year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) / 60; break;
        case Get::kSecondOfYear: v = SecondsOfYear(year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec); break;
        case Get::kDaysInMonth: v = MonthLength(year, t.tm_mon); break;
        case Get::kDaysInYear: v = Date_IsLeapYear(year) ? 366 : 365; break;
        case Get::kLeapYear: v = Date_IsLeapYear(year) ? 1 : 0; break;
    }
    Set(r, v);
}

// ---- spans and comparisons --------------------------------------------------------------------
double Span(const ScriptValue* a) {
    return std::fabs(static_cast<double>(Date_ToUnixTime(a[0].val)) - static_cast<double>(Date_ToUnixTime(a[1].val)));
}
void F_YearSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60 / 60 / 24 / 365.25); }
// 30.4375 is 365.25 / 12, so twelve average months make one average year. The spans are
// fractional: 36 hours is 1.5 days.
void F_MonthSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60 / 60 / 24 / 30.4375); }
void F_WeekSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60 / 60 / 24 / 7); }
void F_DaySpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60 / 60 / 24); }
void F_HourSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60 / 60); }
void F_MinuteSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a) / 60); }
void F_SecondSpan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Span(a)); }

double Compare(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }
// Keeps the sign, as trunc rounds toward zero: -1.25 gives -0.25.
double Frac(double x) { return x - std::trunc(x); }
void F_CompareDateTime(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Compare(a[0].val, a[1].val)); }
// Compares whole days, which change at midnight UTC, since no local breakdown is made.
void F_CompareDate(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Set(r, Compare(Real_Truncate(a[0].val), Real_Truncate(a[1].val)));
}
void F_CompareTime(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Compare(Frac(a[0].val), Frac(a[1].val))); }
void F_DateOf(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Real_Truncate(a[0].val)); }
void F_TimeOf(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Frac(a[0].val)); }

// ---- strings ---------------------------------------------------------------------------------
void Format(ScriptValue* r, bool time, double x, const char* format) {
    std::tm t;
    char buf[1024];
    size_t n = (time ? TimeFields(x, &t) : DateFields(x, &t)) ? std::strftime(buf, sizeof buf, format, &t) : 0;
    // strftime answers 0 when the text does not fit and then leaves the buffer unspecified, so a
    // zero count passes null and never buf.
    ScriptValue_SetStringN(r, n ? buf : nullptr, static_cast<int64_t>(n));
}
void F_DateTimeString(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Format(r, false, a[0].val, "%d/%m/%Y %H:%M:%S"); }
void F_DateString(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Format(r, false, a[0].val, "%d/%m/%Y"); }
void F_TimeString(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Format(r, true, a[0].val, "%H:%M:%S"); }

void F_IsToday(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    std::tm t, now;
    std::time_t clock = std::time(nullptr);
    // The breakdown must succeed before t is read. Both sides are local, so the day changes at
    // local midnight.
    bool same = DateFields(a[0].val, &t) && localtime_r(&clock, &now) && t.tm_year == now.tm_year &&
                t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday;
    Set(r, same ? 1.0 : 0.0);
}

}  // namespace

// The half second keeps the value in the middle of its second, so rounding in the division cannot
// make the truncation on the way back land on the second before. Second -1, the failure value,
// falls just below 25569.
double Date_FromUnixTime(int64_t t) { return (static_cast<double>(t) + 0.5) / 86400.0 + kUnixDay; }
// Lets a bare time pass through the date routines: 0.25 is below 25569 and gives 21600, 06:00 UTC
// on 1 January 1970.
int64_t Date_ToUnixTime(double x) {
    return x >= kUnixDay ? Real_TruncateToInt64((x - kUnixDay) * 86400.0) : Real_TruncateToInt64(x * 86400.0);
}
int64_t Time_ToSeconds(double x) { return Real_TruncateToInt64(x * 86400.0); }
// Inverse of Time_ToSeconds, with the same half second as Date_FromUnixTime but no day offset.
double Time_FromSeconds(int64_t t) { return (static_cast<double>(t) + 0.5) / 86400.0; }
// 2024 and 2000 are leap years, 1900 is not.
bool Date_IsLeapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Apart from the validity checks, the routines ignore the argument count they are handed, so each
// count registered here must cover the arguments its routine indexes.
void InitDateFunctions() {
    // These three names share one routine, so each answers the full date and time.
    Code_Function_Add("date_current_datetime", F_Current, 0);
    Code_Function_Add("date_current_date", F_Current, 0);
    Code_Function_Add("date_current_time", F_Current, 0);
    Code_Function_Add("date_create_datetime", F_CreateDateTime, 6);
    Code_Function_Add("date_create_date", F_CreateDate, 3);
    Code_Function_Add("date_create_time", F_CreateTime, 3);
    Code_Function_Add("date_valid_datetime", F_ValidDateTime, 6);
    Code_Function_Add("date_valid_date", F_ValidDate, 3);
    Code_Function_Add("date_valid_time", F_ValidTime, 3);
    Code_Function_Add("date_inc_year", F_Inc<Field::kYear>, 2);
    Code_Function_Add("date_inc_month", F_Inc<Field::kMonth>, 2);
    Code_Function_Add("date_inc_week", F_Inc<Field::kDay, 7>, 2);
    Code_Function_Add("date_inc_day", F_Inc<Field::kDay>, 2);
    Code_Function_Add("date_inc_hour", F_Inc<Field::kHour>, 2);
    Code_Function_Add("date_inc_minute", F_Inc<Field::kMinute>, 2);
    Code_Function_Add("date_inc_second", F_Inc<Field::kSecond>, 2);
    Code_Function_Add("date_get_year", F_Get<Get::kYear>, 1);
    Code_Function_Add("date_get_month", F_Get<Get::kMonth>, 1);
    Code_Function_Add("date_get_week", F_Get<Get::kWeek>, 1);
    Code_Function_Add("date_get_day", F_Get<Get::kDay>, 1);
    Code_Function_Add("date_get_hour", F_Get<Get::kHour>, 1);
    Code_Function_Add("date_get_minute", F_Get<Get::kMinute>, 1);
    Code_Function_Add("date_get_second", F_Get<Get::kSecond>, 1);
    Code_Function_Add("date_get_weekday", F_Get<Get::kWeekday>, 1);
    Code_Function_Add("date_get_day_of_year", F_Get<Get::kDayOfYear>, 1);
    Code_Function_Add("date_get_hour_of_year", F_Get<Get::kHourOfYear>, 1);
    Code_Function_Add("date_get_minute_of_year", F_Get<Get::kMinuteOfYear>, 1);
    Code_Function_Add("date_get_second_of_year", F_Get<Get::kSecondOfYear>, 1);
    Code_Function_Add("date_year_span", F_YearSpan, 2);
    Code_Function_Add("date_month_span", F_MonthSpan, 2);
    Code_Function_Add("date_week_span", F_WeekSpan, 2);
    Code_Function_Add("date_day_span", F_DaySpan, 2);
    Code_Function_Add("date_hour_span", F_HourSpan, 2);
    Code_Function_Add("date_minute_span", F_MinuteSpan, 2);
    Code_Function_Add("date_second_span", F_SecondSpan, 2);
    Code_Function_Add("date_compare_datetime", F_CompareDateTime, 2);
    Code_Function_Add("date_compare_date", F_CompareDate, 2);
    Code_Function_Add("date_compare_time", F_CompareTime, 2);
    Code_Function_Add("date_date_of", F_DateOf, 1);
    Code_Function_Add("date_time_of", F_TimeOf, 1);
    Code_Function_Add("date_datetime_string", F_DateTimeString, 1);
    Code_Function_Add("date_date_string", F_DateString, 1);
    Code_Function_Add("date_time_string", F_TimeString, 1);
    // This and the next two take a date value, not a year or month number: any moment in February
    // 2024 gives 29, 366 and 1.
    Code_Function_Add("date_days_in_month", F_Get<Get::kDaysInMonth>, 1);
    Code_Function_Add("date_days_in_year", F_Get<Get::kDaysInYear>, 1);
    Code_Function_Add("date_leap_year", F_Get<Get::kLeapYear>, 1);
    Code_Function_Add("date_is_today", F_IsToday, 1);
}
