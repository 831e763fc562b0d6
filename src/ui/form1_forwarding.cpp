// The window's side of frame forwarding: live frames to the forwarder (in
// their order after the daily log), its state to the SiDS lamp and its
// tooltip, and what happens to the status line, once.

#include "delivery/live_delivery.h"
#include "form1.h"
#include "forwarding/sids_forwarder.h"
#include "sharing_lamps.h"

namespace orventa {

void Form1::ShareLiveFrames(SidsForwarder& forwarder) {
    Delivery().SetForwarder(&forwarder);
    connect(&forwarder, &SidsForwarder::problem, this, [this, &forwarder](const QString& text) {
        if (forwarder.Failing()) {
            forwardingProblem_ = text;  // on the lamp until it works again
        }
        ShowStatus(text);
        ShowForwardingState(forwarder);
    });
    connect(&forwarder, &SidsForwarder::recovered, this, [this, &forwarder](const QString& text) {
        forwardingProblem_.clear();
        ShowStatus(text);
        ShowForwardingState(forwarder);
    });
    connect(&forwarder, &SidsForwarder::countsChanged, this,
            [this, &forwarder] { ShowForwardingState(forwarder); });
    ShowForwardingState(forwarder);
}

void Form1::ShowForwardingState(const SidsForwarder& forwarder) {
    using State = SharingLamps::State;
    const bool failing = forwarder.Failing();
    const State state = failing                  ? State::Failing
                        : forwarder.Queued() > 0 ? State::Waiting
                                                 : State::Working;
    QString toolTip = forwarder.CountsText();
    if (failing && !forwardingProblem_.isEmpty()) {
        toolTip += u'\n' + forwardingProblem_;
    }
    sharingLamps_->SetForwarding(state, toolTip);
}

}  // namespace orventa
