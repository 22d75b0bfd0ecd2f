/*
 * Saves the composer's message as a draft, after a restartable delay or on demand, and tracks the
 * save through a shared job. A caller that finds a job under way waits for it, then reads the page
 * afresh through the Source callbacks and sends that. The returned uid goes both to the page and
 * to a shared box that outlives this object.
 */
#include "ormail_kit/src/screens/compose_draft.h"

#include "ormail_kit/src/core/app_state.h"

#include "framework/task.h"

#include <QPointer>

namespace ormail_kit {

namespace {
bool mailboxReadOnly() {
    const auto &me = AppState::I().me();
    return me && me->isReadOnly();
}

// A function-local static, built on first use; constructor and destructor keep it equal to the set
// of living savers.
std::vector<ComposeDraft *> &savers() {
    static std::vector<ComposeDraft *> open;
    return open;
}
} // namespace

ComposeDraft::ComposeDraft(Source source, QObject *parent) : QObject(parent), source_(std::move(source)) {
    savers().push_back(this);
    timer_.setCallback([this] { framework::detach(_saveDraftNow(), QStringLiteral("mail draft autosave")); });
    savedShown_.setCallback([this] {
        if (status_ == QLatin1String("app_cp_draft_saved")) setStatus({});
    });
}

ComposeDraft::~ComposeDraft() { std::erase(savers(), this); }

const std::vector<ComposeDraft *> &ComposeDraft::openSavers() { return savers(); }

bool ComposeDraft::mayAutosave() const { return !source_.sending() && !mailboxReadOnly(); }

void ComposeDraft::_scheduleDraft() {
    if (!mayAutosave()) return;
    // Restarting the timer makes the delay count from the latest change.
    timer_.stop();
    timer_.start(kSaveDelay);
}

void ComposeDraft::cancelTimer() { timer_.stop(); }

void ComposeDraft::setStatus(const QString &key) {
    if (status_ == key) return;
    status_ = key;
    emit statusChanged(key);
}

QCoro::Task<void> ComposeDraft::_finishForQuit() {
    // With the timer armed there is newer text than the running save carries, so the other branch
    // is taken; _saveDraftNow() does the waiting there.
    if (inFlight_ && !timer_.isActive()) {
        framework::SharedJob<Outcome>::Waiter saving(inFlight_);
        co_await saving;
    } else if (timer_.isActive() || lastFailure_) {
        timer_.stop();
        auto saving = _saveDraftNow();
        co_await std::move(saving);
    }
}

QCoro::Task<ComposeDraft::Outcome> ComposeDraft::_saveDraftNow() {
    QPointer<ComposeDraft> self(this);
    // Single flight: wait for the save under way; it may have given the uid.
    while (self && self->inFlight_) {
        typename framework::SharedJob<Outcome>::Waiter waiting(self->inFlight_);
        co_await waiting;
    }
    if (!self || !self->mayAutosave() || self->source_.essentiallyEmpty()) co_return Outcome::nothing;

    auto job = std::make_shared<framework::SharedJob<Outcome>>();
    // Published before the first wait below, so that any later call sees this save.
    inFlight_ = job;
    const std::shared_ptr<std::optional<qint64>> uidBox = savedUid_;
    setStatus(QStringLiteral("app_cp_draft_saving"));
    MailDraft draft = source_.message();
    draft.draftUid = source_.draftUid();
    Outcome outcome = Outcome::saved;
    std::optional<qint64> uid;
    std::exception_ptr failure;
    try {
        auto saving = MailApi(AppState::I()).saveDraft(std::move(draft));
        uid = co_await std::move(saving);
        if (uid) *uidBox = uid;
    } catch (...) {
        failure = std::current_exception();
        outcome = Outcome::failed;
    }
    if (self) {
        // Must be cleared before finish(): a woken waiter tests inFlight_ again and would
        // otherwise find this ended job.
        if (self->inFlight_ == job) self->inFlight_.reset();
        self->lastFailure_ = failure;
        if (outcome == Outcome::saved) {
            if (uid) self->source_.setDraftUid(uid);
            self->setStatus(QStringLiteral("app_cp_draft_saved"));
            self->savedShown_.start(kSavedShown);
        } else {
            self->setStatus({});
        }
    }
    // The waiting saves go on now (in their order), with the uid in place.
    job->value = outcome;
    job->finish();
    co_return outcome;
}

} // namespace ormail_kit
