/*
 * Renders one mail message, HTML or plain text, in a text browser that grows to its content
 * instead of scrolling vertically. MailBodyView holds the message and the decision on remote
 * pictures; rebuild() turns both into a prepared HTML string, an optional bar and a new
 * MailBodyBrowser. The browser answers the document's resource requests, queues web pictures and
 * lays the document out again as they arrive. Links come back to the view, which sorts them with
 * routeLink. Nothing is built before the first show event, and a render key stops repeated builds
 * of the same content.
 */
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/task.h"

#include "platform/launcher.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

constexpr QRgb kBodyLinkLight = 0xFF1A73E8;
constexpr QRgb kBodyLinkDark = 0xFF8AB4F8;
// One quote level takes 2 + 3 + 12 = 17 pixels. baseStyleSheet indents the text by that sum and
// paintEvent places the bars by it, so both must go on using these three values.
constexpr int kBodyQuoteMargin = 2;
constexpr int kBodyQuoteBar = 3;
constexpr int kBodyQuotePadding = 12;

// The alpha byte is masked off and the rest padded to six digits: 0xFF1A73E8 gives #1a73e8.
QString bodyHex6(const QColor &c) { return QStringLiteral("#%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// Remembers no cookie: an image of one message cannot tag the next request.
class BodyNoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

// `bytes` as an image no wider than the column's limit; null when it is not one.
QImage bodyImage(const QByteArray &bytes) {
    // The size of the encoded bytes is checked first, so oversized input is not even opened by a
    // decoder.
    if (bytes.isEmpty() || bytes.size() > MailBodyBrowser::kMaxImageBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);  // megabytes
    const QSize size = reader.size();
    // A small file can declare huge dimensions, so they are read from the header before decoding.
    // Formats that cannot tell their size in advance give an invalid one and are held by the
    // allocation limit alone.
    if (size.isValid() && (size.width() > 10000 || size.height() > 10000)) return {};
    QImage image = reader.read();
    // A failed read has width 0, so it skips the scaling and is returned as a null image.
    if (image.width() > MailBodyBrowser::kMaxImageWidth)
        image = image.scaledToWidth(MailBodyBrowser::kMaxImageWidth, Qt::SmoothTransformation);
    return image;
}

// The bytes of a "data:" address (base64 or percent-encoded), none when it is not one.
std::optional<QByteArray> bodyDataBytes(const QUrl &url) {
    const QByteArray whole = url.toEncoded();
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0 || !whole.startsWith("data:")) return std::nullopt;
    // In "data:image/png;base64,AAAA" the comma is at 21, so the head is the 16 characters
    // "image/png;base64" and the payload is "AAAA".
    const QByteArray head = whole.mid(5, comma - 5);
    const QByteArray payload = whole.mid(comma + 1);
    // Base64 turns 3 bytes into 4 characters, and the 4 extra cover padding: a limit of 300 bytes
    // would admit 404 characters. Checking here avoids decoding a payload that bodyImage would
    // refuse for its size.
    if (payload.size() > MailBodyBrowser::kMaxImageBytes * 4 / 3 + 4) return std::nullopt;
    // Percent-decoding comes first because the base64 signs +, / and = may themselves be escaped
    // in the address.
    if (head.endsWith(";base64")) return QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload));
    return QByteArray::fromPercentEncoding(payload);
}

// Asked twice for a picture: before it is queued, and again for the address where its redirects
// ended.
bool bodyIsWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

// ---- the browser

MailBodyBrowser::MailBodyBrowser(QWidget *parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("ormail-body-html"));
    // With both switches off a click only emits anchorClicked and the browser does not navigate;
    // MailBodyView connects that signal to openLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // fitHeight gives the widget the document's full height, so vertical scrolling is left to
    // whatever contains it. Content wider than the column still gets a horizontal bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    // The document's size also changes without a resize of the widget, for example when setHtml
    // replaces the content, so the height follows this signal as well as resizeEvent.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

MailBodyBrowser::~MailBodyBrowser() = default;

QVariant MailBodyBrowser::loadResource(int type, const QUrl &name) {
    // Cut to 200 characters, so a long data: address does not keep its whole payload in this
    // record.
    asked_ << QStringLiteral("%1 %2").arg(type).arg(name.toString(QUrl::FullyEncoded).left(200));
    // An answer for everything, and never a null image: on an empty answer
    // the document reads local files by itself, and on a null image the
    // image handler loads the source as a file path (a UNC path would even
    // reach out to another machine).
    static const QImage nothing = [] {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        return one;
    }();
    // Other resource types, such as a linked style sheet, are answered without a request to the
    // network.
    if (type != QTextDocument::ImageResource) return QVariant(QString());
    QImage image;
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        // Data pictures carry their own bytes and need no request, so they are shown even while
        // remote_ is false.
        if (const std::optional<QByteArray> bytes = bodyDataBytes(name)) image = bodyImage(*bytes);
    } else if (remote_ && bodyIsWeb(name)) {
        // A failed download is stored as a null image: it is found here, drawn as the transparent
        // pixel and not requested again.
        if (const auto it = images_.find(name); it != images_.end()) image = it->second;
        else fetch(name);
    }
    return QVariant(image.isNull() ? nothing : image);
}

void MailBodyBrowser::fetch(const QUrl &url) {
    // An address stays in pending_ after its download, so a picture used twenty times in a
    // message, or asked for again by a new layout, is fetched once per browser.
    if (pending_.count(url)) return;
    pending_.insert(url);
    queue_.push_back(url);
    // Started after the layout, a few at a time: a long newsletter neither
    // waits for hundreds of requests nor opens them all at once.
    if (queue_.size() > 1) return;
    // Only the address that enters an empty queue schedules a start. When others were already
    // waiting, either that call is still due or every slot is busy and a finishing download will
    // take the next one.
    QPointer<MailBodyBrowser> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->startFetches();
        },
        Qt::QueuedConnection);
}

void MailBodyBrowser::startFetches() {
    // Runs once after the layout and again after each finished download, so a freed slot is
    // refilled until the queue is empty.
    while (inFlight_ < kMaxFetches && !queue_.empty()) {
        const QUrl url = queue_.front();
        queue_.pop_front();
        startFetch(url);
    }
}

void MailBodyBrowser::startFetch(const QUrl &url) {
    // Given back in the finished handler, which Qt also calls after an error, a timeout or an
    // abort, so a failed download does not hold its slot.
    ++inFlight_;
    fetched_.push_back(url);
    // Created with the first download, so a message that fetches nothing has no network manager.
    // The manager takes ownership of the cookie jar.
    if (!net_) {
        net_ = std::make_unique<QNetworkAccessManager>();
        net_->setCookieJar(new BodyNoCookies);
        // This policy does not follow a redirect from https to http.
        net_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = net_->get(request);
    // The server may announce no length or a wrong one, so the bytes received are counted. The
    // abort leads to finished with an error, which is stored as a null image.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxImageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        // The reply is still emitting this signal, so it must not be deleted directly.
        reply->deleteLater();
        --inFlight_;
        // The next download starts before this picture is decoded, so decoding does not leave the
        // slot idle.
        startFetches();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && bodyIsWeb(reply->url())) image = bodyImage(reply->readAll());
        // Stored under the address that was asked for, not the one reached by redirects, because
        // loadResource looks it up by the name in the HTML.
        images_[url] = image;
        if (image.isNull()) return;
        // Until now the document used the one-pixel placeholder. The real picture replaces it as a
        // resource, and its different size makes a new layout necessary.
        document()->addResource(QTextDocument::ImageResource, url, image);
        relayoutSoon();
    });
}

void MailBodyBrowser::relayoutSoon() {
    // Several pictures that arrive before the event loop gets to the queued call share one layout
    // pass.
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QPointer<MailBodyBrowser> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before the work, so a picture that arrives from here on can queue another
            // pass.
            self->relayoutQueued_ = false;
            // The whole document is marked, since a picture that changes size moves everything
            // after it.
            self->document()->markContentsDirty(0, self->document()->characterCount());
            self->fitHeight();
            self->viewport()->update();
        },
        Qt::QueuedConnection);
}

int MailBodyBrowser::contentHeight() const {
    const int bar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
    // A document 100.2 high becomes 101, and with no frame and no horizontal bar the widget gets
    // 103. Rounding down would cut off the last line's edge.
    return int(std::ceil(document()->size().height())) + 2 * frameWidth() + bar + 2;
}

void MailBodyBrowser::fitHeight() {
    const int h = contentHeight();
    // setFixedHeight leads to resizeEvent, which calls fitHeight again; the comparison ends that
    // circle once the height is right.
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
}

QSize MailBodyBrowser::sizeHint() const { return {QTextBrowser::sizeHint().width(), contentHeight()}; }
// Width 0 lets a narrow column shrink the browser below its widest content, while the height stays
// firm so that no text is cut off.
QSize MailBodyBrowser::minimumSizeHint() const { return {0, contentHeight()}; }

void MailBodyBrowser::resizeEvent(QResizeEvent *event) {
    QTextBrowser::resizeEvent(event);
    // A new width wraps the lines differently, so the needed height has to be worked out again.
    fitHeight();
}

void MailBodyBrowser::paintEvent(QPaintEvent *event) {
    QTextBrowser::paintEvent(event);
    // The renderer has no block borders: the quote bars are drawn here.
    QPainter p(viewport());
    // Block rectangles are in document coordinates; the scroll offset turns them into those of the
    // viewport.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect visible = viewport()->rect();
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt();
        if (level <= 0) continue;
        const QRectF r = layout->blockBoundingRect(b).translated(offset);
        // Blocks outside the viewport are skipped, so a long quoted thread does not fill bars that
        // cannot be seen.
        if (r.bottom() < visible.top() || r.top() > visible.bottom()) continue;
        const qreal step = kBodyQuoteMargin + kBodyQuoteBar + kBodyQuotePadding;
        const qreal right = r.left() + b.blockFormat().leftMargin();
        for (int i = 0; i < level; ++i) {
            // The bars are counted back from the text's left edge. For level 2 with a margin of 34
            // and the block at 0, they start at 34 - 34 + 2 = 2 and 34 - 17 + 2 = 19.
            const qreal x = right - step * (level - i) + kBodyQuoteMargin;
            // Each bar is as tall as its block, so a quote of several paragraphs gets its line
            // piece by piece.
            p.fillRect(QRectF(x, r.top(), kBodyQuoteBar, r.height()), quoteLine_);
        }
    }
}

// ---- the pure parts

const QRegularExpression &MailBodyView::remoteSrc() {
    // Captures the tag up to the attribute, the optional quote sign and the scheme, so that
    // prepareHtml can put them back around a new attribute name.
    static const QRegularExpression re(QStringLiteral(R"re((<img\b[^>]*?)\ssrc\s*=\s*(["']?)\s*(https?:))re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &MailBodyView::remoteCss() {
    // Matches the whole url(...) term, so replacing it leaves a valid declaration: "background:
    // url(https:...)" becomes "background: none".
    static const QRegularExpression re(QStringLiteral(R"re(url\(\s*(["']?)\s*https?:[^)]*\))re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool MailBodyView::hasRemote(const QString &html) {
    // Uses the same two patterns as prepareHtml, so the bar appears exactly when that function
    // would take something out.
    return remoteSrc().match(html).hasMatch() || remoteCss().match(html).hasMatch();
}

QString MailBodyView::prepareHtml(const QString &html, bool remote) {
    static const QRegularExpression inherit(QStringLiteral(R"re(font-family\s*:\s*inherit\s*;?)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pre(QStringLiteral(R"re(<pre\b[^>]*>([\s\S]*?)</pre>)re"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    if (!remote) {
        // src="https: becomes data-qsrc="https:, an attribute the renderer does not load. The
        // pattern wants white space right before src, so it does not match its own result.
        out.replace(remoteSrc(), QStringLiteral("\\1 data-qsrc=\\2\\3"));
        out.replace(remoteCss(), QStringLiteral("none"));
    }
    out.remove(inherit);
    // A cheap test first: most of the work below is copying, which a message without such a block
    // does not need.
    if (out.contains(QLatin1String("<pre"), Qt::CaseInsensitive)) {
        QString result;
        result.reserve(out.size());
        qsizetype last = 0;
        for (auto it = pre.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // last is the end of the text already copied, so this adds what lies between two
            // blocks. The tail is added after the loop, and a block without a closing tag stays as
            // it was.
            result += QStringView(out).mid(last, m.capturedStart() - last);
            QString inner = m.captured(1);
            // Windows line ends are reduced first, so "a\r\nb" gets one break and no stray
            // carriage return. The breaks must be written out because a div would treat a newline
            // as a space.
            inner.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            inner.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            result += QLatin1String("<div>") + inner + QLatin1String("</div>");
            last = m.capturedEnd();
        }
        result += QStringView(out).mid(last);
        out = std::move(result);
    }
    return out;
}

QString MailBodyView::styleHook(const QString &element, const QTokens &tokens, const QString &fontFamily) {
    if (element == QLatin1String("pre"))
        return QStringLiteral("font-family: %1; white-space: pre-wrap;")
            .arg(fontFamily.isEmpty() ? QStringLiteral("sans-serif") : fontFamily);
    if (element == QLatin1String("a"))
        return QStringLiteral("color: %1;").arg(bodyHex6(QColor::fromRgba(tokens.dark ? kBodyLinkDark : kBodyLinkLight)));
    if (element == QLatin1String("blockquote"))
        return QStringLiteral("border-left: 3px solid %1; margin: 0 0 0 2px; padding-left: 12px;").arg(bodyHex6(tokens.lineStrong));
    // An empty result means the element has no style of its own here.
    return {};
}

QString MailBodyView::baseStyleSheet(const QTokens &tokens, const QString &fontFamily) {
    // The renderer keeps margins but neither padding nor block borders: a
    // quote's text is set in by the three together and its bar is painted.
    return QStringLiteral("body { font-size: 14px; line-height: 160%; color: %1; }\n").arg(bodyHex6(tokens.ink)) +
           QStringLiteral("pre { %1 }\n").arg(styleHook(QStringLiteral("pre"), tokens, fontFamily)) +
           QStringLiteral("a { %1 }\n").arg(styleHook(QStringLiteral("a"), tokens, fontFamily)) +
           QStringLiteral("blockquote { margin: 0 0 0 %1px; }\n").arg(kBodyQuoteMargin + kBodyQuoteBar + kBodyQuotePadding);
}

// Prefixes are compared in lower case, but the address and URL are taken from the trimmed
// original, because paths can be case-sensitive.
MailLink MailBodyView::routeLink(const QString &href) {
    const QString lower = href.trimmed().toLower();
    const QString raw = href.trimmed();
    if (lower.startsWith(QLatin1String("mailto:"))) {
        const QUrl parsed(raw);
        QString address = parsed.isValid() ? parsed.path(QUrl::FullyDecoded) : raw.mid(7);
        // For "mailto:NAME?subject=Hi" QUrl already leaves the query out of the path. This cut
        // serves the raw text used when parsing fails, and an escaped question mark that decoding
        // brought back.
        if (const qsizetype q = address.indexOf(QLatin1Char('?')); q >= 0) address.truncate(q);
        address = address.trimmed();
        // A mailto link without an address goes on to the list below and is treated as an outside
        // link if it parses.
        if (!address.isEmpty()) return {MailLink::Kind::mailto, address, {}};
    }
    for (const char *scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (!lower.startsWith(QLatin1String(scheme))) continue;
        const QUrl url(raw, QUrl::StrictMode);
        if (url.isValid()) return {MailLink::Kind::outside, {}, url};
        // The schemes exclude one another, so after a match that does not parse there is nothing
        // left to try.
        break;
    }
    return {};
}

// ---- the view

MailBodyView::MailBodyView(QString from, QString html, QString text, std::function<void(QString)> onMailto,
                           QWidget *parent)
    : QWidget(parent), from_(std::move(from)), html_(std::move(html)), text_(std::move(text)),
      onMailto_(std::move(onMailto)), prefs_(MailImagePrefs::I()) {
    setObjectName(QStringLiteral("ormail-body"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // Uses what the preferences know at this moment. They may still be loading, so policyChanged
    // is connected before ensureLoaded starts and can turn the pictures on later.
    remote_ = prefs_.allows(from_);
    connect(&prefs_, &MailImagePrefs::changed, this, &MailBodyView::policyChanged);
    framework::detach(prefs_.ensureLoaded(), QStringLiteral("mail image policy"));
}

void MailBodyView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The texts and colours are known once the view sits in the kit's environment.
    placed_ = true;
    // Runs on each show, but rebuild returns early when the same content is already up.
    rebuild();
}

MailBodyView::~MailBodyView() = default;

void MailBodyView::setMessage(QString from, QString html, QString text) {
    // Compared before the moves below overwrite the old values. Pictures allowed for one message
    // must not carry over to the next, so a new sender or HTML asks the preferences again; a
    // change of the text alone does not.
    const bool other = from != from_ || html != html_;
    from_ = std::move(from);
    html_ = std::move(html);
    text_ = std::move(text);
    if (other) remote_ = prefs_.allows(from_);
    rebuild();
}

QString MailBodyView::renderKey() const {
    // The flag is part of the key, so allowing pictures renders the same HTML again.
    return QStringLiteral("%1|%2").arg(qHash(html_)).arg(remote_ ? QStringLiteral("true") : QStringLiteral("false"));
}

void MailBodyView::policyChanged() {
    // Acts in one direction only: a change in the preferences can turn pictures on, but does not
    // take away those already allowed.
    if (remote_ || !prefs_.allows(from_)) return;
    remote_ = true;
    rebuild();
}

void MailBodyView::allowRemote() {
    if (remote_) return;
    remote_ = true;
    rebuild();
}

QCoro::Task<void> MailBodyView::trustSender() {
    QPointer<MailBodyView> self(this);
    // Taken before the wait, since setMessage may replace from_ while the choice is being saved.
    const QString key = MailImagePrefs::normalizeSender(from_);
    // The pictures appear at once. If saving fails, they stay for this message and the toast
    // reports the error.
    allowRemote();
    try {
        co_await prefs_.trust(key);
        // The view may have been deleted during the wait, so self is checked before this is used,
        // here and in the handler.
        if (!self) co_return;
        toast(this, L::of(this).t("q5_img_trusted", {{QStringLiteral("who"), key}}));
    } catch (...) {
        if (!self) co_return;
        const L l = L::of(this);
        toast(this, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

void MailBodyView::openLink(const QUrl &url) {
    const MailLink link = routeLink(url.toString(QUrl::FullyEncoded));
    if (link.kind == MailLink::Kind::mailto) {
        if (onMailto_) onMailto_(link.address);
        return;
    }
    if (link.kind != MailLink::Kind::outside) return;
    // The target is passed as a parameter, which the coroutine keeps in its own frame; a capture
    // would be gone with the temporary lambda once the coroutine suspends.
    framework::detach(
        [](QUrl target) -> QCoro::Task<void> {
            try {
                co_await platform::Launcher::I().openUrl(target);
            } catch (...) {
                // nothing opens; the body stays as it is
            }
        }(link.url),
        QStringLiteral("mail link"));
}

void MailBodyView::rebuild() {
    if (!placed_) return;
    const bool plainOnly = html_.trimmed().isEmpty();
    // The prefix keeps plain text apart from the HTML keys, which begin with a number.
    const QString key = plainOnly ? QStringLiteral("plain|") + text_ : renderKey();
    if (key == shownKey_) return;
    shownKey_ = key;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    // What the previous rendering showed leaves the layout at once.
    auto drop = [this](QWidget *&w) {
        if (!w) return;
        column_->removeWidget(w);
        w->hide();
        // Deleted later because this can run inside the click of a button that sits on the bar
        // being removed.
        w->deleteLater();
        w = nullptr;
    };
    drop(bar_);
    drop(plain_);

    if (plainOnly) {
        // The message changed from HTML to plain text, so the HTML browser has to leave the column
        // as well.
        if (browser_) {
            column_->removeWidget(browser_);
            browser_->hide();
            browser_->deleteLater();
            browser_ = nullptr;
        }
        const QString body = text_.trimmed();
        if (body.isEmpty()) {
            auto *empty = new QLabel(l.t("rd_no_content"));
            empty->setObjectName(QStringLiteral("ormail-body-empty"));
            empty->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: 14px;").arg(cssColor(t.muted)));
            plain_ = empty;
        } else {
            // The same browser class serves plain text for its height fitting. setPlainText shows
            // markup literally.
            auto *view = new MailBodyBrowser;
            view->setObjectName(QStringLiteral("ormail-body-text"));
            view->quoteLine_ = t.lineStrong;
            QFont f = view->font();
            f.setPixelSize(14);
            view->document()->setDefaultFont(f);
            view->setPlainText(body);
            // The formats are merged after setPlainText, which replaces the content they apply to.
            // The line height of 160 matches the one in baseStyleSheet.
            QTextCursor all(view->document());
            all.select(QTextCursor::Document);
            QTextBlockFormat lines;
            lines.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
            all.mergeBlockFormat(lines);
            QTextCharFormat ink;
            ink.setForeground(t.ink);
            all.mergeCharFormat(ink);
            plain_ = view;
        }
        column_->addWidget(plain_);
        return;
    }

    if (!remote_ && hasRemote(html_)) {
        auto *bar = new QFrame;
        bar->setObjectName(QStringLiteral("ormail-body-remote-bar"));
        bar->setStyleSheet(QStringLiteral("#ormail-body-remote-bar { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(cssColor(t.soft), cssColor(t.lineStrong)));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(10);
        // A picture crossed out (not one of the kit's named icons).
        static const QString blocked = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" fill=\"none\" "
            "stroke=\"black\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
            "<path d=\"M2 2l20 20\"/><path d=\"M10.4 5H19a2 2 0 0 1 2 2v8.6\"/><path d=\"M21 19a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5\"/>"
            "<path d=\"M3 15l4.5-4.5L10 13\"/><path d=\"M14.5 9.5l.5-.5 6 6\"/></svg>");
        auto *icon = new QLabel;
        icon->setPixmap(QPixmap::fromImage(tintedSvg(blocked, 18, t.muted, devicePixelRatioF())));
        icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(icon);
        auto *text = new QLabel(l.t("kit_img_blocked"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent; border: none;").arg(cssColor(t.muted)));
        row->addWidget(text, 1);
        const QString buttonCss = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 600; padding: 4px 8px; }")
                                      .arg(cssColor(t.accent));
        auto *show = new QPushButton(l.t("kit_img_show"));
        show->setObjectName(QStringLiteral("q5-img-show"));
        show->setCursor(Qt::PointingHandCursor);
        show->setStyleSheet(buttonCss);
        connect(show, &QPushButton::clicked, this, [this] { allowRemote(); });
        row->addWidget(show);
        // The choice is saved under the normalized sender, so without one only the button for this
        // message is offered.
        if (!MailImagePrefs::normalizeSender(from_).isEmpty()) {
            auto *trust = new QPushButton(l.t("q5_img_trust"));
            trust->setObjectName(QStringLiteral("q5-img-trust"));
            trust->setCursor(Qt::PointingHandCursor);
            trust->setStyleSheet(buttonCss);
            connect(trust, &QPushButton::clicked, this,
                    [this] { framework::detach(trustSender(), QStringLiteral("mail trust sender")); });
            row->addWidget(trust);
        }
        bar_ = bar;
        column_->insertWidget(0, bar_);
    }

    // A fresh renderer for each rendering: nothing it cached for the
    // blocked form carries over.
    if (browser_) {
        column_->removeWidget(browser_);
        browser_->hide();
        browser_->deleteLater();
    }
    browser_ = new MailBodyBrowser;
    connect(browser_, &QTextBrowser::anchorClicked, this, &MailBodyView::openLink);
    column_->addWidget(browser_);
    browser_->quoteLine_ = t.lineStrong;
    // The permission and the style sheet must be set before setHtml: the sheet affects only HTML
    // parsed afterwards, and a picture requested without permission would get the placeholder.
    browser_->setRemoteAllowed(remote_);
    QFont f = font();
    f.setPixelSize(14);
    browser_->document()->setDefaultFont(f);
    browser_->document()->setDefaultStyleSheet(baseStyleSheet(t, f.family()));
    browser_->setHtml(prepareHtml(html_, remote_));
}

} // namespace ormail_kit
