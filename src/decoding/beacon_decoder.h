#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

inline constexpr int kBeaconFrameLength = 239;
inline constexpr int kFrameTypePosition = 37;
inline constexpr std::uint8_t kBeaconFrameType = 15;

// The single entry point of every frame into the store. Counts a 239-byte
// frame (navigator maximum, one debug line "rx time | hex"), copies it into
// FrameBytes and, when byte 37 is 15, shows its address line in Label5 and
// decodes its 101 channels into slot RecordCount with CurrentRxTime. A frame
// that is not a beacon gets a cleared slot, so no earlier import's beacon
// shows through. Returns false, changing nothing, for a frame of another
// length or when the store is full; the first refusal of a full store per
// import or connection is said in the status line.
// hexText, when given, is the frame as its source wrote it in hexadecimal,
// for the debug line.
bool DecodeBeaconFrame(RecordStore& store, MainWindowElements& window,
                       std::span<const std::uint8_t> frame, QByteArrayView hexText = {});

// While one lives, the beacons decoded leave their address line to it, and
// it shows the last one's when it ends: a file's import shows only that.
class AddressLineAtEnd {
  public:
    AddressLineAtEnd(RecordStore& store, MainWindowElements& window);
    ~AddressLineAtEnd();
    AddressLineAtEnd(const AddressLineAtEnd&) = delete;
    AddressLineAtEnd& operator=(const AddressLineAtEnd&) = delete;

  private:
    RecordStore& store_;
    MainWindowElements& window_;
};

// The 101 channel values of the beacon held in FrameBytes.
void DecodeChannels(const FrameBuffer& frameBytes, std::array<double, kChannelCount>& values);

// "SOURCE-ssid->DEST-ssid" of the AX.25 addresses held in FrameBytes.
QString AddressLine(const FrameBuffer& frameBytes);

QString StoreFullMessage();

}  // namespace orventa
