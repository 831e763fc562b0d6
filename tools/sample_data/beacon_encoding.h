#pragma once

// Building a beacon from engineering values: the raw fields that the decoder
// turns back into them. Each Raw* function inverts the decoder's formula of
// the channels named beside it; the Put* members round to the nearest raw
// value and keep it inside the field's range.

#include <cstdint>
#include <string_view>
#include <vector>

namespace orventa::samples {

inline constexpr int kBeaconLength = 239;
inline constexpr std::uint8_t kBeaconFrameType = 15;  // byte 37

class BeaconBytes {
  public:
    // 239 bytes: the AX.25 UI header from source to destination, frame type
    // 15 at byte 37, every channel byte zero.
    BeaconBytes(std::string_view destination, int destinationSsid, std::string_view source,
                int sourceSsid);

    // Positions are 1-based frame positions, as the decoder counts them.
    void PutByte(int pos, int value);
    void PutU16(int pos, double raw);
    void PutU32(int pos, std::uint32_t raw);
    void PutS32(int pos, double raw);
    // The 3-byte group at g: high is all of byte g and the upper half of
    // byte g+1, low the lower half of byte g+1 and byte g+2.
    void PutGroup(int g, double high, double low);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Transceiver (channels 11 to 28), 12-bit raw values.
double RawRfPower(double milliwatts);      // 11, 12: r² × 5.887 × 0.01
double RawTrxVolts(double volts);          // 13, 22: r × 0.00488
double RawTrxCurrent(double milliamps);    // 14-16, 23-25: r × 0.16643964
double RawTrxPaCurrent(double milliamps);  // 17, 26: 1000 × r × 0.16643964
double RawTrxTemperature(double celsius);  // 18, 19, 27, 28: r × −0.07669 + 195.6037
double RawDoppler(double hertz);           // 20: r × 13.552 − 22300
double RawRssi(double dBm);                // 21: r × 0.03 − 152

// Magnetorquer (channels 30 to 36): 12-bit ADC counts of 2.5 V full scale.
double RawCoilCurrentXY(double milliamps);  // 30, 31: 1000 × (2.5/4095 × r − 1.03) / 2
double RawCoilCurrentZ(double milliamps);   // 32: 1000 × (2.5/4095 × r − 1.03) / 0.48
double RawCoilTemperature(double celsius);  // 33-35: (2.5/4095 × r − 1.567) × −1 / 0.0081
double RawMcuTemperature(double celsius);   // 36: (2.5/4095 × r − 0.68) × −1 / 0.00225

// Power system (channels 39 to 71).
double RawBoardMillivolts(double millivolts);  // 39: r × 1000 / 819
double RawEpsTemperature(double celsius);      // 40: (r − 1168) × 220 / 9 / 100
double RawEpsVolts(double volts);              // 41, 44, 54, 57, …, 69: r × 125 / 128 / 1000
double RawInputCurrent(double milliamps);      // 42: r × 3125 / 10240; 45 stores 1000 times it
double RawInputPower(double milliwatts);       // 43, 46: r × 3125 / 3200
double RawBatteryTemperature(double celsius);  // 50: r × −0.047715407918 + 98.38261483
double RawOutputCurrent(double milliamps);     // 55, 58, …, 70: r × 3125 / 20480
double RawOutputPower(double milliwatts);      // 56, 59, …, 71: r × 3125 / 6400

// Panels (channels 95 to 100): signed, 1/1024 °C.
double RawPanelTemperature(double celsius);

}  // namespace orventa::samples
