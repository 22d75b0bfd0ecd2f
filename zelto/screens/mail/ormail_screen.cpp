/*
 * Fills a bare, margin-free page with the mail client's view on the first show event, the moment
 * at which the navigator is asked whether a back action should be passed along.
 */
#include "zelto/screens/mail/ormail_screen.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/mail/zelto_ormail_host.h"

#include "ormail_kit/ormail_embed_screen.h"

#include "framework/navigator.h"

#include <QVBoxLayout>

namespace zelto {

OrmailScreen::OrmailScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ormail-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void OrmailScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (embed_) return;
    std::function<void()> back;
    QPointer<framework::Navigator> nav = framework::Navigator::of(this);
    if (nav && nav->canPop())
        back = [nav] {
            // Checked again because the navigator may be gone, or have nothing left to pop, when
            // back is pressed.
            if (nav && nav->canPop()) nav->pop();
        };
    embed_ = new ormail_kit::OrmailEmbedScreen(&ZeltoOrmailHost::I(), std::move(back), kWebMailUrl, AppLang::apiLang(),
                                                 this);
    layout()->addWidget(embed_);
}

} // namespace zelto
