/*
 * Builds a screen from a vertical layout: an optional header bar on top, then one centred,
 * word-wrapped label that takes the rest of the height. A helper lets deriving screens close
 * themselves and open a conversation in one step.
 */
#include "zelto/widgets/placeholder_screen.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"

#include "framework/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelto {

PlaceholderScreen::PlaceholderScreen(const QString &name, const QString &title, const QString &what, bool ownHeader,
                                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (ownHeader) {
        appBar_ = new QAppBar(title, {}, this);
        layout->addWidget(appBar_);
    }
    text_ = new QLabel(what + QStringLiteral("\n") +
                           zelto::tr("Esta tela ainda não está disponível nesta versão.",
                                     "この画面はこのバージョンではまだ使えません。",
                                     "This screen is not available in this version yet."),
                       this);
    text_->setObjectName(QStringLiteral("placeholder-text"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_, 1);
}

QString PlaceholderScreen::text() const { return text_->text(); }

void PlaceholderScreen::closeAndOpen(const OpenConversationFn &open, qint64 conversationId) {
    const OpenConversationFn keep = open;  // this screen may go with the pop
    // Pops only while this screen is the navigator's current page, since a pop from further down
    // would remove some other page. An empty callback is skipped, but the pop has still happened
    // by then.
    if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this)
        nav->pop(QVariant::fromValue(conversationId));
    if (keep) keep(conversationId);
}

} // namespace zelto
