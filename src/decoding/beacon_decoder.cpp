/*
 * Takes raw 239-byte frames into the record store and turns beacons into channel values in
 * physical units. DecodeBeaconFrame checks length and room, counts the frame, copies it into
 * FrameBytes and, for a beacon, hands that buffer to DecodeChannels. The buffer is numbered from
 * 1, so the positions in the code are byte numbers of the frame. The address line goes straight to
 * the window, unless an AddressLineAtEnd has set HeldAddressFrame in the store; then only the
 * latest beacon's address bytes are kept until that object ends.
 */
#include "beacon_decoder.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>

#include "byte_readers.h"
#include "main_window_elements.h"

namespace orventa {

namespace {

// The transceiver's power, current and temperature fields are nine groups of
// three bytes, each holding two 12-bit numbers: H is byte g and the upper
// half of byte g+1, L the lower half of byte g+1 and byte g+2.
double GroupHigh(const FrameBuffer& b, int g) {
    // Bytes 0x12 0x34 0x56 give 16 * 0x12 + 3 = 291 (0x123) here, and 256 * 4 + 0x56 = 1110
    // (0x456) in GroupLow.
    return 16.0 * b[g] + (b[g + 1] & 0xF0) / 16;
}
double GroupLow(const FrameBuffer& b, int g) {
    return 256.0 * (b[g + 1] & 0x0F) + b[g + 2];
}

// Formulas are written in the order the satellite's documentation gives
// them; floating-point results depend on it, so they are not simplified.
double RfPower(double r) {
    return r * r * 5.887 * 0.01;
}
double TrxVoltage(double r) {
    return r * 0.00488;
}
double TrxCurrent(double r) {
    return r * 0.16643964;
}
double TrxTemperature(double r) {
    return r * -0.07669 + 195.6037;
}
double CoilCurrent(double r, double divisor) {
    // The result crosses zero near r = 1687, where 2.5 / 4095 * r reaches 1.03; smaller readings
    // come out negative.
    return 1000 * (2.5 / 4095 * r - 1.03) / divisor;
}
double CoilTemperature(double r) {
    // The factor -1 makes the temperature fall as r rises; it is about 0 at r = 2567.
    return (2.5 / 4095 * r - 1.567) * -1 / 0.0081;
}
double McuTemperature(double r) {
    return (2.5 / 4095 * r - 0.68) * -1 / 0.00225;
}
double DistVoltage(double r) {
    // r is a double, so none of these divisions truncates: 1024 gives 128000 / 128 / 1000 = 1.0.
    return r * 125 / 128 / 1000;
}
double DistCurrent(double r) {
    return r * 3125 / 10240;
}
double DistPower(double r) {
    return r * 3125 / 3200;
}
double ObcCurrent(double r) {
    return r * 3125 / 20480;
}
double ObcPower(double r) {
    return r * 3125 / 6400;
}

QString CallsignWithSsid(const FrameBuffer& b, int first) {
    QString call;
    call.reserve(9);
    for (int i = first; i < first + 6; ++i) {
        // AX.25 shifts each character left by one bit; an odd byte rounds
        // half to even.
        call.append(QChar(static_cast<char16_t>(std::nearbyint(b[i] / 2.0))));
    }
    // AX.25 pads short callsigns with blanks to six characters. Only blanks at the ends are
    // dropped; one in the middle stays.
    qsizetype begin = 0;
    qsizetype end = call.size();
    while (begin < end && call[begin] == u' ') {
        ++begin;
    }
    while (end > begin && call[end - 1] == u' ') {
        --end;
    }
    call = call.mid(begin, end - begin);
    // The SSID sits in bits 1 to 4 of the seventh address byte: 0x76 & 30 is 22, halved 11, which
    // appends "-11". An SSID of 0 adds no suffix.
    const int ssid = (b[first + 6] & 30) / 2;
    if (ssid > 0) {
        call += u'-' + QString::number(ssid);
    }
    return call;
}

// An unsigned big-endian 16-bit field, as ReadUInt16BE gives it, inlined:
// every field the decoder reads lies inside the frame.
inline double Word(const FrameBuffer& b, int p) {
    return b[static_cast<std::size_t>(p)] * 256 + b[static_cast<std::size_t>(p) + 1];
}

// The address line reads FrameBytes 1 to 14.
constexpr int kAddressEnd = 15;

}  // namespace

QString StoreFullMessage() {
    return QStringLiteral("The record store is full at %1 records; further frames are not stored")
        .arg(kRecordCapacity);
}

QString AddressLine(const FrameBuffer& frameBytes) {
    // AX.25 sends the destination address first, so the source is read from position 8 and the
    // destination from position 1.
    return CallsignWithSsid(frameBytes, 8) + QStringLiteral("->") + CallsignWithSsid(frameBytes, 1);
}

AddressLineAtEnd::AddressLineAtEnd(RecordStore& store, MainWindowElements& window)
    : store_(store), window_(window) {
    // When the window shows no address line nothing is held, and the destructor then has no label
    // to set. Clearing AddressLineHeld keeps a run without beacons from overwriting the label.
    if (window.ShowsAddressLine()) {
        store.HeldAddressFrame.emplace();
        store.AddressLineHeld = false;
    }
}

AddressLineAtEnd::~AddressLineAtEnd() {
    if (!store_.HeldAddressFrame) {
        return;
    }
    // Copied out because the reset on the next line destroys the held frame. After the reset,
    // later beacons set the label directly again.
    const FrameBuffer frame = *store_.HeldAddressFrame;
    store_.HeldAddressFrame.reset();
    if (store_.AddressLineHeld) {
        window_.SetLabel5Caption(AddressLine(frame));
    }
}

// Reads positions 38 to 237 in rising order, so a changed field width would shift the fields after
// it. The positions are fixed, and b must hold a complete beacon.
void DecodeChannels(const FrameBuffer& b, std::array<double, kChannelCount>& v) {
    for (int ch = 0; ch <= 5; ++ch) {
        v[ch] = ReadByte(b, 38 + ch);
    }
    for (int ch = 6; ch <= 10; ++ch) {
        v[ch] = ReadUInt32BE(b, 44 + 4 * (ch - 6));
    }

    v[11] = RfPower(GroupHigh(b, 64));
    v[12] = RfPower(GroupLow(b, 64));
    v[13] = TrxVoltage(GroupHigh(b, 67));
    v[14] = TrxCurrent(GroupLow(b, 67));
    v[15] = TrxCurrent(GroupHigh(b, 70));
    v[16] = TrxCurrent(GroupLow(b, 70));
    v[17] = 1000 * GroupHigh(b, 73) * 0.16643964;
    v[18] = TrxTemperature(GroupLow(b, 73));
    v[19] = TrxTemperature(GroupHigh(b, 76));
    v[20] = GroupLow(b, 76) * 13.552 - 22300;
    v[21] = GroupHigh(b, 79) * 0.03 - 152;
    v[22] = TrxVoltage(GroupLow(b, 79));
    v[23] = TrxCurrent(GroupHigh(b, 82));
    v[24] = TrxCurrent(GroupLow(b, 82));
    v[25] = TrxCurrent(GroupHigh(b, 85));
    v[26] = GroupLow(b, 85) * 0.16643964 * 1000;
    v[27] = TrxTemperature(GroupHigh(b, 88));
    v[28] = TrxTemperature(GroupLow(b, 88));

    v[29] = ReadByte(b, 91);
    v[30] = CoilCurrent(Word(b, 92), 2);
    v[31] = CoilCurrent(Word(b, 94), 2);
    v[32] = CoilCurrent(Word(b, 96), 0.48);
    v[33] = CoilTemperature(Word(b, 98));
    v[34] = CoilTemperature(Word(b, 100));
    v[35] = CoilTemperature(Word(b, 102));
    v[36] = McuTemperature(Word(b, 104));
    v[37] = Word(b, 106);
    v[38] = Word(b, 108);
    v[39] = Word(b, 110) * 1000 / 819;
    // The subtraction is done in double, so readings below 1168 go negative instead of wrapping. A
    // reading of 1618 gives 450 * 220 / 9 / 100 = 110.
    v[40] = (Word(b, 112) - 1168) * 220 / 9 / 100;
    v[41] = DistVoltage(Word(b, 114));
    v[42] = DistCurrent(Word(b, 116));
    v[43] = DistPower(Word(b, 118));
    v[44] = DistVoltage(Word(b, 120));
    v[45] = 1000 * DistCurrent(Word(b, 122));
    v[46] = DistPower(Word(b, 124));
    v[47] = Word(b, 126);
    v[48] = Word(b, 128);
    v[49] = Word(b, 130);
    v[50] = Word(b, 132) * -0.047715407918 + 98.38261483;
    v[51] = Word(b, 134);
    v[52] = Word(b, 136);
    v[53] = Word(b, 138);

    // Six supply channels of the on-board computer: voltage, current, power.
    for (int k = 0; k < 6; ++k) {
        // Each supply takes three channels and six bytes: k = 1 fills channels 57 to 59 from
        // positions 146, 148 and 150.
        const int ch = 54 + 3 * k;
        const int pos = 140 + 6 * k;
        v[ch] = DistVoltage(Word(b, pos));
        v[ch + 1] = ObcCurrent(Word(b, pos + 2));
        v[ch + 2] = ObcPower(Word(b, pos + 4));
    }

    for (int ch = 72; ch <= 75; ++ch) {
        v[ch] = ReadByte(b, 176 + (ch - 72));
    }
    // Two channels share byte 180. The upper half is not shifted down: 0xA5 gives 5 here and 160
    // in the next channel.
    v[76] = ReadByte(b, 180) & 0x0F;
    v[77] = ReadByte(b, 180) & 0xF0;
    v[78] = ReadByte(b, 181);
    v[79] = ReadByte(b, 182);
    v[80] = ReadByte(b, 183);
    v[81] = ReadUInt32BE(b, 184);
    for (int ch = 82; ch <= 94; ++ch) {
        v[ch] = Word(b, 188 + 2 * (ch - 82));
    }
    for (int ch = 95; ch <= 100; ++ch) {
        // ReadInt32BE returns a signed double, so the fraction survives the division: 1536 gives
        // 1.5, and the bytes FF FF FC 00 give -1.
        v[ch] = ReadInt32BE(b, 214 + 4 * (ch - 95)) / 1024;
    }
}

bool DecodeBeaconFrame(RecordStore& store, MainWindowElements& window,
                       std::span<const std::uint8_t> frame, QByteArrayView hexText) {
    // The copy into FrameBytes below relies on this exact length. Testing it before the store's
    // room means a frame of the wrong length never triggers the full-store message.
    if (frame.size() != kBeaconFrameLength) {
        return false;
    }
    if (store.IsFull()) {
        if (!store.StoreFullReported) {
            store.StoreFullReported = true;
            window.ShowStatus(StoreFullMessage());
        }
        return false;
    }

    // Raised before the type is looked at, so frames that are not beacons use up a slot too. From
    // here on RecordCount is the number of this frame's slot.
    store.RecordCount += 1;
    window.SetNavigatorMax(store.RecordCount);
    if (window.KeepsDebugLines()) {
        window.AppendDebugFrame(store.CurrentRxTime, frame, hexText);
    }
    // The offset of 1 puts the frame's first byte at index 1, so the type byte at position 37 is
    // frame[36].
    std::copy(frame.begin(), frame.end(), store.FrameBytes.begin() + 1);

    TelemetryRecord& slot = store.Slot(store.RecordCount);
    if (store.FrameBytes[kFrameTypePosition] != kBeaconFrameType) {
        slot.Values.fill(0.0);
        slot.RxTime.clear();
        // True means that the frame was counted, not that it held a beacon.
        return true;
    }

    if (store.HeldAddressFrame) {
        // Each beacon overwrites the one before, so the text is built once at the end and not for
        // every frame. Elements 0 to 14 are enough for AddressLine.
        std::copy_n(store.FrameBytes.begin(), kAddressEnd, store.HeldAddressFrame->begin());
        store.AddressLineHeld = true;
    } else if (window.ShowsAddressLine()) {
        window.SetLabel5Caption(AddressLine(store.FrameBytes));
    }
    slot.RxTime = store.CurrentRxTime;
    DecodeChannels(store.FrameBytes, slot.Values);
    return true;
}

}  // namespace orventa
