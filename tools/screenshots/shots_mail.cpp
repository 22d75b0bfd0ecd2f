// The mail client's embedded view in its three forms: opening while the
// ticket is on its way, the failure view with its retry and web-mail link,
// and the first page once the demo mailbox is signed in (against the demo
// mail service).

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/app_state.h"

#include <stdexcept>

namespace shots {

namespace {

// A host whose ticket is a demo ticket, a failure, or never comes.
class ShotMailHost : public ormail_kit::OrmailHost {
public:
    enum class Ticket { Demo, Fails, Never };
    explicit ShotMailHost(Ticket ticket) : ticket_(ticket) {}
    QString owner() const override { return QStringLiteral("1"); }
    QString hostVersion() const override { return QStringLiteral("ZELTO 0.1.0+1"); }
    QString deviceName() const override { return QStringLiteral("ZELTO · Windows"); }
    QCoro::Task<QString> mintTicket() override {
        if (ticket_ == Ticket::Never) co_await framework::sleepFor(std::chrono::hours(24));
        if (ticket_ == Ticket::Fails) throw std::logic_error("Mail is not enabled for this account.");
        co_return QStringLiteral("demo-ott-shots");
    }

private:
    Ticket ticket_;
};

} // namespace

void shootMailEmbed(Shooter &shots) {
    struct Form {
        const char *name;
        ShotMailHost::Ticket ticket;
        const char *shows;
    };
    const Form forms[] = {{"mail-opening", ShotMailHost::Ticket::Never, "opening"},
                          {"mail-failed", ShotMailHost::Ticket::Fails, "failed"},
                          {"mail-home", ShotMailHost::Ticket::Demo, "ready"}};
    for (const Form &form : forms) {
        for (const Size &size : kSizes) {
            ormail_kit::AppState::resetForTests();
            ShotMailHost host(form.ticket);
            {
                ormail_kit::OrmailEmbedScreen view(&host, [] {}, QStringLiteral("https://mail.orvane.jp/"), QStringLiteral("en"));
                view.resize(size.width, size.height);
                view.show();
                if (!pumpUntil([&] { return view.state() == QLatin1String(form.shows); }))
                    shots.fail(QStringLiteral("the mail view did not show %1").arg(QLatin1String(form.shows)));
                shots.shoot(&view, size, QString::fromLatin1(form.name));
            }
            pumpEvents();
        }
    }
    ormail_kit::AppState::resetForTests();
    pumpEvents();
}

} // namespace shots
