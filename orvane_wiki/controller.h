#pragma once
// The help wiki's client: reads the guide's index, single topics and search
// results from the wiki endpoint, keeps the last answers in the preferences
// store (revalidated by entity tag) so the guide reads offline, prefetches a
// small guide with its images, keeps images as files in a temporary folder
// and searches the index locally when the server cannot answer.
//
// No call throws: a failure yields nothing, the stored copy marked stale, or
// a local search result. An OrvaneWiki is a cheap handle: copies share one
// configuration and one prefetch flag, and calls in flight keep them alive.

#include "orvane_wiki/model.h"

#include "framework/clock.h"
#include "framework/shared_job.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orvane_wiki {

struct Config {
    QString product;  // sent with every request and part of every stored key
    QUrl endpoint;
    // The language the user chose explicitly, none while the device's is followed.
    std::function<std::optional<QString>()> language;
    // Host screen id -> language code -> the host's name for it.
    QMap<QString, QMap<QString, QString>> screenLabels;
    framework::Duration timeout{8000};  // each step of a request
    int prefetchLimit = 80;             // the largest guide that is prefetched
    framework::Duration imageOpenTimeout{8000};
    framework::Duration imageReceiveTimeout{20000};
    QString imageFolder;  // empty: "orvane_wiki_img" in the app's temporary folder
    // Tests only: images at http://127.0.0.1 are fetched and kept as https ones are.
    bool loopbackImages = false;
};

// Answers kept in the preferences store; the oldest write goes first.
inline constexpr int kMaxCachedAnswers = 120;

// The cards that match every term of the query, best first (a term in the
// title counts 10, one in the summary or screen 3; equal totals keep index order).
QList<WikiTopicCard> localSearch(const QList<WikiTopicCard> &cards, const QString &query, const QString &platform,
                                 const QString &role, const QString &topic);
// Lower case, full-width ASCII and the ideographic space made plain, katakana
// made hiragana, common Latin accents dropped, white space runs made one space.
QString wikiFold(const QString &text);
// 16 hexadecimal digits naming a text: two 32-bit FNV-1a style sums of its UTF-8 bytes.
QString wikiHash(const QString &text);

class OrvaneWiki {
public:
    explicit OrvaneWiki(Config config);

    const Config &config() const { return state_->config; }

    // The guide's index; may start a background prefetch. Nothing when it can
    // neither be fetched nor read from the cache.
    QCoro::Task<std::optional<WikiLoad<WikiIndex>>> index() const;
    // One topic by its slug, or nothing.
    QCoro::Task<std::optional<WikiLoad<WikiTopic>>> topic(QString slug) const;
    // The server's search, else the local one over `index` (stale then).
    QCoro::Task<WikiLoad<QList<WikiTopicCard>>> search(QString query, std::optional<WikiIndex> index, QString platform,
                                                       QString role, QString topic) const;
    // A local file holding the image at an https address, or nothing.
    QCoro::Task<std::optional<QString>> imageFile(QString url) const;

    // The language the guide is asked for and shown in.
    QString resolveLanguage() const;
    // The display name of a host screen id in `lang`.
    QString screenLabel(const QString &id, const QString &lang, const std::optional<WikiIndex> &index) const;

    // The preference base: "orvane_wiki." + product.
    QString k() const;
    // The request address for the operation's parameters.
    QUrl uri(const QList<QPair<QString, QString>> &params) const;
    // Whether a prefetch is running.
    bool prefetching() const { return state_->prefetching; }
    // The folder that holds the image files.
    QString imageFolder() const;

private:
    struct State {
        Config config;
        bool prefetching = false;
        // Downloads in flight by address; a second caller waits for the first.
        std::map<QString, std::shared_ptr<framework::SharedJob<std::optional<QString>>>> downloads;
    };

    QCoro::Task<std::optional<WikiLoad<Json>>> get(QList<QPair<QString, QString>> params, bool cache = true) const;
    QCoro::Task<void> prefetch(WikiIndex index) const;
    QCoro::Task<std::optional<QString>> download(QString url, QString file) const;

    std::shared_ptr<State> state_;
};

} // namespace orvane_wiki
