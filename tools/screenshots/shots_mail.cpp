// The mail client's embedded view in its three forms: opening while the
// ticket is on its way, the failure view with its retry and web-mail link,
// and the first page once the demo mailbox is signed in (against the demo
// mail service); then the reader on the demo's mails: a newsletter with its
// pictures blocked and shown, a conversation with a sent reply and a
// plain-text mail.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include "framework/toast_host.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace shots {

namespace {

// A host whose ticket is a demo ticket, a failure, or never comes.
class ShotMailHost : public ormail_kit::OrmailHost {
public:
    // The three values lead the embedded view to its three states: Demo to "ready", Fails to
    // "failed" and Never to "opening", which shootMailEmbed waits for by name.
    enum class Ticket { Demo, Fails, Never };
    explicit ShotMailHost(Ticket ticket) : ticket_(ticket) {}
    QString owner() const override { return QStringLiteral("1"); }
    QString hostVersion() const override { return QStringLiteral("ZELTO 0.1.0+1"); }
    QString deviceName() const override { return QStringLiteral("ZELTO · Windows"); }
    // Being a coroutine, it hands its exception to whoever awaits the task instead of throwing at
    // the call. Fails therefore reaches the view the way a refused ticket would, in the middle of
    // opening.
    QCoro::Task<QString> mintTicket() override {
        // One day is far longer than a run of the shots, so the view stays in its opening state
        // until it is destroyed. The sleep does not block the event loop, and the view keeps
        // painting meanwhile.
        if (ticket_ == Ticket::Never) co_await framework::sleepFor(std::chrono::hours(24));
        if (ticket_ == Ticket::Fails) throw std::logic_error("Mail is not enabled for this account.");
        co_return QStringLiteral("demo-ott-shots");
    }

private:
    Ticket ticket_;
};

// A photo for the avatar that has one: a small generated portrait.
QString portraitDataUrl() {
    // Draws a head and shoulders on a 96 by 96 image and returns it as a PNG data URL, so the
    // photo needs no file and no server.
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(QColor(0x8E, 0xC5, 0xFC));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x3A, 0x8A));
    p.drawEllipse(QRectF(30, 16, 36, 36));
    // The shoulders run from 56 down to 116, past the lower edge at 96, and the image cuts them
    // off there.
    p.drawEllipse(QRectF(14, 56, 68, 60));
    // The painter has to let go of the image before it is saved, or drawing may still be pending.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Puts the kit's shared widgets on one page, from banners and icons to the empty and error views.
// The buttons get empty callbacks, as nothing is pressed here. The page has no parent yet; the
// layout it is added to takes it over.
QWidget *gallery(const ormail_kit::QTokens &t) {
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, t.surface);
    pal.setColor(QPalette::WindowText, t.ink);
    page->setPalette(pal);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ormail_kit::OfflineBanner);
    layout->addWidget(new ormail_kit::ReadOnlyBanner);
    layout->addWidget(new ormail_kit::QSectionTitle(QStringLiteral("Icons")));
    auto *icons = new QGridLayout;
    icons->setContentsMargins(16, 0, 16, 0);
    int i = 0;
    for (const auto &entry : ormail_kit::iconSvgs()) {
        // Sixteen icons to a row: the icon with index 17 lands in row 1, column 1. Indexes 0, 7,
        // 14 and so on get the accent colour and the rest pass no colour, so both ways of
        // colouring an icon are seen.
        icons->addWidget(new ormail_kit::QIcon(entry.first, 22, i % 7 == 0 ? std::optional<QColor>(t.accent) : std::nullopt), i / 16, i % 16);
        ++i;
    }
    // After the loop `i` equals the number of icons, so this one takes the next free cell. It
    // shows what the widget draws for a name it does not know.
    icons->addWidget(new ormail_kit::QIcon(QStringLiteral("no-such-icon"), 22, QColor(0xD9, 0x30, 0x25)), i / 16, i % 16);
    layout->addLayout(icons);
    layout->addWidget(new ormail_kit::QSectionTitle(QStringLiteral("Avatars, chips and counts")));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addWidget(new ormail_kit::QAvatar(QStringLiteral("Ana Souza"), QStringLiteral("ana@mail.test"), 40));
    row->addWidget(new ormail_kit::QAvatar(QStringLiteral("bruno.lima@mail.test"), QStringLiteral("bruno.lima@mail.test"), 40));
    row->addWidget(new ormail_kit::QAvatar(QStringLiteral("Kenji"), QStringLiteral("kenji@mail.test"), 40));
    row->addWidget(new ormail_kit::QContactPhoto(QStringLiteral("mika@mail.test"), QStringLiteral("Mika"), portraitDataUrl(), 40));
    row->addWidget(new ormail_kit::QIconButton(QStringLiteral("refresh"), [] {}, QStringLiteral("Refresh")));
    row->addWidget(new ormail_kit::QChip(QStringLiteral("All"), {}, [] {}, true));
    row->addWidget(new ormail_kit::QChip(QStringLiteral("Unread"), QStringLiteral("mail"), [] {}));
    row->addWidget(new ormail_kit::QChip(QStringLiteral("Summarise"), QStringLiteral("sparkles"), [] {}, false, true));
    row->addWidget(new ormail_kit::QCount(12, true));
    row->addWidget(new ormail_kit::QCount(3));
    row->addWidget(new ormail_kit::MailComposeButton([] {}));
    row->addStretch(1);
    layout->addLayout(row);
    auto *states = new QHBoxLayout;
    states->addWidget(new ormail_kit::QEmpty(QStringLiteral("inbox"), QStringLiteral("No messages."), QStringLiteral("Nothing in Inbox")), 1);
    // Status 0 with "network" and status 500 stand side by side, so the shot shows the error view
    // for a lost connection and for a server error.
    states->addWidget(new ormail_kit::QError(std::make_exception_ptr(ormail_kit::ApiError(0, QStringLiteral("network"))), [] {}), 1);
    states->addWidget(new ormail_kit::QError(std::make_exception_ptr(ormail_kit::ApiError(500, QStringLiteral("http_500"))), [] {}), 1);
    layout->addLayout(states, 1);
    return page;
}

} // namespace

// The kit's shared views in light and dark, with a toast and the confirm dialog.
void shootMailKitGallery(Shooter &shots) {
    // Each theme and size gets its own environment, root widget and toast host, so a toast or
    // dialog from one round does not reach the next.
    for (const bool dark : {false, true}) {
        const ormail_kit::QTokens tokens = ormail_kit::QTokens::forBrand(ormail_kit::kitThemeBrand(), dark);
        for (const Size &size : kSizes) {
            // The order of these locals matters. They are destroyed in reverse, so the toast host
            // goes before the root it was given, and the environment outlives the root it is
            // attached to.
            ormail_kit::KitEnvironment env(QStringLiteral("en"), tokens);
            QWidget root;
            root.resize(size.width, size.height);
            env.attach(&root);
            root.setStyleSheet(ormail_kit::ormailTheme(ormail_kit::kitThemeBrand(), dark, {}, root.font().family()).styleSheet);
            auto *layout = new QVBoxLayout(&root);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(gallery(tokens));
            framework::ToastHost host(&root);
            root.show();
            pumpEvents();
            ormail_kit::toast(&root, QStringLiteral("Sent ✓"), QStringLiteral("Undo"), false, [] {});
            pumpEvents();
            shots.shoot(&root, size, QStringLiteral("mail-kit-views-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
            // The answer is not awaited, since nobody is there to give one: the loop below has to
            // find the dialog, shoot it and reject it.
            auto asking = ormail_kit::confirm(&root, QStringLiteral("Delete"), QStringLiteral("Delete this conversation? It will go to Trash."),
                                              QStringLiteral("Delete"), true);
            pumpEvents();
            // The dialog is a window of its own, so it is searched among the top-level widgets and
            // shot by itself. Visibility is checked along with the name, so a hidden dialog from
            // an earlier round is passed over. The call returns a list of its own, so closing a
            // dialog does not disturb the list being walked.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible() &&
                                                              dialog->objectName() == QLatin1String("ormail-confirm")) {
                    dialog->adjustSize();
                    shots.shoot(dialog, size, QStringLiteral("mail-kit-confirm-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
                    dialog->reject();
                }
            pumpEvents();
        }
    }
}

// Plain declarations for the calls in shootMailHomeForms. A definition with other parameters would
// count as a different overload, so a mismatch shows up only when linking.
void shootMailAttachments(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailPages(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailContacts(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailAssistant(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailReaderOut(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailRecipients(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailCalendar(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailSend(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);
void shootMailSettings(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home);

// The first row of the demo mailbox's search for `words`.
std::optional<ormail_kit::MailRow> demoRow(const QString &words) {
    // Searches through the shared AppState, so the demo mailbox must already be signed in by an
    // open view.
    auto found = testing_support::start(ormail_kit::MailApi(ormail_kit::AppState::I()).search(words, QStringLiteral("INBOX")));
    // The order of the checks counts: the error and the value are read only once the task is done,
    // and the value only when there was no error. A timeout, a failed search and an empty result
    // all give nullopt, which the caller reports.
    if (!pumpUntil([&] { return found.done(); }) || found.error() || found.value().empty()) return std::nullopt;
    return found.value().front();
}

// The reader as a pushed page on demo mails, waiting for what it shows.
void shootMailReader(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    struct Shot {
        const char *words;
        const char *name;
    };
    // The name does more than name the picture. One ending in "blocked" also gets the shots with
    // pictures shown, and one ending in "conversation" waits for several messages and adds the
    // details shot. Renaming an entry can therefore drop those steps.
    const Shot list[] = {{"Newsletter — December", "mail-reader-blocked"},
                         {"Proposta comercial", "mail-reader-conversation"},
                         {"Your weekly summary", "mail-reader-plain"},
                         {"Design review notes", "mail-reader-trusted"}};
    for (const Shot &shot : list) {
        const std::optional<ormail_kit::MailRow> row = demoRow(QString::fromUtf8(shot.words));
        if (!row) {
            shots.fail(QStringLiteral("no demo mail for %1").arg(QString::fromUtf8(shot.words)));
            continue;
        }
        auto *reader = new ormail_kit::ReaderScreen(*row, QStringLiteral("INBOX"));
        framework::detach(nav->push(reader));
        // The navigator holds the page after the push and may delete it while events run. The
        // QPointer then turns null, which is why the conditions below test `alive` first.
        QPointer<ormail_kit::ReaderScreen> alive(reader);
        const bool conversation = QByteArray(shot.name).endsWith("conversation");
        // A visible body is enough for a single mail. A conversation must also hold more than one
        // message, or the shot could catch the first mail before the others have arrived.
        if (!pumpUntil([&] {
                return alive && alive->message() && alive->openBody() && alive->openBody()->isVisible() &&
                       (!conversation || alive->controller().conv().size() > 1);
            })) {
            shots.fail(QStringLiteral("the reader did not show %1").arg(QString::fromUtf8(shot.words)));
            // Takes the failed page away, so that the next mail opens from the same place as this
            // one did.
            nav->pop();
            continue;
        }
        pumpUntil([&] { return false; }, std::chrono::milliseconds(900));  // avatars, trusted pictures
        shots.shoot(&view, size, QString::fromLatin1(shot.name));
        if (QByteArray(shot.name).endsWith("blocked")) {
            if (auto *show = alive->findChild<QPushButton *>(QStringLiteral("q5-img-show"))) show->click();
            // Waits until the body's browser has fetched at least eight items, then a little
            // longer so that they can be laid out and painted.
            pumpUntil([&] { return alive && alive->openBody()->browser() && alive->openBody()->browser()->fetched().size() >= 8; });
            pumpUntil([&] { return false; }, std::chrono::milliseconds(1200));
            shots.shoot(&view, size, QStringLiteral("mail-reader-images"));
            if (auto *scroll = alive->findChild<QScrollArea *>(QStringLiteral("ormail-reader-list"))) {
                // Read only after the pictures had time to load, because they can make the mail
                // taller and so move the end of the scroll range.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                pumpEvents();
                shots.shoot(&view, size, QStringLiteral("mail-reader-images-end"));
            }
        }
        if (conversation) {
            // the details of the open card
            if (auto *details = alive->findChild<QWidget *>(QStringLiteral("ormail-card-details"))) {
                // The widget found above only shows that the card has details. The toggle goes
                // through the controller, which needs the key of the open card.
                const QString key = *alive->controller().openKey();
                alive->controller().toggleDetails(key);
                pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
                shots.shoot(&view, size, QStringLiteral("mail-reader-details"));
                (void)details;
            }
        }
        nav->pop();
        pumpEvents();
    }
}

// The mail home of the demo mailbox: the list (with the pane's placeholder
// when wide), the slide-in drawer (narrow), the selection bar, and a
// message in the reader pane (wide).
void shootMailHomeForms(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view) {
    auto *home = view.findChild<ormail_kit::HomeScreen *>();
    // The null test comes first because the condition looks into `home`. Rows and folder counts
    // are both awaited, as the list could otherwise be shot with its counts still blank.
    if (!home || !pumpUntil([&] {
            return !home->controller().loading() && !home->controller().rows().empty() && !home->controller().counts().empty();
        })) {
        shots.fail(QStringLiteral("the mail home did not load"));
        return;
    }
    pumpUntil([&] { return false; }, std::chrono::milliseconds(600));  // avatars and the storage box
    shots.shoot(&view, size, QStringLiteral("mail-home"));
    ormail_kit::HomeController &c = home->controller();
    if (!c.wide()) {
        home->openDrawer();
        pumpUntil([&] { return false; }, std::chrono::milliseconds(700));
        shots.shoot(&view, size, QStringLiteral("mail-home-drawer"));
        home->closeDrawer();
        pumpUntil([&] { return false; }, std::chrono::milliseconds(400));
    } else if (!c.threads().empty()) {
        // Opens the newest state of the first listed thread, its head(), beside the list. Only a
        // wide window gets here, and only with at least one thread, so front() is valid.
        c.openInPane(c.threads().front().head(), c.rowsFolder(), false);
        pumpUntil([&] { return false; }, std::chrono::milliseconds(700));
        shots.shoot(&view, size, QStringLiteral("mail-home-pane"));
        c.closePane(false);
    }
    const auto visible = c.visible();
    // Steps by two and stops before 3, so it picks rows 0 and 2 and leaves row 1 unselected
    // between them. With one or two rows only row 0 is picked, and an empty list is left as it is.
    for (size_t i = 0; i < visible.size() && i < 3; i += 2) c.toggle(visible[i]->head().uid);
    pumpEvents();
    shots.shoot(&view, size, QStringLiteral("mail-home-selection"));
    c.clearSelection();
    pumpEvents();
    // These calls share one view and one `home`, so each has to close the pages it opened before
    // the next one starts.
    shootMailReader(shots, size, view, *home);
    shootMailAttachments(shots, size, view, *home);
    shootMailPages(shots, size, view, *home);
    shootMailContacts(shots, size, view, *home);
    shootMailAssistant(shots, size, view, *home);
    shootMailReaderOut(shots, size, view, *home);
    shootMailCalendar(shots, size, view, *home);
    shootMailSend(shots, size, view, *home);
    shootMailSettings(shots, size, view, *home);
    // last: it switches to the read-only archive and back, which builds a new home
    shootMailRecipients(shots, size, view, *home);
}

// Runs the embedded view once for each ticket form and size and waits for the state that belongs
// to the form. A wrong state is reported, and the round still goes on to its shots.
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
            // AppState is shared by the whole program. Without this reset a mailbox signed in by
            // one round would carry over, and the next view would not start from nothing.
            ormail_kit::AppState::resetForTests();
            // The view keeps a pointer to the host, so the host is declared outside the inner
            // block and outlives it. The pumpEvents after the block also runs while the host
            // exists, for whatever the closed view left queued.
            ShotMailHost host(form.ticket);
            {
                ormail_kit::OrmailEmbedScreen view(&host, [] {}, QStringLiteral("https://mail.orvane.jp/"), QStringLiteral("en"));
                view.resize(size.width, size.height);
                view.show();
                if (!pumpUntil([&] { return view.state() == QLatin1String(form.shows); }))
                    shots.fail(QStringLiteral("the mail view did not show %1").arg(QLatin1String(form.shows)));
                // The demo form does not use its name here: shootMailHomeForms takes a whole
                // series of shots and names them itself.
                if (form.ticket == ShotMailHost::Ticket::Demo) shootMailHomeForms(shots, size, view);
                else shots.shoot(&view, size, QString::fromLatin1(form.name));
            }
            pumpEvents();
        }
    }
    ormail_kit::AppState::resetForTests();
    pumpEvents();
}

// Signs in to the demo mailbox for each size and hands the loaded home to `shoot`, for callers
// that need only their own pages. The references are valid just during that call, as the view is
// destroyed right after it.
void withDemoMail(Shooter &shots, const std::function<void(const Size &, ormail_kit::OrmailEmbedScreen &, ormail_kit::HomeScreen &)> &shoot) {
    for (const Size &size : kSizes) {
        ormail_kit::AppState::resetForTests();
        ShotMailHost host(ShotMailHost::Ticket::Demo);
        {
            ormail_kit::OrmailEmbedScreen view(&host, [] {}, QStringLiteral("https://mail.orvane.jp/"), QStringLiteral("en"));
            view.resize(size.width, size.height);
            view.show();
            // Gives null both when the view never got ready and when it has no home, so one
            // failure message covers the two, and `shoot` is not called.
            auto *home = pumpUntil([&] { return view.state() == QLatin1String("ready"); }) ? view.findChild<ormail_kit::HomeScreen *>() : nullptr;
            // Only the end of loading is awaited, not rows or counts, so a caller that needs them
            // has to wait for them itself.
            if (!home || !pumpUntil([&] { return !home->controller().loading(); })) shots.fail(QStringLiteral("the mail home did not load"));
            else shoot(size, view, *home);
        }
        pumpEvents();
    }
    ormail_kit::AppState::resetForTests();
    pumpEvents();
}

} // namespace shots
