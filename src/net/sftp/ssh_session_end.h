// Ending an SSH session in order, so that the server sees a goodbye and not a broken
// connection. Private to src/net.
#pragma once

struct ssh_session_struct;

// Sends what libssh still holds for the server (the close of the SFTP channel, say), then
// SSH_MSG_DISCONNECT, and frees the session. The sends wait at most half a second for a server
// that reads nothing, so the end of a run is never held up for long; on a connection that broke
// they fail at once.
void EndSshSession(ssh_session_struct* session);
