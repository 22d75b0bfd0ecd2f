// The report centre against the demo back office (narrow and wide, and
// with the saved-data strip after a failed reload), the report video screen
// playing and failed, and one report as its reporter and as its manager
// with each of their dialogs.

#include "tools/screenshots/shots.h"

#include "zelto/api/reports_api.h"
#include "zelto/core/session.h"
#include "zelto/screens/reports/report_center_screen.h"
#include "zelto/screens/reports/report_video_screen.h"
#include "zelto/screens/reports/report_view_screen.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QTcpServer>

namespace shots {

namespace {

// Looks through the widgets of the whole application, so a dialog is found whether or not it is a
// child of the shot window. Hidden widgets of the same name are passed over, and nullptr means
// none is showing.
QWidget *shownNamed(const QString &name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// An address on the loopback interface where nothing listens.
QString deadBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The callback must return without waiting for the user's answer, because the dialog is awaited,
// shot and closed only afterwards; the callers therefore detach their tasks. A dialog that does
// not show within ten seconds is reported, and the caller carries on with its next step.
void shootDialog(Shooter &shots, QWidget &window, const Size &size, const char *dialog, const QString &shot,
                 const std::function<void()> &open) {
    open();
    if (!pumpUntil([&] { return shownNamed(QString::fromLatin1(dialog)) != nullptr; }, 10s))
        return shots.fail(QStringLiteral("the %1 dialog did not open").arg(QLatin1String(dialog)));
    pumpUntil([] { return false; }, 200ms);
    shots.shoot(&window, size, shot);
    // The dialog is looked up again, so no pointer is kept across the event handling in between.
    // The pause after it gives the dialog time to go before the next search by name.
    zelto::closeDialog(shownNamed(QString::fromLatin1(dialog)));
    pumpUntil([] { return false; }, 200ms);
}

} // namespace

void shootReports(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    const bool signedInHere = signInWithoutEngine(email, password);
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *centre = new zelto::ReportCenterScreen(QString());
        framework::detach(nav->push(centre, QStringLiteral("screen:reports")));
        window.show();
        auto *state = centre->state();
        if (state->folder() != u"sent") state->setFolder(QStringLiteral("sent"));
        // Rows are required as well as an idle state, so an empty folder counts as a failure once
        // the 30 seconds are over.
        if (!pumpUntil([&] { return !state->loading() && !state->firstPagePending() && !state->rows().isEmpty(); }, 30s))
            return shots.fail(QStringLiteral("the report centre did not load"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("reports-centre"));

        // A reload that fails keeps the rows under the strip.
        const QByteArray base = qgetenv("ZELTO_REVAVE_BASE");
        // The reload is pointed at a dead address through the environment, after the rows have
        // loaded, so there is something to keep on screen when it fails.
        qputenv("ZELTO_REVAVE_BASE", deadBase().toUtf8());
        framework::detach(state->load());
        const bool failed = pumpUntil([&] { return !state->firstPagePending() && state->error(); }, 30s);
        // Put back before the result is checked, so the early return cannot leave the dead address
        // behind for later requests.
        qputenv("ZELTO_REVAVE_BASE", base);
        if (!failed) return shots.fail(QStringLiteral("the report centre's reload did not fail"));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("reports-centre-saved"));

        // The reporter's report, waiting for the confirmation, then the manager's.
        for (const auto &[id, name] : {std::pair<qint64, const char *>{101, "reporter"}, {102, "manager"}}) {
            auto *view = new zelto::ReportViewScreen(id);
            framework::detach(nav->push(view, QStringLiteral("report/%1").arg(id)));
            if (!pumpUntil([&] { return !view->state()->loading() && view->state()->pageData(); }, 30s))
                return shots.fail(QStringLiteral("report %1 did not load").arg(id));
            pumpUntil([] { return false; }, 500ms);
            shots.shoot(&window, size, QStringLiteral("report-") + QLatin1String(name));
            if (id == 101) {
                shootDialog(shots, window, size, "confirm-dialog", QStringLiteral("report-reporter-confirm"),
                            [view] { framework::detach(view->confirmResolution()); });
                shootDialog(shots, window, size, "report-reopen", QStringLiteral("report-reporter-reopen"),
                            [view] { framework::detach(view->reopenReport()); });
            } else {
                // needs_minutes makes changeStatus() ask through the report-minutes dialog. The
                // "hold" change below leaves it out and is expected to bring up the plain
                // confirm-dialog.
                shootDialog(shots, window, size, "report-minutes", QStringLiteral("report-manager-minutes"),
                            [view] { framework::detach(view->changeStatus(zelto::Json{{"status", "resolved"}, {"label", "Resolved"}, {"needs_minutes", true}})); });
                shootDialog(shots, window, size, "confirm-dialog", QStringLiteral("report-manager-status"),
                            [view] { framework::detach(view->changeStatus(zelto::Json{{"status", "hold"}, {"label", "On hold"}})); });
            }
            nav->pop();
            pumpUntil([] { return false; }, 200ms);
        }

        // A report file's video through the sign-in relay, and one that cannot play.
        const struct {
            qint64 att;
            const char *name, *shot;
        } videos[] = {{2, "screen.webm", "report-video"}, {1, "prices.webm", "report-video-failed"}};
        // Both files are addressed as attachments of report 101, with 2 for the playing shot and 1
        // for the failed one.
        for (const auto &v : videos) {
            auto *video = new zelto::ReportVideoScreen(zelto::ReportsApi::fileUrl(101, v.att), QString::fromLatin1(v.name), true);
            framework::detach(nav->push(video, QStringLiteral("report_video")));
            // Leaving Opening is enough, whether the video plays or fails, so one wait serves both
            // entries. Which of the two happened is not checked here.
            if (!pumpUntil([&] { return video->phase() != zelto::ReportVideoScreen::Phase::Opening; }, 30s))
                return shots.fail(QStringLiteral("the video did not open or fail"));
            pumpUntil([] { return false; }, 800ms);
            shots.shoot(&window, size, QString::fromLatin1(v.shot));
            nav->pop();
            pumpUntil([] { return false; }, 200ms);
        }
        nav->popToFirst();
        pumpEvents();
    }
    // Signs out only if this function did the signing in; a session that was already there is left
    // for whoever opened it.
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
