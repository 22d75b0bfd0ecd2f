#pragma once
// The release notes over the current screen: a page of the navigator that
// shows the screen below dimmed and, in a card, each release (newest first)
// with its items, and a button that closes it.
//
// Children for widget tests: the page "whats-new-dialog", the title
// "whats-new-title", one "whats-new-release" label per release, one
// "whats-new-item" label per item, the button "whats-new-got-it".

#include "orvane_whats_new/whats_new_data.h"

#include <QPixmap>
#include <QWidget>

namespace orvane_whats_new {

class WhatsNewDialog : public QWidget {
    Q_OBJECT
public:
    // `below` is drawn dimmed behind the card.
    WhatsNewDialog(const QList<WhatsNewRelease> &releases, const QString &lang, const QPixmap &below,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap below_;
};

} // namespace orvane_whats_new
