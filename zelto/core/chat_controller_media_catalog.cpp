// The media panel's catalog of emoji, gifs and stickers: one view at a time,
// fetched page by page, searches debounced, and the user's favourites.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Serves one catalog view through the shared mediaCatalog value. loadMediaCatalog normalises a
// request, then either parks it in pendingCatalog_ behind the debounce timer or starts
// runCatalogLoad at once; the timer's callback, set in installEngineOps, starts the same
// coroutine. runCatalogLoad publishes a loading state, awaits the server and merges the page only
// if its sequence number and view still hold. toggleMediaFavorite edits the same value before the
// server answers and reverses its edit on failure. Code that resumes after an await reads
// mediaCatalog again, because the other coroutine may have changed it meanwhile.
Q_LOGGING_CATEGORY(lcCatalog, "zelto-media-catalog")

namespace {

const QString kFavorites = QStringLiteral("favorites");

bool sameView(const MediaCatalogState &state, const QString &kind, const QString &query, const QString &category) {
    return state.kind == kind && state.query == query && state.category == category;
}

int pageLimit(const QString &kind) { return kind == QLatin1String("emoji") ? 50 : 24; }

// The reply's "next_cursor" as an integer; none when missing or not a number.
std::optional<qint64> nextCursor(const Json &reply) {
    const Json &v = json_fields::at(reply, "next_cursor");
    if (v.is_null()) return std::nullopt;
    return parseIntText(asStr(v).trimmed());
}

} // namespace

void ChatController::loadMediaCatalog(QString kind, bool append, std::optional<QString> category, QString query) {
    static const QStringList kinds = {QStringLiteral("emoji"), QStringLiteral("gif"), QStringLiteral("sticker")};
    CatalogRequest r;
    r.kind = kinds.contains(kind) ? kind : QStringLiteral("emoji");
    r.query = query.trimmed().left(kCatalogQueryLimit);
    // Emoji carry no category. For the other kinds a missing category means the one now shown,
    // even when the kind changes.
    r.category = r.kind == QLatin1String("emoji") ? QString() : category.value_or(mediaCatalog.value().category);
    // A search is sent without a category, while r.category still records the one it was made
    // from. Searching "cat" inside "favorites" sends an empty category but keeps "favorites" in
    // the view, so sameView matches later pages.
    r.requestCategory = r.query.isEmpty() ? r.category : QString();
    r.append = append;

    // Any newer call replaces a parked search, paging and plain browsing included, so an outdated
    // query cannot fire after it.
    catalogDebounce_.stop();
    pendingCatalog_.reset();
    // Only a new search waits. Calls for "c", "ca" and "cat" inside one debounce interval stop the
    // timer each time, and just "cat" is sent.
    if (!append && !r.query.isEmpty()) {
        pendingCatalog_ = std::move(r);
        catalogDebounce_.start(kCatalogDebounce);
        return;
    }
    framework::detach(runCatalogLoad(std::move(r)), QStringLiteral("media_catalog"));
}

QCoro::Task<void> ChatController::runCatalogLoad(CatalogRequest r) {
    const MediaCatalogState &current = mediaCatalog.value();
    // Paging applies to the view shown; any other request starts that view afresh.
    const bool append = r.append && sameView(current, r.kind, r.query, r.category);
    qint64 cursor = 0;
    if (append) {
        if (!current.cursor) co_return;  // no further page
        cursor = *current.cursor;
        MediaCatalogState loading = current;
        loading.loading = true;
        loading.error = false;
        mediaCatalog.set(std::move(loading));
    } else {
        // Raising the number makes replies still on their way fail stillShown, even when the same
        // view is loaded again. Appends do not raise it, so they share the number of the view they
        // extend.
        ++catalogLoadSeq_;
        MediaCatalogState fresh;
        fresh.kind = r.kind;
        fresh.query = r.query;
        fresh.category = r.category;
        fresh.loading = true;
        mediaCatalog.set(std::move(fresh));
    }
    const int seq = catalogLoadSeq_;
    // Only the newest load of the view shown may change it.
    const auto stillShown = [&] {
        // The number tells two loads of an identical view apart; the field comparison covers a
        // state that came to show something else under the same number.
        return seq == catalogLoadSeq_ && sameView(mediaCatalog.value(), r.kind, r.query, r.category);
    };

    Json reply;
    try {
        auto call = Api::I().chat(QStringLiteral("media_catalog"), Json{{"kind", utf8(r.kind)},
                                                                       {"q", utf8(r.query)},
                                                                       {"cursor", cursor},
                                                                       {"limit", pageLimit(r.kind)},
                                                                       {"category", utf8(r.requestCategory)},
                                                                       {"media_lang", utf8(AppLang::apiLang())}});
        reply = co_await std::move(call);
    } catch (...) {
        qCDebug(lcCatalog) << "catalogue failed:" << framework::describeError(std::current_exception());
        // A failed append leaves the items and the cursor in place, so the next append asks for
        // the same page.
        if (stillShown()) {
            MediaCatalogState failed = mediaCatalog.value();
            failed.loading = false;
            failed.error = true;
            mediaCatalog.set(std::move(failed));
        }
        co_return;
    }
    if (!stillShown()) co_return;

    // The items are taken after the wait, not before it, so a favourite toggled during the load
    // keeps its new mark.
    QList<MediaItem> items = append ? mediaCatalog.value().items : QList<MediaItem>{};
    // Ids are checked against earlier pages and within this reply. With a and b shown, a reply of
    // b, c, c gives a, b, c.
    QSet<QString> known;
    for (const MediaItem &m : items) known.insert(m.id);
    for (const Json &v : asList(json_fields::at(reply, "items"))) {
        if (!v.is_object()) continue;
        MediaItem item = MediaItem::fromJson(v, r.kind);
        if (item.id.isEmpty() || known.contains(item.id)) continue;
        known.insert(item.id);
        items.push_back(std::move(item));
    }

    QList<MediaCategory> categories;
    for (const Json &v : asList(json_fields::at(reply, "categories"))) {
        if (!v.is_object()) continue;
        MediaCategory c = MediaCategory::fromJson(v);
        if (!c.id.isEmpty()) categories.push_back(std::move(c));
    }
    // A reply without categories or credits leaves the earlier values standing.
    if (!categories.isEmpty()) mediaCategories.set(std::move(categories));
    const QString credits = asStr(json_fields::at(reply, "credits_url"));
    if (!credits.isEmpty()) mediaCreditsUrl = credits;

    MediaCatalogState done = mediaCatalog.value();
    // Without a cursor here, the next append for this view returns before any call, whatever
    // hasMore says.
    done.cursor = nextCursor(reply);
    done.items = std::move(items);
    done.hasMore = asBool(json_fields::at(reply, "has_more"));
    done.loading = false;
    done.error = false;
    mediaCatalog.set(std::move(done));
}

QCoro::Task<void> ChatController::toggleMediaFavorite(MediaItem item) {
    if (item.id.isEmpty()) co_return;
    const bool favorite = !item.favorite;
    // Fixed before the wait, so the undo reverses the edit that was really made even if the user
    // has since moved to another category.
    const bool dropFromFavorites = [&] { return mediaCatalog.value().category == kFavorites && !favorite; }();

    MediaCatalogState shown = mediaCatalog.value();
    QList<MediaItem> next;
    next.reserve(shown.items.size());
    for (const MediaItem &m : shown.items) {
        if (m.id != item.id) next.push_back(m);
        else if (!dropFromFavorites) next.push_back(m.withFavorite(favorite));
    }
    shown.items = std::move(next);
    mediaCatalog.set(std::move(shown));

    bool ok = false;
    try {
        auto call = Api::I().chat(QStringLiteral("media_favorite"),
                                  Json{{"media_id", utf8(item.id)}, {"favorite", favorite ? 1 : 0}});
        const Json reply = co_await std::move(call);
        ok = !answerRefused(reply);
    } catch (...) {
        qCDebug(lcCatalog) << "favourite failed:" << framework::describeError(std::current_exception());
    }
    if (ok) co_return;

    // The undo patches the present state instead of restoring a saved one, which would lose pages
    // loaded during the wait. A dropped item returns, at the front, only if favourites are still
    // shown and do not already hold it; item itself still carries the old mark.
    MediaCatalogState undo = mediaCatalog.value();
    if (dropFromFavorites) {
        if (undo.category == kFavorites &&
            std::none_of(undo.items.cbegin(), undo.items.cend(), [&](const MediaItem &m) { return m.id == item.id; }))
            undo.items.prepend(item);
    } else {
        for (MediaItem &m : undo.items)
            if (m.id == item.id) m = m.withFavorite(item.favorite);
    }
    mediaCatalog.set(std::move(undo));
}

} // namespace zelto
