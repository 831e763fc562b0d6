// The window's side of frame forwarding: live frames to the forwarder, its
// state to the status line and the lamp's tooltip.

#include "form1.h"

#include <QFrame>

#include "delivery/live_delivery.h"
#include "forwarding/sids_forwarder.h"
#include "sources/live_client.h"

namespace orventa {

void Form1::ShareLiveFrames(SidsForwarder& forwarder) {
    Delivery().SetForwarder(&forwarder);
    connect(&forwarder, &SidsForwarder::problem, this, [this, &forwarder](const QString& text) {
        if (forwarder.Failing()) {
            forwardingNote_ = text;  // until it works again
            ShowStatus(text);
        } else {
            ShowStatus(text);  // a rejected frame: said once
        }
    });
    connect(&forwarder, &SidsForwarder::recovered, this, [this](const QString& text) {
        forwardingNote_.clear();
        ShowStatus(text);
    });
    const auto showCounts = [this, &forwarder] { shape10_->setToolTip(forwarder.CountsText()); };
    connect(&forwarder, &SidsForwarder::countsChanged, this, showCounts);
    showCounts();
}

}  // namespace orventa
