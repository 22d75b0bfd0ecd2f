/*
 * Index, topic and search requests all pass through get, which builds the address, sends the
 * stored entity tag and falls back to the stored answer. A stored answer is found by the hash of
 * its full address, so product, language, parameters and their order all choose the entry. A
 * fresh, small index starts a detached prefetch that fills the same store and the image folder.
 * Images take their own path: imageFile checks address and folder, then joins or starts one
 * download per address. Coroutines called from outside copy the handle into `self` first, so the
 * shared state outlives the caller's object.
 */
#include "orvane_wiki/controller.h"

#include "platform/app_paths.h"

#include "orvane_wiki/http.h"
#include "orvane_wiki/strings.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace orvane_wiki {

Q_LOGGING_CATEGORY(lcWiki, "orvane_wiki")

namespace {

// Failures end here as debug messages; callers see only an empty or stale result.
void logFailure(const QString &what, const QString &error) {
    qCDebug(lcWiki).noquote() << QStringLiteral("orvane_wiki: ") + what + QStringLiteral(" — ") + error;
}

QString errorText(std::exception_ptr error) { return framework::describeError(error); }

// Keeps `key` last in the key list and drops the oldest answers past the limit.
void remember(platform::Preferences &prefs, const QString &base, const QString &key) {
    // The list runs from oldest to newest write. With A, B, C stored, writing A again gives B, C,
    // A, so B is the next to go; the 121st key pushes out the first.
    const QString listKey = base + QStringLiteral(".keys");
    QStringList keys = prefs.getStringList(listKey).value_or(QStringList());
    keys.removeAll(key);
    keys << key;
    while (keys.size() > kMaxCachedAnswers) prefs.remove(keys.takeFirst());
    prefs.setStringList(listKey, keys);
}

// Makes `folder` for this user alone; a folder that another user made (a
// shared temporary folder) or a link is refused. The reason, or empty.
QString ownFolder(const QString &folder) {
    // Looked at before mkpath, which would accept a link to an existing folder as the folder
    // itself.
    const QFileInfo before(folder);
    if (before.isSymLink()) return QStringLiteral("refused: ") + folder + QStringLiteral(" is a link");
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make ") + folder;
#ifdef Q_OS_UNIX
    // Read anew, since `before` may hold what was true before the folder was made.
    const QFileInfo made(folder);
    if (made.ownerId() != ::getuid()) return QStringLiteral("refused: ") + folder + QStringLiteral(" belongs to another user");
#endif
    // Asked for at each call, so an existing folder with wider access is narrowed too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {};
}

} // namespace

QString wikiFold(const QString &text) {
    // The two strings are parallel: the letter at a position in the first becomes the one at the
    // same position in the second. Both must keep the same length and order when a letter is
    // added.
    static const QString accented = QStringLiteral("áàâãäāéêèēíîīóôõöōúüūçñ");
    static const QString plain = QStringLiteral("aaaaaaeeeeiiiooooouuucn");
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Whole code points, so that a character outside the basic plane is not handled as two halves.
    QList<uint> points = text.toLower().toUcs4();
    for (uint &c : points) {
        // Each range lies at a fixed distance from its plain form: full-width a, 0xFF41 - 0xFEE0 =
        // 0x61, is "a"; katakana 0x30A2 - 0x60 = 0x3042 is the hiragana for the same sound.
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        else if (c == 0x3000) c = 0x20;
        else if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
        c = QChar::toLower(char32_t(c));
        // A QChar holds 16 bits; a larger code point would be cut to an unrelated character, so it
        // skips the accent table.
        if (c <= 0xFFFF) {
            const qsizetype at = accented.indexOf(QChar(char16_t(c)));
            if (at >= 0) c = plain.at(at).unicode();
        }
    }
    QString folded = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
    return folded.replace(spaces, QStringLiteral(" ")).trimmed();
}

// The second sum starts elsewhere and adds a constant at each byte, so the halves differ; an empty
// text gives "811c9dc5050c5d1f". The result names stored answers and image files, so any change to
// it leaves the existing ones unfound.
QString wikiHash(const QString &text) {
    quint32 a = 0x811C9DC5u, b = 0x050C5D1Fu;
    for (const char byte : text.toUtf8()) {
        // A plain char may be signed, and its sign bits would then spoil the sum for bytes above
        // 0x7F.
        const auto u = static_cast<quint8>(byte);
        a = (a ^ u) * 0x01000193u;
        b = (b ^ u) * 0x01000193u + 0x9E37u;
    }
    return QStringLiteral("%1%2").arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0'));
}

QList<WikiTopicCard> localSearch(const QList<WikiTopicCard> &cards, const QString &query, const QString &platform,
                                 const QString &role, const QString &topic) {
    // Query and card texts go through the same folding, so case, accents and kana form do not
    // matter. A blank query has no terms and finds nothing.
    const QStringList terms = wikiFold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (terms.isEmpty()) return {};
    QList<QPair<int, WikiTopicCard>> scored;
    for (const WikiTopicCard &card : cards) {
        if (!card.matches(platform, role, std::nullopt, topic)) continue;
        const QString title = wikiFold(card.title);
        // The space between the two keeps a term from matching across the end of one and the start
        // of the other.
        const QString rest = wikiFold(card.summary + QLatin1Char(' ') + card.screen);
        int total = 0;
        bool all = true;
        for (const QString &term : terms) {
            // A term counts once, in the title if it is there: with one term in the title and
            // another only in the summary the card gets 13, with both in the title 20. One term
            // found nowhere drops the card.
            if (title.contains(term)) total += 10;
            else if (rest.contains(term)) total += 3;
            else {
                all = false;
                break;
            }
        }
        if (all) scored.append({total, card});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    QList<WikiTopicCard> out;
    for (const auto &entry : scored) out << entry.second;
    return out;
}

OrvaneWiki::OrvaneWiki(Config config) : state_(std::make_shared<State>()) { state_->config = std::move(config); }

QString OrvaneWiki::k() const { return QStringLiteral("orvane_wiki.") + state_->config.product; }

QString OrvaneWiki::imageFolder() const {
    if (!state_->config.imageFolder.isEmpty()) return state_->config.imageFolder;
    return QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("orvane_wiki_img"));
}

// The user's choice is taken even when it is not among the interface languages; only the device's
// language must be in that list. Japanese is the last resort.
QString OrvaneWiki::resolveLanguage() const {
    const Config &c = state_->config;
    const QString chosen = normalizeLang(c.language ? c.language() : std::nullopt);
    if (!chosen.isEmpty()) return chosen;
    const QString device = normalizeLang(QLocale().name());
    if (wikiUiLanguages().contains(device)) return device;
    return QStringLiteral("ja");
}

// The host's own names come first, then the index, then the id itself made readable.
QString OrvaneWiki::screenLabel(const QString &id, const QString &lang, const std::optional<WikiIndex> &index) const {
    const auto host = state_->config.screenLabels.constFind(id);
    if (host != state_->config.screenLabels.constEnd()) {
        // Asked for "vi" where the host has only "en", this gives the English name. An id the host
        // lists without any of the three codes is returned as it is, and the index is not
        // consulted.
        for (const QString &code : {lang, QStringLiteral("ja"), QStringLiteral("en")})
            if (host->contains(code)) return host->value(code);
        return id;
    }
    if (index) {
        for (const WikiFacet &facet : index->screens)
            if (facet.id == id) {
                // A facet without a label does not end the search: the topic card of that screen
                // may still give a title.
                if (facet.label && !facet.label->isEmpty()) return *facet.label;
                break;
            }
        for (const WikiTopicCard &card : index->topics)
            if (card.topic == id && card.tab == u"screens") return card.title;
    }
    // "user_profile-edit" reads "user profile edit".
    QString spaced = id;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return spaced;
}

// ui_lang is part of the address, so each language has its own stored answers.
QUrl OrvaneWiki::uri(const QList<QPair<QString, QString>> &params) const {
    QList<QPair<QString, QString>> all = {{QStringLiteral("product"), state_->config.product},
                                          {QStringLiteral("ui_lang"), resolveLanguage()}};
    all << params;
    // Encoded by hand: QUrlQuery leaves "+" as it is, which servers read as a space.
    QStringList items;
    for (const auto &[name, value] : all)
        items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    QUrl url = state_->config.endpoint;
    // The text is already encoded; strict mode takes it as such, so a "+" sent as %2B stays %2B.
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

// Gives a fresh body, the stored one marked stale, or nothing. It must be awaited on a handle that
// lives until the end, as the callers do with `self`, because k() is read again after the request.
QCoro::Task<std::optional<WikiLoad<Json>>> OrvaneWiki::get(QList<QPair<QString, QString>> params, bool cache) const {
    const std::shared_ptr<State> state = state_;  // the configuration outlives this call
    const QUrl url = uri(params);
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString key = k() + QStringLiteral(".c.") + wikiHash(address);

    std::optional<Json> stored;
    if (const std::optional<QString> text = platform::Preferences::I().getString(key)) {
        // Parsing without exceptions gives a discarded value for broken text; that is no object,
        // so the entry is removed and the request goes out without a tag.
        Json parsed = Json::parse(text->toStdString(), nullptr, false);
        if (parsed.is_object()) stored = std::move(parsed);
        else platform::Preferences::I().remove(key);
    }
    // The common way out for failures: the stored body, stale, or nothing when there is none. An
    // entry without a body reads as an empty object.
    const auto storedBody = [&stored]() -> std::optional<WikiLoad<Json>> {
        if (!stored) return std::nullopt;
        const auto body = stored->find("body");
        return WikiLoad<Json>{body == stored->end() ? Json::object() : *body, true};
    };

    QList<QPair<QByteArray, QByteArray>> headers = {{"accept", "application/json"}};
    if (stored) {
        const auto etag = stored->find("etag");
        // Only a non-empty tag is sent; without one the server has nothing to compare and sends
        // the full answer.
        if (etag != stored->end() && etag->is_string() && !etag->get<std::string>().empty())
            headers.append({"if-none-match", QByteArray::fromStdString(etag->get<std::string>())});
    }
    const framework::Duration limit = state->config.timeout;
    try {
        // Opening, head and body each get the whole limit, so a request can take up to three times
        // the configured time.
        const HttpLimits limits{limit, limit, limit};
        const HttpAnswer answer = co_await httpGet(url, headers, limits);
        // The server confirms the stored copy, so it counts as fresh. It is not written again and
        // keeps its place in the key list.
        if (answer.status == 304 && stored) {
            std::optional<WikiLoad<Json>> fresh = storedBody();
            fresh->stale = false;
            co_return fresh;
        }
        // Redirects end here too, since httpGet does not follow them.
        if (answer.status != 200) co_return storedBody();
        // Throws on malformed text; the handler below logs it and the stored copy is used.
        Json body = Json::parse(answer.body.toStdString());
        if (!body.is_object()) throw std::runtime_error("the answer is not a JSON object");
        // Search passes false, so its answers take no place among the limited number kept.
        if (cache) {
            const Json entry = {{"etag", answer.etag.toStdString()}, {"body", body}};
            platform::Preferences &prefs = platform::Preferences::I();
            const platform::Preferences::Batch batch(prefs);
            prefs.setString(key, QString::fromStdString(entry.dump()));
            // Only keys recorded here can be dropped later, so each stored answer needs this call.
            remember(prefs, k(), key);
        }
        co_return WikiLoad<Json>{std::move(body), false};
    } catch (...) {
        logFailure(address, errorText(std::current_exception()));
    }
    co_return storedBody();
}

QCoro::Task<std::optional<WikiLoad<WikiIndex>>> OrvaneWiki::index() const {
    const OrvaneWiki self = *this;
    const QList<QPair<QString, QString>> params = {{QStringLiteral("action"), QStringLiteral("index")}};
    const std::optional<WikiLoad<Json>> got = co_await self.get(params);
    if (!got) co_return std::nullopt;
    WikiLoad<WikiIndex> result{WikiIndex::fromJson(got->data), got->stale};
    // A stale index starts no prefetch, as the server has just failed to give a usable answer. The
    // prefetch is detached, so the index is returned without waiting for its end.
    if (!result.stale && result.data.topics.size() <= self.state_->config.prefetchLimit)
        framework::detach(self.prefetch(result.data), QStringLiteral("orvane_wiki prefetch"));
    co_return result;
}

// Works through the topics one request at a time; what it fetches is found later by topic() and
// imageFile() in their usual places.
QCoro::Task<void> OrvaneWiki::prefetch(WikiIndex index) const {
    const OrvaneWiki self = *this;
    if (self.state_->prefetching) co_return;
    // Tested and set with no suspension between, so a second index() call on the same thread
    // cannot start another run.
    self.state_->prefetching = true;
    // Lowers the flag on every way out, exceptions included; its own pointer keeps the state alive
    // for that.
    struct Clear {
        std::shared_ptr<State> state;
        ~Clear() { state->prefetching = false; }
    } clear{self.state_};
    try {
        for (const WikiTopicCard &card : index.topics) {
            // Must have the same parameters in the same order as in topic(), or the answer is
            // stored under a key that topic() never reads.
            const QList<QPair<QString, QString>> params = {{QStringLiteral("action"), QStringLiteral("topic")},
                                                           {QStringLiteral("slug"), card.slug}};
            const std::optional<WikiLoad<Json>> got = co_await self.get(params);
            // One missing or malformed topic is passed over and the rest still load.
            if (!got || !got->data.contains("topic") || !got->data["topic"].is_object()) continue;
            const WikiTopic topic = WikiTopic::fromJson(got->data["topic"]);
            // The result is not needed: a failed image yields nothing and the loop goes on.
            for (const QString &image : topic.images()) co_await self.imageFile(image);
        }
    } catch (...) {
        logFailure(QStringLiteral("prefetch"), errorText(std::current_exception()));
    }
}

QCoro::Task<std::optional<WikiLoad<WikiTopic>>> OrvaneWiki::topic(QString slug) const {
    const OrvaneWiki self = *this;
    const QList<QPair<QString, QString>> params = {{QStringLiteral("action"), QStringLiteral("topic")},
                                                   {QStringLiteral("slug"), slug}};
    const std::optional<WikiLoad<Json>> got = co_await self.get(params);
    // Tested before reading, because indexing a const JSON object requires the key to exist.
    if (!got || !got->data.contains("topic") || !got->data["topic"].is_object()) co_return std::nullopt;
    co_return WikiLoad<WikiTopic>{WikiTopic::fromJson(got->data["topic"]), got->stale};
}

QCoro::Task<WikiLoad<QList<WikiTopicCard>>> OrvaneWiki::search(QString query, std::optional<WikiIndex> index,
                                                               QString platform, QString role, QString topic) const {
    const OrvaneWiki self = *this;
    const QString q = query.trimmed();
    // A blank query is a complete, empty result, so no request is sent and it is not stale.
    if (q.isEmpty()) co_return WikiLoad<QList<WikiTopicCard>>{{}, false};
    QList<QPair<QString, QString>> params = {{QStringLiteral("action"), QStringLiteral("search")}, {QStringLiteral("q"), q}};
    if (!topic.isEmpty()) params.append({QStringLiteral("topic"), topic});
    if (!role.isEmpty()) params.append({QStringLiteral("role"), role});
    if (!platform.isEmpty()) params.append({QStringLiteral("platform"), platform});
    const std::optional<WikiLoad<Json>> got = co_await self.get(params, false);
    // Only a fresh answer with a result list counts; anything else goes to the local search.
    if (got && !got->stale && got->data.contains("results") && got->data["results"].is_array()) {
        QList<WikiTopicCard> cards;
        for (const Json &e : got->data["results"])
            if (e.is_object()) cards << WikiTopicCard::fromJson(e);
        co_return WikiLoad<QList<WikiTopicCard>>{cards, false};
    }
    // Without an index there is nothing to search, and the result is an empty list marked stale.
    co_return WikiLoad<QList<WikiTopicCard>>{localSearch(index ? index->topics : QList<WikiTopicCard>(), q, platform, role, topic),
                                             true};
}

QCoro::Task<std::optional<QString>> OrvaneWiki::imageFile(QString url) const {
    const OrvaneWiki self = *this;
    // The colon belongs to the prefix, so a loopback address needs an explicit port.
    const bool loopback = self.state_->config.loopbackImages && url.startsWith(QLatin1String("http://127.0.0.1:"));
    if (!url.startsWith(QLatin1String("https://")) && !loopback) co_return std::nullopt;
    const QString folder = self.imageFolder();
    // Checked at each call, before even an image already kept is returned.
    if (const QString refused = ownFolder(folder); !refused.isEmpty()) {
        logFailure(QStringLiteral("imagem ") + url, refused);
        co_return std::nullopt;
    }
    const QString file = QDir(folder).filePath(wikiHash(url));
    // A missing file also has size 0, so absent and empty files are both downloaded.
    if (QFileInfo(file).size() > 0) co_return file;
    // One download per address: a second caller waits for the first and takes its file.
    using ImageJob = framework::SharedJob<std::optional<QString>>;
    const std::shared_ptr<State> state = self.state_;
    // The cleanup holds its own copies of state and address, so it does not depend on this
    // coroutine's frame.
    auto job = framework::sharedJobFor<std::optional<QString>>(
        state->downloads, url, [&] { return self.download(url, file); }, [state, url] { state->downloads.erase(url); },
        QStringLiteral("wiki image"));
    ImageJob::Waiter waiter(job);
    co_return co_await std::move(waiter);
}

// Writes to a ".part" file and renames it at the end, because imageFile takes any non-empty file
// under the final name as a finished image.
QCoro::Task<std::optional<QString>> OrvaneWiki::download(QString url, QString file) const {
    const OrvaneWiki self = *this;
    const QString part = file + QStringLiteral(".part");
    try {
        QFile sink(part);
        QFile::remove(part);  // a stale piece, never followed through a link
        // NewOnly makes the opening fail if something stands at that name again after the removal.
        if (!sink.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error(("cannot write: " + sink.errorString()).toStdString());
        sink.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Config &c = self.state_->config;
        // The receive limit serves twice, for the head and for the body.
        const HttpLimits limits{c.imageOpenTimeout, c.imageReceiveTimeout, c.imageReceiveTimeout};
        const QList<QPair<QByteArray, QByteArray>> noHeaders;
        const HttpAnswer answer = co_await httpGet(QUrl(url), noHeaders, limits, &sink);
        // Closing flushes what is still buffered, so a full disk shows in the error check below;
        // that check must stay after it.
        sink.close();
        if (answer.status != 200) {
            QFile::remove(part);
            logFailure(QStringLiteral("imagem ") + url, QStringLiteral("HTTP %1").arg(answer.status));
            co_return std::nullopt;
        }
        if (sink.error() != QFileDevice::NoError) throw std::runtime_error(sink.errorString().toStdString());
        // QFile::rename does not replace an existing file, so an empty one left there must go
        // first.
        QFile::remove(file);
        if (!QFile::rename(part, file)) throw std::runtime_error("cannot rename the downloaded file");
        co_return file;
    } catch (...) {
        // The sink was closed when the try block was left, so the piece can be removed also where
        // open files are locked.
        QFile::remove(part);
        logFailure(QStringLiteral("imagem ") + url, errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace orvane_wiki
