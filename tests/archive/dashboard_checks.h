#pragma once

// The archive the Grafana dashboards are checked on, worked out by hand,
// and the checks of every panel's query on it, the same for an SQLite file
// and a PostgreSQL database.
//
// The archive is the hand-made one (hand_archive.h) with its receptions by
// several stations (hand_receptions.h), and two beacons more at the turn
// of the day. Every frame carries the same chosen raw values in the
// channels of the dashboards' panels, so that each panel's columns have
// values of their own; Panel Temp 6 keeps the hand beacons' values, which
// differ from beacon to beacon and hour to hour.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "archive/grafana_dashboards.h"
#include "archive/hand_archive.h"
#include "archive/hand_receptions.h"
#include "archive/telemetry_archive.h"
#include "decoding/channel_catalogue.h"
#include "support/qt_printers.h"

namespace orventa::testing {

// The raw values put into every frame (positions from 1, as the decoder
// counts them) and the channel values they decode to:
//
//   64..66 00 50 14: RF refl Pow TX, high 12 bits 5: 5 * 5 * 5.887 * 0.01 = 1.47175;
//                    RF forw Pow TX, low 12 bits 20: 20 * 20 * 0.05887 = 23.548
//   67..69 3E 82 58: TRXVU TX Volt, 62 * 16 + 8 = 1000: * 0.00488 = 4.88;
//                    TRXVU TX Curr, 2 * 256 + 88 = 600: * 0.16643964 = 99.863784
//   73..75 00 07 D0: PA Temp, 7 * 256 + 208 = 2000: * -0.07669 + 195.6037 = 42.2237
//   76..78 83 46 72: LO Temp, 131 * 16 + 4 = 2100: * -0.07669 + 195.6037 = 34.5547;
//                    RX Doppler, 6 * 256 + 114 = 1650: * 13.552 - 22300 = 60.8
//   79..81 5D C0 00: RX RSSI, 93 * 16 + 12 = 1500: * 0.03 - 152 = -107
//   82..84 12 C0 00: TRXVU RX Curr, 18 * 16 + 12 = 300: * 0.16643964 = 49.931892
//   104 0333 = 819:  MCU Temp, (2.5 / 4095 * 819 - 0.68) * -1 / 0.00225 = 0.18 / 0.00225 = 80
//   112 04EA = 1258: Temp raw, (1258 - 1168) * 220 / 9 / 100 = 22
//   114 1400 = 5120: V Dist In raw, 5120 * 125 / 128 / 1000 = 5
//   116 0400 = 1024: I Dist In raw, 1024 * 3125 / 10240 = 312.5
//   120 1E00 = 7680: Batt Volt In raw, 7680 * 125 / 128 / 1000 = 7.5
//   122 0200 = 512:  Batt Curr In raw, 1000 * 512 * 3125 / 10240 = 156250
//   132 03E8 = 1000: Batt Temp 2 raw, 1000 * -0.047715407918 + 98.38261483 = 50.667206912
//   214..233:        Panel Temp 1 to 5 in 1024ths, 10240, 11776, -12544, 13312 and 15104:
//                    10, 11.5, -12.25, 13 and 14.75
struct ChosenValue {
    const char* caption;
    double value;
};

inline const ChosenValue kChosenValues[] = {
    {"RF refl Pow TX", 1.47175},
    {"RF forw Pow TX", 23.548},
    {"TRXVU TX Volt", 4.88},
    {"TRXVU TX Curr", 99.863784},
    {"PA Temp", 42.2237},
    {"LO Temp", 34.5547},
    {"RX Doppler", 60.8},
    {"RX RSSI", -107},
    {"TRXVU RX Curr", 49.931892},
    {"MCU Temp", 80},
    {"Temp raw", 22},
    {"V Dist In raw", 5},
    {"I Dist In raw", 312.5},
    {"Batt Volt In raw", 7.5},
    {"Batt Curr In raw", 156250},
    {"Batt Temp 2 raw", 50.667206912},
    {"Panel Temp 1", 10},
    {"Panel Temp 2", 11.5},
    {"Panel Temp 3", -12.25},
    {"Panel Temp 4", 13},
    {"Panel Temp 5", 14.75},
};

// The channel whose values the hand beacons choose.
inline constexpr char kOwnValueCaption[] = "Panel Temp 6";

inline ArchiveFrame WithChosenValues(ArchiveFrame frame) {
    const auto put = [&frame](int pos, std::initializer_list<int> bytes) {
        for (const int b : bytes) {
            frame.bytes[pos++ - 1] = static_cast<char>(b);
        }
    };
    put(64, {0x00, 0x50, 0x14});
    put(67, {0x3E, 0x82, 0x58});
    put(73, {0x00, 0x07, 0xD0});
    put(76, {0x83, 0x46, 0x72});
    put(79, {0x5D, 0xC0, 0x00});
    put(82, {0x12, 0xC0, 0x00});
    put(104, {0x03, 0x33});
    put(112, {0x04, 0xEA});
    put(114, {0x14, 0x00});
    put(116, {0x04, 0x00});
    put(120, {0x1E, 0x00});
    put(122, {0x02, 0x00});
    put(132, {0x03, 0xE8});
    put(214, {0x00, 0x00, 0x28, 0x00});  // 10240
    put(218, {0x00, 0x00, 0x2E, 0x00});  // 11776
    put(222, {0xFF, 0xFF, 0xCF, 0x00});  // -12544
    put(226, {0x00, 0x00, 0x34, 0x00});  // 13312
    put(230, {0x00, 0x00, 0x3B, 0x00});  // 15104
    return frame;
}

// Two beacons at the turn of the day: the last millisecond of 2026-06-21
// and the first of 2026-06-22, both heard by DK0XYZ; OK2ABC's export has
// the first one a second after midnight, a reception of 2026-06-22.
inline const HandBeacon kLastOfDay = {"2026-06-21 23:59:59.999", 7, 50, 2};
inline const HandBeacon kFirstOfNextDay = {"2026-06-22 00:00:00.000", 8, 60, 4.5};

inline ArchiveFrame HeardBy(const HandBeacon& beacon, const char* time, const char* station,
                            const char* source, bool wholeSecond) {
    ArchiveFrame frame = WithChosenValues(HandFrame(beacon));
    frame.rxTime = QString::fromLatin1(time);
    frame.station = QString::fromLatin1(station);
    frame.source = QString::fromLatin1(source);
    frame.wholeSecond = wholeSecond;
    return frame;
}

// 9 beacons and 15 receptions: the hand archive's 7 and 12, and the two
// beacons at the turn of the day with their 3 receptions.
inline constexpr int kDashboardBeacons = 9;
inline constexpr int kDashboardReceptions = 15;

inline void FillDashboardArchive(TelemetryArchive& archive) {
    QList<ArchiveFrame> first;
    for (const ArchiveFrame& frame : HandFrames()) {
        first << WithChosenValues(frame);
    }
    ASSERT_EQ(archive.AddFrames(first), 6) << archive.Error().toStdString();
    for (const HandReception& reception : kHandReceptions) {
        SCOPED_TRACE(reception.time);
        EXPECT_EQ(archive.AddFrames({WithChosenValues(HandReceptionFrame(reception))}),
                  reception.added)
            << archive.Error().toStdString();
    }
    EXPECT_EQ(archive.AddFrames({HeardBy(kLastOfDay, kLastOfDay.time, "DK0XYZ", "live", false)}),
              1);
    EXPECT_EQ(archive.AddFrames(
                  {HeardBy(kLastOfDay, "2026-06-22 00:00:01.000", "OK2ABC", "satnogs", true)}),
              1);
    EXPECT_EQ(archive.AddFrames(
                  {HeardBy(kFirstOfNextDay, kFirstOfNextDay.time, "DK0XYZ", "live", false)}),
              1);
}

// The time of a panel's row as "yyyy-MM-dd HH:mm:ss.zzz" UTC: PostgreSQL's
// timestamptz, or the SQLite plugin's text, which must be RFC 3339 (the
// plugin parses its time columns with Go's time.RFC3339).
inline QString PanelTime(const QVariant& value) {
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime().toUTC().toString(form);
    }
    const QString text = value.toString();
    static const QRegularExpression rfc3339(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d)$)"));
    if (!rfc3339.match(text).hasMatch()) {
        return QStringLiteral("(not a time of RFC 3339: %1)").arg(text);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC().toString(form);
}

struct PanelRows {
    QStringList columns;
    std::vector<QVariantList> rows;
    QString error;
};

// A panel's query, as Grafana sends it for [from, to], run on db.
inline PanelRows RunPanel(const QSqlDatabase& db, const GrafanaPanel& panel,
                          GrafanaDatabase database, qint64 fromMs, qint64 toMs) {
    PanelRows out;
    const QString sql = GrafanaQuery(panel.sql, database, fromMs, toMs);
    if (sql.contains(u'$')) {
        out.error = QStringLiteral("a variable or macro is left: ") + sql;
        return out;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        out.error = query.lastError().text() + QStringLiteral("\n") + sql;
        return out;
    }
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        out.columns << record.fieldName(i);
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i) {
            row << query.value(i);
        }
        out.rows.push_back(row);
    }
    if (query.lastError().isValid()) {
        out.error = query.lastError().text();
    }
    return out;
}

// The columns a channel panel's query names: "cNNN_... AS "Caption"".
inline std::vector<std::pair<QString, QString>> NamedChannelColumns(const QString& sql) {
    static const QRegularExpression named(QStringLiteral(R"((c\d{3}_\w+)\s+AS\s+"([^"]+)\")"));
    std::vector<std::pair<QString, QString>> columns;
    for (const QRegularExpressionMatch& m : named.globalMatch(sql)) {
        columns.emplace_back(m.captured(1), m.captured(2));
    }
    return columns;
}

// A channel panel's expected rows for a range: each row's time and Panel
// Temp 6; every other column holds its chosen value.
struct ChannelRange {
    const char* name;
    const char* from;
    const char* to;
    std::vector<std::pair<const char*, double>> rows;
};

// Up to three days the beacons, beyond them the hours (at their first
// millisecond, those that begin within the range), with Panel Temp 6's
// mean: hour 10 of -2.5, 1.25 and 0.5 (-0.75 / 3), hour 11 of 3, hour 13
// of -1, -3 and -3 (the frame sent again at 13:45:30 is a beacon of its
// own), hour 23 of the day's last beacon, 2, hour 0 of 2026-06-22 of 4.5.
inline const ChannelRange kChannelRanges[] = {
    {"the day 2026-06-21",
     "2026-06-21 00:00:00.000",
     "2026-06-21 23:59:59.999",
     {{"2026-06-21 10:00:00.000", -2.5},
      {"2026-06-21 10:20:00.250", 1.25},
      {"2026-06-21 10:59:59.999", 0.5},
      {"2026-06-21 11:00:00.000", 3},
      {"2026-06-21 13:30:00.500", -1},
      {"2026-06-21 13:45:00.000", -3},
      {"2026-06-21 13:45:30.000", -3},
      {"2026-06-21 23:59:59.999", 2}}},
    {"a part of hour 10, to the millisecond",
     "2026-06-21 10:00:00.001",
     "2026-06-21 10:59:59.999",
     {{"2026-06-21 10:20:00.250", 1.25}, {"2026-06-21 10:59:59.999", 0.5}}},
    {"three days exactly: still the beacons",
     "2026-06-20 00:00:00.000",
     "2026-06-23 00:00:00.000",
     {{"2026-06-21 10:00:00.000", -2.5},
      {"2026-06-21 10:20:00.250", 1.25},
      {"2026-06-21 10:59:59.999", 0.5},
      {"2026-06-21 11:00:00.000", 3},
      {"2026-06-21 13:30:00.500", -1},
      {"2026-06-21 13:45:00.000", -3},
      {"2026-06-21 13:45:30.000", -3},
      {"2026-06-21 23:59:59.999", 2},
      {"2026-06-22 00:00:00.000", 4.5}}},
    {"a millisecond over three days: the hours",
     "2026-06-20 00:00:00.000",
     "2026-06-23 00:00:00.001",
     {{"2026-06-21 10:00:00.000", -0.25},
      {"2026-06-21 11:00:00.000", 3},
      {"2026-06-21 13:00:00.000", -7.0 / 3},
      {"2026-06-21 23:00:00.000", 2},
      {"2026-06-22 00:00:00.000", 4.5}}},
    {"June 2026",
     "2026-06-01 00:00:00.000",
     "2026-06-30 23:59:59.999",
     {{"2026-06-21 10:00:00.000", -0.25},
      {"2026-06-21 11:00:00.000", 3},
      {"2026-06-21 13:00:00.000", -7.0 / 3},
      {"2026-06-21 23:00:00.000", 2},
      {"2026-06-22 00:00:00.000", 4.5}}},
    {"a week from the middle of hour 10: the hours that begin in it",
     "2026-06-21 10:30:00.000",
     "2026-06-28 10:30:00.000",
     {{"2026-06-21 11:00:00.000", 3},
      {"2026-06-21 13:00:00.000", -7.0 / 3},
      {"2026-06-21 23:00:00.000", 2},
      {"2026-06-22 00:00:00.000", 4.5}}},
    {"a day without beacons", "2026-06-23 00:00:00.000", "2026-06-23 23:59:59.999", {}},
};

// Up to two weeks the receptions of each station and day, counted by hand
// ("(unknown)" for files that do not say whose they are):
//   (unknown): the 6 hand beacons' own receptions and the frame sent again
//              at 13:45:30, all of 2026-06-21;
//   DK0XYZ:    10:00:00.004, 10:20:03.250 and 10:59:57.500, and the day's
//              last beacon at 23:59:59.999; on 2026-06-22 the first beacon;
//   OK2ABC:    11:00:02 and 13:30:01; on 2026-06-22 the export's 00:00:01
//              of the day's last beacon.
// The export of 10:00:00 is the unknown station's reception of that second
// and counts as that one. Beyond two weeks the beacons of each day, from
// the hours that begin within the range: on 2026-06-21 hour 10's 3, hour
// 11's 1, hour 13's 3 and hour 23's 1, on 2026-06-22 hour 0's 1.
struct ReceptionRange {
    const char* name;
    const char* from;
    const char* to;
    QStringList rows;  // "day station count", in this order
};

inline const QStringList kReceptionsOfTwoDays = {"2026-06-21 (unknown) 7", "2026-06-21 DK0XYZ 4",
                                                 "2026-06-21 OK2ABC 2", "2026-06-22 DK0XYZ 1",
                                                 "2026-06-22 OK2ABC 1"};
inline const QStringList kBeaconsOfTwoDays = {"2026-06-21 beacons, all stations 8",
                                              "2026-06-22 beacons, all stations 1"};

inline const ReceptionRange kReceptionRanges[] = {
    {"two days", "2026-06-21 00:00:00.000", "2026-06-22 23:59:59.999", kReceptionsOfTwoDays},
    {"two weeks exactly: still the receptions", "2026-06-15 00:00:00.000",
     "2026-06-29 00:00:00.000", kReceptionsOfTwoDays},
    {"a millisecond over two weeks: the beacons", "2026-06-15 00:00:00.000",
     "2026-06-29 00:00:00.001", kBeaconsOfTwoDays},
    {"a year", "2026-01-01 00:00:00.000", "2026-12-31 23:59:59.999", kBeaconsOfTwoDays},
    {"a month from the middle of hour 13: the hours that begin in it",
     "2026-06-21 13:30:00.000",
     "2026-07-21 13:30:00.000",
     {"2026-06-21 beacons, all stations 1", "2026-06-22 beacons, all stations 1"}},
    {"the day 2026-06-21",
     "2026-06-21 00:00:00.000",
     "2026-06-21 23:59:59.999",
     {"2026-06-21 (unknown) 7", "2026-06-21 DK0XYZ 4", "2026-06-21 OK2ABC 2"}},
    // From 10:00:00.004 to 10:59:59.999: the unknown station's 10:20:00.250
    // and 10:59:59.999, DK0XYZ's three.
    {"a part of hour 10, to the millisecond",
     "2026-06-21 10:00:00.004",
     "2026-06-21 10:59:59.999",
     {"2026-06-21 (unknown) 2", "2026-06-21 DK0XYZ 3"}},
    {"a day without receptions", "2026-06-23 00:00:00.000", "2026-06-23 23:59:59.999", {}},
};

// The newest beacon, whatever the range.
inline constexpr char kNewestBeacon[] = "2026-06-22 00:00:00.000";

inline const char* const kAgePanel = "Age of the newest beacon";
inline const char* const kReceptionsPanel = "Receptions per station and day";

inline void ExpectChannelValue(const QVariant& actual, double expected) {
    bool number = false;
    const double value = actual.toDouble(&number);
    EXPECT_TRUE(number) << actual.toString().toStdString();
    EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::abs(expected)));
}

inline void CheckChannelPanel(const QSqlDatabase& db, const GrafanaPanel& panel,
                              GrafanaDatabase database) {
    // Each column named by its channel's caption, and a caption for every
    // column the panel shows.
    const auto named = NamedChannelColumns(panel.sql);
    EXPECT_FALSE(named.empty());
    for (const auto& [column, caption] : named) {
        const int channel = column.mid(1, 3).toInt();
        EXPECT_EQ(column, TelemetryArchive::ChannelColumn(channel));
        EXPECT_EQ(caption, QString::fromLatin1(Channel(channel).caption).trimmed())
            << column.toStdString();
    }
    for (const ChannelRange& range : kChannelRanges) {
        SCOPED_TRACE(range.name);
        const PanelRows result =
            RunPanel(db, panel, database, GrafanaMs(range.from), GrafanaMs(range.to));
        ASSERT_EQ(result.error, QString());
        ASSERT_EQ(result.columns.size(), static_cast<qsizetype>(named.size()) + 1);
        EXPECT_EQ(result.columns.value(0), QStringLiteral("time"));
        ASSERT_EQ(result.rows.size(), range.rows.size());
        for (std::size_t r = 0; r < range.rows.size(); ++r) {
            SCOPED_TRACE(range.rows[r].first);
            EXPECT_EQ(PanelTime(result.rows[r].value(0)), QLatin1String(range.rows[r].first));
            for (qsizetype c = 1; c < result.columns.size(); ++c) {
                const QString& caption = result.columns[c];
                SCOPED_TRACE(caption.toStdString());
                if (caption == QLatin1String(kOwnValueCaption)) {
                    ExpectChannelValue(result.rows[r].value(c), range.rows[r].second);
                    continue;
                }
                const auto chosen = std::find_if(
                    std::begin(kChosenValues), std::end(kChosenValues),
                    [&](const ChosenValue& v) { return caption == QLatin1String(v.caption); });
                ASSERT_NE(chosen, std::end(kChosenValues)) << "no value chosen for this column";
                ExpectChannelValue(result.rows[r].value(c), chosen->value);
            }
        }
    }
}

inline void CheckReceptionsPanel(const QSqlDatabase& db, const GrafanaPanel& panel,
                                 GrafanaDatabase database) {
    for (const ReceptionRange& range : kReceptionRanges) {
        SCOPED_TRACE(range.name);
        const PanelRows result =
            RunPanel(db, panel, database, GrafanaMs(range.from), GrafanaMs(range.to));
        ASSERT_EQ(result.error, QString());
        ASSERT_EQ(result.columns, QStringList({"time", "station", "receptions"}));
        QStringList rows;
        for (const QVariantList& row : result.rows) {
            const QString day = PanelTime(row.value(0));
            EXPECT_TRUE(day.endsWith(QLatin1String(" 00:00:00.000"))) << day.toStdString();
            rows << day.left(10) + u' ' + row.value(1).toString() + u' ' +
                        QString::number(row.value(2).toLongLong());
        }
        // Grafana orders a station's bars by time itself; the database's
        // collation orders "(unknown)" where it likes.
        rows.sort();
        EXPECT_EQ(rows, range.rows);
    }
}

inline void CheckAgePanel(const QSqlDatabase& db, const GrafanaPanel& panel,
                          GrafanaDatabase database) {
    QDateTime newest = QDateTime::fromString(QString::fromLatin1(kNewestBeacon),
                                             QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    newest.setTimeZone(QTimeZone::utc());
    // The age is the database's now less the newest beacon's time: between
    // the clock before the query and after it (the databases' clocks are
    // this machine's, to the millisecond).
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const PanelRows result = RunPanel(db, panel, database, GrafanaMs("2026-06-21 00:00:00.000"),
                                      GrafanaMs("2026-06-21 23:59:59.999"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(result.error, QString());
    ASSERT_EQ(result.columns, QStringList({"age"}));
    ASSERT_EQ(result.rows.size(), 1U);
    bool number = false;
    const double age = result.rows[0].value(0).toDouble(&number);
    ASSERT_TRUE(number) << result.rows[0].value(0).toString().toStdString();
    EXPECT_GE(age, (before - newest.toMSecsSinceEpoch() - 1) / 1000.0);
    EXPECT_LE(age, (after - newest.toMSecsSinceEpoch() + 1) / 1000.0);
}

// Every panel of the dashboard, on the archive filled by
// FillDashboardArchive.
inline void CheckDashboardPanels(const QSqlDatabase& db, GrafanaDatabase database) {
    const GrafanaDashboard dashboard = ReadGrafanaDashboard(GrafanaDashboardPath(database));
    ASSERT_EQ(dashboard.error, QString());
    int checked = 0;
    for (const GrafanaPanel& panel : dashboard.panels) {
        if (panel.type == QLatin1String("row")) {
            continue;
        }
        SCOPED_TRACE(panel.title.toStdString());
        if (panel.title == QLatin1String(kAgePanel)) {
            CheckAgePanel(db, panel, database);
        } else if (panel.title == QLatin1String(kReceptionsPanel)) {
            CheckReceptionsPanel(db, panel, database);
        } else {
            CheckChannelPanel(db, panel, database);
        }
        ++checked;
    }
    // The age, the receptions and seven panels of channels.
    EXPECT_EQ(checked, 9);
}

}  // namespace orventa::testing
