/*
 * Connects the controller's decision with the dialog. maybeShow() awaits check() and, for due
 * notes, stays in show() until the overlay returns its result; only then does it call markSeen().
 * A run that ends with the dialog still open therefore offers the same notes again.
 */
#include "orvane_whats_new/orvane_whats_new_ui.h"

#include "orvane_whats_new/whats_new_dialog.h"

#include "framework/navigator.h"

#include <QPointer>

namespace orvane_whats_new {

QCoro::Task<bool> maybeShow(OrvaneWhatsNew &controller, QWidget *context) {
    // The widget can be deleted while check() waits, and the guarded pointer then reads as null.
    const QPointer<QWidget> ctx(context);
    OrvaneWhatsNew *self = &controller;
    const WhatsNewDecision decision = co_await self->check();
    if (decision.reason == u"same") co_return false;
    if (decision.reason == u"show") {
        if (!ctx) co_return false;
        co_await show(*self, ctx, decision.releases);
        co_await self->markSeen();
        co_return true;
    }
    co_await self->markSeen();
    co_return false;
}

QCoro::Task<void> show(OrvaneWhatsNew &controller, QWidget *context, QList<WhatsNewRelease> releases) {
    if (releases.isEmpty() || !context) co_return;
    OrvaneWhatsNew *self = &controller;
    framework::Navigator *nav = framework::Navigator::of(context);
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return;
    const QString language = self->resolveLanguage(languagesOf(releases));
    const QVariant result =
        co_await nav->pushOverlay(new WhatsNewDialog(*self, releases, language, nav->size()), QStringLiteral("whats_new"));
    // Only a boolean true stores the opt-out; any other result leaves the setting unchanged.
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await self->setOptedOut(true);
}

} // namespace orvane_whats_new
