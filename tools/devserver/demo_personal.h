#pragma once
// The demo user's own stickers and memory vault, kept in memory for the run:
// six stickers drawn at start (their PNGs served under /demo-my-stickers/),
// a personal vault of 150 linked and tagged notes, a company vault with two
// department folders (one the user may edit) and a pending suggestion. Every
// sticker and memory chat action answers from that collection.

#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

class DemoPersonal {
public:
    // The answer of a sticker or memory action; none for other actions.
    static std::optional<testing_support::FakeResponse> answer(const QString &action,
                                                               const testing_support::RecordedRequest &request);
    // GET /demo-my-stickers/<n>.png; none for other requests.
    static std::optional<testing_support::FakeResponse> image(const testing_support::RecordedRequest &request);
};

} // namespace devserver
