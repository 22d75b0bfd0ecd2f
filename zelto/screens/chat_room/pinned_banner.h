#pragma once
// The strip under the room's header that shows the newest loaded pinned
// message: a pin, "Pinned in panel" and the sender with the body (or the
// attachment name) on one line. A click anywhere asks for the message's
// actions. Hidden while nothing loaded is pinned.
//
// Children for widget tests: "pinned-banner", "pinned-banner-label", "pinned-banner-text".

#include "zelto/core/models/message.h"

#include <QWidget>

#include <optional>

namespace zelto {

class ElidedLabel;

// The newest pinned message of `oldestFirst`, or none.
std::optional<Message> newestPinned(const QList<Message> &oldestFirst);
// "Sender: body" with line breaks as spaces, or the attachment name for an empty body.
QString pinnedLine(const Message &m);

class PinnedBanner : public QWidget {
    Q_OBJECT
public:
    explicit PinnedBanner(QWidget *parent = nullptr);
    void setMessages(const QList<Message> &oldestFirst);
    const std::optional<Message> &pinned() const { return pinned_; }
    QString text() const;

signals:
    void clicked(const Message &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<Message> pinned_;
    ElidedLabel *text_ = nullptr;
};

} // namespace zelto
