#pragma once
// The entry to the embedded mail client: the page "screen:ormail", without
// a header of the app's own. It shows the mail client's embedding view with
// the app's host (ZeltoOrmailHost) and a back action only when its navigator
// can pop, and the web mail's address for its failure view. The view is
// built when the page first shows.

#include "ormail_kit/ormail_embed_screen.h"

#include <QPointer>
#include <QWidget>

namespace zelto {

class OrmailScreen : public QWidget {
    Q_OBJECT
public:
    // The web mail, opened in the browser from the mail client's failure view.
    static inline const QString kWebMailUrl = QStringLiteral("https://mail.orvane.jp/");

    explicit OrmailScreen(QWidget *parent = nullptr);
    // The mail client's view (nullptr before the page first shows).
    ormail_kit::OrmailEmbedScreen *embed() const { return embed_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<ormail_kit::OrmailEmbedScreen> embed_;
};

} // namespace zelto
