#include "sample_day.h"

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>

#include "beacon_encoding.h"

namespace orventa::samples {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The orbit: 94.6 minutes, 35.2 of them in the Earth's shadow. At 00:00:00
// UTC the satellite left the shadow five minutes ago.
constexpr int kOrbitSeconds = 5676;
constexpr int kEclipseSeconds = 2112;
constexpr int kSunlitSeconds = kOrbitSeconds - kEclipseSeconds;
constexpr int kSecondsSinceSunriseAtMidnight = 300;
// Sine of the beta angle: how far the Sun stands out of the orbit plane,
// towards the +Y face.
constexpr double kSinBeta = 0.34;

// Beacons: the first at 00:02:17.350, then one every 300 s. The reception
// time wanders by a few tens of milliseconds.
constexpr int kFirstBeaconSecond = 137;
constexpr int kFirstBeaconMillisecond = 350;

// The model steps one second at a time. It starts four orbits before
// midnight, so that charge and temperatures have settled into the rhythm of
// day and night by the first beacon.
constexpr int kWarmUpSeconds = 4 * kOrbitSeconds;

// Power system: body-mounted cells on five faces (the nadir face carries
// the antennas), a 2-cell lithium-ion battery charged up to 8.26 V.
constexpr double kWattsPerLitFace = 2.05;
constexpr double kCapacityAmpSeconds = 0.8 * 3600;
constexpr double kEmptyVolts = 6.2;  // open-circuit voltage at no charge
constexpr double kFullVolts = 8.25;  // … and at full charge
constexpr double kChargeEndVolts = 8.26;
constexpr double kInternalOhms = 0.2;

// The power system's outputs, numbered 00, 01, 02, 03, 05 and 06 in the
// beacon, and what hangs on them. An output that is switched off reads 0 V,
// 0 mA and 0 mW.
struct Output {
    int number;
    double volts;       // 0: the battery bus
    double milliwatts;  // 0: switched off
};
constexpr std::array<Output, 6> kOutputs = {{
    {0, 3.30, 400},  // on-board computer
    {1, 5.02, 95},   // magnetorquer, idle
    {2, 3.30, 0},    // payload
    {3, 5.01, 450},  // GNSS receiver
    {5, 0, 650},     // transceiver
    {6, 0, 0},       // second payload
}};
constexpr double kEpsOwnMilliwatts = 120;
constexpr double kBusDropVolts = 0.02;  // from the battery to the bus outputs

// The satellite's clocks and counters at 00:00:00 UTC.
constexpr std::uint32_t kUptimeAtMidnight = 1732405;  // s, about 20 days
constexpr std::uint32_t kTelemetryFramesBefore = 48211;
constexpr std::uint32_t kStoredFramesAtMidnight = 120563;  // one a minute
constexpr std::uint32_t kTelecommandsBefore = 1843;
constexpr std::uint32_t kPingsBefore = 311;
constexpr std::uint32_t kBadTelecommandsBefore = 17;
constexpr int kPowerCommandsBefore = 402;
constexpr int kLastPowerCommandSecond = -22800;  // the day before, 17:40:00

// Two ground-station contacts of the day send telecommands; some of them
// command the power system, one arrives garbled.
struct Contact {
    int second;  // since 00:00:00 UTC
    std::uint32_t telecommands;
    std::uint32_t pings;
    std::uint32_t badTelecommands;
    int powerCommands;
};
constexpr std::array<Contact, 2> kContacts = {{
    {9 * 3600 + 41 * 60, 6, 2, 1, 2},
    {21 * 3600 + 16 * 60, 4, 1, 0, 1},
}};

// sin from + − × ÷ only, rather than the C library's, whose last bit may
// differ between libraries: the sample files must not.
double Sine(double x) {
    x -= 2 * kPi * std::round(x / (2 * kPi));
    if (x > kPi / 2) {
        x = kPi - x;
    } else if (x < -kPi / 2) {
        x = -kPi - x;
    }
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
double Cosine(double x) {
    return Sine(x + kPi / 2);
}

// Small measurement noise from a fixed seed: the same every run.
class Noise {
  public:
    // Uniform in −amplitude … +amplitude.
    double Next(double amplitude) {
        state_ = state_ * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state_ >> 8) / (1u << 24);  // 0 … 1
        return (2 * unit - 1) * amplitude;
    }

  private:
    std::uint32_t state_ = 20260621u;
};

// Faces of the satellite, in the order of its photodiodes and panel
// temperature sensors (1 to 6). It points its −Z face at the Earth and flies
// towards +X.
enum Face { kPlusX, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ, kFaceCount };

struct Sunlight {
    bool sunlit = false;
    // Cosine of the Sun's incidence on each face, 0 for a face in shade; the
    // nadir face adds the light the Earth reflects.
    std::array<double, kFaceCount> face{};
};

int OrbitPhase(long second) {
    const long phase = (second + kSecondsSinceSunriseAtMidnight) % kOrbitSeconds;
    return static_cast<int>(phase < 0 ? phase + kOrbitSeconds : phase);
}

Sunlight SunlightAt(long second) {
    Sunlight light;
    const int phase = OrbitPhase(second);
    light.sunlit = phase < kSunlitSeconds;
    if (!light.sunlit) {
        return light;
    }
    // Angle from orbit noon, where the Sun stands highest over the satellite.
    const double u = 2 * kPi * (phase - kSunlitSeconds / 2.0) / kOrbitSeconds;
    const double cosBeta = std::sqrt(1 - kSinBeta * kSinBeta);
    const double zenith = cosBeta * Cosine(u);
    const double ahead = -cosBeta * Sine(u);  // morning Sun shines on +X
    const double earthshine = 0.25 * std::max(0.0, Cosine(u));
    light.face = {std::max(0.0, ahead),    std::max(0.0, -ahead),
                  std::max(0.0, kSinBeta), std::max(0.0, -kSinBeta),
                  std::max(0.0, zenith),   std::max(0.0, -zenith) + earthshine};
    return light;
}

// One step of dt = 1 s of a body of time constant tau towards target.
void Approach(double& value, double target, double tauSeconds) {
    value += (target - value) / tauSeconds;
}

struct Satellite {
    double charge = 0.9;  // 0 … 1
    double batteryVolts = 8.0;
    double batteryAmps = 0;  // positive while charging
    // Temperatures, °C.
    double structure = 8;
    std::array<double, kFaceCount> panel{};
    std::array<double, 3> coil{};
    double eps = 15;
    double battery = 10;
    double pa = 18;
    double lo = 15;
    double mcu = 17;
    double antenna = 0;
};

double LoadMilliwatts() {
    double milliwatts = kEpsOwnMilliwatts;
    for (const Output& out : kOutputs) {
        milliwatts += out.milliwatts;
    }
    return milliwatts;
}

void Step(Satellite& s, const Sunlight& light) {
    // Battery: what the cells deliver beyond the load charges it, until the
    // charger holds it at its end voltage; in eclipse it carries the load.
    const double cellCosines = light.face[kPlusX] + light.face[kMinusX] + light.face[kPlusY] +
                               light.face[kMinusY] + light.face[kPlusZ];
    const double solarWatts = light.sunlit ? kWattsPerLitFace * cellCosines : 0.0;
    const double loadWatts = LoadMilliwatts() / 1000;
    const double openCircuit = kEmptyVolts + (kFullVolts - kEmptyVolts) * s.charge;
    double amps = (solarWatts - loadWatts) / s.batteryVolts;
    double volts = openCircuit + amps * kInternalOhms;
    if (volts > kChargeEndVolts) {
        amps = (kChargeEndVolts - openCircuit) / kInternalOhms;
        volts = kChargeEndVolts;
    }
    s.charge = std::clamp(s.charge + amps / kCapacityAmpSeconds, 0.0, 1.0);
    s.batteryVolts = volts;
    s.batteryAmps = amps;

    // Temperatures: the structure warms in sunlight and cools in eclipse;
    // the panels follow the Sun on their face within minutes, the boards
    // inside follow the structure, a little warmer from their own losses.
    Approach(s.structure, light.sunlit ? 22.0 : -8.0, 3000);
    for (int f = 0; f < kFaceCount; ++f) {
        Approach(s.panel[f], 0.6 * (-38 + 120 * light.face[f]) + 0.4 * s.structure, 600);
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double faces = (s.panel[2 * axis] + s.panel[2 * axis + 1]) / 2;
        Approach(s.coil[axis], 0.7 * s.structure + 0.3 * faces, 1200);
    }
    Approach(s.eps, s.structure + 8, 1200);
    Approach(s.battery, s.structure + 3, 2400);
    Approach(s.pa, s.structure + 11, 900);
    Approach(s.lo, s.structure + 7, 900);
    Approach(s.mcu, s.structure + 9, 900);
    Approach(s.antenna, s.panel[kMinusZ], 600);
}

// Telecommand counters as the beacon at that second reports them.
struct CommandCounts {
    std::uint32_t telecommands = kTelecommandsBefore;
    std::uint32_t pings = kPingsBefore;
    std::uint32_t badTelecommands = kBadTelecommandsBefore;
    int powerCommands = kPowerCommandsBefore;
    int lastPowerCommandSecond = kLastPowerCommandSecond;
};

CommandCounts CommandsUntil(long second) {
    CommandCounts counts;
    for (const Contact& contact : kContacts) {
        if (contact.second <= second) {
            counts.telecommands += contact.telecommands;
            counts.pings += contact.pings;
            counts.badTelecommands += contact.badTelecommands;
            counts.powerCommands += contact.powerCommands;
            if (contact.powerCommands > 0) {
                counts.lastPowerCommandSecond = contact.second;
            }
        }
    }
    return counts;
}

std::vector<std::uint8_t> Beacon(int index, long second, const Satellite& s, const Sunlight& light,
                                 Noise& noise) {
    BeaconBytes b("CQ", 0, "ORVNTA", 1);
    const CommandCounts commands = CommandsUntil(second);
    const auto secondsToday = static_cast<std::uint32_t>(second);

    // On-board computer: modes and counters.
    b.PutByte(38, 3);    // SW Mode: OPERATIONAL
    b.PutByte(39, 128);  // Last Reset Reason: TC INIT RECEIVED
    b.PutByte(40, 0);    // Reset Order: NO ORDER
    b.PutByte(41, 7);    // NB Reset
    b.PutByte(42, 0);    // Format SD Card
    b.PutByte(43, 0);    // Depl Antenna: NOMINAL
    b.PutU32(44, kTelemetryFramesBefore + static_cast<std::uint32_t>(index));
    b.PutU32(48, commands.telecommands);
    b.PutU32(52, commands.pings);
    b.PutU32(56, commands.badTelecommands);
    b.PutU32(60, kStoredFramesAtMidnight + secondsToday / 60);

    // Transceiver: on the battery bus; its temperatures follow the structure.
    // (Each noise draw is a statement of its own: the order in which a
    // call's arguments are evaluated differs between compilers.)
    const double bus = s.batteryVolts - kBusDropVolts;
    const double reflectedMilliwatts = 8.5 + noise.Next(0.8);
    const double forwardMilliwatts = 520 - 2 * (s.pa - 20) + noise.Next(6);
    const double txVolts = bus + noise.Next(0.004);
    const double trxvuTxMilliamps = 62 + noise.Next(0.3);
    const double txMilliamps = 58 + noise.Next(0.3);
    const double rxMilliamps = 61 + noise.Next(0.3);
    const double paCelsius = s.pa + noise.Next(0.08);
    const double loCelsius = s.lo + noise.Next(0.08);
    const double dopplerHertz = noise.Next(14);
    const double rssiDbm = -121 + noise.Next(0.6);
    const double rxVolts = bus + noise.Next(0.004);
    const double trxvuRxMilliamps = 71 + noise.Next(0.3);
    const double txMilliamps2 = 58 + noise.Next(0.3);
    const double rxMilliamps2 = 62 + noise.Next(0.3);
    const double paCelsius2 = s.pa - 0.6 + noise.Next(0.08);
    const double loCelsius2 = s.lo + 0.4 + noise.Next(0.08);
    constexpr double kPaMilliamps = 166.44;  // one count
    b.PutGroup(64, RawRfPower(reflectedMilliwatts), RawRfPower(forwardMilliwatts));
    b.PutGroup(67, RawTrxVolts(txVolts), RawTrxCurrent(trxvuTxMilliamps));
    b.PutGroup(70, RawTrxCurrent(txMilliamps), RawTrxCurrent(rxMilliamps));
    b.PutGroup(73, RawTrxPaCurrent(kPaMilliamps), RawTrxTemperature(paCelsius));
    b.PutGroup(76, RawTrxTemperature(loCelsius), RawDoppler(dopplerHertz));
    b.PutGroup(79, RawRssi(rssiDbm), RawTrxVolts(rxVolts));
    b.PutGroup(82, RawTrxCurrent(trxvuRxMilliamps), RawTrxCurrent(txMilliamps2));
    b.PutGroup(85, RawTrxCurrent(rxMilliamps2), RawTrxPaCurrent(kPaMilliamps));
    b.PutGroup(88, RawTrxTemperature(paCelsius2), RawTrxTemperature(loCelsius2));

    // Magnetorquer: idle, so no coil current to speak of.
    b.PutByte(91, 0);  // IMTQ State Mode: IDLE
    b.PutU16(92, RawCoilCurrentXY(noise.Next(0.4)));
    b.PutU16(94, RawCoilCurrentXY(noise.Next(0.4)));
    b.PutU16(96, RawCoilCurrentZ(noise.Next(0.4)));
    for (int axis = 0; axis < 3; ++axis) {
        b.PutU16(98 + 2 * axis, RawCoilTemperature(s.coil[axis] + noise.Next(0.2)));
    }
    b.PutU16(104, RawMcuTemperature(s.mcu + noise.Next(0.2)));
    b.PutU16(106, 520 - 3 * s.antenna);  // A Ant Temp, raw counts
    b.PutU16(108, 0);                    // A Ant Depl Stat: all deployed

    // Power system: outputs, distribution input and battery input.
    struct Reading {
        double volts = 0;
        double milliamps = 0;
        double milliwatts = 0;
    };
    std::array<Reading, kOutputs.size()> outputs{};
    int outputsOn = 0;  // bit n: output n
    double distributedMilliwatts = 0;
    for (std::size_t k = 0; k < kOutputs.size(); ++k) {
        const Output& out = kOutputs[k];
        if (out.milliwatts > 0) {
            Reading& r = outputs[k];
            r.volts = (out.volts > 0 ? out.volts : bus) + noise.Next(0.003);
            r.milliwatts = out.milliwatts + noise.Next(0.015 * out.milliwatts);
            r.milliamps = r.milliwatts / r.volts;
            outputsOn |= 1 << out.number;
            distributedMilliwatts += r.milliwatts;
        }
    }
    const double chargeMilliamps = std::max(0.0, 1000 * s.batteryAmps);

    b.PutU16(110, RawBoardMillivolts(3300 + noise.Next(3)));
    b.PutU16(112, RawEpsTemperature(s.eps + noise.Next(0.2)));
    b.PutU16(114, RawEpsVolts(bus));
    b.PutU16(116, RawInputCurrent(distributedMilliwatts / bus));
    b.PutU16(118, RawInputPower(distributedMilliwatts));
    b.PutU16(120, RawEpsVolts(s.batteryVolts));
    b.PutU16(122, RawInputCurrent(chargeMilliamps));
    b.PutU16(124, RawInputPower(s.batteryVolts * chargeMilliamps));
    b.PutU16(126, outputsOn);                  // Stat OBC on
    b.PutU16(128, 0);                          // Stat OBC ocf: no overcurrent
    b.PutU16(130, s.batteryAmps > 0 ? 1 : 0);  // Battery Status: charging
    b.PutU16(132, RawBatteryTemperature(s.battery + noise.Next(0.1)));
    b.PutU16(134, 3300);                   // VD0 Volt, mV
    b.PutU16(136, 5010);                   // VD1 Volt, mV
    b.PutU16(138, 1000 * s.batteryVolts);  // VD2 Volt, mV
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const int at = 140 + 6 * static_cast<int>(k);
        b.PutU16(at, RawEpsVolts(outputs[k].volts));
        b.PutU16(at + 2, RawOutputCurrent(outputs[k].milliamps));
        b.PutU16(at + 4, RawOutputPower(outputs[k].milliwatts));
    }

    // Power system status and counters.
    b.PutByte(176, 26);  // STID Status
    b.PutByte(177, 7);   // IVID Status
    b.PutByte(178, 0);   // RC Status: accepted
    b.PutByte(179, 1);   // BID Status
    b.PutByte(180, 0);   // Cmd Err Status and Stat Status
    b.PutByte(181, 1);   // Mode: NOMINAL
    b.PutByte(182, 1);   // Conf
    b.PutByte(183, 0);   // Reset Cause: POWER ON
    b.PutU32(184, kUptimeAtMidnight + secondsToday);
    b.PutU16(188, 0);  // Error
    b.PutU16(190, 9);  // PWR On Count
    b.PutU16(192, 2);  // Watchdog Count
    b.PutU16(194, commands.powerCommands);
    b.PutU16(196, 0);                                         // MCU Count
    b.PutU16(198, 1);                                         // EMLopo Count
    b.PutU16(200, second - commands.lastPowerCommandSecond);  // stops at 65535

    // Sun sensors and panel temperatures, one per face.
    for (int f = 0; f < kFaceCount; ++f) {
        b.PutU16(202 + 2 * f, 2800 * light.face[f] + 4 + noise.Next(2));
        b.PutS32(214 + 4 * f, RawPanelTemperature(s.panel[f] + noise.Next(0.15)));
    }
    return b.Bytes();
}

}  // namespace

QDate SampleDate() {
    return QDate(2026, 6, 21);
}

std::vector<SampleBeacon> SampleDay() {
    const QDateTime midnight(SampleDate(), QTime(0, 0), QTimeZone::utc());
    Satellite satellite;
    Noise noise;
    std::vector<SampleBeacon> day;
    day.reserve(kSampleBeaconCount);
    long second = -kWarmUpSeconds;
    for (int i = 0; i < kSampleBeaconCount; ++i) {
        const long beaconSecond =
            kFirstBeaconSecond + static_cast<long>(i) * kSampleBeaconIntervalSeconds;
        for (; second < beaconSecond; ++second) {
            Step(satellite, SunlightAt(second));
        }
        const int millisecond = kFirstBeaconMillisecond + (i * 37) % 83;
        day.push_back({midnight.addSecs(beaconSecond).addMSecs(millisecond),
                       Beacon(i, beaconSecond, satellite, SunlightAt(beaconSecond), noise)});
    }
    return day;
}

}  // namespace orventa::samples
