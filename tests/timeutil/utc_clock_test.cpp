/*
 * Checks UTC offsets, conversion of local times, UTC text and dates from seconds since 1970
 * against tables of expected values. Instants for the tables come from Utc() and time zones from
 * Zone(), which reports an id it cannot resolve. Results that depend on the current time cannot be
 * tabulated, so the tests of UtcNow() and UtcNowText() take a clock reading before and after the
 * call and expect the result between them. The tests of the system zone change TZ for the whole
 * process, and their fixture puts it back after each test.
 */
#include "timeutil/utc_clock.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <ctime>
#include <limits>
#include <string>

namespace orventa {
namespace {

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// An unknown id is reported by name here, so that a system without that zone's data is not
// mistaken for a wrong conversion. EXPECT is used because ASSERT needs a function returning void;
// the invalid zone is still returned and the test goes on.
QTimeZone Zone(const char* id) {
    const QTimeZone zone{QByteArray(id)};
    EXPECT_TRUE(zone.isValid()) << id;
    return zone;
}

// ---------------------------------------------------------------------------
// UtcOffsetMinutes(zone, instant)

struct OffsetCase {
    const char* zone;
    QDateTime instant;
    // East of UTC is positive, west is negative.
    int minutes;
};

TEST(UtcOffsetMinutes, FollowsTheZoneRulesIncludingDaylightTime) {
    // Several offsets are not whole hours: 345 is 5:45 and -210 is -3:30. Chatham's 825 is 13:45,
    // its standard 12:45 plus an hour, because January is summer there. The Etc names count the
    // other way round, so GMT+12 lies twelve hours behind UTC.
    const OffsetCase cases[] = {
        {"Europe/Berlin", Utc(2021, 1, 15, 12, 0, 0), 60},
        {"Europe/Berlin", Utc(2021, 7, 15, 12, 0, 0), 120},
        {"America/New_York", Utc(2021, 1, 15, 12, 0, 0), -300},
        {"America/New_York", Utc(2021, 7, 15, 12, 0, 0), -240},
        {"Asia/Kolkata", Utc(2021, 7, 15, 12, 0, 0), 330},
        {"Asia/Kathmandu", Utc(2021, 7, 15, 12, 0, 0), 345},
        {"America/St_Johns", Utc(2021, 1, 15, 12, 0, 0), -210},
        {"Pacific/Chatham", Utc(2021, 1, 15, 12, 0, 0), 825},
        {"Pacific/Kiritimati", Utc(2021, 1, 15, 12, 0, 0), 840},
        {"Etc/GMT+12", Utc(2021, 1, 15, 12, 0, 0), -720},
        {"UTC", Utc(2021, 7, 15, 12, 0, 0), 0},
        // Berlin goes to summer time at 2021-03-28 01:00 UTC and back at
        // 2021-10-31 01:00 UTC; the change is tied to the instant, not local time.
        {"Europe/Berlin", Utc(2021, 3, 28, 0, 59, 59), 60},
        {"Europe/Berlin", Utc(2021, 3, 28, 1, 0, 0), 120},
        {"Europe/Berlin", Utc(2021, 10, 31, 0, 59, 59), 120},
        {"Europe/Berlin", Utc(2021, 10, 31, 1, 0, 0), 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcOffsetMinutes(Zone(c.zone), c.instant), c.minutes)
            << c.zone << " at " << c.instant.toString(Qt::ISODate).toStdString();
    }
}

TEST(UtcOffsetMinutes, DependsOnTheInstantNotOnHowItIsExpressed) {
    const QTimeZone berlin = Zone("Europe/Berlin");
    // The other two forms of this instant still show 27 March, 21:30 in New York and 14:30 at
    // eleven hours behind. Code that took those fields for Berlin time would land before the
    // switch and answer 60.
    const QDateTime utc = Utc(2021, 3, 28, 1, 30, 0);  // Just after the switch.
    const QDateTime sameInNewYork = utc.toTimeZone(Zone("America/New_York"));
    const QDateTime sameAsOffset = utc.toOffsetFromUtc(-11 * 3600);
    // QDateTime compares instants, not fields, so this confirms that the conversion kept the
    // instant before the offsets are compared.
    ASSERT_EQ(sameInNewYork, utc);
    EXPECT_EQ(UtcOffsetMinutes(berlin, utc), 120);
    EXPECT_EQ(UtcOffsetMinutes(berlin, sameInNewYork), 120);
    EXPECT_EQ(UtcOffsetMinutes(berlin, sameAsOffset), 120);
}

// ---------------------------------------------------------------------------
// UtcOffsetMinutes() for the system zone

class SystemZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so the
        // flag is needed to tell them apart in TearDown().
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        savedTz_ = qgetenv("TZ");
    }
    void TearDown() override {
        if (hadTz_) {
            qputenv("TZ", savedTz_);
        } else {
            // Putting back an empty value would not do, since the C library treats an empty TZ
            // differently from a missing one.
            qunsetenv("TZ");
        }
        // The C library keeps its own zone data, which follows the restored variable only after
        // tzset(). TearDown() runs after a failed assertion too, so later tests start from the
        // original zone.
        tzset();
    }
    // Both steps are needed: the variable names the zone and tzset() makes the C library read it
    // again.
    static void UseZone(const char* id) {
        qputenv("TZ", QByteArray(id));
        tzset();
    }

  private:
    bool hadTz_ = false;
    QByteArray savedTz_;
};

TEST_F(SystemZoneTest, AgreesWithTheLocalClock) {
    // No zone is set here, so the machine's own one applies. offsetFromUtc() counts seconds, hence
    // the division: 19800 / 60 = 330.
    EXPECT_EQ(UtcOffsetMinutes(), QDateTime::currentDateTime().offsetFromUtc() / 60);
}

TEST_F(SystemZoneTest, FollowsAChangeOfZoneWhileRunning) {
    // Zones without daylight time, so the answer does not depend on the date.
    UseZone("Asia/Kolkata");
    // The checks share one process, so an offset remembered from an earlier call would fail at the
    // next zone.
    EXPECT_EQ(UtcOffsetMinutes(), 330);
    UseZone("Asia/Kathmandu");
    EXPECT_EQ(UtcOffsetMinutes(), 345);
    UseZone("Etc/GMT+5");
    EXPECT_EQ(UtcOffsetMinutes(), -300);
    UseZone("UTC");
    EXPECT_EQ(UtcOffsetMinutes(), 0);
}

// ---------------------------------------------------------------------------
// UtcFromLocal

struct FromLocalCase {
    const char* zone;
    // Date and time are kept apart from any zone; the test joins them just before the call.
    QDate localDate;
    QTime localTime;
    QDateTime utc;
};

TEST(UtcFromLocal, ConvertsWallClockTimeAcrossDayMonthAndYearEnds) {
    const FromLocalCase cases[] = {
        // Summer time: two hours back, into the previous day and month.
        {"Europe/Berlin", QDate(2021, 7, 1), QTime(1, 30, 0), Utc(2021, 6, 30, 23, 30, 0)},
        // Winter time: one hour back, into the previous year.
        {"Europe/Berlin", QDate(2021, 1, 1), QTime(0, 30, 0), Utc(2020, 12, 31, 23, 30, 0)},
        {"Europe/Berlin", QDate(2021, 7, 1), QTime(12, 0, 0), Utc(2021, 7, 1, 10, 0, 0)},
        // West of Greenwich: forward into the next year.
        {"America/New_York", QDate(2021, 12, 31), QTime(20, 0, 0), Utc(2022, 1, 1, 1, 0, 0)},
        {"America/New_York", QDate(2021, 6, 30), QTime(22, 15, 0), Utc(2021, 7, 1, 2, 15, 0)},
        // Back over the end of February, ordinary and leap year.
        {"Asia/Kolkata", QDate(2021, 3, 1), QTime(5, 0, 0), Utc(2021, 2, 28, 23, 30, 0)},
        {"Asia/Kolkata", QDate(2020, 3, 1), QTime(3, 0, 0), Utc(2020, 2, 29, 21, 30, 0)},
        {"UTC", QDate(2021, 5, 5), QTime(5, 5, 5, 5), Utc(2021, 5, 5, 5, 5, 5, 5)},
    };
    for (const auto& c : cases) {
        // Qt::LocalTime ties this value to the machine's zone, but the expected result depends
        // only on the zone passed along. The row for New York, 20:00 on 31 December, gives 01:00
        // on 1 January wherever the test runs.
        const QDateTime local(c.localDate, c.localTime, Qt::LocalTime);
        const QDateTime got = UtcFromLocal(local, Zone(c.zone));
        // Equal QDateTime values may still differ in how they are expressed, so the UTC form is
        // checked on its own and date and time are compared as fields.
        EXPECT_EQ(got.timeSpec(), Qt::UTC) << c.zone;
        EXPECT_EQ(got.date(), c.utc.date()) << c.zone << " " << local.toString().toStdString();
        EXPECT_EQ(got.time(), c.utc.time()) << c.zone << " " << local.toString().toStdString();
    }
}

TEST(UtcFromLocal, TakesOnlyTheWallClockFieldsOfTheInput) {
    const QDate date(2021, 7, 1);
    const QTime time(1, 30, 0);
    // Four different instants with the same fields: 01:30 at seven hours behind is 08:30 UTC,
    // while 01:30 in Tokyo is 16:30 UTC the day before. Read as Berlin summer time, all must give
    // 23:30 on 30 June.
    const QDateTime inputs[] = {
        QDateTime(date, time, Qt::LocalTime),
        QDateTime(date, time, Qt::UTC),
        QDateTime(date, time, Qt::OffsetFromUTC, -7 * 3600),
        QDateTime(date, time, Zone("Asia/Tokyo")),
    };
    for (const auto& input : inputs) {
        const QDateTime got = UtcFromLocal(input, Zone("Europe/Berlin"));
        EXPECT_EQ(got.date(), QDate(2021, 6, 30)) << input.toString().toStdString();
        EXPECT_EQ(got.time(), QTime(23, 30, 0)) << input.toString().toStdString();
    }
}

TEST(UtcFromLocal, InvalidInputGivesInvalidResult) {
    // First a null time with a valid zone, then a valid time with a default-constructed zone,
    // which is invalid.
    EXPECT_FALSE(UtcFromLocal(QDateTime(), Zone("Europe/Berlin")).isValid());
    EXPECT_FALSE(
        UtcFromLocal(QDateTime(QDate(2021, 7, 1), QTime(1, 30), Qt::UTC), QTimeZone()).isValid());
}

// ---------------------------------------------------------------------------
// UtcNow

TEST(UtcNow, IsTheCurrentUtcTimeInWholeSeconds) {
    // The lower bound is cut to the whole second because the result is: a reading of 1612345675411
    // ms allows 1612345675000. The upper bound needs no such change, as cutting only moves the
    // result back.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QDateTime now = UtcNow();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_EQ(now.time().msec(), 0);
    // Truncated, never rounded up past the reading.
    EXPECT_GE(now.toMSecsSinceEpoch(), before - before % 1000);
    EXPECT_LE(now.toMSecsSinceEpoch(), after);
}

// ---------------------------------------------------------------------------
// UtcTimestampText

struct TextCase {
    QDateTime instant;
    const char* text;
};

TEST(UtcTimestampText, FormatsFieldsWithFixedWidths) {
    // Short values are padded with zeros, so 7 ms becomes 007 and the year 100 becomes 0100.
    const TextCase cases[] = {
        {Utc(2021, 2, 3, 9, 47, 55, 411), "2021-02-03 09:47:55.411"},
        {Utc(2021, 2, 3, 21, 7, 5, 7), "2021-02-03 21:07:05.007"},
        {Utc(1970, 1, 1, 0, 0, 0, 0), "1970-01-01 00:00:00.000"},
        {Utc(100, 1, 1, 0, 0, 0, 0), "0100-01-01 00:00:00.000"},
        {Utc(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcTimestampText(c.instant).toStdString(), c.text);
    }
}

TEST(UtcTimestampText, KeepsTheLastMillisecondInItsOwnSecond) {
    // Thousandths and whole seconds must belong together: .999 is neither
    // rounded into the next second nor shown as .000.
    const TextCase cases[] = {
        {Utc(2021, 2, 3, 9, 47, 55, 999), "2021-02-03 09:47:55.999"},
        {Utc(2021, 2, 3, 9, 47, 59, 999), "2021-02-03 09:47:59.999"},
        {Utc(2021, 2, 28, 23, 59, 59, 999), "2021-02-28 23:59:59.999"},
        {Utc(2021, 12, 31, 23, 59, 59, 999), "2021-12-31 23:59:59.999"},
        {Utc(2022, 1, 1, 0, 0, 0, 0), "2022-01-01 00:00:00.000"},
        {Utc(2021, 12, 31, 23, 59, 59, 1), "2021-12-31 23:59:59.001"},
        {QDateTime::fromMSecsSinceEpoch(1612345675999LL, Qt::UTC), "2021-02-03 09:47:55.999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcTimestampText(c.instant).toStdString(), c.text);
    }
}

TEST(UtcTimestampText, ConvertsOtherTimeRepresentationsToUtcFirst) {
    // Berlin is two hours ahead in July, so the text moves back to the previous day and month
    // while the 250 ms stay as they are.
    const QDateTime berlinSummer(QDate(2021, 7, 1), QTime(1, 30, 0, 250), Zone("Europe/Berlin"));
    EXPECT_EQ(UtcTimestampText(berlinSummer).toStdString(), "2021-06-30 23:30:00.250");

    const QDateTime newYork(QDate(2021, 12, 31), QTime(19, 59, 59, 999), Zone("America/New_York"));
    EXPECT_EQ(UtcTimestampText(newYork).toStdString(), "2022-01-01 00:59:59.999");

    // The offset is given in seconds: 5 x 3600 + 1800 = 19800, or 5:30. Midnight less 5:30 is
    // 18:30 on the last day of the previous year.
    const QDateTime offset(QDate(2021, 1, 1), QTime(0, 0, 0, 1), Qt::OffsetFromUTC,
                           5 * 3600 + 1800);
    EXPECT_EQ(UtcTimestampText(offset).toStdString(), "2020-12-31 18:30:00.001");
}

TEST(UtcTimestampText, StaysAsciiUnderANonLatinDefaultLocale) {
    // A default-constructed QLocale copies the current default, so it has to be made before
    // setDefault() replaces it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString text = UtcTimestampText(Utc(2021, 2, 3, 9, 47, 55, 411));
    // The default locale belongs to the whole process. It is restored before the comparison, so
    // neither a failure message nor a later test runs under the Arabic one.
    QLocale::setDefault(saved);
    EXPECT_EQ(text.toStdString(), "2021-02-03 09:47:55.411");
}

TEST(UtcTimestampText, UnshowableInstantsKeepTheWidth) {
    // Invalid instants, and years that do not fit four digits, give a
    // placeholder of the same shape.
    const QDateTime instants[] = {
        QDateTime(),
        Utc(10000, 1, 1, 0, 0, 0),
        Utc(-1, 12, 31, 23, 59, 59, 999),
        QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2, Qt::UTC),
    };
    // The last instant lies about 146 million years ahead. The placeholder has 23 characters like
    // any other text, and its month 00 keeps it from being read as a real date.
    for (const auto& instant : instants) {
        EXPECT_EQ(UtcTimestampText(instant).toStdString(), "0000-00-00 00:00:00.000")
            << instant.toString(Qt::ISODateWithMs).toStdString();
    }
}

// ---------------------------------------------------------------------------
// UtcNowText

TEST(UtcNowText, IsTheCurrentTimeToTheMillisecond) {
    // Repetition gives readings near the turn of a second a chance to occur, where seconds and
    // thousandths taken from separate readings would disagree.
    for (int i = 0; i < 200; ++i) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString text = UtcNowText();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        // Ten characters of date, a space and twelve of time.
        ASSERT_EQ(text.size(), 23) << text.toStdString();
        QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        ASSERT_TRUE(parsed.isValid()) << text.toStdString();
        // fromString() yields local time. setTimeSpec() relabels the same fields as UTC without
        // shifting them; without it the bounds would be off by the machine's offset.
        parsed.setTimeSpec(Qt::UTC);
        EXPECT_GE(parsed.toMSecsSinceEpoch(), before) << text.toStdString();
        EXPECT_LE(parsed.toMSecsSinceEpoch(), after) << text.toStdString();
    }
}

// ---------------------------------------------------------------------------
// DateFromSeconds1970

struct SecondsCase {
    double seconds;
    QDateTime expected;
};

TEST(DateFromSeconds1970, CountsWholeSecondsFromTheEpoch) {
    const SecondsCase cases[] = {
        {0.0, Utc(1970, 1, 1, 0, 0, 0)},
        {-0.0, Utc(1970, 1, 1, 0, 0, 0)},
        {0.999, Utc(1970, 1, 1, 0, 0, 0)},
        {86400.0, Utc(1970, 1, 2, 0, 0, 0)},
        {1612345675.411, Utc(2021, 2, 3, 9, 47, 55)},
        {1612345675.999999, Utc(2021, 2, 3, 9, 47, 55)},
        {951782400.0, Utc(2000, 2, 29, 0, 0, 0)},
        // Before the epoch the fraction is floored, i.e. toward the past.
        {-1.0, Utc(1969, 12, 31, 23, 59, 59)},
        {-0.5, Utc(1969, 12, 31, 23, 59, 59)},
        {-86400.0, Utc(1969, 12, 31, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const auto got = DateFromSeconds1970(c.seconds);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(got.has_value()) << c.seconds;
        EXPECT_EQ(got->timeSpec(), Qt::UTC) << c.seconds;
        EXPECT_EQ(got->date(), c.expected.date()) << c.seconds;
        EXPECT_EQ(got->time(), c.expected.time()) << c.seconds;
        EXPECT_EQ(got->time().msec(), 0) << c.seconds;
    }
}

TEST(DateFromSeconds1970, AcceptsExactlyTheYears100To9999) {
    // Seconds of this size, and halves of them, are exact in a double, so the steps of 0.5 below
    // really fall on either side of the limits.
    const double first = static_cast<double>(Utc(100, 1, 1, 0, 0, 0).toSecsSinceEpoch());
    const double last = static_cast<double>(Utc(9999, 12, 31, 23, 59, 59).toSecsSinceEpoch());

    const SecondsCase inside[] = {
        {first, Utc(100, 1, 1, 0, 0, 0)},
        {first + 0.5, Utc(100, 1, 1, 0, 0, 0)},
        {last, Utc(9999, 12, 31, 23, 59, 59)},
        {last + 0.5, Utc(9999, 12, 31, 23, 59, 59)},
    };
    for (const auto& c : inside) {
        const auto got = DateFromSeconds1970(c.seconds);
        // A stream would shorten the upper limit to 2.53402e+11, the same for all values near it;
        // to_string() keeps the digits.
        ASSERT_TRUE(got.has_value()) << std::to_string(c.seconds);
        EXPECT_EQ(*got, c.expected) << std::to_string(c.seconds);
    }

    // Flooring makes the limits uneven: last + 0.5 still belongs to the last second, but first -
    // 0.5 falls into the second before the first one and is refused.
    const double outside[] = {first - 1.0, first - 0.5, last + 1.0, last + 86400.0};
    for (double s : outside) {
        EXPECT_FALSE(DateFromSeconds1970(s).has_value()) << std::to_string(s);
    }
}

TEST(DateFromSeconds1970, RejectsHugeAndNonFiniteValues) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A conversion that wrapped at 64 bits would turn 2^64 ms into 0 and pass it off as 1970. The
    // value -1e12 fits the integers and fails only by its year. NaN compares false with
    // everything, so a check that merely looks for values below or above the limits would let it
    // through.
    const double values[] = {
        1.8446744073709552e16,  // 2^64 ms in seconds
        9.3e15,                 // past the range of a 64-bit millisecond count
        9.3e18,                 // past the range of a 64-bit second count
        -9.3e18,
        -1e12,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        kInf,
        -kInf,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    for (double s : values) {
        EXPECT_FALSE(DateFromSeconds1970(s).has_value()) << std::to_string(s);
    }
}

}  // namespace
}  // namespace orventa
