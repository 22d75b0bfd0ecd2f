#pragma once
// The process-wide store of per-user avatar rings, custom statuses and
// profile banners. Records of every kind feed it as they are read; views
// listen to its three published maps. The registry itself belongs to the UI
// thread; records read elsewhere collect their decorations in a
// DecorationLog that the UI thread applies afterwards.

#include "framework/clock.h"
#include "framework/observable.h"
#include "zelto/core/models/json_read.h"


#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelto {

// The ring id of any value, trimmed and lower-cased, when it is a known
// decoration or ring colour; else the empty text.
QString normalizeAvatarRing(const Json &v);
QString normalizeAvatarRing(const QString &v);
// True for the decorations (as opposed to the plain ring colours), exactly
// as spelt (no normalising).
bool isAvatarDecoration(const QString &ring);
// The eight decoration ids, in the order the decoration picker offers them.
const QStringList &avatarDecorations();
// The ring's name in the current language; "None" for anything unknown.
QString avatarRingLabel(const QString &ring);
// The colour of a plain ring for the light or the dark theme; transparent for
// decorations and unknown ids.
QColor avatarRingColor(const QString &ring, bool dark);

enum class DecorSparkle { none, stars, petals, dots };

// How a decoration is drawn: its sweep colours, glow, sparkles and the time
// one turn takes.
struct DecorSpec {
    std::array<QRgb, 4> colors;
    QRgb glow;
    DecorSparkle sparkle;
    QRgb sparkleColor;
    int periodMs;
};
// The recipe of a decoration; none for plain rings and unknown ids.
std::optional<DecorSpec> decorationSpec(const QString &ring);

struct CustomStatus {
    QString emoji;
    QString text;
    std::optional<QDateTime> expiresAt;

    // "emoji", "text", "expires_at" (whole Unix seconds, or null).
    Json toJson() const;
    // None unless `v` is a map with a non-empty emoji or text.
    static std::optional<CustomStatus> parse(const Json &v);
    // An expiry as servers send it: Unix seconds (up to 10^11) or
    // milliseconds, as a number or a decimal text, or an ISO 8601 text; as
    // local time. None for anything unreadable, 0 or below, or out of range.
    static std::optional<QDateTime> parseExpiry(const Json &v);

    bool isEmpty() const { return emoji.isEmpty() && text.isEmpty(); }
    // Not empty, and without an expiry or expiring after `t`.
    bool activeAt(const QDateTime &t) const;
    // The emoji and the text, whichever are there, joined by one space.
    QString line() const;

    bool operator==(const CustomStatus &o) const;
};

// The expiry of a custom status chosen by duration: now plus 30 minutes for
// "30m", plus one hour for "1h", the next local midnight for "today" (also
// on a day the clock changes); none for anything else ("never").
std::optional<QDateTime> statusExpiryFor(const QString &duration);

struct ProfileBanner {
    QString color;     // "#RRGGBB" in upper case, or empty
    QString imageUrl;

    static QString normalizeColor(const Json &v);
    // None unless `v` is a map with a colour or an image address.
    static std::optional<ProfileBanner> parse(const Json &v);

    bool isEmpty() const { return color.isEmpty() && imageUrl.isEmpty(); }
    bool operator==(const ProfileBanner &o) const = default;
};
size_t qHash(const ProfileBanner &b, size_t seed = 0) noexcept;

// The decorations met while reading records, kept for the UI thread. While a
// Scope is alive on a thread, records read on that thread add to its log
// instead of touching the registry.
class DecorationLog {
public:
    // Keeps the decoration keys of `m` (prefix + "avatar_decoration" /
    // "avatar_ring", and without a prefix "custom_status" and "banner").
    void add(qint64 userId, const Json &m, std::string_view prefix = {});
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    class Scope {
    public:
        explicit Scope(DecorationLog &log);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        DecorationLog *previous_;
    };

private:
    friend class AvatarRings;
    struct Entry {
        qint64 userId;
        Json fields;
        std::string prefix;
    };
    std::vector<Entry> entries_;
};

// What records call for every decorated user they read: into the thread's
// DecorationLog when one is installed, else into the registry when on the UI
// thread. Elsewhere, without a log, the decorations are dropped (the registry
// is not thread-safe).
void noteDecorations(qint64 userId, const Json &m, std::string_view prefix = {});

class AvatarRings {
public:
    static AvatarRings &I();

    AvatarRings(const AvatarRings &) = delete;
    AvatarRings &operator=(const AvatarRings &) = delete;

    // Published maps keyed by user id. Every change assigns a new map.
    framework::Observable<QHash<qint64, QString>> &rings() { return rings_.value; }
    framework::Observable<QHash<qint64, CustomStatus>> &statuses() { return statuses_.value; }
    framework::Observable<QHash<qint64, ProfileBanner>> &banners() { return banners_.value; }

    // Reads prefix + "avatar_decoration" / "avatar_ring" of `m` and, without a
    // prefix, also "custom_status" and "banner". Ignores ids of 0 or less.
    void noteJson(qint64 userId, const Json &m, std::string_view prefix = {});
    // Notes every entry of `log` in order, publishing each map once.
    void apply(const DecorationLog &log);
    // Records the normalised ring, or removes the entry when that is empty.
    void note(qint64 userId, const QString &ring);
    // Records the status, or removes it when none or empty; re-arms the expiry.
    void noteStatus(qint64 userId, const std::optional<CustomStatus> &status);
    // Records the banner, or removes it when none or empty.
    void noteBanner(qint64 userId, const std::optional<ProfileBanner> &banner);

    // Phone builds tell TV-like screens apart here; a desktop has nothing to detect.
    static void detectTv();

    QString styleFor(qint64 userId) const;
    // The stored status while it is active now (an expired one may still be
    // in the map until the expiry timer has run).
    std::optional<CustomStatus> statusFor(qint64 userId) const;
    std::optional<ProfileBanner> bannerFor(qint64 userId) const;
    bool isDecorated(qint64 userId) const { return decorated_.contains(userId); }

    // Tests: forgets everything.
    void resetForTesting();

    // While a Batch lives, changes collect in place and each map is published
    // once when the outermost Batch ends (reading a whole workspace notes
    // thousands of users; one new map per user would copy the map each time).
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

private:
    template <typename M>
    struct Published {
        framework::Observable<M> value;
        std::optional<M> pending;  // the map being changed inside a batch
        const M &current() const { return pending ? *pending : value.value(); }
    };

    AvatarRings();
    template <typename M, typename F>
    void change(Published<M> &map, F &&mutate);
    void flushBatch();
    void armExpiry();
    void pruneExpired();

    Published<QHash<qint64, QString>> rings_;
    Published<QHash<qint64, CustomStatus>> statuses_;
    Published<QHash<qint64, ProfileBanner>> banners_;
    QHash<qint64, qint64> expiryMs_;  // user id -> expiry in Unix ms, for the statuses that expire
    QSet<qint64> decorated_;
    framework::Timer expiry_;
    int batchDepth_ = 0;
    bool expiryDirty_ = false;
};

} // namespace zelto
