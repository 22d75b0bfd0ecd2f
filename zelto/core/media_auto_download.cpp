/*
 * Decides whether a message's media may be fetched unasked, and keeps the rules behind that
 * decision in step with the server. Rules live in one observable State and the detected network in
 * another observable; a change to either recomputes a small bit mask, which allows() compares with
 * the message's kind. Items fetched by hand are kept beside the State, as strings for the
 * preferences and as integers for quick lookup. Saves change the State first, then send, and undo
 * their own entry if the call fails. A summary from the server replaces the whole State.
 */
#include "zelto/core/media_auto_download.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/core/net.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"

#include <QGuiApplication>

namespace zelto {

using json_fields::at;

namespace {

// The same four kinds as kindOrder(), as a set for membership tests; a new kind has to be added to
// both and given a bit.
const QSet<QString> &allMediaKinds() {
    static const QSet<QString> kinds = {QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                        QStringLiteral("document")};
    return kinds;
}

const QStringList &networkOrder() {
    static const QStringList order = {QStringLiteral("mobile"), QStringLiteral("wifi"), QStringLiteral("roaming")};
    return order;
}

// The kinds in the canonical order, joined by ",".
QString joinedKinds(const QSet<QString> &kinds) {
    // Walks kindOrder() because a QSet has no stable iteration order: {"video", "photo"} always
    // gives "photo,video", and an empty set gives an empty string.
    QStringList listed;
    for (const QString &k : MediaAutoDownload::kindOrder())
        if (kinds.contains(k)) listed << k;
    return listed.join(u',');
}

} // namespace

MediaAutoDownload::MediaAutoDownload() {
    connectionKinds = [] { return platform::Connectivity::I().check(); };
    // Listening first, the bits are current before any other listener asks allows().
    stateWatch_ = state_.listen([this](const State &) { updateNetworkKinds(); });
    networkWatch_ = network_.listen([this](const QString &) { updateNetworkKinds(); });
    // Sets the first mask. On the initial "wifi" with the default kinds it is 1 + 2 + 4 + 8 = 15,
    // so nothing is held back.
    updateNetworkKinds();
}

MediaAutoDownload &MediaAutoDownload::I() {
    static MediaAutoDownload *instance = new MediaAutoDownload();
    return *instance;
}

// Also the initial value of State::kinds, so a plain State{} already carries these rules.
QMap<QString, QSet<QString>> MediaAutoDownload::defaultKinds() {
    return {{QStringLiteral("mobile"), {QStringLiteral("photo")}},
            {QStringLiteral("wifi"), allMediaKinds()},
            {QStringLiteral("roaming"), {}}};
}

const QStringList &MediaAutoDownload::kindOrder() {
    // The position in this list is the bit number in networkKinds_, so the order must match the
    // kind bits: "video" at index 2 is 1 << 2 = 4, which is kVideoBit.
    static const QStringList order = {QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                      QStringLiteral("document")};
    return order;
}

QCoro::Task<void> MediaAutoDownload::start() {
    if (started_) co_return;
    // Set before the first await, so a second call made while this one is suspended returns at
    // once instead of subscribing twice.
    started_ = true;
    try {
        // keep() appends without looking, so the check here is what keeps duplicates out of
        // manualOrder_.
        if (const auto list = platform::Preferences::I().getStringList(kKeptListKey))
            for (const QString &key : *list)
                if (!manual_.contains(key)) keep(key);
    } catch (const std::exception &) {
    }
    co_await refreshNetwork();
    // The instance lives for the whole process, so `this` outlives every event.
    netChange_ = Net::I().onChange().listen([this](const Net::Event &) { framework::detach(refreshNetwork()); });
    // Without a QGuiApplication the cast gives null, and the network is then followed through
    // Net's events alone.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        appState_ = QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) framework::detach(refreshNetwork());
        });
}

// Leaves started_ set, so a later start() does nothing until resetForTesting() clears it. The two
// watches from the constructor also stay, and the mask keeps following state_ and network_.
void MediaAutoDownload::dispose() {
    netChange_.reset();
    QObject::disconnect(appState_);
}

QString MediaAutoDownload::networkFor(const QStringList &kinds) {
    // Wi-Fi or Ethernet wins when several kinds are reported: {"mobile", "wifi"} gives "wifi". An
    // empty or unknown list gives "wifi" too.
    if (kinds.contains(QStringLiteral("wifi")) || kinds.contains(QStringLiteral("ethernet"))) return QStringLiteral("wifi");
    if (kinds.contains(QStringLiteral("mobile"))) return QStringLiteral("mobile");
    return QStringLiteral("wifi");
}

QCoro::Task<QString> MediaAutoDownload::_detect() {
    QStringList kinds;
    try {
        // Inside the try because the call itself can throw before there is a task to await, for
        // instance when the function is empty.
        auto check = connectionKinds();
        kinds = co_await std::move(check);
    } catch (...) {
        kinds = Net::I().lastKinds();
    }
    co_return networkFor(kinds);
}

QCoro::Task<void> MediaAutoDownload::refreshNetwork() {
    auto detect = _detect();
    const QString now = co_await std::move(detect);
    // A changed value reaches networkWatch_, which recomputes the mask allows() reads; an
    // unchanged one notifies nobody.
    network_.set(now);
}

namespace {

// The media kinds as bits, in the order of kindOrder().
constexpr quint8 kPhotoBit = 1, kAudioBit = 2, kVideoBit = 4, kDocumentBit = 8, kAllKindBits = 15;

// The message's own rules (Message::isImage and the rest), for the texts the
// quick reading below leaves to them.
quint8 kindBitsByMessage(const Message &m) {
    // 0 means there is no kind to gate, and allows() lets such a message through.
    if (!m.hasAttachment() || m.isPackMedia() || m.isLocation()) return 0;
    if (m.isImage()) return kPhotoBit;
    if (m.isVideo()) return kVideoBit;
    if (m.isAudio()) return kAudioBit;
    return kDocumentBit;
}

// What a file name's extension or an attachment kind says; Unsure when the
// text is not plain ASCII where it counts, which Message's rules decide.
enum class AutoDlHint : quint8 { None, Model, Image, Audio, Video, Unsure };

constexpr quint32 autoDlExt(const char *s) {
    // Packs the letters into one number, first letter highest: "mp3" becomes 0x6D7033. Four
    // letters fill the 32 bits, so a longer extension would lose its first letter and could not be
    // listed this way.
    quint32 v = 0;
    for (; *s; ++s) v = v << 8 | static_cast<quint8>(*s);
    return v;
}

// The extensions of Message's rules (hasImageExt and the rest), matched
// without case.
AutoDlHint extensionHint(const QString &name) {
    const qsizetype n = name.size();
    const QChar *d = name.constData();
    // Every listed extension is a dot and 3 or 4 letters or digits, so only
    // a last dot 4 or 5 units from the end can start one.
    for (qsizetype len = 1; len <= 5 && len <= n; ++len) {
        // len counts the dot as well: in "a.jpeg" it is found at len 5, leaving the four letters
        // "jpeg" to read. The search ends at the first dot met from the end.
        if (d[n - len] != u'.') continue;
        if (len < 4) return AutoDlHint::None;
        quint32 code = 0;
        for (qsizetype i = n - len + 1; i < n; ++i) {
            const char16_t c = d[i].unicode();
            // Only A to Z are lowered below, while Unicode case rules can turn other characters
            // into ASCII letters, as the Kelvin sign becomes "k". Such names are left to Message's
            // rules.
            if (c >= 0x80) return AutoDlHint::Unsure;
            code = code << 8 | static_cast<quint8>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        }
        switch (code) {
        case autoDlExt("dxf"): case autoDlExt("glb"): return AutoDlHint::Model;
        case autoDlExt("png"): case autoDlExt("jpg"): case autoDlExt("jpeg"): case autoDlExt("gif"): case autoDlExt("webp"):
        case autoDlExt("svg"): case autoDlExt("bmp"): case autoDlExt("avif"): case autoDlExt("heic"): return AutoDlHint::Image;
        case autoDlExt("mp3"): case autoDlExt("m4a"): case autoDlExt("aac"): case autoDlExt("wav"): case autoDlExt("ogg"):
        case autoDlExt("opus"): case autoDlExt("oga"): case autoDlExt("flac"): case autoDlExt("amr"): case autoDlExt("caf"):
        case autoDlExt("weba"): return AutoDlHint::Audio;
        case autoDlExt("mp4"): case autoDlExt("webm"): case autoDlExt("mov"): case autoDlExt("m4v"): case autoDlExt("ogv"):
        case autoDlExt("3gp"): case autoDlExt("3g2"): case autoDlExt("mkv"): case autoDlExt("avi"): return AutoDlHint::Video;
        default: return AutoDlHint::None;
        }
    }
    return AutoDlHint::None;
}

bool autoDlIsAscii(const QString &s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// `s` (ASCII) lowered equals `lower`.
bool autoDlLowerEquals(QStringView s, QLatin1StringView lower) {
    if (s.size() != lower.size()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != lower[i].unicode()) return false;
    }
    return true;
}

// `kind` (ASCII) lowered is `word` or starts with `word` and "/".
bool autoDlKindIs(const QString &kind, QLatin1StringView word) {
    // The character after the word must be a slash, so "image" and "IMAGE/png" match "image" but
    // "images" does not.
    const QStringView k(kind);
    if (k.size() == word.size()) return autoDlLowerEquals(k, word);
    return k.size() > word.size() && k[word.size()] == u'/' && autoDlLowerEquals(k.first(word.size()), word);
}

// The attachment kind ("image", "video/mp4"...) as Message's rules read it.
AutoDlHint attachmentKindHint(const QString &kind) {
    if (kind.isEmpty()) return AutoDlHint::None;
    if (!autoDlIsAscii(kind)) return AutoDlHint::Unsure;
    if (autoDlKindIs(kind, QLatin1StringView("image"))) return AutoDlHint::Image;
    if (autoDlKindIs(kind, QLatin1StringView("audio"))) return AutoDlHint::Audio;
    if (autoDlKindIs(kind, QLatin1StringView("video"))) return AutoDlHint::Video;
    return AutoDlHint::None;
}

// Whether the address is one of the shared sticker and emoji pictures.
bool isPackAddress(const Message &m) { return m.attachmentUrl.contains(QLatin1StringView("/assets/chat-media/")); }

// kindBitsOf before the address check: the same bits, except that pack media
// at a shared address still has its file's kind (allows() asks the address
// only when the kind would be held back).
quint8 kindBitsBeforeAddress(const Message &m) {
    if (!m.hasAttachment()) return 0;
    const QString &type = m.mediaType;
    if (!type.isEmpty()) {
        // The comparisons below fold ASCII letters only, so any other text goes to Message's
        // rules.
        if (!autoDlIsAscii(type)) return kindBitsByMessage(m);
        for (const char *pack : {"sticker", "gif", "emoji"})
            if (autoDlLowerEquals(type, QLatin1StringView(pack))) return 0;
        // Compared exactly, case included, unlike the pack words above.
        if (type == u"location") return 0;
    }
    const AutoDlHint ext = extensionHint(m.attachmentName);
    const AutoDlHint kind = attachmentKindHint(m.attachmentKind);
    // One unsure hint is enough to hand over the whole message, since either text can decide the
    // kind.
    if (ext == AutoDlHint::Unsure || kind == AutoDlHint::Unsure) return kindBitsByMessage(m);
    const QString &mime = m.attachmentMime;
    // The order of these tests matters, as the hints can disagree. A model extension rules out a
    // photo: "part.dxf" with an "image/..." MIME type passes the video and audio tests as well and
    // ends as a document.
    if (ext != AutoDlHint::Model &&
        (kind == AutoDlHint::Image || ext == AutoDlHint::Image || mime.startsWith(QLatin1StringView("image/"))))
        return kPhotoBit;
    // An audio hint from the kind or the extension beats a video MIME type: "note.weba" sent as
    // "video/webm" skips this test and becomes audio below.
    if (kind != AutoDlHint::Audio && ext != AutoDlHint::Audio &&
        (kind == AutoDlHint::Video || ext == AutoDlHint::Video || mime.startsWith(QLatin1StringView("video/"))))
        return kVideoBit;
    if (kind == AutoDlHint::Audio || ext == AutoDlHint::Audio || mime.startsWith(QLatin1StringView("audio/"))) return kAudioBit;
    return kDocumentBit;
}

// kindBitsByMessage without its case-folded copies and repeated checks, for
// the ASCII texts nearly every message has; the rest goes to Message's rules.
quint8 kindBitsOf(const Message &m) {
    // The address is searched only when there is a kind to cancel, as a substring search costs
    // more than a comparison with 0.
    const quint8 bits = kindBitsBeforeAddress(m);
    return bits != 0 && isPackAddress(m) ? 0 : bits;
}

} // namespace

QString MediaAutoDownload::kindOf(const Message &m) {
    // The bits hold at most one kind here, so comparing whole values is enough.
    switch (kindBitsOf(m)) {
    case kPhotoBit: return QStringLiteral("photo");
    case kVideoBit: return QStringLiteral("video");
    case kAudioBit: return QStringLiteral("audio");
    case kDocumentBit: return QStringLiteral("document");
    default: return {};
    }
}

bool MediaAutoDownload::isVoiceNote(const Message &m) {
    // The recorder's names, "audio-" or "voz-" (any case) and eight digits;
    // checked by hand, as this runs for every audio message on every rebuild.
    const QString &name = m.attachmentName;
    for (const QLatin1String prefix : {QLatin1String("audio-"), QLatin1String("voz-")}) {
        // The name must hold the prefix and eight more characters, 14 in all for "audio-" and 12
        // for "voz-". What follows is not looked at, so "audio-12345678.m4a" matches.
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || name.size() < prefix.size() + 8) continue;
        bool digits = true;
        for (qsizetype i = prefix.size(); i < prefix.size() + 8 && digits; ++i) digits = name.at(i).unicode() >= u'0' && name.at(i).unicode() <= u'9';
        if (digits) return true;
    }
    // A processed record with a waveform.
    const Json &raw = m.attachmentMediaRaw;
    if (!raw.is_object()) return false;
    const auto wave = raw.find("waveform");
    // An empty waveform array does not make a voice note.
    return wave != raw.end() && wave->is_array() && !wave->empty();
}

namespace {
// 31-based string hash over the UTF-16 units, kept in 32 signed bits: the same in every run.
qint32 addressHash(const QString &url) {
    qint32 h = 0;
    // Multiplied as unsigned so that overflow wraps; signed overflow would be undefined. "ab"
    // gives 97 * 31 + 98 = 3105. These values are stored in the preferences, so changing the
    // formula would orphan the saved "u" keys, and Qt's own seeded hash would differ between runs.
    for (const QChar c : url) h = static_cast<qint32>(31u * static_cast<quint32>(h) + c.unicode());
    return h;
}
} // namespace

QString MediaAutoDownload::manualKey(const Message &m) {
    // kept() has to make the same choice between id and address, or a marked item would not be
    // found again. Id 42 gives "m42"; a message without a positive id gives "u" and the hash,
    // which may be negative.
    if (m.id >= 1) return QLatin1Char('m') + QString::number(m.id);
    return QLatin1Char('u') + QString::number(addressHash(m.attachmentUrl));
}

void MediaAutoDownload::keep(const QString &key) {
    // The caller must have checked manual_ first, because the order list takes duplicates. The
    // number is parsed once here so that allows() can look up integers without building a key
    // string.
    manual_.insert(key);
    manualOrder_.append(key);
    bool ok = false;
    if (key.startsWith(u'm')) {
        // A key whose number does not parse stays in the string list but matches no message.
        const qint64 id = key.mid(1).toLongLong(&ok);
        if (ok) manualIds_.insert(id);
    } else if (key.startsWith(u'u')) {
        const qint32 h = key.mid(1).toInt(&ok);
        if (ok) manualHashes_.insert(h);
    }
}

bool MediaAutoDownload::kept(const Message &m) const {
    // Mirrors manualKey(): a positive id is looked up as an id, anything else by its address hash.
    return m.id >= 1 ? manualIds_.contains(m.id) : manualHashes_.contains(addressHash(m.attachmentUrl));
}

QString MediaAutoDownload::conversationMode(qint64 conversationId) const {
    const auto &modes = state_.value().conversations;
    const auto it = modes.constFind(conversationId);
    return it == modes.cend() ? QStringLiteral("default") : it.value();
}

bool MediaAutoDownload::globalAllows(const QString &network, const QString &kind) const {
    const auto &kinds = state_.value().kinds;
    const auto it = kinds.constFind(network);
    // A network without an entry and one with an empty set both let nothing through.
    return it != kinds.cend() && it->contains(kind);
}

void MediaAutoDownload::updateNetworkKinds() {
    // With the default rules "mobile" gives 1, the photo bit alone, and "wifi" gives 15.
    quint8 bits = 0;
    const QStringList &order = kindOrder();
    for (qsizetype i = 0; i < order.size(); ++i)
        if (globalAllows(network_.value(), order[i])) bits |= static_cast<quint8>(1u << i);
    networkKinds_ = bits;
}

bool MediaAutoDownload::allows(const Message &m) const {
    // The kinds held back here: none in an "on" conversation, all in another
    // one with a mode, else those the network does not let through. Every
    // other case lets the media through, so the rest of the message is read
    // only when its kind could be held back (a list of messages is far larger
    // than the caches, and each field read is a trip to memory).
    quint8 held = static_cast<quint8>(~networkKinds_ & kAllKindBits);
    const auto &modes = state_.value().conversations;
    // A mode replaces the network's answer instead of adding to it. On mobile with the default
    // kinds held is ~1 & 15 = 14, all but photos; "on" makes it 0 and "off" makes it 15.
    if (!modes.isEmpty())
        if (const auto it = modes.constFind(m.conversationId); it != modes.cend())
            held = it.value() == u"on" ? 0 : kAllKindBits;
    if (held == 0) return true;
    const quint8 kind = kindBitsBeforeAddress(m);
    // A message of kind 0 shares no bit with held and passes. For a held kind, the user's own
    // messages, media with a local path and shared pack pictures still pass.
    if ((kind & held) == 0 || m.isMine || !m.localAttachmentPath.isEmpty() || isPackAddress(m)) return true;
    // Voice notes pass even in a conversation set to "off".
    if (kind == kAudioBit && isVoiceNote(m)) return true;
    // The empty check spares hashing an address when nothing was fetched by hand.
    return !manual_.isEmpty() && kept(m);
}

void MediaAutoDownload::writeKeptList() {
    try {
        // Writes the tail of the list, which holds the newest keys: with 3002 kept, from is 2 and
        // the two oldest are left out. The lists in memory are not cut.
        const qsizetype from = std::max<qsizetype>(0, manualOrder_.size() - kKeptListLimit);
        platform::Preferences::I().setStringList(kKeptListKey, manualOrder_.mid(from));
    } catch (const std::exception &) {
    }
}

void MediaAutoDownload::markDownloaded(const Message &m) {
    const QString key = manualKey(m);
    // A repeated mark keeps its first place in the order and causes no write and no notification.
    if (manual_.contains(key)) return;
    keep(key);
    // The kept items are not part of State, so the value is unchanged and has to be forced for
    // listeners to ask allows() again. This comes after keep(), so they already get the new
    // answer.
    state_.force(State(state_.value()));
    writeKeptList();
}

void MediaAutoDownload::resetForTesting() {
    connectionKinds = [] { return platform::Connectivity::I().check(); };
    manualOrder_.clear();
    started_ = false;
    dispose();
    manual_.clear();
    manualIds_.clear();
    manualHashes_.clear();
    // The constructor's watches are still active, so this line and the next also rebuild the mask.
    // They come after the clearing, so listeners see no old items.
    network_.set(QStringLiteral("wifi"));
    state_.force(State{});
}

void MediaAutoDownload::apply(const Json &summary) {
    if (!summary.is_object() || summary.empty()) return;
    // Starts from the defaults and not from the current rules: a network missing in the summary
    // returns to its default, and a conversation missing there loses its mode.
    State next;
    const Json &global = asMap(at(summary, "global"));
    for (const QString &network : networkOrder()) {
        const Json &listed = at(global, network.toStdString());
        if (!listed.is_array()) continue;  // keeps the default
        // An empty list is kept as an empty set and blocks the whole network, unlike a missing
        // one. Unknown names are dropped, so ["photo", "other"] gives just "photo".
        QSet<QString> kinds;
        for (const Json &k : listed)
            if (const QString kind = asStr(k); allMediaKinds().contains(kind)) kinds.insert(kind);
        next.kinds.insert(network, kinds);
    }
    const Json &conversations = at(summary, "conversations");
    if (conversations.is_object())
        for (const auto &[key, value] : conversations.items()) {
            // JSON object keys are text, so "12" is parsed to 12; keys that are not a positive
            // number are skipped.
            const auto id = parseIntText(QString::fromStdString(key));
            if (!id || *id <= 0 || !value.is_string()) continue;
            const QString mode = asStr(value);
            // Another mode is not stored, so conversationMode() answers "default" for it.
            if (mode == u"on" || mode == u"off") next.conversations.insert(*id, mode);
        }
    state_.force(std::move(next));
}

// The items fetched by hand and the detected network are left as they are.
void MediaAutoDownload::reset() { state_.force(State{}); }

QCoro::Task<void> MediaAutoDownload::reload() {
    try {
        auto call = Api::I().chat(QStringLiteral("media_autodl_prefs"));
        const Json reply = co_await std::move(call);
        // A refused answer or one without a summary leaves the current rules in place.
        if (!answerRefused(reply) && json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
    } catch (const std::exception &) {
    }
}

QString MediaAutoDownload::summaryOf(const QString &network) const {
    // An unknown network yields an empty set here and so reads "No media".
    const QSet<QString> kinds = state_.value().kinds.value(network);
    QStringList labels;
    for (const QString &k : kindOrder())
        if (kinds.contains(k)) labels << kindLabel(k);
    if (labels.isEmpty()) return zelto::tr("Nenhuma mídia", "メディアなし", "No media");
    if (labels.size() == kindOrder().size()) return zelto::tr("Todas as mídias", "すべてのメディア", "All media");
    return labels.join(QStringLiteral(", "));
}

QString MediaAutoDownload::networkLabel(const QString &network) {
    if (network == u"mobile") return zelto::tr("Usando dados móveis", "モバイルデータ使用時", "When using mobile data");
    if (network == u"wifi") return zelto::tr("Usando Wi-Fi", "Wi-Fi接続時", "When connected on Wi-Fi");
    return zelto::tr("Em roaming", "ローミング中", "When roaming");
}

QString MediaAutoDownload::kindLabel(const QString &kind) {
    if (kind == u"photo") return zelto::tr("Fotos", "写真", "Photos");
    if (kind == u"audio") return zelto::tr("Áudio", "音声", "Audio");
    if (kind == u"video") return zelto::tr("Vídeos", "動画", "Videos");
    return zelto::tr("Documentos", "ドキュメント", "Documents");
}

QString MediaAutoDownload::_err(const std::exception_ptr &error) {
    try {
        // Rethrown so the catch clauses can tell the types apart. A null pointer, a blank server
        // message and a failure of another type all end at the general text below.
        if (error) std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const QString message = asStr(at(e.body, "message")).trimmed();
        if (!message.isEmpty()) return message;
    } catch (...) {
    }
    return zelto::tr("Não foi possível salvar. Tente de novo.", "保存できませんでした。もう一度お試しください。",
                     "Could not save. Please try again.");
}

QCoro::Task<void> MediaAutoDownload::send(Json fields) {
    fields["ui_lang"] = AppLang::apiLang().toStdString();
    auto call = Api::I().chat(QStringLiteral("media_autodl_prefs_set"), std::move(fields));
    const Json reply = co_await std::move(call);
    // A refusal that came with a 2xx status is a failure like any other.
    if (answerRefused(reply)) throw ApiException(200, asStr(at(reply, "message")), reply.is_object() ? reply : Json::object());
    // The server's summary takes the place of what the save had already shown.
    if (json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
}

// Saves are not serialised: each one takes back only what it set itself, and
// only while nothing newer replaced it, so a late failure never wipes a later
// save that went through.
QCoro::Task<std::optional<QString>> MediaAutoDownload::saveNetwork(QString network, QSet<QString> kinds) {
    MediaAutoDownload &self = I();  // the singleton lives for the process
    State next = self.state_.value();
    // An optional, so that "no entry" and "an entry with no kinds" are put back differently.
    const std::optional<QSet<QString>> before =
        next.kinds.contains(network) ? std::optional(next.kinds.value(network)) : std::nullopt;
    next.kinds.insert(network, kinds);
    // Shown before the request is sent; from here on other saves may change the state while this
    // one waits.
    self.state_.force(std::move(next));
    std::exception_ptr failure;
    try {
        // For Wi-Fi with photos and videos this sends "wifi": "photo,video"; an empty set sends an
        // empty string.
        auto call = self.send(Json{{"scope", "global"}, {network.toStdString(), joinedKinds(kinds).toStdString()}});
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    State now = self.state_.value();
    // If this save set {photo} and a later one {photo, video}, the values differ and the later one
    // stays.
    if (now.kinds.contains(network) && now.kinds.value(network) == kinds) {
        if (before) now.kinds.insert(network, *before);
        else now.kinds.remove(network);
    }
    self.state_.force(std::move(now));
    co_return _err(failure);
}

QCoro::Task<std::optional<QString>> MediaAutoDownload::saveConversation(qint64 conversationId, QString mode) {
    MediaAutoDownload &self = I();
    State next = self.state_.value();
    const std::optional<QString> before =
        next.conversations.contains(conversationId) ? std::optional(next.conversations.value(conversationId)) : std::nullopt;
    // Any other mode, such as "default", is stored as the absence of an entry but still sent to
    // the server as given.
    const bool kept = mode == u"on" || mode == u"off";
    const std::optional<QString> set = kept ? std::optional(mode) : std::nullopt;
    if (set) next.conversations.insert(conversationId, *set);
    else next.conversations.remove(conversationId);
    self.state_.force(std::move(next));
    std::exception_ptr failure;
    try {
        auto call = self.send(Json{{"scope", "conversation"}, {"conversation_id", conversationId}, {"mode", mode.toStdString()}});
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    State now = self.state_.value();
    const std::optional<QString> current =
        now.conversations.contains(conversationId) ? std::optional(now.conversations.value(conversationId)) : std::nullopt;
    // Two empty optionals are equal, so a failed change from "off" to "default" is recognised as
    // still in place, and "off" is put back.
    if (current == set) {
        if (before) now.conversations.insert(conversationId, *before);
        else now.conversations.remove(conversationId);
    }
    self.state_.force(std::move(now));
    co_return _err(failure);
}

QCoro::Task<std::optional<QString>> MediaAutoDownload::resetDefaults() {
    MediaAutoDownload &self = I();
    // Only the kinds are remembered, because the modes of conversations are not touched by this
    // reset.
    const QMap<QString, QSet<QString>> before = self.state_.value().kinds;
    const QMap<QString, QSet<QString>> defaults = defaultKinds();
    State next = self.state_.value();
    next.kinds = defaults;
    self.state_.force(std::move(next));
    std::exception_ptr failure;
    try {
        Json fields{{"scope", "global"}};
        // Sends "photo" for mobile, all four kinds for Wi-Fi and an empty string for roaming.
        for (const QString &network : networkOrder()) fields[network.toStdString()] = joinedKinds(defaults.value(network)).toStdString();
        auto call = self.send(std::move(fields));
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    State now = self.state_.value();
    for (const QString &network : networkOrder()) {
        // Each network is judged alone: if mobile was changed during the wait it keeps that
        // change, while Wi-Fi and roaming go back to their earlier kinds.
        if (!now.kinds.contains(network) || now.kinds.value(network) != defaults.value(network)) continue;
        if (before.contains(network)) now.kinds.insert(network, before.value(network));
        else now.kinds.remove(network);
    }
    self.state_.force(std::move(now));
    co_return _err(failure);
}

} // namespace zelto
