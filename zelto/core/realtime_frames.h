#pragma once
// What arrives on the realtime channel, read without I/O: one payload (a
// socket frame, or one event of the fallback stream) and the fallback
// stream's own framing of lines into payloads.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zelto {

using Json = nlohmann::ordered_json;

struct RealtimePayload {
    enum class Kind { Empty, Ping, Event, Ignored };
    Kind kind = Kind::Empty;
    Json event;  // a JSON object when kind is Event
};

// A payload's text: blank is Empty; "ping" in any letter case, white space
// around it ignored, is Ping; a JSON object is an Event; anything else Ignored.
RealtimePayload readRealtimePayload(const QString &text);

// The event-stream framing, one line at a time (line endings already cut):
// "data:" lines collect their trimmed remainder; a blank line closes the
// collected texts into one payload joined by line breaks; a line starting
// with "{" is a payload on its own; every other line ("event:", "id:",
// comments) is skipped. Texts that no blank line closed are dropped by reset().
class SseFramer {
public:
    using Deliver = std::function<void(const QString &payload)>;
    void feedLine(const QString &line, const Deliver &deliver);
    void reset() { pending_.clear(); }
    qsizetype pendingCount() const { return pending_.size(); }

private:
    QStringList pending_;
};

} // namespace zelto
