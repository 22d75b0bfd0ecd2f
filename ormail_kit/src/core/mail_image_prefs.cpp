#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/mail_api.h"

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
    if (!loading_.valid() || loading_.done()) loading_ = SharedRun<void>::start(load(generation_));
    return loading_.wait();
}

QCoro::Task<void> MailImagePrefs::load(int generation) {
    QPointer<MailImagePrefs> self(this);
    // While the mailbox changes, the service may still answer for the
    // previous one: nothing is read until the change has ended.
    if (AppState::I().identityChangeDepth() > 0) co_return;
    const int identity = AppState::I().sendGeneration();
    try {
        MailApi api(AppState::I());
        const Settings settings = co_await api.settings();
        if (self && generation_ == generation && AppState::I().sendGeneration() == identity) apply(settings);
    } catch (const std::exception &) {
        // not loaded: the next body view tries again
    }
    if (self && generation_ == generation) loading_ = {};
}

void MailImagePrefs::apply(const Settings &settings) {
    always_ = settings.remoteImages == QLatin1String("always");
    senders_ = settings.imageSenders;
    loaded_ = true;
    emit changed();
}

QCoro::Task<void> MailImagePrefs::trust(QString sender) {
    QPointer<MailImagePrefs> self(this);
    const QString key = normalizeSender(sender);
    if (key.isEmpty() || senders_.contains(key)) co_return;
    Json list = Json::array();
    for (const QString &s : senders_) list.push_back(s.toStdString());
    list.push_back(key.toStdString());
    const int generation = generation_;
    MailApi api(AppState::I());
    Json patch = Json::object();
    patch["imageSenders"] = std::move(list);
    const Settings settings = co_await api.saveSettings(std::move(patch));
    if (self && generation_ == generation) apply(settings);
}

void MailImagePrefs::reset() {
    ++generation_;
    always_ = false;
    senders_.clear();
    loaded_ = false;
    loading_ = {};
    emit changed();
}

} // namespace ormail_kit
