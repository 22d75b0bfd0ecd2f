/*
 * Reads a server's event stream from a network reply and hands each complete event to a listener.
 * MailStream passes arriving bytes to EventBlockParser, which keeps unfinished text until the
 * blank line that ends a block. closed_ marks the end: once it is set no further event is
 * delivered, and answered_ makes answeredChanged fire at most once. Listeners may cancel or delete
 * the stream while they run, so the code checks its state again after calling them.
 */
#include "ormail_kit/src/core/event_stream.h"

#include "framework/json_parse.h"

#include <QNetworkReply>

namespace ormail_kit {

// Chunks may break anywhere: "event: a\ndata: {" yields nothing, and a following "}\n\n" completes
// the block and yields one event.
std::vector<StreamEvent> EventBlockParser::feed(QByteArrayView chunk) {
    buffer_ += decoder_.decode(chunk);
    std::vector<StreamEvent> out;
    qsizetype start = 0;
    for (qsizetype end = buffer_.indexOf(QLatin1String("\n\n")); end >= 0;
         end = buffer_.indexOf(QLatin1String("\n\n"), start)) {
        if (auto event = parseBlock(buffer_.mid(start, end - start))) out.push_back(std::move(*event));
        start = end + 2;
    }
    // Drops the blocks already handled; the rest stays as the start of the next block.
    if (start > 0) buffer_.remove(0, start);
    return out;
}

// Needs both an event and a data line, each with the space after the colon. If one is repeated the
// last counts, and other lines are ignored. The name is trimmed, the data is not.
std::optional<StreamEvent> EventBlockParser::parseBlock(const QString &block) {
    std::optional<QString> name;
    std::optional<QString> data;
    for (const QString &line : block.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("event: "))) name = line.mid(7).trimmed();
        else if (line.startsWith(QLatin1String("data: "))) data = line.mid(6);
    }
    if (!name || !data) return std::nullopt;
    const std::string text = data->toStdString();
    Json parsed = framework::parseOutsideJson<Json>(text);
    // Broken JSON, or JSON that is not an object, drops this block alone; later blocks are still
    // read.
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return StreamEvent{*name, std::move(parsed)};
}

std::vector<StreamEvent> EventBlockParser::parseChunks(const std::vector<QByteArray> &chunks) {
    EventBlockParser parser;
    std::vector<StreamEvent> out;
    for (const QByteArray &chunk : chunks)
        for (StreamEvent &event : parser.feed(chunk)) out.push_back(std::move(event));
    return out;
}

MailStream::MailStream(QNetworkReply *reply, EventFn onEvent, std::function<void()> onFailure)
    : reply_(reply), onEvent_(std::move(onEvent)), onFailure_(std::move(onFailure)) {
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // metaDataChanged can come more than once for a reply; the exchange lets the first one
        // through.
        if (std::exchange(answered_, true)) return;
        emit answeredChanged();
    });
    connect(reply, &QNetworkReply::readyRead, this, &MailStream::read);
    connect(reply, &QNetworkReply::finished, this, &MailStream::finished);
    // A reply that goes with its client (the kit's state replaced) answers nothing more.
    connect(reply, &QObject::destroyed, this, [this] {
        closed_ = true;
        if (!std::exchange(answered_, true)) emit answeredChanged();
    });
}

MailStream::~MailStream() {
    if (reply_) {
        // Disconnecting comes first because abort() makes the reply emit finished, which must not
        // reach an object being destroyed.
        reply_->disconnect(this);
        if (reply_->isRunning()) reply_->abort();
        reply_->deleteLater();
    }
}

// 0 also while no status line has arrived.
int MailStream::status() const {
    return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

// Ends the stream silently: neither the failure nor the end callback runs. The reply is aborted
// here but deleted only by the destructor; a second call does nothing.
void MailStream::cancel() {
    if (closed_) return;
    closed_ = true;
    onEvent_ = {};
    onFailure_ = {};
    onEnd_ = {};
    if (reply_) {
        reply_->disconnect(this);
        if (reply_->isRunning()) reply_->abort();
    }
}

void MailStream::read() {
    if (closed_ || !reply_) return;
    // Read before the status test, so the bytes of a refused reply are drained too and then
    // dropped.
    const QByteArray bytes = reply_->readAll();
    // A refused sign-in is not a stream: its page is not read for events.
    if (status() == 401) return;
    QPointer<MailStream> self(this);
    for (const StreamEvent &event : parser_.feed(bytes)) {
        // The previous listener may have deleted or cancelled the stream, so self is tested before
        // any member is touched. The events come from a list of their own and outlive the stream.
        if (!self || closed_) return;
        if (!onEvent_) continue;
        const EventFn deliver = onEvent_;  // the callback may cancel this stream
        try {
            deliver(event.name, event.data);
        } catch (...) {
            // A failing listener does not close the stream.
        }
    }
}

void MailStream::finished() {
    if (closed_ || !reply_) return;
    // Picks up bytes that came with the end of the reply; a listener may cancel during this, hence
    // the test that follows.
    read();
    if (closed_) return;
    if (!answered_) {
        // Whoever waits for the head learns first that none will come.
        answered_ = true;
        QPointer<MailStream> self(this);
        emit answeredChanged();
        if (!self || closed_) return;
    }
    closed_ = true;
    const bool failed = reply_->error() != QNetworkReply::NoError;
    // The callback is moved into a local and the members are cleared first, so that it runs last
    // and touches nothing of the stream, which it may therefore delete.
    auto call = failed ? std::move(onFailure_) : std::move(onEnd_);
    onEvent_ = {};
    onFailure_ = {};
    onEnd_ = {};
    if (call) call();
}

} // namespace ormail_kit
