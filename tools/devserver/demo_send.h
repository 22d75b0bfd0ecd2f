#pragma once
// The demo chat server's side of sending (answered in demo_send.cpp): each
// message is stored once per client id, added to its conversation, answered
// with its server copy and announced as "message_created" on the sockets and
// streams. With flaky sends every Nth send is refused (HTTP 503) or its
// connection dropped, turn about, so the client's retries show.

namespace devserver {

// 0 (the default) answers every send.
void setFlakySends(int every);

} // namespace devserver
