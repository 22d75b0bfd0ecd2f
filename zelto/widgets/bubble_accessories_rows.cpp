/*
 * Keeps the rows of a message list in step with what their accessories depend on. A row is laid
 * out between prepare(), which hands the layout its inputs, and track(), which notes under the
 * row's key what the result uses. When a preview, the auto-download policy or the network changes,
 * the noted keys go to invalidate_. Clicks and pointer moves are tied to rows by the same keys.
 */
#include "zelto/widgets/bubble_accessories_rows.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/task.h"

#include <QPainter>

namespace zelto {

BubbleAccessoryRows::BubbleAccessoryRows(std::function<void(const QString &)> invalidate, QObject *parent)
    : QObject(parent), invalidate_(std::move(invalidate)) {
    auto &engine = ChatController::I();
    // The starting point that onPreviews() compares the next map with, so previews known by now
    // don't count as changes.
    seen_ = engine.linkPreviews.value();
    previewsSub_ = engine.linkPreviews.listen([this](const QMap<QString, LinkPreview> &next) { onPreviews(next); });
    policySub_ = MediaAutoDownload::I().state().listen([this](const auto &) { onPolicy(); });
    networkSub_ = MediaAutoDownload::I().network().listen([this](const auto &) { onPolicy(); });
}

// Members are destroyed in reverse order of declaration, so the subscriptions go before the maps
// that their callbacks use.
BubbleAccessoryRows::~BubbleAccessoryRows() = default;

void BubbleAccessoryRows::prepare(BubbleAccessoryParams &p, const QString &key) const {
    p.linkPreviews = &ChatController::I().linkPreviews.value();
    expansions_.apply(p, key);
}

void BubbleAccessoryRows::track(const QString &key, const Message &m, const BubbleLayout &l) {
    const QString &url = l.acc.link.requestUrl;
    if (!url.isEmpty()) {
        byUrl_[url].insert(key);
        // Signed out there is nobody to ask (and the engine would ask the default server).
        if (!seen_.contains(url) && Session::I().isLoggedIn()) ChatController::I().requestLinkPreview(url);
    }
    if (!MediaAutoDownload::kindOf(m).isEmpty()) media_.insert(key);
}

bool BubbleAccessoryRows::click(const BubbleHit &hit, const QString &key, const Message &m) {
    switch (hit.part) {
    case BubbleHit::Part::NoteToggle:
    case BubbleHit::Part::ToolsToggle:
        expansions_.toggle(key, hit.part == BubbleHit::Part::NoteToggle ? BubbleExpansions::Line::Note : BubbleExpansions::Line::Tools);
        invalidate_(key);
        return true;
    case BubbleHit::Part::LinkPreview:
        // Only the system's opener: http, https, mailto and tel, nothing else.
        if (!hit.url.isEmpty()) framework::detach(Nav::openExternal(hit.url), QStringLiteral("link preview"));
        return true;
    case BubbleHit::Part::ReadStrip:
        emit showReadsRequested(m);
        return true;
    default:
        return false;
    }
}

bool BubbleAccessoryRows::pointAt(const QString &key, const BubbleHit &hit, bool pressed) {
    const bool onStrip = !key.isEmpty() && hit.part == BubbleHit::Part::ReadStrip;
    const QString next = onStrip ? key : QString();
    // Held counts only on a strip, so a button pressed elsewhere is ignored. Leaving the strip of
    // row "a" turns the key from "a" to empty and returns true; moving within that strip returns
    // false.
    const bool held = onStrip && pressed;
    if (next == hoverKey_ && held == hoverPressed_) return false;
    hoverKey_ = next;
    hoverPressed_ = held;
    return true;
}

void BubbleAccessoryRows::paintHighlight(QPainter &p, const QString &key, const BubbleLayout &l) const {
    if (key.isEmpty() || key != hoverKey_) return;
    l.acc.strip.paintHighlight(p, hoverPressed_);
}

void BubbleAccessoryRows::onPreviews(const QMap<QString, LinkPreview> &next) {
    QSet<QString> changed;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        const auto old = seen_.constFind(it.key());
        if (old == seen_.cend() || !(*old == *it)) changed.insert(it.key());
    }
    for (auto it = seen_.cbegin(); it != seen_.cend(); ++it)
        if (!next.contains(it.key())) changed.insert(it.key());
    // Stored before the rows are invalidated: laying one out again calls track(), which would
    // otherwise miss the new address in seen_ and request it once more.
    seen_ = next;
    for (const QString &url : changed) {
        const auto rows = byUrl_.constFind(url);
        if (rows == byUrl_.cend()) continue;
        const QSet<QString> keys = *rows;  // invalidating lays the rows out again, which tracks them anew
        for (const QString &key : keys) invalidate_(key);
    }
}

void BubbleAccessoryRows::onPolicy() {
    // A copy, since a row laid out again can insert into media_ while the loop runs.
    const QSet<QString> keys = media_;
    for (const QString &key : keys) invalidate_(key);
}

} // namespace zelto
