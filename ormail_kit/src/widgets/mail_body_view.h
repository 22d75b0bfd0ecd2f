#pragma once
// One message body: its HTML when it has one, else its plain text. The
// HTML is outside input. It is shown by a QTextBrowser that never runs
// anything and never navigates; its resource loader reads only inline
// "data:" images and, once remote content is allowed for this message, http
// and https images fetched without cookies and without the service's
// token. Stylesheets, local files, relative and any other addresses load
// nothing, whatever the markup says. While remote content is not allowed,
// a bar offers to show it for this message or to trust the sender.
//
// Children for widget tests: "ormail-body-html" (the MailBodyBrowser),
// "ormail-body-text", "ormail-body-empty", "ormail-body-remote-bar",
// "q5-img-show", "q5-img-trust".

#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QNetworkAccessManager;
class QVBoxLayout;

namespace ormail_kit {

struct QTokens;
class MailImagePrefs;

// Where a tapped link goes.
struct MailLink {
    enum class Kind { none, mailto, outside };
    Kind kind = Kind::none;
    QString address;  // mailto: the bare address
    QUrl url;         // outside: what the system opens

    bool operator==(const MailLink &) const = default;
};

// The browser that shows a prepared body; see the file comment for what it loads.
class MailBodyBrowser : public QTextBrowser {
    Q_OBJECT
public:
    // Largest inline image and largest fetched image, in bytes.
    static constexpr qsizetype kMaxImageBytes = 8 * 1024 * 1024;
    // Fetches running at once.
    static constexpr int kMaxFetches = 6;
    // Inline and fetched images are drawn at most this many pixels wide.
    static constexpr int kMaxImageWidth = 1600;

    explicit MailBodyBrowser(QWidget *parent = nullptr);
    ~MailBodyBrowser() override;

    // Whether http(s) images of this body may be fetched.
    void setRemoteAllowed(bool allowed) { remote_ = allowed; }
    bool remoteAllowed() const { return remote_; }
    // Every network address the loader started a fetch for, in order.
    const std::vector<QUrl> &fetched() const { return fetched_; }
    // Every resource the document asked for, as "<type> <address>".
    const QStringList &asked() const { return asked_; }
    // The height the whole document needs at the current width.
    int contentHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch(const QUrl &url);
    void startFetches();
    void startFetch(const QUrl &url);
    void relayoutSoon();
    void fitHeight();

    bool remote_ = false;
    bool relayoutQueued_ = false;
    std::vector<QUrl> fetched_;
    QStringList asked_;
    std::map<QUrl, QImage> images_;  // fetched, by address
    std::set<QUrl> pending_;
    std::deque<QUrl> queue_;
    int inFlight_ = 0;
    std::unique_ptr<QNetworkAccessManager> net_;
    QColor quoteLine_;

    friend class MailBodyView;
};

class MailBodyView : public QWidget {
    Q_OBJECT
public:
    MailBodyView(QString from, QString html, QString text, std::function<void(QString)> onMailto,
                 QWidget *parent = nullptr);
    ~MailBodyView() override;

    // New parameters from the host; a different html or sender decides remote content anew.
    void setMessage(QString from, QString html, QString text);

    // An image tag whose src begins with http: or https: (group 1: the tag
    // up to the attribute, 2: the quote, 3: the scheme).
    static const QRegularExpression &remoteSrc();
    // A CSS url() whose argument begins with http: or https:.
    static const QRegularExpression &remoteCss();
    static bool hasRemote(const QString &html);
    // The HTML as the renderer gets it: remote sources and CSS urls disarmed
    // unless `remote`, "font-family: inherit" removed, pre blocks turned into
    // divs with line breaks.
    static QString prepareHtml(const QString &html, bool remote);
    // The extra CSS declarations of `element` ("pre", "a", "blockquote"); empty for the others.
    static QString styleHook(const QString &element, const QTokens &tokens, const QString &fontFamily);
    // The renderer's default style sheet: the base text and every hooked element.
    static QString baseStyleSheet(const QTokens &tokens, const QString &fontFamily);
    // What a tap on `href` does.
    static MailLink routeLink(const QString &href);

    bool remote() const { return remote_; }
    MailBodyBrowser *browser() const { return browser_; }
    // The identity of the rendering: the hash of the raw html, "|" and the remote flag.
    QString renderKey() const;

    // The bar's two buttons.
    void allowRemote();
    QCoro::Task<void> trustSender();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void policyChanged();
    void openLink(const QUrl &url);

    QString from_;
    QString html_;
    QString text_;
    std::function<void(QString)> onMailto_;
    MailImagePrefs &prefs_;
    bool remote_ = false;
    bool placed_ = false;
    QString shownKey_;
    QVBoxLayout *column_ = nullptr;
    QWidget *bar_ = nullptr;
    QWidget *plain_ = nullptr;
    MailBodyBrowser *browser_ = nullptr;
};

} // namespace ormail_kit
