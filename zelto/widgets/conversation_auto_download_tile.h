#pragma once
// The row of a conversation's own automatic media download mode ("default",
// "on", "off"): shows the mode, and a tap offers the three to choose from.
// Follows the download settings as they change.
//
// Object names: "conv-autodl" (the row), "conv-autodl-value" (its value line).

#include <QString>
#include <QWidget>

class QLabel;

namespace zelto {

// The label of a conversation mode: "on", "off", anything else the default.
QString conversationAutoDownloadLabel(const QString &mode);

class ConversationAutoDownloadTile : public QWidget {
    Q_OBJECT
public:
    explicit ConversationAutoDownloadTile(qint64 conversationId, QWidget *parent = nullptr);
    QString value() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pick();

    qint64 conversationId_;
    QString shownMode_;
    QLabel *value_ = nullptr;
};

} // namespace zelto
