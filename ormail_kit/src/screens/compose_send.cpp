/*
 * Turns what the composer holds into sent, scheduled or draft mail. Pressing Send copies
 * everything the message needs into a shared job, closes the page and starts a timer; when it
 * fires, or when the application quits, the job delivers unless Undo cancelled it first. The jobs
 * live in one process-wide list, which also counts the draft saves quitting waits for, and they
 * share the snack-bar host through a few helpers that decide which bar gives way. A helper object
 * owned by the page wires its draft saver, attachments and buttons to these paths. Coroutines look
 * at their guarded pointers again after a suspension, because page and host may be gone by then.
 */
#include "ormail_kit/src/screens/compose_send.h"

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/compose_attachments.h"
#include "ormail_kit/src/screens/compose_draft.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/schedule_dialog.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace ormail_kit {

Q_LOGGING_CATEGORY(lcSend, "ORMAIL-SEND")

namespace {

constexpr framework::Duration kUndoBarShown{5000};
constexpr framework::Duration kUndoneShown{2000};
constexpr framework::Duration kFailedShown{12000};
constexpr framework::Duration kNotSavedAfter{400};
constexpr framework::Duration kOfferShown{8000};

// Each key also names the bar's button: actionBar appends "-action", so the undo button becomes
// "ormail-send-undo-action".
const QString kUndoBar = QStringLiteral("ormail-send-undo");
const QString kFailedBar = QStringLiteral("ormail-send-failed");
const QString kNoticeKey = QStringLiteral("ormail-toast");

framework::SnackBar bar(const QString &text, framework::Duration shown, bool error = false, const QString &key = kNoticeKey) {
    framework::SnackBar b;
    b.text = text;
    b.duration = shown;
    b.background = QColor::fromRgba(error ? kToastError : kToastNormal);
    b.key = key;
    return b;
}

// A bar with one action: kept until used, hidden or replaced.
framework::SnackBar actionBar(const QString &text, framework::Duration shown, bool error, const QString &key,
                              const QString &label, std::function<void()> onPressed) {
    // The key is read here and on the next line, so bar() takes it by reference and nothing is
    // moved before the label is built.
    framework::SnackBar b = bar(text, shown, error, key);
    b.actions.push_back({label, key + QStringLiteral("-action"), std::move(onPressed)});
    b.persistent = true;
    b.actionColor = QColor::fromRgba(kToastAction);
    return b;
}

// Replaces the bar shown on `host`.
void showNow(framework::ToastHost *host, framework::SnackBar b) {
    // Callers pass a QPointer that may have been cleared, so a null host is an ordinary case and
    // the bar is dropped.
    if (!host) return;
    if (host->isShowing()) host->hideCurrent();
    host->showSnackBar(std::move(b));
}

// An ApiError's message (its code when empty), any other failure's text.
QString failureText(std::exception_ptr failure) {
    // Rethrowing is how the type behind an exception_ptr is found. ApiError has to be caught
    // first, since the handlers are tried in order and a wider one would hide its text.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error");
    }
}

std::optional<QString> apiCode(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.code;
    } catch (...) {
        // No code at all for a failure that is not an ApiError; comparing an empty optional with a
        // string gives false, so callers need no extra test.
        return std::nullopt;
    }
}

// To, Cc and Bcc in that order, with repeated addresses kept. The order matters to
// _offerAddContacts, which stops at the first recipient worth offering.
std::vector<Recipient> chipsOf(const ComposeScreen *page) {
    std::vector<Recipient> out;
    for (RecipientController *c : {page->toController(), page->ccController(), page->bccController()})
        out.insert(out.end(), c->recipients().begin(), c->recipients().end());
    return out;
}

// ---- the send job

struct SendJob {
    // The mailbox and sign-in at the moment of Send. startJob, undo, deliver and the failure bar's
    // action compare it with the current state, so a message cannot go out or come back under
    // another account.
    MailIdentity identity;
    MailDraft message;
    std::vector<ComposeAttachment> files;
    ComposeArgs reopen;  // the page as it was when Send was pressed
    std::vector<Recipient> recipients;
    ComposeDraft::InFlight draft;  // a draft save still on its way when Send came
    // Guarded pointers, because the job outlives its page and may outlive the navigator and the
    // host too.
    QPointer<framework::Navigator> navigator;
    QPointer<framework::ToastHost> host;
    L l;
    // Whichever of cancelled and delivering is set first decides the job's fate: undo refuses a
    // job that delivers, and deliver returns for one that was cancelled.
    bool cancelled = false;
    bool delivering = false;
    framework::Timer timer;
};

struct SendJobs {
    std::vector<std::shared_ptr<SendJob>> live;  // waiting or delivering
    // Used for comparing addresses, not for reaching the job. endJob clears it, so it cannot match
    // a later job that happens to get the same address.
    const SendJob *undoBarOwner = nullptr;       // whose undo bar was shown last
    int draftsOnQuit = 0;                        // draft saves quitting waits for
    // The nested loop on drainOnQuit's stack while quitting waits, null at other times.
    QEventLoop *drain = nullptr;
};

// One instance for the whole process, made on first use: jobs from several pages meet here, and
// none of them depends on a page staying open.
SendJobs &sendJobs() {
    static SendJobs jobs;
    return jobs;
}

bool drained() {
    const SendJobs &all = sendJobs();
    return all.live.empty() && all.draftsOnQuit == 0;
}

// Called whenever a job leaves the list or a draft save ends. Without a drain loop running it does
// nothing, so normal operation is unaffected.
void quitDrainWhenDone() {
    if (drained() && sendJobs().drain) sendJobs().drain->quit();
}

// Drops the list's reference to the job. Callers hold a shared_ptr of their own, so the job stays
// alive for the rest of their work. It has to run before the bars are looked at again, since
// messageBarShown depends on undoBarOwner.
void endJob(const std::shared_ptr<SendJob> &job) {
    SendJobs &all = sendJobs();
    std::erase(all.live, job);
    if (all.undoBarOwner == job.get()) all.undoBarOwner = nullptr;
    quitDrainWhenDone();
}

QCoro::Task<void> finishDraftOnQuit(QPointer<ComposeDraft> draft) {
    if (draft) {
        auto finishing = draft->_finishForQuit();
        co_await std::move(finishing);
    }
    // Counted down even when the draft was destroyed before its turn, as drainOnQuit counted it up
    // before starting this and would otherwise wait until its time limit.
    --sendJobs().draftsOnQuit;
    quitDrainWhenDone();
}

// Besides being shown, this text is compared with the host's current text to recognise an undo
// bar, so showing and testing must both build it here.
QString undoText(const L &l) { return l.t("kit_sending_undo", {{QStringLiteral("n"), QStringLiteral("5")}}); }

// The failure bars of one host that wait while another message's Undo or Open
// is on screen, and the failure bar it shows now. They wait here rather than
// in the host's queue, which would also hold back a later job's undo bar.
struct HeldBars {
    std::deque<framework::SnackBar> waiting;
    std::optional<framework::SnackBar> onScreen;
};

HeldBars &heldOn(framework::ToastHost *host) {
    static std::map<const framework::ToastHost *, HeldBars> held;
    // The entry is made on first use and removed when the host is destroyed, so a new host at the
    // same address starts empty. References into a std::map survive later insertions, which lets
    // callers keep the result while other hosts are added.
    const auto [it, added] = held.try_emplace(host);
    if (added) QObject::connect(host, &QObject::destroyed, [host] { held.erase(host); });
    return it->second;
}

bool failureShown(framework::ToastHost *host) {
    const HeldBars &held = heldOn(host);
    // onScreen alone is not proof, since another bar may have replaced the failure bar meanwhile;
    // the host must still be showing that same text.
    return held.onScreen && host->isShowing() && host->currentText() == held.onScreen->text;
}

// A bar that still waits for the user about a message is on screen: the
// undo bar of a job still waiting, or a failed job's Open (a job shows
// nothing after its own failure, so that one is always another's).
bool messageBarShown(framework::ToastHost *host, const L &l) {
    if (!host || !host->isShowing()) return false;
    return (sendJobs().undoBarOwner && host->currentText() == undoText(l)) || failureShown(host);
}

void present(framework::ToastHost *host, framework::SnackBar b) {
    // Remembered before the bar is moved away. failureShown compares with this copy, and startJob
    // uses it to bring back a failure bar it covers.
    if (b.persistent) heldOn(host).onScreen = b;
    showNow(host, std::move(b));
}

// A notice: it gives way to a message's Undo or Open.
void notice(framework::ToastHost *host, const L &l, framework::SnackBar b) {
    // A notice that finds a message's bar on screen is dropped, not queued: it has nothing for the
    // user to act on.
    if (host && !messageBarShown(host, l)) showNow(host, std::move(b));
}

// A report that a message did not go: it waits behind another message's Undo or Open.
void report(const SendJob &job, framework::SnackBar b) {
    if (!job.host) return;
    // Unlike a notice, a report is kept. With one job's undo bar showing and two others failing,
    // both failure bars queue up and showHeld brings them out one after the other in that order.
    if (messageBarShown(job.host, job.l)) heldOn(job.host).waiting.push_back(std::move(b));
    else present(job.host, std::move(b));
}

// Once a message's bar has left the screen, the next report waiting takes its place.
void showHeld(framework::ToastHost *host, const L &l) {
    // Shows at most one waiting bar for each call. The next one needs another call, after this one
    // was used or replaced.
    if (!host || messageBarShown(host, l)) return;
    HeldBars &held = heldOn(host);
    if (held.waiting.empty()) return;
    framework::SnackBar next = std::move(held.waiting.front());
    held.waiting.pop_front();
    present(host, std::move(next));
}

void reopen(const std::shared_ptr<SendJob> &job) {
    if (!job->navigator) return;
    // Read now and not when Send was pressed, because a save that was under way then may have
    // filled in the uid since. Without it the new page would not know the draft it belongs to.
    if (*job->draft.uid) job->reopen.draftUid = *job->draft.uid;
    // Made inside the navigator, so that it finds the kit's environment while it builds.
    framework::detach(job->navigator->push(new ComposeScreen(job->reopen, job->navigator)), QStringLiteral("mail send reopen"));
}

// Reopens once a draft save still on its way has given its uid: the page
// opened without it would save the message as a second draft.
QCoro::Task<void> reopenAfterSave(std::shared_ptr<SendJob> job) {
    // The job is a by-value parameter, so the coroutine keeps it alive through the wait although
    // endJob already took it off the list.
    if (job->draft.save && !job->draft.save->done) {
        framework::SharedJob<ComposeDraft::Outcome>::Waiter saving(job->draft.save);
        co_await saving;
    }
    reopen(job);
}

// Takes a weak pointer so that the bar's action does not keep a finished job alive. A press that
// comes too late, after delivery began or the account changed, does nothing.
void undo(const std::weak_ptr<SendJob> &weak) {
    const std::shared_ptr<SendJob> job = weak.lock();
    if (!job || job->cancelled || job->delivering || !job->identity.isCurrent(AppState::I())) return;
    job->cancelled = true;
    job->timer.stop();
    // The order matters: endJob gives up the claim on the undo bar, then showHeld may put a
    // waiting failure bar in its place, and the notice that follows gives way if it did.
    endJob(job);
    showHeld(job->host, job->l);
    notice(job->host, job->l, bar(job->l.t("kit_send_undone"), kUndoneShown));
    framework::detach(reopenAfterSave(job), QStringLiteral("mail send undo"));
}

// Started by the timer at the end of the undo window, or by drainOnQuit before it ends. The flag
// is set before the first suspension, so a second start or a late Undo finds it and returns.
QCoro::Task<void> deliver(std::shared_ptr<SendJob> job) {
    if (job->cancelled || job->delivering) co_return;
    job->delivering = true;
    job->timer.stop();
    // The undo bar goes, unless a later job's bar or another notice replaced it.
    if (job->host && sendJobs().undoBarOwner == job.get() && job->host->isShowing() && job->host->currentText() == undoText(job->l))
        job->host->hideCurrent();
    // With the undo bar gone, a failure bar that waited behind it can come back while this message
    // is still uploading.
    showHeld(job->host, job->l);
    // A draft save that was still on its way gives the uid the send must name,
    // or the service would keep that draft beside the sent mail.
    if (job->draft.save && !job->draft.save->done) {
        framework::SharedJob<ComposeDraft::Outcome>::Waiter saving(job->draft.save);
        co_await saving;
    }
    // Checked even when no wait was needed, since the save may have ended during the undo window.
    if (*job->draft.uid) job->message.draftUid = *job->draft.uid;
    AppState &state = AppState::I();
    Json reply;
    std::exception_ptr failure;
    try {
        // Tested again after the wait, since the account may have changed during the undo window
        // or the draft save. Inside the try, a refusal ends up in `failure` like a failed upload.
        job->identity.check(state);
        std::vector<MailUpload> parts;
        for (const ComposeAttachment &a : job->files) {
            MailUpload u;
            u.fileName = a.fileName;
            u.filePath = a.path;
            parts.push_back(std::move(u));
        }
        auto sending = MailApi(state).send(job->message, std::move(parts), job->identity);
        reply = co_await std::move(sending);
    } catch (...) {
        // The failure is kept and handled below, so that success and failure both pass through
        // endJob. A job left in the list would hold up quitting until the time limit.
        failure = std::current_exception();
    }
    endJob(job);
    const L &l = job->l;
    showHeld(job->host, l);
    if (failure) {
        // An account change takes precedence over whatever the failure says, and this report
        // carries no button: reopening would place the message under the wrong mailbox.
        if (!job->identity.isCurrent(state)) {
            report(*job, bar(l.t("kit_send_account_changed"), framework::ToastHost::kToastDuration));
            co_return;
        }
        const std::optional<QString> code = apiCode(failure);
        QString why = failureText(failure);
        // Two refusals about the attachments get a wording of their own; other failures keep the
        // text from failureText.
        if (code == QLatin1String("attachment_too_large")) why = l.t("cp_file_too_large");
        else if (code == QLatin1String("attachment_count_limit")) why = l.t("cp_file_count_limit");
        qCWarning(lcSend) << "send failed:" << why;
        // The action captures the job by shared_ptr on purpose. endJob has already removed it from
        // the list, so the bar is what keeps the content for reopening alive.
        report(*job, actionBar(l.t("toast_send_fail") + why, kFailedShown, true, kFailedBar, l.t("kit_open_again"), [job] {
            // The bar stays until it is used, so the account may have changed since the failure;
            // in that case the press only lets the next waiting bar in.
            if (job->identity.isCurrent(AppState::I())) reopen(job);
            showHeld(job->host, job->l);
        }));
        co_return;
    }
    state.bump();
    // A later message still waiting keeps its undo bar, a failed one its Open:
    // this one's success notices give way.
    if (messageBarShown(job->host, l)) co_return;
    notice(job->host, l, bar(l.t("toast_sent"), framework::ToastHost::kToastDuration));
    if (!_b(member(reply, "savedToSent"))) {
        // Lets the "sent" notice be seen for 400 ms before this one replaces it. Another job may
        // have put up its bar during the pause, hence the second test.
        co_await framework::sleepFor(kNotSavedAfter);
        if (messageBarShown(job->host, l)) co_return;
        notice(job->host, l, bar(l.t("toast_sent_nosave"), framework::ToastHost::kToastDuration));
    }
    if (messageBarShown(job->host, l)) co_return;
    // endJob ran earlier, so quitting does not wait for this lookup and offer.
    co_await _offerAddContacts(job->recipients, job->host, l);
}

// Called by each writable composer page and each started job, but connects once. Without an
// application object the flag stays unset and a later call tries again.
void installQuitDrain() {
    static bool installed = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app) return;
    installed = true;
    // aboutToQuit comes while the loop still runs: the deliveries can still go out.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { drainComposeForShutdown(); });
}

// Puts the job in the list, shows its undo bar and starts the timer. A job whose account already
// changed is reported and goes no further: it never enters the list.
void startJob(std::shared_ptr<SendJob> job) {
    if (!job->identity.isCurrent(AppState::I())) {
        report(*job, bar(job->l.t("kit_send_account_changed"), framework::ToastHost::kToastDuration));
        return;
    }
    SendJobs &all = sendJobs();
    all.live.push_back(job);
    std::weak_ptr<SendJob> weak = job;
    if (job->host) {
        // The undo bar shows at once; a failed message's Open it hides comes back after it.
        HeldBars &held = heldOn(job->host);
        // push_front puts the covered failure bar ahead of reports that were already waiting, so
        // it is the first to return. onScreen is then cleared, because the undo bar takes the
        // screen.
        if (failureShown(job->host)) held.waiting.push_front(*held.onScreen);
        held.onScreen.reset();
        showNow(job->host, actionBar(undoText(job->l), kUndoBarShown, false, kUndoBar, job->l.t("kit_undo"), [weak] { undo(weak); }));
        all.undoBarOwner = job.get();
    }
    // The job owns this timer, so a shared_ptr in the callback would form a cycle and the job
    // would never be freed. Until the timer fires the list keeps the job alive.
    job->timer.setCallback([weak] {
        if (auto j = weak.lock()) framework::detach(deliver(j), QStringLiteral("mail send"));
    });
    // The bar itself is persistent; it is deliver, at the end of this window, that takes it down.
    job->timer.start(kUndoWindow);
    installQuitDrain();
}

// ---- the page's side

// The draft saver, the attachments and the footer's buttons of one page.
class ComposeFlows : public QObject {
public:
    // Made with the page as parent, so Qt deletes it with the page and callbacks held by the
    // page's own children may capture `this`.
    explicit ComposeFlows(ComposeScreen *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send();
    QCoro::Task<void> sendNow();
    QCoro::Task<void> openSchedule();
    QCoro::Task<DraftSaveOutcome> saveBeforeLeaving();

    ComposeScreen *page_;
    // These pointers stay null on a read-only page, where the constructor returns before making
    // anything.
    ComposeDraft *draft_ = nullptr;
    ComposeAttachments *files_ = nullptr;
    QIconButton *attach_ = nullptr;
    QIconButton *schedule_ = nullptr;
    bool named_ = false;
};

// For a read-only page it stops at once: no saver, no buttons, no send handler and no event
// filter, so the other methods can rely on the pointers being set.
ComposeFlows::ComposeFlows(ComposeScreen *page) : QObject(page), page_(page) {
    if (page->blockedByReadOnly()) return;
    ComposeDraft::Source source;
    // The saver gets functions rather than values, so each save reads the page as it is at that
    // moment. They capture the page, which is the saver's parent and so outlives it.
    source.message = [page] { return page->message(true); };
    source.sending = [page] { return page->sending(); };
    source.essentiallyEmpty = [page] { return page->_essentiallyEmpty(); };
    source.draftUid = [page] { return page->draftUid(); };
    source.setDraftUid = [page](std::optional<qint64> uid) { page->setDraftUid(uid); };
    draft_ = new ComposeDraft(std::move(source), page);
    // Files arrive through the page's arguments, which is also how a message reopened by Undo or
    // after a failure gets its attachments back. `changed` is not connected yet, so the count is
    // set by hand.
    files_ = new ComposeAttachments(page, ComposeAttachments::fromUploads(page->args().attachments));
    page->setAttachmentCount(int(files_->items().size()));

    auto *chips = new AttachmentChips(files_, page);  // the page finds the kit before it joins the form
    page->attachmentArea()->addWidget(chips);
    attach_ = new QIconButton(QStringLiteral("paperclip"), [this] {
        if (!page_->sending()) framework::detach(files_->_attachMenu(), QStringLiteral("mail attach"));
    });
    attach_->setObjectName(QStringLiteral("ormail-compose-attach"));
    schedule_ = new QIconButton(QStringLiteral("clock"), [this] {
        if (!page_->sending()) framework::detach(openSchedule(), QStringLiteral("mail schedule"));
    });
    schedule_->setObjectName(QStringLiteral("ormail-compose-schedule"));
    page->footerActions()->addWidget(attach_);
    page->footerActions()->addWidget(schedule_);

    ComposeDraft *draft = draft_;
    connect(page, &ComposeScreen::recipientsChanged, draft, &ComposeDraft::_scheduleDraft);
    connect(page, &ComposeScreen::subjectChanged, draft, &ComposeDraft::_scheduleDraft);
    connect(page, &ComposeScreen::bodyChanged, draft, &ComposeDraft::_scheduleDraft);
    // A change to the files updates the page's count and counts as an edit, so it schedules a
    // draft save like typing does.
    connect(files_, &ComposeAttachments::changed, page, [page, files = files_, draft] {
        page->setAttachmentCount(int(files->items().size()));
        draft->_scheduleDraft();
    });
    connect(draft, &ComposeDraft::statusChanged, page,
            [page](const QString &key) { page->setStatusText(key.isEmpty() ? QString() : L::of(page).t(key.toLatin1().constData())); });
    // From here on the page calls back into this object when it needs its draft saved on leaving
    // and when Send is pressed.
    page->setDraftSaver([this] { return saveBeforeLeaving(); });
    page->setSendHandler([this] { send(); });
    page->installEventFilter(this);
    installQuitDrain();
}

bool ComposeFlows::eventFilter(QObject *watched, QEvent *event) {
    // The tooltips need the page's language, known once it is shown.
    if (watched == page_ && event->type() == QEvent::Show && !named_) {
        named_ = true;
        const L l = L::of(page_);
        attach_->setToolTip(l.t("cp_attach"));
        schedule_->setToolTip(l.t("cp_schedule"));
    }
    // The event is watched, not consumed: returning false lets the page handle it as usual.
    return false;
}

// Stops the pending autosave and saves at once, then translates the saver's outcome for the page.
// On failure the toast is shown only if the page survived the wait; `draft` is a child of the
// page, so the same test covers reading lastFailure().
QCoro::Task<DraftSaveOutcome> ComposeFlows::saveBeforeLeaving() {
    QPointer<ComposeScreen> page(page_);
    ComposeDraft *draft = draft_;
    draft->cancelTimer();
    auto saving = draft->_saveDraftNow();
    const ComposeDraft::Outcome outcome = co_await std::move(saving);
    switch (outcome) {
    case ComposeDraft::Outcome::nothing: co_return DraftSaveOutcome::nothing;
    case ComposeDraft::Outcome::saved: co_return DraftSaveOutcome::saved;
    case ComposeDraft::Outcome::failed: break;
    }
    // The page stays with the text; the user may try again or discard it.
    if (page) toast(page, L::of(page).t("fail_prefix") + errText(page, draft->lastFailure()), {}, true);
    co_return DraftSaveOutcome::failed;
}

// Everything the job needs is copied from the page before close(), because afterwards the page may
// be gone. Without a host there is nowhere to show an undo bar, and the message goes through
// sendNow instead.
void ComposeFlows::send() {
    ComposeScreen *page = page_;
    const std::vector<Recipient> recipients = chipsOf(page);
    draft_->cancelTimer();
    framework::ToastHost *host = toastHostOf(page);
    if (!host) {
        framework::detach(sendNow(), QStringLiteral("mail send now"));
        return;
    }
    auto job = std::make_shared<SendJob>();
    AppState &state = AppState::I();
    job->identity = state.captureMailIdentity();
    job->message = page->message(false);
    job->files = files_->items();
    // Starts from the original arguments, so fields not overwritten below keep their values, then
    // replaces what the user may have edited.
    ComposeArgs again = page->args();
    again.to = job->message.to;
    again.cc = job->message.cc;
    again.bcc = job->message.bcc;
    again.subject = job->message.subject;
    again.bodyHtml = page->richBody()->toHtml();
    again.quotedHtml = page->quotedHtml();
    again.draftUid = page->draftUid();
    again.attachments = files_->uploads();
    job->reopen = std::move(again);
    job->recipients = recipients;
    // Taken after the autosave timer was stopped: a save already running goes on, and the job
    // waits for its uid before delivering or reopening.
    job->draft = draft_->inFlight();
    job->navigator = framework::Navigator::of(page);
    job->host = host;
    job->l = L::of(page);
    page->setSending(true);
    page->close(true);
    startJob(std::move(job));
}

// The page stays open during the upload and serves as the progress display. After a failure it is
// unlocked with its content intact, so the user can press Send again.
QCoro::Task<void> ComposeFlows::sendNow() {
    QPointer<ComposeScreen> page(page_);
    page->setSending(true);
    page->setProgress(std::nullopt);
    const L l = L::of(page);
    try {
        auto sending = MailApi(AppState::I()).send(page->message(false), files_->uploads(), std::nullopt,
                                                   [page](qint64 sent, qint64 total) {
                                                       // Progress may be reported after the page is gone,
                                                       // and a total of zero would divide by zero. For
                                                       // example, 50 of 200 bytes gives 0.25.
                                                       if (page && total > 0) page->setProgress(double(sent) / double(total));
                                                   });
        co_await std::move(sending);
        if (!page) co_return;
        page->close(true);
    } catch (...) {
        if (!page) co_return;
        page->setSending(false);
        toast(page, l.t("toast_send_fail") + _sendError(l, std::current_exception()), {}, true);
    }
}

// Asks for a time, waits for a running draft save, then hands the message over. The page may be
// closed during any of these waits, so it is tested after each one.
QCoro::Task<void> ComposeFlows::openSchedule() {
    QPointer<ComposeScreen> page(page_);
    if (!page->recipientsReady()) co_return;
    const L l = L::of(page);
    std::optional<QString> warning;
    if (!files_->isEmpty()) warning = l.t("app_sch_no_att");
    // Proposes one hour from now: opened at 14:20, the dialog starts at 15:20.
    const QDateTime initial = framework::Clock::I().wallNow().toLocalTime().addSecs(3600);
    auto asking = showScheduleDialog(page, initial, l.t("sch_btn"), l.t("sch_title"), warning);
    const std::optional<QDateTime> when = co_await std::move(asking);
    if (!when || !page) co_return;
    // Set only after a time was chosen, so leaving the dialog returns to a usable page. From here
    // the attach and schedule buttons ignore presses.
    page->setSending(true);
    // A draft save still on its way gives the uid the schedule must name, or
    // the draft would stay in Drafts beside the scheduled mail.
    draft_->cancelTimer();
    if (const ComposeDraft::InFlight saving = draft_->inFlight(); saving.save && !saving.save->done) {
        framework::SharedJob<ComposeDraft::Outcome>::Waiter waiting(saving.save);
        co_await waiting;
        if (!page) co_return;
    }
    try {
        auto scheduling = MailApi(AppState::I()).schedule(page->message(false), *when);
        co_await std::move(scheduling);
        if (!page) co_return;
        const QString done = l.t("app_sch_ok", {{QStringLiteral("when"), fmtWhen(l, *when)}});
        draft_->cancelTimer();
        // Fetched while the page still belongs to its navigator: the closing page cannot carry the
        // toast, so it goes on the navigator.
        QPointer<QWidget> below = framework::Navigator::of(page);
        page->close(true);
        if (below) toast(below, done);
    } catch (...) {
        if (!page) co_return;
        page->setSending(false);
        toast(page, errText(l, std::current_exception()), {}, true);
    }
}

} // namespace

// Nothing needs to keep the pointer: the constructor hands ownership to the page.
void installComposeFlows(ComposeScreen *page) { new ComposeFlows(page); }

// Three known refusals get a specific text; a read-only mailbox prefers the service's own message
// when there is one. Other codes and other exception types fall through to errText.
QString _sendError(const L &l, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        if (e.code == QLatin1String("attachment_too_large")) return l.t("cp_file_too_large");
        if (e.code == QLatin1String("attachment_count_limit")) return l.t("cp_file_count_limit");
        if (e.code == QLatin1String("read_only_mailbox")) return e.message.isEmpty() ? l.t("app_readonly_hint") : e.message;
    } catch (...) {
    }
    return errText(l, failure);
}

// Looks the recipients up one at a time and stops at the first one not saved, so at most one offer
// is made. With the own address, a saved contact and a stranger in the list, the stranger is
// offered after two lookups. The parameters are by value because they must outlive the
// suspensions.
QCoro::Task<void> _offerAddContacts(std::vector<Recipient> recipients, QPointer<framework::ToastHost> host, L l) {
    if (!host) co_return;
    const auto &me = AppState::I().me();
    const QString own = me ? me->activeAccount.toLower() : QString();
    std::optional<Recipient> offered;
    std::optional<Contact> known;
    for (const Recipient &r : recipients) {
        const QString address = r.email.trimmed().toLower();
        if (address.isEmpty() || address == own) continue;
        std::vector<Contact> found;
        try {
            auto looking = MailApi(AppState::I()).contacts(address);
            found = co_await std::move(looking);
        } catch (...) {
            continue;  // a failed lookup skips the recipient
        }
        // The lookup may also return contacts that merely resemble the address, so only exact
        // matches count, compared in lower case.
        std::erase_if(found, [&address](const Contact &c) { return c.email.toLower() != address; });
        if (found.empty() || !found.front().saved) {
            offered = r;
            // An unsaved match can still carry a name, which is used below when the recipient chip
            // has none. Failing both, the address itself is shown.
            if (!found.empty()) known = found.front();
            break;
        }
    }
    if (!offered || !host) co_return;
    const QString address = offered->email.trimmed().toLower();
    const QString name = !offered->name.isEmpty() ? offered->name : known ? known->name : QString();
    const QString shown = name.isEmpty() ? address : name;
    framework::SnackBar offer = actionBar(l.t("toast_add_contact_pre") + shown + QLatin1Char(' ') + l.t("toast_add_contact_q"),
                                          kOfferShown, false, QStringLiteral("ormail-send-contact"), l.t("add"), [host, address, name, l] {
                                              // This inner coroutine captures nothing and receives
                                              // its data as parameters. Parameters are copied into
                                              // the coroutine's frame, while captures would vanish
                                              // with the temporary lambda at the first suspension.
                                              framework::detach([](QPointer<framework::ToastHost> host, QString address,
                                                                   QString name, L l) -> QCoro::Task<void> {
                                                  try {
                                                      auto saving = MailApi(AppState::I())
                                                                        .saveContact(Json{{"email", address.toStdString()},
                                                                                          {"name", name.toStdString()}});
                                                      co_await std::move(saving);
                                                      notice(host, l, bar(l.t("toast_contact_added"), framework::ToastHost::kToastDuration));
                                                  } catch (...) {
                                                      notice(host, l, bar(l.t("fail_prefix") + failureText(std::current_exception()),
                                                                          std::chrono::seconds(5), true));
                                                  }
                                              }(host, address, name, l), QStringLiteral("mail save contact"));
                                          });
    // After the notices of the send, not over them.
    host->showSnackBar(std::move(offer));
}

// Cancelled and finished jobs are not counted, as endJob has already removed them.
int pendingSendJobs() { return int(sendJobs().live.size()); }

namespace {

// Starts the unfinished work, then runs a nested event loop, since network replies need a running
// loop to arrive. endJob and finishDraftOnQuit quit that loop when the last piece ends; otherwise
// the timer ends it after `bound`.
bool drainOnQuit(bool drafts, framework::Duration bound) {
    SendJobs &all = sendJobs();
    std::vector<QPointer<ComposeDraft>> savers;
    if (drafts)
        for (ComposeDraft *draft : ComposeDraft::openSavers()) savers.emplace_back(draft);
    for (const QPointer<ComposeDraft> &draft : savers)
        if (draft && draft->hasUnsavedWork()) {
            // Counted before the save starts: one that finishes without suspending counts down
            // inside detach, and the total must not drop below zero.
            ++all.draftsOnQuit;
            framework::detach(finishDraftOnQuit(draft), QStringLiteral("mail draft on quit"));
        }
    // A copy, because a delivery that ends at once removes its job from the live list during this
    // loop. Jobs already delivering are not started again, just waited for.
    const auto waiting = all.live;
    for (const std::shared_ptr<SendJob> &job : waiting)
        if (!job->delivering && !job->cancelled) framework::detach(deliver(job), QStringLiteral("mail send on quit"));
    if (drained()) return true;
    QEventLoop loop;
    all.drain = &loop;
    framework::Timer limit([&loop] { loop.quit(); });
    limit.start(bound);
    loop.exec();
    // The loop is a local variable, so a job ending later must not find a pointer to it.
    all.drain = nullptr;
    if (!all.live.empty()) qCCritical(lcSend) << all.live.size() << "sends did not end within" << bound.count() << "ms of quitting";
    if (all.draftsOnQuit > 0)
        qCCritical(lcSend) << all.draftsOnQuit << "draft saves did not end within" << bound.count() << "ms of quitting";
    return drained();
}

} // namespace

// Leaves the drafts of open pages alone; the variant below, which aboutToQuit runs, includes them.
bool drainSendJobsForShutdown(framework::Duration bound) { return drainOnQuit(false, bound); }

bool drainComposeForShutdown(framework::Duration bound) { return drainOnQuit(true, bound); }

} // namespace ormail_kit
