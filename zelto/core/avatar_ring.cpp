#include "zelto/core/avatar_ring.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <string>

namespace zelto {

namespace {

constexpr int kStatusTextLimit = 60;
constexpr qint64 kSecondsLimit = 100'000'000'000LL;
constexpr framework::Duration kExpiryGrace{200};

const QStringList &decorations() {
    static const QStringList ids = {"aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane", "orvane_night"};
    return ids;
}

const QStringList &ringColours() {
    static const QStringList ids = {"ocean", "mint", "amber", "violet", "coral", "slate"};
    return ids;
}

QString firstCodePoints(const QString &text, int limit) {
    qsizetype i = 0;
    for (int n = 0; n < limit && i < text.size(); ++n) i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    return text.left(i);
}

std::optional<QDateTime> statusExpiry(const Json &v) {
    if (v.is_null()) return std::nullopt;
    const QString s = asStr(v).trimmed();
    if (s.isEmpty()) return std::nullopt;
    std::optional<qint64> n;
    if (v.is_number()) n = asInt(v);
    else n = parseIntText(s);
    if (n) {
        if (*n == 0) return std::nullopt;
        constexpr qint64 maxMs = 8'640'000'000'000'000LL;
        if (*n <= kSecondsLimit && *n < -maxMs / 1000) return std::nullopt;
        const qint64 ms = *n > kSecondsLimit ? *n : *n * 1000;
        if (ms > maxMs) return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    }
    const auto t = parseIsoDateTime(s);
    if (!t) return std::nullopt;
    return t->toLocalTime();
}

} // namespace

QString normalizeAvatarRing(const QString &v) {
    const QString s = v.trimmed().toLower();
    if (decorations().contains(s) || ringColours().contains(s)) return s;
    return QString();
}

QString normalizeAvatarRing(const Json &v) {
    if (v.is_null()) return QString();
    return normalizeAvatarRing(asStr(v));
}

bool isAvatarDecoration(const QString &ring) { return decorations().contains(ring); }

std::optional<QDateTime> statusExpiryFor(const QString &duration) {
    const QDateTime now = framework::Clock::I().wallNow().toLocalTime();
    if (duration == QLatin1String("30m")) return now.addSecs(30 * 60);
    if (duration == QLatin1String("1h")) return now.addSecs(60 * 60);
    if (duration == QLatin1String("today")) return now.date().startOfDay().addSecs(24 * 60 * 60);
    return std::nullopt;
}

Json CustomStatus::toJson() const {
    Json out = Json::object();
    out["emoji"] = emoji.toStdString();
    out["text"] = text.toStdString();
    if (expiresAt) {
        const qint64 ms = expiresAt->toMSecsSinceEpoch();
        out["expires_at"] = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    } else {
        out["expires_at"] = nullptr;
    }
    return out;
}

std::optional<CustomStatus> CustomStatus::parse(const Json &v) {
    if (!v.is_object()) return std::nullopt;
    CustomStatus s;
    s.emoji = asStr(json_fields::at(v, "emoji")).trimmed();
    s.text = firstCodePoints(asStr(json_fields::at(v, "text")).trimmed(), kStatusTextLimit);
    if (s.emoji.isEmpty() && s.text.isEmpty()) return std::nullopt;
    s.expiresAt = statusExpiry(json_fields::at(v, "expires_at"));
    return s;
}

bool CustomStatus::operator==(const CustomStatus &o) const {
    return emoji == o.emoji && text == o.text && expiresAt == o.expiresAt;
}

QString ProfileBanner::normalizeColor(const Json &v) {
    static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    const QString s = asStr(v).trimmed();
    return re.match(s).hasMatch() ? s.toUpper() : QString();
}

std::optional<ProfileBanner> ProfileBanner::parse(const Json &v) {
    if (!v.is_object()) return std::nullopt;
    ProfileBanner b;
    b.color = normalizeColor(json_fields::at(v, "color"));
    const Json &image = json_fields::at(v, "image_url");
    b.imageUrl = asStr(image.is_null() ? json_fields::at(v, "url") : image).trimmed();
    if (b.color.isEmpty() && b.imageUrl.isEmpty()) return std::nullopt;
    return b;
}

AvatarRings::AvatarRings() { expiry_.setCallback([this] { pruneExpired(); }); }

AvatarRings &AvatarRings::I() {
    static AvatarRings instance;
    return instance;
}

void AvatarRings::noteJson(qint64 userId, const Json &m, std::string_view prefix) {
    if (userId <= 0 || !m.is_object()) return;
    std::string decorationKey(prefix);
    decorationKey += "avatar_decoration";
    std::string ringKey(prefix);
    ringKey += "avatar_ring";
    if (json_fields::has(m, decorationKey)) {
        const QString decoration = normalizeAvatarRing(json_fields::at(m, decorationKey));
        if (!decoration.isEmpty()) {
            decorated_.insert(userId);
            note(userId, decoration);
        } else {
            decorated_.remove(userId);
            note(userId, normalizeAvatarRing(json_fields::at(m, ringKey)));
        }
    } else if (json_fields::has(m, ringKey) && !decorated_.contains(userId)) {
        note(userId, normalizeAvatarRing(json_fields::at(m, ringKey)));
    }
    if (prefix.empty()) {
        if (json_fields::has(m, "custom_status")) noteStatus(userId, CustomStatus::parse(json_fields::at(m, "custom_status")));
        if (json_fields::has(m, "banner")) noteBanner(userId, ProfileBanner::parse(json_fields::at(m, "banner")));
    }
}

void AvatarRings::apply(const DecorationLog &log) {
    Batch batch;
    for (const DecorationLog::Entry &e : log.entries_) noteJson(e.userId, e.fields, e.prefix);
}

namespace {
thread_local DecorationLog *currentLog = nullptr;

bool onUiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

void DecorationLog::add(qint64 userId, const Json &m, std::string_view prefix) {
    if (userId <= 0 || !m.is_object()) return;
    Json fields = Json::object();
    auto keep = [&](const std::string &key) {
        if (json_fields::has(m, key)) fields[key] = json_fields::at(m, key);
    };
    keep(std::string(prefix) + "avatar_decoration");
    keep(std::string(prefix) + "avatar_ring");
    if (prefix.empty()) {
        keep("custom_status");
        keep("banner");
    }
    if (!fields.empty()) entries_.push_back({userId, std::move(fields), std::string(prefix)});
}

DecorationLog::Scope::Scope(DecorationLog &log) : previous_(currentLog) { currentLog = &log; }

DecorationLog::Scope::~Scope() { currentLog = previous_; }

void noteDecorations(qint64 userId, const Json &m, std::string_view prefix) {
    if (currentLog) {
        currentLog->add(userId, m, prefix);
        return;
    }
    if (onUiThread()) AvatarRings::I().noteJson(userId, m, prefix);
}

template <typename M, typename F>
void AvatarRings::change(Published<M> &map, F &&mutate) {
    if (batchDepth_ > 0) {
        if (!map.pending) map.pending = map.value.value();
        mutate(*map.pending);
        return;
    }
    M next = map.value.value();
    mutate(next);
    map.value.set(std::move(next));
}

AvatarRings::Batch::Batch() { ++AvatarRings::I().batchDepth_; }

AvatarRings::Batch::~Batch() {
    auto &rings = AvatarRings::I();
    if (--rings.batchDepth_ == 0) rings.flushBatch();
}

void AvatarRings::flushBatch() {
    if (rings_.pending) rings_.value.set(*std::exchange(rings_.pending, std::nullopt));
    if (statuses_.pending) statuses_.value.set(*std::exchange(statuses_.pending, std::nullopt));
    if (banners_.pending) banners_.value.set(*std::exchange(banners_.pending, std::nullopt));
    if (std::exchange(expiryDirty_, false)) armExpiry();
}

void AvatarRings::note(qint64 userId, const QString &ring) {
    if (userId <= 0) return;
    const QString value = normalizeAvatarRing(ring);
    const auto &current = rings_.current();
    const auto it = current.constFind(userId);
    if (value.isEmpty()) {
        if (it == current.constEnd()) return;
        change(rings_, [&](auto &m) { m.remove(userId); });
        return;
    }
    if (it != current.constEnd() && *it == value) return;
    change(rings_, [&](auto &m) { m.insert(userId, value); });
}

void AvatarRings::noteStatus(qint64 userId, const std::optional<CustomStatus> &status) {
    if (userId <= 0) return;
    const auto &current = statuses_.current();
    const auto it = current.constFind(userId);
    const bool empty = !status || (status->emoji.isEmpty() && status->text.isEmpty());
    if (empty) {
        if (it == current.constEnd()) return;
        change(statuses_, [&](auto &m) { m.remove(userId); });
        expiryMs_.remove(userId);
    } else {
        if (it != current.constEnd() && *it == *status) return;
        change(statuses_, [&](auto &m) { m.insert(userId, *status); });
        if (status->expiresAt)
            expiryMs_.insert(userId, status->expiresAt->toMSecsSinceEpoch());
        else
            expiryMs_.remove(userId);
    }
    if (batchDepth_ > 0)
        expiryDirty_ = true;
    else
        armExpiry();
}

void AvatarRings::noteBanner(qint64 userId, const std::optional<ProfileBanner> &banner) {
    if (userId <= 0) return;
    const auto &current = banners_.current();
    const auto it = current.constFind(userId);
    const bool empty = !banner || (banner->color.isEmpty() && banner->imageUrl.isEmpty());
    if (empty) {
        if (it == current.constEnd()) return;
        change(banners_, [&](auto &m) { m.remove(userId); });
        return;
    }
    if (it != current.constEnd() && *it == *banner) return;
    change(banners_, [&](auto &m) { m.insert(userId, *banner); });
}

QString AvatarRings::styleFor(qint64 userId) const { return rings_.current().value(userId); }

std::optional<ProfileBanner> AvatarRings::bannerFor(qint64 userId) const {
    const auto &map = banners_.current();
    const auto it = map.constFind(userId);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

void AvatarRings::armExpiry() {
    expiry_.stop();
    const qint64 now = framework::Clock::I().wallNow().toMSecsSinceEpoch();
    std::optional<qint64> earliest;
    for (const qint64 at : std::as_const(expiryMs_))
        if (at > now && (!earliest || at < *earliest)) earliest = at;
    if (!earliest) return;
    expiry_.start(framework::Duration(*earliest - now) + kExpiryGrace);
}

void AvatarRings::pruneExpired() {
    const qint64 now = framework::Clock::I().wallNow().toMSecsSinceEpoch();
    QList<qint64> expired;
    for (auto it = expiryMs_.cbegin(); it != expiryMs_.cend(); ++it)
        if (it.value() <= now) expired.append(it.key());
    if (!expired.isEmpty()) {
        for (const qint64 id : expired) expiryMs_.remove(id);
        change(statuses_, [&](auto &m) {
            for (const qint64 id : expired) m.remove(id);
        });
    }
    armExpiry();
}

void AvatarRings::detectTv() {}

void AvatarRings::resetForTesting() {
    expiry_.stop();
    decorated_.clear();
    expiryMs_.clear();
    rings_.pending.reset();
    statuses_.pending.reset();
    banners_.pending.reset();
    expiryDirty_ = false;
    rings_.value.set({});
    statuses_.value.set({});
    banners_.value.set({});
}

} // namespace zelto
