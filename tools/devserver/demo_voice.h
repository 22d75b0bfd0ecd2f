#pragma once
// Demo voice notes: each demo conversation opens with a voice note of the
// other person, whose processed media is a short tone melody in WAV form
// served by the chat server at "/media/demo-voice-<n>.wav" (made in memory,
// nothing on disk). Voice notes the client sends are accepted by the usual
// upload actions.

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <optional>

namespace devserver {

class DemoVoice {
public:
    using Json = nlohmann::ordered_json;

    // The answer for "GET /media/demo-voice-<n>.wav"; none for other requests.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
    // The attachment keys of demo voice note `n` (1 or 2) with its processed media.
    static Json noteFields(int n);
    // The WAV file of note `n`: 16-bit mono, 22,050 Hz.
    static QByteArray wav(int n);
    static qint64 durationMs(int n);
};

} // namespace devserver
