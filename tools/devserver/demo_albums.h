#pragma once
// A demo conversation of albums and cards: albums of two, three, four and
// seven photos, one mixed with a video, document albums with a DXF preview,
// notifications of every tone (one with its link only in the body, one with
// a photo through the back office's chat_media.php) and a migrated message
// whose file is missing. The chat server answers "open_conversation" for it
// and serves its files from here; the back office serves the notification photo.

#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

using Json = nlohmann::ordered_json;

class DemoAlbums {
public:
    static constexpr qint64 kAlbumsId = 9321;

    static Json conversation();
    // The messages, oldest first; the notification photo lies on `revaveBase`.
    static Json messages(qint64 me, const QString &revaveBase);
    // The back office's address, known once its server listens.
    static void setRevaveBase(const QString &base);
    // Chat server: the demo files (GET /demo/albums/<name>) and, signed in, the conversation.
    static std::optional<testing_support::FakeResponse> serve(const testing_support::RecordedRequest &request, qint64 me, bool signedIn);
    // Back office: the notification photo (GET .../api/mobile/chat_media.php).
    static std::optional<testing_support::FakeResponse> revave(const testing_support::RecordedRequest &request);
    // Lists the conversation in the workspace's bootstrap.
    static void addTo(Json &workspace);
};

} // namespace devserver
