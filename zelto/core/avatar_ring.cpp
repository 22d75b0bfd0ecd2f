/*
 * Holds the avatar ring, custom status and profile banner noted for each user id. Notes arrive
 * through noteDecorations, which records them in a DecorationLog while a Scope is open on the
 * thread, and otherwise passes them to AvatarRings if it runs on the UI thread. AvatarRings::apply
 * replays a log inside a Batch, so that each map is set at most once for the whole log. noteJson
 * parses the fields and calls note, noteStatus and noteBanner, which return early when nothing
 * changes. One timer serves the status expiries: armExpiry sets it for the earliest, and
 * pruneExpired removes what is due and arms it again.
 */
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

// Counted in code points, not in QString's 16-bit units.
constexpr int kStatusTextLimit = 60;
// Separates seconds from milliseconds in a numeric expiry. Read as seconds this value lies beyond
// the year 5000, and read as milliseconds it falls in 1973, so present-day times in either unit
// land on the right side.
constexpr qint64 kSecondsLimit = 100'000'000'000LL;
// Added to the timer's delay so that the clock has passed the expiry when pruneExpired compares
// against it.
constexpr framework::Duration kExpiryGrace{200};

// Each id needs a recipe of the same spelling in decorationSpec. One added here alone would pass
// normalizeAvatarRing and then have no spec to draw.
const QStringList &decorations() {
    static const QStringList ids = {"aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane", "orvane_night"};
    return ids;
}

// These ids are paired with the table in avatarRingColor, where an id without a row comes out
// transparent.
const QStringList &ringColours() {
    static const QStringList ids = {"ocean", "mint", "amber", "violet", "coral", "slate"};
    return ids;
}

QString firstCodePoints(const QString &text, int limit) {
    qsizetype i = 0;
    // A surrogate pair is stepped over as one character, so the cut never splits it: with a limit
    // of 2, "a😀b" gives i = 1, then 3, and the result is "a😀". The second size test keeps a lone
    // high surrogate at the end from pushing i past the text.
    for (int n = 0; n < limit && i < text.size(); ++n) i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    return text.left(i);
}

} // namespace

// An unknown id becomes the empty string, which note takes as "remove the ring".
QString normalizeAvatarRing(const QString &v) {
    const QString s = v.trimmed().toLower();
    if (decorations().contains(s) || ringColours().contains(s)) return s;
    return QString();
}

QString normalizeAvatarRing(const Json &v) {
    if (v.is_null()) return QString();
    return normalizeAvatarRing(asStr(v));
}

// Expects a normalized id; "Gold" or " gold" is not found.
bool isAvatarDecoration(const QString &ring) { return decorations().contains(ring); }

const QStringList &avatarDecorations() { return decorations(); }

QColor avatarRingColor(const QString &ring, bool dark) {
    struct Colour {
        const char *id;
        QRgb light, dark;
    };
    static constexpr Colour colours[] = {
        {"ocean", 0xFF0D6EFD, 0xFF60A5FA}, {"mint", 0xFF10B981, 0xFF34D399},  {"amber", 0xFFF59E0B, 0xFFFBBF24},
        {"violet", 0xFF7C3AED, 0xFFA78BFA}, {"coral", 0xFFF43F5E, 0xFFFB7185}, {"slate", 0xFF64748B, 0xFFCBD5E1},
    };
    for (const Colour &c : colours)
        if (ring == QLatin1String(c.id)) return QColor::fromRgba(dark ? c.dark : c.light);
    // Reached for unknown ids and also for decorations, which get their colours from
    // decorationSpec.
    return QColor(Qt::transparent);
}

std::optional<DecorSpec> decorationSpec(const QString &ring) {
    constexpr QRgb white = 0xFFFFFFFF;
    struct Recipe {
        const char *id;
        DecorSpec spec;
    };
    static constexpr Recipe recipes[] = {
        {"aurora", {{0xFF2DD4BF, 0xFF38BDF8, 0xFFA78BFA, 0xFFF472B6}, 0xFF38BDF8, DecorSparkle::dots, white, 5000}},
        {"sunset", {{0xFFFBBF24, 0xFFFB923C, 0xFFF43F5E, 0xFFC026D3}, 0xFFFB923C, DecorSparkle::none, white, 5000}},
        {"tide", {{0xFF22D3EE, 0xFF3B82F6, 0xFF6366F1, 0xFF67E8F9}, 0xFF3B82F6, DecorSparkle::dots, 0xFFE0F2FE, 5000}},
        {"sakura", {{0xFFFBCFE8, 0xFFF472B6, 0xFFFFF1F2, 0xFFEC4899}, 0xFFF9A8D4, DecorSparkle::petals, 0xFFFDA4AF, 7000}},
        {"neon", {{0xFFA3E635, 0xFF22D3EE, 0xFFE879F9, 0xFF22D3EE}, 0xFFE879F9, DecorSparkle::none, white, 3500}},
        {"gold", {{0xFFFDE68A, 0xFFD97706, 0xFFFEF3C7, 0xFFB45309}, 0xFFF59E0B, DecorSparkle::stars, 0xFFFFFBEB, 5000}},
        {"orvane", {{0xFF0D6EFD, 0xFF60A5FA, 0xFFE0F2FE, 0xFF124E7A}, 0xFF0D6EFD, DecorSparkle::stars, white, 5000}},
        {"orvane_night",
         {{0xFF1E3A8A, 0xFF312E81, 0xFF0EA5E9, 0xFF0F172A}, 0xFF6366F1, DecorSparkle::stars, 0xFFFCD34D, 8000}},
    };
    for (const Recipe &r : recipes)
        if (ring == QLatin1String(r.id)) return r.spec;
    return std::nullopt;
}

std::optional<QDateTime> statusExpiryFor(const QString &duration) {
    const QDateTime now = framework::Clock::I().wallNow().toLocalTime();
    if (duration == QLatin1String("30m")) return now.addSecs(30 * 60);
    if (duration == QLatin1String("1h")) return now.addSecs(60 * 60);
    // The next local midnight, not the start of today plus 24 hours: a day on
    // which the clock changes has 23 or 25 of them.
    if (duration == QLatin1String("today")) return now.date().addDays(1).startOfDay();
    // An unknown duration gives no expiry, and activeAt treats a status without one as lasting.
    return std::nullopt;
}

// Accepts a number, the same number as text, or an ISO date text; seconds and milliseconds are
// told apart by size. No result means "no expiry", so an unreadable value does not make the status
// itself invalid.
std::optional<QDateTime> CustomStatus::parseExpiry(const Json &v) {
    if (v.is_null() || v.is_boolean() || v.is_object() || v.is_array()) return std::nullopt;
    std::optional<qint64> n;
    if (v.is_number()) {
        n = asInt(v, 0);
    } else {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+\\z"));
        const QString s = asStr(v).trimmed();
        if (s.isEmpty()) return std::nullopt;
        // Digits are tried before the date, so that "1700000000" and the number 1700000000 give
        // the same instant.
        if (decimal.match(s).hasMatch()) {
            n = parseIntText(s);
            if (!n) return std::nullopt;  // digits beyond 64 bits
        } else {
            const auto t = parseIsoDateTime(s);
            if (!t) return std::nullopt;
            return t->toLocalTime();
        }
    }
    // The largest instant a QDateTime holds is about 8.64e15 ms from the epoch.
    constexpr qint64 maxMs = 8'640'000'000'000'000LL;
    if (*n <= 0) return std::nullopt;
    // 1700000000 is taken as seconds and becomes 1700000000000 ms, while 1700000000000 is already
    // above the limit and stays. The product cannot overflow: the largest value multiplied is
    // 100'000'000'000, which gives 1e14, so the check below only ever rejects values taken as
    // milliseconds.
    const qint64 ms = *n > kSecondsLimit ? *n : *n * 1000;
    if (ms > maxMs) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

bool CustomStatus::activeAt(const QDateTime &t) const {
    if (isEmpty()) return false;
    // At the exact instant of expiry the status is already inactive, in step with the "<=" in
    // pruneExpired.
    return !expiresAt || *expiresAt > t;
}

QString CustomStatus::line() const {
    if (emoji.isEmpty()) return text;
    if (text.isEmpty()) return emoji;
    return emoji + QLatin1Char(' ') + text;
}

size_t qHash(const ProfileBanner &b, size_t seed) noexcept { return qHashMulti(seed, b.color, b.imageUrl); }

Json CustomStatus::toJson() const {
    Json out = Json::object();
    out["emoji"] = emoji.toStdString();
    out["text"] = text.toStdString();
    if (expiresAt) {
        const qint64 ms = expiresAt->toMSecsSinceEpoch();
        // Rounds down on both sides of 1970, where plain division would round toward zero: 1500 ms
        // gives 1, and -1500 ms gives -((1500 + 999) / 1000) = -2. Negative instants can come from
        // an ISO date.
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
    // Trimmed before the cut, so leading blanks do not use up the limit.
    s.text = firstCodePoints(asStr(json_fields::at(v, "text")).trimmed(), kStatusTextLimit);
    if (s.emoji.isEmpty() && s.text.isEmpty()) return std::nullopt;
    s.expiresAt = parseExpiry(json_fields::at(v, "expires_at"));
    return s;
}

bool CustomStatus::operator==(const CustomStatus &o) const {
    return emoji == o.emoji && text == o.text && expiresAt == o.expiresAt;
}

QString ProfileBanner::normalizeColor(const Json &v) {
    static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    const QString s = asStr(v).trimmed();
    // Upper case gives one spelling per colour, so "#1a2b3c" and "#1A2B3C" do not count as a
    // change in noteBanner. Short forms such as "#abc" yield an empty string.
    return re.match(s).hasMatch() ? s.toUpper() : QString();
}

std::optional<ProfileBanner> ProfileBanner::parse(const Json &v) {
    if (!v.is_object()) return std::nullopt;
    ProfileBanner b;
    b.color = normalizeColor(json_fields::at(v, "color"));
    const Json &image = json_fields::at(v, "image_url");
    // "url" is consulted only when "image_url" is null; an empty string there is taken as the
    // answer.
    b.imageUrl = asStr(image.is_null() ? json_fields::at(v, "url") : image).trimmed();
    if (b.color.isEmpty() && b.imageUrl.isEmpty()) return std::nullopt;
    return b;
}

AvatarRings::AvatarRings() { expiry_.setCallback([this] { pruneExpired(); }); }

AvatarRings &AvatarRings::I() {
    static AvatarRings instance;
    return instance;
}

// The prefix goes before the two ring keys, so "p_" reads "p_avatar_ring". Status and banner are
// read only without a prefix. A key that is absent leaves the known value alone, while one that is
// present with an unusable value clears it.
void AvatarRings::noteJson(qint64 userId, const Json &m, std::string_view prefix) {
    if (userId <= 0 || !m.is_object()) return;
    std::string decorationKey(prefix);
    decorationKey += "avatar_decoration";
    std::string ringKey(prefix);
    ringKey += "avatar_ring";
    if (json_fields::has(m, decorationKey)) {
        const QString decoration = normalizeAvatarRing(json_fields::at(m, decorationKey));
        if (!decoration.isEmpty()) {
            // decorated_ remembers whose ring came from a decoration. A later object carrying only
            // "avatar_ring" is then ignored for that user, until an object with an empty or
            // unknown decoration releases the id again.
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
    // Keeps the changes pending until the loop is done. Entries are replayed in the order they
    // were logged, so the latest note for a user wins.
    Batch batch;
    for (const DecorationLog::Entry &e : log.entries_) noteJson(e.userId, e.fields, e.prefix);
}

namespace {
// One pointer per thread, so a Scope opened on a worker does not divert notes made on other
// threads.
thread_local DecorationLog *currentLog = nullptr;

bool onUiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no UI thread to compare with, and the current thread
    // is accepted.
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

void DecorationLog::add(qint64 userId, const Json &m, std::string_view prefix) {
    if (userId <= 0 || !m.is_object()) return;
    Json fields = Json::object();
    // Copies just the keys that noteJson reads, so the two lists have to change together. Absent
    // keys stay absent, because noteJson tells them apart from empty ones.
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

// Scopes nest: the earlier log is remembered and comes back when this one ends. They must
// therefore end in reverse order on the thread that opened them, and the log must outlive its
// scope.
DecorationLog::Scope::Scope(DecorationLog &log) : previous_(currentLog) { currentLog = &log; }

DecorationLog::Scope::~Scope() { currentLog = previous_; }

void noteDecorations(qint64 userId, const Json &m, std::string_view prefix) {
    // An open log takes precedence even on the UI thread. Without one, a note from another thread
    // is dropped below, since the maps are not locked.
    if (currentLog) {
        currentLog->add(userId, m, prefix);
        return;
    }
    if (onUiThread()) AvatarRings::I().noteJson(userId, m, prefix);
}

template <typename M, typename F>
void AvatarRings::change(Published<M> &map, F &&mutate) {
    // In a batch the first change copies the published map into pending, and later ones work on
    // that copy, so ten changes cost one copy and one set. Outside a batch each change copies and
    // sets the map at once.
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
    // With nested batches only the outermost one publishes.
    if (--rings.batchDepth_ == 0) rings.flushBatch();
}

void AvatarRings::flushBatch() {
    // Each pending copy is taken out before its map is set, so it cannot be published a second
    // time. The timer comes last, armed once for the whole batch.
    if (rings_.pending) rings_.value.set(*std::exchange(rings_.pending, std::nullopt));
    if (statuses_.pending) statuses_.value.set(*std::exchange(statuses_.pending, std::nullopt));
    if (banners_.pending) banners_.value.set(*std::exchange(banners_.pending, std::nullopt));
    if (std::exchange(expiryDirty_, false)) armExpiry();
}

void AvatarRings::note(qint64 userId, const QString &ring) {
    if (userId <= 0) return;
    // Normalized again because note can be called directly with raw text. The early returns below
    // spare the map a copy and a set when nothing would change.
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
        // Equality includes the expiry, so the same text with a new end time still goes through
        // and updates expiryMs_.
        if (it != current.constEnd() && *it == *status) return;
        change(statuses_, [&](auto &m) { m.insert(userId, *status); });
        if (status->expiresAt)
            expiryMs_.insert(userId, status->expiresAt->toMSecsSinceEpoch());
        else
            expiryMs_.remove(userId);
    }
    // expiryMs_ is already up to date, even inside a batch; only the timer waits, so fifty
    // statuses in one batch start it once.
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

std::optional<CustomStatus> AvatarRings::statusFor(qint64 userId) const {
    const auto &map = statuses_.current();
    const auto it = map.constFind(userId);
    // Checked on each read, so a status that has run out is hidden even before pruneExpired has
    // removed it.
    if (it == map.constEnd() || !it->activeAt(framework::Clock::I().wallNow())) return std::nullopt;
    return *it;
}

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
    // Past expiries are skipped, as they would give a negative delay. With now at 10000 and
    // expiries at 9000, 12000 and 15000, the timer is set for 12000 - 10000 + 200 = 2200 ms; when
    // it fires, pruneExpired removes the first two and arms it for 15000.
    for (const qint64 at : std::as_const(expiryMs_))
        if (at > now && (!earliest || at < *earliest)) earliest = at;
    if (!earliest) return;
    expiry_.start(framework::Duration(*earliest - now) + kExpiryGrace);
}

void AvatarRings::pruneExpired() {
    const qint64 now = framework::Clock::I().wallNow().toMSecsSinceEpoch();
    // Ids are gathered first, because removing from the hash inside this loop would upset its
    // iterator.
    QList<qint64> expired;
    for (auto it = expiryMs_.cbegin(); it != expiryMs_.cend(); ++it)
        if (it.value() <= now) expired.append(it.key());
    if (!expired.isEmpty()) {
        for (const qint64 id : expired) expiryMs_.remove(id);
        // A single change for all ids, so the status map is set once however many expire together.
        change(statuses_, [&](auto &m) {
            for (const qint64 id : expired) m.remove(id);
        });
    }
    // Needed even when nothing was due, for instance after the clock was set back; otherwise the
    // remaining expiries would have no timer.
    armExpiry();
}

void AvatarRings::detectTv() {}

void AvatarRings::resetForTesting() {
    expiry_.stop();
    decorated_.clear();
    expiryMs_.clear();
    // Pending copies are dropped before the maps are emptied, so that a later flush cannot bring
    // old entries back. batchDepth_ is not reset, so an open Batch stays open.
    rings_.pending.reset();
    statuses_.pending.reset();
    banners_.pending.reset();
    expiryDirty_ = false;
    rings_.value.set({});
    statuses_.value.set({});
    banners_.value.set({});
}

} // namespace zelto
