#include "zelto/core/media_auto_download.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/core/net.h"

#include "framework/task.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace zelto {

using json_fields::at;

namespace {
const QSet<QString> kAllKinds = {QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                 QStringLiteral("document")};
}

MediaAutoDownload &MediaAutoDownload::I() {
    static MediaAutoDownload *instance = new MediaAutoDownload();
    return *instance;
}

QMap<QString, QSet<QString>> MediaAutoDownload::defaultKinds() {
    return {{QStringLiteral("mobile"), {QStringLiteral("photo")}},
            {QStringLiteral("wifi"), kAllKinds},
            {QStringLiteral("roaming"), {}}};
}

QCoro::Task<void> MediaAutoDownload::start() {
    if (started_) co_return;
    started_ = true;
    try {
        const auto list = platform::Preferences::I().getStringList(QStringLiteral("zelto_media_manual_v1"));
        if (list) manual_ = QSet<QString>(list->begin(), list->end());
    } catch (const std::exception &) {
    }
    co_await refreshNetwork();
    // The instance lives for the whole process, so `this` outlives every event.
    netChange_ = Net::I().onChange().listen([this](const Net::Event &) { framework::detach(refreshNetwork()); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        appState_ = QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) framework::detach(refreshNetwork());
        });
}

QString MediaAutoDownload::networkFor(const QStringList &kinds) {
    if (kinds.contains(QStringLiteral("wifi")) || kinds.contains(QStringLiteral("ethernet"))) return QStringLiteral("wifi");
    if (kinds.contains(QStringLiteral("mobile"))) return QStringLiteral("mobile");
    return QStringLiteral("wifi");
}

QCoro::Task<void> MediaAutoDownload::refreshNetwork() {
    QStringList kinds;
    try {
        auto check = platform::Connectivity::I().check();
        kinds = co_await std::move(check);
    } catch (...) {
        kinds = Net::I().lastKinds();
    }
    network_.set(networkFor(kinds));
}

QString MediaAutoDownload::kindOf(const Message &m) {
    if (!m.hasAttachment() || m.isPackMedia() || m.isLocation()) return {};
    if (m.isImage()) return QStringLiteral("photo");
    if (m.isVideo()) return QStringLiteral("video");
    if (m.isAudio()) return QStringLiteral("audio");
    return QStringLiteral("document");
}

bool MediaAutoDownload::isVoiceNote(const Message &m) {
    static const QRegularExpression recorderName(QStringLiteral("^(audio|voz)-\\d{8}"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (recorderName.match(m.attachmentName).hasMatch()) return true;
    const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
    return media && !media->waveform.isEmpty();
}

QString MediaAutoDownload::manualKey(const Message &m) {
    if (m.id >= 1) return QLatin1Char('m') + QString::number(m.id);
    // 31-based string hash over the UTF-16 units, kept in 32 signed bits.
    qint32 h = 0;
    for (const QChar c : m.attachmentUrl) h = static_cast<qint32>(31u * static_cast<quint32>(h) + c.unicode());
    return QLatin1Char('u') + QString::number(h);
}

bool MediaAutoDownload::allows(const Message &m) const {
    const QString kind = kindOf(m);
    if (kind.isEmpty() || m.isMine || !m.localAttachmentPath.isEmpty()) return true;
    if (kind == u"audio" && isVoiceNote(m)) return true;
    if (manual_.contains(manualKey(m))) return true;
    const State &s = state_.value();
    const QString mode = s.conversations.value(m.conversationId);
    if (mode == u"on") return true;
    if (mode == u"off") return false;
    return s.kinds.value(network_.value()).contains(kind);
}

void MediaAutoDownload::markDownloaded(const Message &m) {
    const QString key = manualKey(m);
    if (manual_.contains(key)) return;
    manual_.insert(key);
    manualOrder_.append(key);
    while (manualOrder_.size() > 3000) manual_.remove(manualOrder_.takeFirst());
    try {
        QStringList kept = manualOrder_;
        for (const QString &k : manual_)
            if (!kept.contains(k)) kept.prepend(k);
        while (kept.size() > 3000) kept.removeFirst();
        platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), kept);
    } catch (const std::exception &) {
    }
    state_.force(State(state_.value()));
}

void MediaAutoDownload::resetForTesting() {
    manualOrder_.clear();
    started_ = false;
    netChange_.reset();
    QObject::disconnect(appState_);
    manual_.clear();
    network_.set(QStringLiteral("wifi"));
    state_.force(State{});
}

void MediaAutoDownload::apply(const Json &summary) {
    if (!summary.is_object() || summary.empty()) return;
    State next;
    next.kinds.clear();
    const Json &global = asMap(at(summary, "global"));
    const auto defaults = defaultKinds();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const Json &listed = at(global, it.key().toStdString());
        if (!listed.is_array()) {
            next.kinds.insert(it.key(), it.value());
            continue;
        }
        QSet<QString> kinds;
        for (const Json &k : listed)
            if (kAllKinds.contains(asStr(k))) kinds.insert(asStr(k));
        next.kinds.insert(it.key(), kinds);
    }
    for (const auto &[key, value] : asMap(at(summary, "conversations")).items()) {
        const auto id = parseIntText(QString::fromStdString(key));
        if (id) next.conversations.insert(*id, value.is_object() ? asStr(at(value, "mode")) : asStr(value));
    }
    state_.force(std::move(next));
}

void MediaAutoDownload::reset() { state_.force(State{}); }

QCoro::Task<void> MediaAutoDownload::reload() {
    try {
        auto call = Api::I().chat(QStringLiteral("media_autodl_prefs"));
        const Json reply = co_await std::move(call);
        if (json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
    } catch (const std::exception &) {
    }
}

} // namespace zelto
