#include "live_client.h"

#include "decoding/main_window_elements.h"

namespace orventa {

LiveKissClient::LiveKissClient(RecordStore& store, MainWindowElements& window,
                               const QString& logFolder, QObject* parent)
    : QObject(parent), window_(window), frames_(store, window, logFolder) {
    // Every connection's bytes go through the frame path as they come; the
    // unfinished frame it drops at the end is counted in the end's text.
    connection_.SetReceiver({
        .begin = [this] { frames_.BeginStream(); },
        .bytes = [this](QByteArrayView bytes) { frames_.ReceiveBytes(bytes); },
        .end = [this] { return frames_.EndStream(); },
    });

    connect(&connection_, &LiveConnection::stateChanged, this, &LiveKissClient::stateChanged);
    connect(&connection_, &LiveConnection::connected, this, &LiveKissClient::connected);
    connect(&connection_, &LiveConnection::connectionEnded, this, &LiveKissClient::connectionEnded);
    // The connection's texts share the status line with the frames'.
    connect(&connection_, &LiveConnection::statusText, this, [this](const QString& text) {
        window_.ShowStatus(text);
        emit statusShown(text);
    });
    connect(&connection_, &LiveConnection::problemText, this, &LiveKissClient::problemShown);

    connect(&frames_, &LiveFramePath::recordCounted, this, &LiveKissClient::recordCounted);
    connect(&frames_, &LiveFramePath::dataReceived, this, &LiveKissClient::dataReceived);
    connect(&frames_, &LiveFramePath::statusShown, this, &LiveKissClient::statusShown);
    connect(&frames_, &LiveFramePath::problemShown, this, &LiveKissClient::problemShown);
    connect(&frames_, &LiveFramePath::storeFull, this, &LiveKissClient::storeFull);
    connect(&frames_, &LiveFramePath::dataFrameReceived, this, &LiveKissClient::dataFrameReceived);
    connect(&frames_, &LiveFramePath::dataFrameOverLogLimit, this,
            &LiveKissClient::dataFrameOverLogLimit);
}

LiveKissClient::~LiveKissClient() = default;

}  // namespace orventa
