// One local file delivered over the link: stored (under /atomic as a temporary .NAME.TOKEN.part in
// the target folder, transfer/part_name.h), checked (/verify), renamed into place (/atomic), and
// tried again after passing faults (/retry), a broken store continuing where the server's copy
// ends.
#pragma once

#include <string>

#include "posix/local_file.h"
#include "transfer/protocol_traits.h"
#include "transfer/server_link.h"
#include "transfer/transfer_stats.h"

// Sends file to remoteName over link and returns true once the server holds it whole: the store
// went through, with /verify the server's copy matches the local file (transfer/remote_check.h),
// and with /atomic the temporary was renamed over remoteName. A store that failed with a passing
// fault is tried again as often as RetryTransientFaults allows: after a fault of the connection the
// destination forgets what the old connection knew; a store that broke with bytes sent (by this
// attempt or an earlier one: an attempt whose reconnect failed keeps the point) continues from the
// server's size when that lies between 1 and the bytes sent and the destination can resume, and
// starts again from 0 otherwise. A continued store is checked by its size even without /verify:
// one that came out short ("Upload failure", status 8) is tried again like a store that broke off,
// any other size is final. A failed verification ("Verification failed", status 8) is a store that
// broke off when the server holds fewer bytes (tried again like one), else final; a failed rename
// ("Rename failed", status 8) is final; a file that finally fails under /atomic has its temporary
// removed where the server lets it, unless a refused rename left it as the one copy of the file,
// and what an abandoned store kept elsewhere is removed. Every attempt's bytes count in
// stats.totalBytes; only the final failure is counted, so the run's status and summary are those of
// the final outcomes.
bool UploadWithRetries(ServerLink& link, const ProtocolTraits& traits, LocalFile& file,
                       const std::string& displayName, const std::string& remoteName,
                       TransferStats& stats);
