#pragma once
// The mail service's event stream as the kit reads it: blocks separated by
// an empty line ("\n\n"; a carriage return is no line end), each giving an
// event name ("event: ") and a JSON object ("data: "), and the open stream
// itself, a subscription the caller cancels.
//
// The bytes of one stream are decoded by one UTF-8 decoder, so a character
// split across two chunks arrives whole.

#include <nlohmann/json.hpp>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>
#include <vector>

#include <QNetworkReply>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

struct StreamEvent {
    QString name;
    Json data;  // always an object
};

class EventBlockParser {
public:
    // The events completed by `chunk`, in order; the rest waits for more bytes.
    std::vector<StreamEvent> feed(QByteArrayView chunk);
    // One block: the last "event: " line (trimmed) and the last "data: " line
    // (as it stands), delivered only with both and data that is a JSON object.
    static std::optional<StreamEvent> parseBlock(const QString &block);
    // The events of a whole chunk sequence (one parser).
    static std::vector<StreamEvent> parseChunks(const std::vector<QByteArray> &chunks);

private:
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString buffer_;
};

// One open event stream. It calls onEvent for each delivered block, then
// onFailure when the body fails or onEnd when it ends, once; cancel() ends it
// without either.
class MailStream : public QObject {
    Q_OBJECT
public:
    using EventFn = std::function<void(const QString &name, const Json &data)>;

    MailStream(QNetworkReply *reply, EventFn onEvent, std::function<void()> onFailure);
    ~MailStream() override;

    // Called when the server ends the body normally.
    void setOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }
    // Closes the stream; no callback runs afterwards.
    void cancel();
    bool open() const { return reply_ && !closed_; }
    // The answer's status once its head arrived (0 before and without one).
    int status() const;
    // True once the head or the end of the answer arrived.
    bool answered() const { return answered_; }
    QNetworkReply *reply() const { return reply_; }

signals:
    // The head or the end arrived.
    void answeredChanged();

private:
    void read();
    void finished();

    QPointer<QNetworkReply> reply_;
    EventFn onEvent_;
    std::function<void()> onFailure_;
    std::function<void()> onEnd_;
    EventBlockParser parser_;
    bool answered_ = false;
    bool closed_ = false;
};

} // namespace ormail_kit
