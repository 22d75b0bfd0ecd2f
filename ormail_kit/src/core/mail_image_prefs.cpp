/*
 * Keeps the remote-image policy of one mailbox in memory and sends changes of it through MailApi.
 * A read starts in ensureLoaded(), runs in load() and ends in apply(); save() hands the service's
 * reply to apply() as well. Both note generation_ and compare it after their request, so a reply
 * that comes in after reset() is not applied. allows() answers from memory alone, and refuses as
 * long as nothing has been applied.
 */
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/mail_api.h"

#include <QCoro/QCoroSignal>

#include <QPointer>
#include <QRegularExpression>

namespace ormail_kit {

MailImagePrefs &MailImagePrefs::I() {
    static MailImagePrefs *prefs = new MailImagePrefs;  // lives for the whole process
    return *prefs;
}

QString MailImagePrefs::normalizeSender(const QString &text) {
    static const QRegularExpression address(QStringLiteral("^[^@\\s<>\"]+@[^@\\s<>\"]+\\.[^@\\s<>\"]+\\z"));
    static const QRegularExpression domain(QStringLiteral("^@[^@\\s<>\"]+\\.[^@\\s<>\"]+\\z"));
    QString key = text.trimmed().toLower();
    const qsizetype open = key.indexOf(QLatin1Char('<'));
    const qsizetype close = key.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) key = key.mid(open + 1, close - open - 1).trimmed();
    if (address.match(key).hasMatch() || domain.match(key).hasMatch()) return key;
    return {};
}

bool MailImagePrefs::allows(const QString &sender) const {
    if (always_) return true;
    const QString key = normalizeSender(sender);
    if (key.isEmpty()) return false;
    if (senders_.contains(key)) return true;
    const qsizetype at = key.indexOf(QLatin1Char('@'));
    const QString domain = at >= 0 ? key.mid(at) : QString();
    return domain.size() > 1 && senders_.contains(domain);
}

QCoro::Task<void> MailImagePrefs::ensureLoaded() {
    if (loaded_) return []() -> QCoro::Task<void> { co_return; }();
    // A finished run can still be held here without anything loaded, as when load() returned
    // early, so done() is asked too; otherwise no later call would read again.
    if (!loading_.valid() || loading_.done()) loading_ = SharedRun<void>::start(load(generation_));
    return loading_.wait();
}

QCoro::Task<void> MailImagePrefs::load(int generation) {
    QPointer<MailImagePrefs> self(this);
    // While the mailbox changes, the service may still answer for the
    // previous one: nothing is read until the change has ended.
    if (AppState::I().identityChangeDepth() > 0) co_return;
    // generation_ notices a reset(), this number a change in AppState; the reply is applied only
    // if neither moved during the wait.
    const int identity = AppState::I().sendGeneration();
    try {
        MailApi api(AppState::I());
        const Settings settings = co_await api.settings();
        if (self && generation_ == generation && AppState::I().sendGeneration() == identity) apply(settings);
    } catch (const std::exception &) {
        // not loaded: the next body view tries again
    }
    // After a reset() loading_ may already hold the next mailbox's read, which an older run must
    // not clear.
    if (self && generation_ == generation) loading_ = {};
}

void MailImagePrefs::apply(const Settings &settings) {
    always_ = settings.remoteImages == QLatin1String("always");
    senders_ = settings.imageSenders;
    loaded_ = true;
    emit changed();
}

QCoro::Task<std::optional<Settings>> MailImagePrefs::save(PatchFn build, std::optional<MailApi> via) {
    QPointer<MailImagePrefs> self(this);
    while (saving_) co_await qCoro(this, &MailImagePrefs::saveEnded);
    saving_ = true;
    // Frees the turn on every way out, exceptions included. saving_ falls before the signal, since
    // a waiter resumed by it tests saving_ again and would otherwise go back to waiting.
    struct Turn {
        QPointer<MailImagePrefs> prefs;
        ~Turn() {
            if (!prefs) return;
            prefs->saving_ = false;
            emit prefs->saveEnded();
        }
    } turn{self};
    if (!loaded_) co_await ensureLoaded();
    // A list built without the stored one would drop every trusted sender.
    if (!self || !loaded_) throw ApiError(0, QStringLiteral("network"));
    const std::optional<Json> patch = build(*this);
    if (!patch) co_return std::nullopt;
    const int generation = generation_;
    MailApi api = via ? *via : MailApi(AppState::I());
    Settings settings = co_await api.saveSettings(*patch);
    if (self && generation_ == generation) apply(settings);
    co_return settings;
}

QCoro::Task<void> MailImagePrefs::trust(QString sender) {
    const QString key = normalizeSender(sender);
    if (key.isEmpty()) co_return;
    // The patch carries the whole list, not just the new key. A key already there sends nothing,
    // and then there is no reply to check.
    const std::optional<Settings> saved = co_await save([key](const MailImagePrefs &prefs) -> std::optional<Json> {
        if (prefs.senders().contains(key)) return std::nullopt;
        Json list = Json::array();
        for (const QString &s : prefs.senders()) list.push_back(s.toStdString());
        list.push_back(key.toStdString());
        return Json{{"imageSenders", std::move(list)}};
    });
    if (saved && !saved->imageSenders.contains(key)) throw ApiError(200, QStringLiteral("not_saved"));
}

void MailImagePrefs::reset() {
    // Raised so that requests under way apply nothing. saving_ is left alone: a running save()
    // still holds its turn and gives it back itself.
    ++generation_;
    always_ = false;
    senders_.clear();
    loaded_ = false;
    loading_ = {};
    emit changed();
}

} // namespace ormail_kit
