// The date built-ins in two time zones, against values computed once with Python's datetime
// (zoneinfo): a zone without summer time and one whose clocks move an hour.
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/Function/Call.h"

using call::Call;
using call::R;
using call::S;

namespace {

// Expected results for one time zone. Values are days on a scale where 25569 is 1970-01-01 UTC,
// and created ones carry half a second: 13:45:30 is 49530 seconds, and 49530.5 / 86400 gives the
// 0.57327 of the UTC row.
struct Zone {
    const char* tz;
    double y2000;          // date_create_datetime(2000, 1, 1, 0, 0, 0)
    double july;           // date_create_datetime(2012, 7, 1, 12, 0, 0)
    double incDay;         // date_inc_day of 2012-03-24 12:00 (winter) across the change
    double incMonth;       // date_inc_month of the July value by 6 (summer into winter)
    double createTime;     // date_create_time(13, 45, 30)
    double lastSecond;     // date_create_datetime(3000, 12, 31, 23, 59, 59)
    const char* halfDay;   // date_datetime_string(0.5)
    const char* incDayText;
    const char* incMonthText;
};
// Values are in UTC whatever the zone, so Berlin differs by its offset: noon on 1 July has the
// fraction .5 in the UTC row and .41667, which is 10:00, in the other. Most comparisons are exact,
// so the digits must not be shortened.
const Zone kZones[] = {
    {"UTC", 36526.000005787035, 41091.500005787035, 40993.500005787035, 41275.500005787035, 0.5732696759259259,
     402133.99999421294, "01/01/1970 12:00:00", "25/03/2012 12:00:00", "01/01/2013 12:00:00"},
    // Summer time keeps the wall clock of the starting value's flag: winter 12:00 plus a day is
    // summer 13:00, summer 12:00 plus six months winter 11:00.
    {"Europe/Berlin", 36525.95833912037, 41091.416672453706, 40993.45833912037, 41275.416672453706, 0.5316030092592593,
     402133.9583275463, "01/01/1970 13:00:00", "25/03/2012 13:00:00", "01/01/2013 11:00:00"},
};
// A second of -1 with the usual half second added comes to this value: 25569 - 0.5 / 86400.
const double kFailed = 25568.99999421296;  // half a second before 1970-01-01 UTC

class Dates : public ::testing::TestWithParam<Zone> {
protected:
    // TZ belongs to the whole process. Its old text is copied before setenv, which may overwrite
    // what getenv returned, and had_ keeps an unset TZ apart from an empty one. Without tzset the
    // C library might go on using the zone it read before.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", GetParam().tz, 1);
        tzset();
    }
    void TearDown() override {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    static double DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return Call("date_create_datetime", {y, mo, d, h, mi, s}).real;
    }
    static double Get(const char* name, double x) { return Call(name, {x}).real; }

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace

// Test names may not contain a slash, so the zone name cannot be used as it is. A further zone
// needs its own name here, since two parameters with the same name are rejected.
INSTANTIATE_TEST_SUITE_P(Zones, Dates, ::testing::ValuesIn(kZones),
                         [](const auto& info) { return std::string(info.param.tz[0] == 'U' ? "UTC" : "Berlin"); });

TEST_P(Dates, CreatorsAndTheirGettersAgree) {
    const Zone& z = GetParam();
    const double y2000 = DateTime(2000, 1, 1);
    EXPECT_EQ(y2000, z.y2000);
    EXPECT_EQ(Get("date_get_year", y2000), 2000);
    EXPECT_EQ(Get("date_get_month", y2000), 1);
    EXPECT_EQ(Get("date_get_day", y2000), 1);
    EXPECT_EQ(Get("date_get_weekday", y2000), 6);  // a Saturday
    EXPECT_EQ(Call("date_create_date", {2000, 1, 1}).real, z.y2000);
    // Where summer time applies, a created value still reads back the hour it was made with.
    const double july = DateTime(2012, 7, 1, 12, 0, 0);
    EXPECT_EQ(july, z.july);
    EXPECT_EQ(Get("date_get_hour", july), 12);
    EXPECT_EQ(Call("date_datetime_string", {july}), S("01/07/2012 12:00:00"));
    EXPECT_EQ(Call("date_date_string", {july}), S("01/07/2012"));
    // A value made from a second converts back to it.
    const double newYear = DateTime(2012, 1, 1);
    EXPECT_EQ(Get("date_get_second", newYear), 0);
    EXPECT_EQ(Get("date_get_day", newYear), 1);
    // The creators carry an impossible day forward instead of refusing it: February 2012 has 29
    // days, so the 30th becomes 1 March.
    EXPECT_EQ(Call("date_date_string", {Call("date_create_date", {2012, 2, 30}).real}), S("01/03/2012"));
    // date_create_time gives the value its time getters read back.
    const double time = Call("date_create_time", {13, 45, 30}).real;
    EXPECT_EQ(time, z.createTime);
    EXPECT_EQ(Get("date_get_hour", time), 13);
    EXPECT_EQ(Get("date_get_minute", time), 45);
    EXPECT_EQ(Get("date_get_second", time), 30);
    EXPECT_EQ(Call("date_time_string", {time}), S("13:45:30"));
    // Half past midnight in Berlin is 23:30 UTC of the day before, so the time must survive
    // crossing the day edge.
    EXPECT_EQ(Call("date_time_string", {Call("date_create_time", {0, 30, 0}).real}), S("00:30:00"));
    // A value below 25569 counts days from 1970.
    EXPECT_EQ(Call("date_datetime_string", {0.5}), S(z.halfDay));
    EXPECT_EQ(Get("date_get_year", 0.5), 1970);
}

TEST_P(Dates, WeekDayAndSecondOfTheYear) {
    // Weeks count from 0 and change at midnight of 8 January, seven days into the year, while the
    // day of the year counts from 1.
    EXPECT_EQ(Get("date_get_week", DateTime(2012, 1, 7, 23, 59, 59)), 0);
    EXPECT_EQ(Get("date_get_week", DateTime(2012, 1, 8)), 1);
    EXPECT_EQ(Get("date_get_day_of_year", DateTime(2012, 1, 1)), 1);
    EXPECT_EQ(Get("date_get_day_of_year", DateTime(2012, 12, 31, 23, 0, 0)), 366);
    EXPECT_EQ(Get("date_get_hour_of_year", DateTime(2012, 1, 1, 5, 30, 0)), 5);
    EXPECT_EQ(Get("date_get_minute_of_year", DateTime(2012, 1, 1, 5, 30, 0)), 330);
    // Sixty full days lie before 1 March in a leap year, and Berlin's clocks have not moved yet,
    // so the sum holds in both zones.
    EXPECT_EQ(Get("date_get_second_of_year", DateTime(2012, 3, 1, 0, 0, 1)), (31 + 29) * 86400 + 1);
    EXPECT_EQ(Get("date_days_in_month", DateTime(2012, 2, 10)), 29);
    EXPECT_EQ(Get("date_days_in_month", DateTime(2013, 2, 10)), 28);
    EXPECT_EQ(Get("date_days_in_year", DateTime(2100, 6, 1)), 365);
    EXPECT_EQ(Get("date_leap_year", DateTime(2000, 6, 1)), 1);
    EXPECT_EQ(Get("date_leap_year", DateTime(2100, 6, 1)), 0);
}

TEST_P(Dates, IncrementsCarryAndKeepTheStartingClock) {
    const Zone& z = GetParam();
    const double jan31 = Call("date_create_date", {2012, 1, 31}).real;
    // One month on from 31 January is 31 February, which runs over the 29 days of 2012 by two and
    // lands on 2 March.
    EXPECT_EQ(Call("date_date_string", {Call("date_inc_month", {jan31, 1}).real}), S("02/03/2012"));
    const double winter = DateTime(2012, 3, 24, 12, 0, 0);
    // Berlin's clocks go forward on 25 March 2012. Winter noon is 11:00 UTC, and 11:00 UTC a day
    // later reads as 13:00, because the increment keeps the offset of the starting value.
    EXPECT_EQ(Call("date_inc_day", {winter, 1}).real, z.incDay);
    EXPECT_EQ(Call("date_datetime_string", {z.incDay}), S(z.incDayText));
    EXPECT_EQ(Call("date_inc_month", {z.july, 6}).real, z.incMonth);
    EXPECT_EQ(Call("date_datetime_string", {z.incMonth}), S(z.incMonthText));
    const double x = DateTime(2012, 1, 20, 12, 0, 0);
    // The tolerance of 1e-9 days is under a tenth of a millisecond, so a lost or doubled half
    // second would still be noticed.
    EXPECT_NEAR(Call("date_inc_week", {x, -1}).real, x - 7, 1e-9);
    EXPECT_NEAR(Call("date_inc_day", {x, 1}).real, x + 1, 1e-9);
    EXPECT_EQ(Call("date_date_string", {Call("date_inc_year", {x, 3}).real}), S("20/01/2015"));
    // The time increments answer in time values: the hour, minute and second getters move on.
    const double hour = Call("date_inc_hour", {x, 1}).real;
    EXPECT_EQ(Get("date_get_hour", hour), 13);
    EXPECT_EQ(Get("date_get_minute", Call("date_inc_minute", {x, 61}).real), 1);
    EXPECT_EQ(Get("date_get_second", Call("date_inc_second", {x, 59}).real), 59);
    // The difference is taken from an increment of 0 and not from x, because the increment answers
    // in time values while x is a full date.
    EXPECT_NEAR(hour - Call("date_inc_hour", {x, 0}).real, 1.0 / 24, 1e-9);
}

TEST_P(Dates, SpansComparisonsAndValidity) {
    const double a = DateTime(2012, 1, 1), b = DateTime(2012, 1, 2, 12, 0, 0);
    // Both orders must give the same positive span. The expected values repeat the division step
    // by step, because results are compared exactly and one combined divisor could round
    // differently.
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        EXPECT_EQ(Call("date_day_span", {x, y}), R(1.5));
        EXPECT_EQ(Call("date_hour_span", {x, y}), R(36));
        EXPECT_EQ(Call("date_minute_span", {x, y}), R(2160));
        EXPECT_EQ(Call("date_second_span", {x, y}), R(129600));
        EXPECT_EQ(Call("date_week_span", {x, y}), R(129600.0 / 60 / 60 / 24 / 7));
        EXPECT_EQ(Call("date_month_span", {x, y}), R(129600.0 / 60 / 60 / 24 / 30.4375));
        EXPECT_EQ(Call("date_year_span", {x, y}), R(129600.0 / 60 / 60 / 24 / 365.25));
    }
    // These rows give the same answers in both zones. Comparing dates ignores the fraction, and
    // comparing times ignores the whole days. Bad parts, such as month 1.5, a text year or 5e9,
    // give 0, and Check also demands that no run-time error is raised.
    call::Check({
        {"date_compare_datetime", {36526.25, 36526.75}, R(-1)},
        {"date_compare_datetime", {36526.75, 36526.25}, R(1)},
        {"date_compare_datetime", {36526.75, 36526.75}, R(0)},
        {"date_compare_date", {36526.25, 36526.75}, R(0)},
        {"date_compare_date", {36527.25, 36526.75}, R(1)},
        {"date_compare_time", {36526.25, 36527.75}, R(-1)},
        {"date_compare_time", {36526.75, 36520.75}, R(0)},
        {"date_date_of", {36526.75}, R(36526)},
        {"date_time_of", {36526.75}, R(0.75)},
        {"date_valid_date", {2000, 2, 29}, R(1)},
        {"date_valid_date", {0, 1, 1}, R(1)},
        {"date_valid_date", {1900, 2, 29}, R(0)},
        {"date_valid_date", {2012, 2, 30}, R(0)},
        {"date_valid_date", {2012, 13, 1}, R(0)},
        {"date_valid_date", {2012, 1.5, 1}, R(0)},
        {"date_valid_date", {"2012", 1, 1}, R(0)},
        {"date_valid_date", {5e9, 1, 1}, R(0)},
        {"date_valid_time", {23, 59, 59}, R(1)},
        {"date_valid_time", {24, 0, 0}, R(0)},
        {"date_valid_time", {-1, 0, 0}, R(0)},
        {"date_valid_datetime", {2012, 2, 29, 23, 59, 59}, R(1)},
        {"date_valid_datetime", {2012, 2, 29, 23, 60, 59}, R(0)},
    });
}

// Outside 1970-01-01 to 3000-12-31 23:59:59 UTC the normalisation fails and a second has no
// breakdown.
TEST_P(Dates, TheRangeEnds) {
    const Zone& z = GetParam();
    EXPECT_EQ(DateTime(3000, 12, 31, 23, 59, 59), z.lastSecond);
    EXPECT_EQ(Get("date_get_year", z.lastSecond), 3000);
    // 1 January 3001 would not do here: its midnight in Berlin is still 23:00 UTC on 31 December
    // 3000, inside the range.
    EXPECT_EQ(DateTime(3001, 1, 2), kFailed);
    EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59), kFailed);
    EXPECT_EQ(DateTime(1899, 12, 30), kFailed);
    EXPECT_EQ(DateTime(2012, 1, 1, 0, 0, static_cast<int>(2e9)) > 0, true);
    // Called directly because DateTime takes int parameters, which cannot hold 5e9.
    EXPECT_EQ(Call("date_create_datetime", {5e9, 1, 1, 0, 0, 0}).real, kFailed);
    EXPECT_EQ(Call("date_inc_year", {z.lastSecond, 1}).real, kFailed);
    // One value lies before 1970 and the other after the last second, 402133.99999 in UTC. Getters
    // then give 0, strings are empty and increments give kFailed.
    for (double outside : {-1.0, 402200.0}) {
        EXPECT_EQ(Get("date_get_year", outside), 0) << outside;
        EXPECT_EQ(Get("date_get_hour", -1.0), 0);
        EXPECT_EQ(Call("date_datetime_string", {outside}), S("")) << outside;
        EXPECT_EQ(Call("date_time_string", {-1.0}), S(""));
        EXPECT_EQ(Call("date_inc_day", {outside, 1}).real, kFailed) << outside;
        EXPECT_EQ(Call("date_inc_second", {-1.0, 1}).real, kFailed);
    }
    EXPECT_EQ(Get("date_get_year", NAN), 0);
}

TEST_P(Dates, TodayIsTheClocksDay) {
    const double now = Call("date_current_datetime", {}).real;
    EXPECT_EQ(Get("date_is_today", now), 1);
    EXPECT_EQ(Get("date_is_today", Call("date_inc_day", {now, -1}).real), 0);
    // The current date must lie close to the full present moment, so it is not cut to midnight.
    // Two seconds allow for the clock moving on between the calls.
    EXPECT_NEAR(Call("date_current_date", {}).real, now, 2.0 / 86400);
    EXPECT_NEAR(Call("date_current_time", {}).real, now, 2.0 / 86400);
    EXPECT_NEAR(now, std::time(nullptr) / 86400.0 + 25569, 2.0 / 86400);
}
