#pragma once
// The reader's AI panel without a window: a summary, a translation into one
// of four languages, a reply draft written to an instruction, and the
// automatic translation of each newly fetched message whose language is not
// the user's. The service does the work; this sends the message's text, its
// conversation references and the target, and keeps what comes back.
//
// Translations are kept for the whole process in TranslationCache, per
// mailbox: the cache forgets everything when the mail identity changes
// (sign-out, wipe, switch of mailbox), so another mailbox's translation
// never shows on an unrelated message.
//
// A request runs on to its end when the reader goes, but its job is polled no
// further and nothing is shown or stored.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace ormail_kit {

class ReaderController;

// The translations already made, by mailbox, folder, uid and target.
class TranslationCache {
public:
    static TranslationCache &I();

    // cacheScope "|" folder "|" uid "|" target.
    static QString key(const QString &scope, const QString &folder, qint64 uid, const QString &target);
    // Empty once the mail identity moved on since the entry was stored.
    std::optional<AiResult> find(const QString &key);
    // Stores only while the identity is still the one of `generation`.
    void put(const QString &key, AiResult result, int generation);
    void clear() { entries_.clear(); }
    // The entries of the signed-in mailbox.
    size_t size() {
        follow();
        return entries_.size();
    }

private:
    // Forgets everything when the state or its identity generation changed.
    void follow();

    QPointer<QObject> state_;
    int generation_ = -1;
    std::map<QString, AiResult> entries_;
};

class ReaderAi : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString code;
        QString label;
    };
    // "pt", "jp", "en", "tl" with their labels, in this order.
    static const std::vector<Target> &targets();
    // The target for the kit's language code: ja -> jp, fil -> tl, en -> en, else pt.
    static QString _target(const QString &languageCode);
    static QString _targetLabel(const QString &target);
    // "jp", "pt", "en", "tl", or empty when no language is clear enough.
    static QString _guessLang(const MailMessage &m);
    // The message as the service reads it, with Portuguese labels.
    static QString _threadText(const MailMessage &m);
    // The conversation's {"folder", "uid"} entries (the last 12), with the open message.
    static Json _refs(const std::vector<MailRow> &conv, const QString &readerFolder, const MailMessage &m);
    static constexpr int kMaxRefs = 12;
    static constexpr int kGuessChars = 16000;
    static constexpr int kAutoMinChars = 28;

    explicit ReaderAi(ReaderController *reader, QObject *parent = nullptr);

    // The texts' language (the reader's kit language).
    void setLanguage(const L &l) { l_ = l; }
    const L &language() const { return l_; }
    QString target() const { return _target(l_.code()); }
    // The cache key of `m` for `target` in the signed-in mailbox.
    QString cacheKey(const MailMessage &m, const QString &target) const;

    // The panel.
    bool aiOpen() const { return aiOpen_; }
    bool aiBusy() const { return aiBusy_; }
    bool aiAuto() const { return aiAuto_; }
    bool aiCanDraft() const { return aiCanDraft_; }
    const QString &aiBusyText() const { return aiBusyText_; }
    const QString &aiText() const { return aiText_; }
    const QString &aiEngine() const { return aiEngine_; }
    const QString &aiError() const { return aiError_; }
    // The close button (a running request still completes into the hidden panel).
    void closePanel();
    // Another row is loading: the panel closes and forgets its result.
    void reset();

    // "summarize", "translate" or "reply", on the open message. An answer that
    // comes after another row began loading is not shown (a translation is still kept).
    QCoro::Task<void> _ai(QString action, bool autoMode = false, std::optional<QString> instruction = {},
                          std::optional<QString> target = {});
    // For a freshly fetched message: translates it when the user asked for automatic translation.
    void _maybeAutoTranslate(const MailMessage &m);
    // Turns automatic translation the other way on the service, then reloads the profile.
    QCoro::Task<void> _toggleAutoTranslate();

signals:
    void changed();
    // A text key to show as a toast.
    void notice(const QString &key);
    // A failed change, to show as "Failed: " and its text.
    void failed(std::exception_ptr failure);

private:
    ReaderController *reader_;
    L l_;
    bool aiOpen_ = false;
    bool aiBusy_ = false;
    bool aiAuto_ = false;
    bool aiCanDraft_ = false;
    QString aiBusyText_;
    QString aiText_;
    QString aiEngine_;
    QString aiError_;
    int panelGen_ = 0;  // raised when another row loads: answers asked for before then are not shown
};

} // namespace ormail_kit
