// The waits between connections: the whole sequence up to its cap, and
// what starts it again (a whole frame, or a connection that lasted 30 s),
// against a clock the test moves by hand.

#include "sources/live_reconnect.h"

#include <gtest/gtest.h>

#include <vector>

namespace orventa {
namespace {

// What happened to one connection before it ended.
enum class Connection {
    Failed,          // never up: refused, no route
    ClosedAtOnce,    // up, closed within a second, nothing delivered
    BytesNoFrame,    // up, a few bytes ("busy") and closed: no whole frame
    Frame,           // up, a whole frame, closed at once
    Lasted29s,       // up for 29.999 s, nothing delivered
    Lasted30s,       // up for 30 s, nothing delivered
};

TEST(ReconnectDelayTest, WaitsDoubleUpToAMinuteAndStartAgainOnlyAfterAGoodConnection) {
    struct Case {
        const char* name;
        std::vector<Connection> connections;
        std::vector<int> waits;  // seconds, after each connection
    };
    using C = Connection;
    const Case cases[] = {
        {"attempts that fail: doubling up to the cap and staying there",
         {C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Failed,
          C::Failed},
         {1, 2, 4, 8, 16, 32, 60, 60, 60}},
        {"a server that closes at once counts as a failure",
         {C::ClosedAtOnce, C::ClosedAtOnce, C::ClosedAtOnce}, {1, 2, 4}},
        {"bytes without a whole frame do not start the waits again",
         {C::BytesNoFrame, C::BytesNoFrame, C::BytesNoFrame, C::BytesNoFrame}, {1, 2, 4, 8}},
        {"a whole frame does",
         {C::Failed, C::Failed, C::Failed, C::Frame, C::Failed}, {1, 2, 4, 1, 2}},
        {"so does a connection of 30 s, not one a moment shorter",
         {C::Failed, C::Failed, C::Lasted29s, C::Lasted30s, C::Failed}, {1, 2, 4, 1, 2}},
        {"at the cap, a frame starts from 1 s",
         {C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Failed, C::Frame},
         {1, 2, 4, 8, 16, 32, 60, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 5000;
        ReconnectDelay delay([&] { return now; });
        std::vector<int> waits;
        for (const Connection connection : c.connections) {
            if (connection != C::Failed) {
                delay.Connected();
            }
            switch (connection) {
                case C::Failed:
                case C::BytesNoFrame:
                    break;
                case C::ClosedAtOnce:
                    now += 200;
                    break;
                case C::Frame:
                    delay.FrameDecoded();
                    break;
                case C::Lasted29s:
                    now += 29'999;
                    break;
                case C::Lasted30s:
                    now += 30'000;
                    break;
            }
            waits.push_back(delay.Next());
            now += waits.back() * 1000;
        }
        EXPECT_EQ(waits, c.waits);
    }
}

// Ticking "TCP client" again starts from the first wait.
TEST(ReconnectDelayTest, ResetStartsFromTheFirstWait) {
    ReconnectDelay delay([] { return qint64{0}; });
    EXPECT_EQ(delay.Next(), 1);
    EXPECT_EQ(delay.Next(), 2);
    delay.Reset();
    EXPECT_EQ(delay.Next(), 1);
}

}  // namespace
}  // namespace orventa
