#pragma once
// The composer's draft autosave: the message goes to the service's Drafts
// 3 s after the last change, once more when the page is closed or
// minimised, and at once when the program quits with a save still pending;
// the service's draft uid goes with every later save, so that it keeps one
// draft per message. The footer's status text says a save runs or has just
// ended ("draft saved" for 1.5 s).
//
// One save at a time: a save asked for while another is under way waits for
// it and then sends the message as it is by then with the uid that save
// returned, so a timer save still in flight when Close comes never leaves
// two drafts. Nothing is saved while sending, in a read-only mailbox, or for
// an essentially empty message.

#include "ormail_kit/src/core/mail_api.h"

#include "framework/clock.h"
#include "framework/shared_job.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ormail_kit {

class ComposeDraft : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kSaveDelay{3000};
    static constexpr framework::Duration kSavedShown{1500};

    // What a save did.
    enum class Outcome { nothing, saved, failed };

    // What the saver reads from its page, each time it saves.
    struct Source {
        std::function<MailDraft()> message;  // headers with their typed text, subject, both bodies (uid ignored)
        std::function<bool()> sending;
        std::function<bool()> essentiallyEmpty;
        std::function<std::optional<qint64>()> draftUid;
        std::function<void(std::optional<qint64>)> setDraftUid;
    };

    ComposeDraft(Source source, QObject *parent);
    ~ComposeDraft() override;

    // The savers of every open page.
    static const std::vector<ComposeDraft *> &openSavers();

    // (Re)arms the one-shot save; nothing while sending or in a read-only mailbox.
    void _scheduleDraft();
    // Cancels the pending save, if any.
    void cancelTimer();
    bool timerArmed() const { return timer_.isActive(); }
    // Saves now (after the save under way, if any); completes when this save ended.
    QCoro::Task<Outcome> _saveDraftNow();
    // A save the timer still holds back, one under way, or a last save that failed.
    bool hasUnsavedWork() const { return timer_.isActive() || inFlight_ || lastFailure_; }
    // What quitting asks of an open page: the save the timer holds back is
    // made at once, else the one under way is waited for, else a last save
    // that failed is tried once more; completes when it ended. (A page merely
    // disposed of saves nothing.)
    QCoro::Task<void> _finishForQuit();
    // The failure of the last save that failed (none after a success).
    std::exception_ptr lastFailure() const { return lastFailure_; }

    // The save under way (none when idle) and the uid the latest save returned;
    // both outlive this saver, so a send made meanwhile can take that uid.
    struct InFlight {
        std::shared_ptr<framework::SharedJob<Outcome>> save;
        std::shared_ptr<std::optional<qint64>> uid;
    };
    InFlight inFlight() const { return {inFlight_, savedUid_}; }

    // The status text's key: empty, "app_cp_draft_saving" or "app_cp_draft_saved".
    const QString &status() const { return status_; }

signals:
    void statusChanged(const QString &key);

private:
    bool mayAutosave() const;
    void setStatus(const QString &key);

    Source source_;
    framework::Timer timer_;
    framework::Timer savedShown_;
    QString status_;
    std::exception_ptr lastFailure_;
    std::shared_ptr<framework::SharedJob<Outcome>> inFlight_;
    std::shared_ptr<std::optional<qint64>> savedUid_ = std::make_shared<std::optional<qint64>>();
};

} // namespace ormail_kit
