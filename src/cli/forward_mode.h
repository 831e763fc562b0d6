#pragma once

#include <QString>
#include <memory>

#include "cli_options.h"
#include "forwarding/sids_forwarder.h"

namespace orventa {

// The forwarder of the SIDS_* keys in the options' conf.ini, started on this
// user's outbox (what an earlier run left there goes out first), its
// problems said on standard error. Null, with the reason on standard error,
// when forwarding cannot start.
std::unique_ptr<SidsForwarder> StartForwarding(const CliOptions& options);

// --forward FILE...: the data frames of the files, with their recorded
// times, into the outbox, then out to the servers (with --retry-rejected
// the rejected frames first go back into it). Ends when all are delivered
// (0), or when a server cannot take them now (1: they wait in the outbox
// for the next run). A Retry-After of up to a minute is waited out. When
// another program sends the outbox, the run waits while that program
// delivers, and ends 1 when it makes no progress for a minute.
int RunForwardFiles(const CliOptions& options);

}  // namespace orventa
