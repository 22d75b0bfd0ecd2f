#pragma once
// The help wiki's screens: the guide's index (tabs, search, filters, release
// notes) and a topic page, the image view that reads the client's image files
// first, the zoom view, and how a host opens them.
//
// Children for widget tests: "orvane_wiki_search", "orvane_wiki_tab_" + tab,
// "orvane_wiki_filter_screen" / "_role" / "_platform" / "_clear",
// "orvane_wiki_topic_" + slug, "orvane_wiki_offline", "orvane_wiki_lang_fallback",
// "orvane_wiki_error" with "orvane_wiki_retry", "orvane_wiki_busy",
// "orvane_wiki_empty", "orvane_wiki_results", "orvane_wiki_group",
// "orvane_wiki_release", "orvane_wiki_news_pill", "orvane_wiki_topic_body"
// with "orvane_wiki_block_h" / "_li" / "_note" / "_img" / "_p".

#include "orvane_wiki/controller.h"
#include "orvane_wiki/model.h"
#include "orvane_wiki/strings.h"

#include "framework/clock.h"

#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvane_wiki {

// `view` with the wiki's button sizes: push buttons at least 48 by 40, with no
// maximum. Returns `view`.
QWidget *wikiThemed(QWidget *view);

// An image from the client's file cache, else straight from the network.
class WikiImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Contain, Cover };
    enum class Shown { Loading, File, Network, Failed };

    // `placeholder` (owned) stands in while loading and when the image cannot be shown.
    WikiImage(OrvaneWiki wiki, const QString &url, Fit fit, Qt::Alignment alignment, QWidget *placeholder = nullptr,
              QWidget *parent = nullptr);

    QString url() const { return url_; }
    // Looks the image up again, only when the address changes.
    void setUrl(const QString &url);
    Shown shown() const { return shown_; }
    // The largest height the view asks for (none by default).
    void setMaxImageHeight(int px) { maxImageHeight_ = px; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The lookup ended (with an image or without).
    void settled();
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> lookUp(int generation);
    void show(Shown shown);

    OrvaneWiki wiki_;
    QString url_;
    Fit fit_;
    Qt::Alignment alignment_;
    QWidget *placeholder_ = nullptr;
    QWidget *loadingBox_ = nullptr;
    QWidget *failedBox_ = nullptr;
    QImage image_;
    Shown shown_ = Shown::Loading;
    int generation_ = 0;
    int maxImageHeight_ = 0;
};

// Pushes the zoom view of an image over the current page.
QCoro::Task<QVariant> wikiZoom(QWidget *context, QString url, OrvaneWiki wiki, WikiStrings s);

class OrvaneWikiTopicScreen : public QWidget {
    Q_OBJECT
public:
    // `card` heads the page while the topic loads.
    OrvaneWikiTopicScreen(OrvaneWiki wiki, QString slug, WikiTopicCard card, QWidget *parent = nullptr);

    const std::optional<WikiTopic> &topic() const { return topic_; }
    bool offline() const { return offline_; }
    bool failed() const { return error_; }
    bool loading() const { return loading_; }

signals:
    void loadFinished();

private:
    QCoro::Task<void> load();
    void render();
    QWidget *block(const WikiBlock &b);

    OrvaneWiki wiki_;
    QString slug_;
    WikiTopicCard card_;
    WikiStrings s_;
    std::optional<WikiTopic> topic_;
    bool offline_ = false;
    bool error_ = false;
    bool loading_ = true;
    QStackedWidget *pages_ = nullptr;
    QScrollArea *body_ = nullptr;
};

class OrvaneWikiScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneWikiScreen(OrvaneWiki wiki, QWidget *parent = nullptr);
    ~OrvaneWikiScreen() override;

    QString currentTab() const;
    void setCurrentTab(const QString &tab);
    const std::optional<WikiIndex> &index() const { return index_; }
    const std::optional<QList<WikiTopicCard>> &results() const { return results_; }
    bool searching() const { return searching_; }
    bool offline() const { return offline_; }
    bool failed() const { return error_; }
    QString screenFilter() const { return screen_; }
    QString roleFilter() const { return role_; }
    QString platformFilter() const { return platform_; }
    // Sets a filter ("screen", "role" or "platform") as its menu does.
    void setFilter(const QString &which, const QString &value);
    void clearFilters();
    // Reloads the index (the refresh gesture, F5).
    void refresh();
    // The slugs of the tiles the body shows now, in order.
    QStringList shownSlugs() const;

signals:
    void loadFinished();
    void searchFinished();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runSearch();
    void onQuery(const QString &text);
    void endSearchMode();
    void render();
    void renderTabs();
    void renderFilters();
    void renderBody();
    QWidget *tabPage(const QString &tab);
    QWidget *newsList();
    QWidget *tile(const WikiTopicCard &card, bool showTab);
    QWidget *emptyView(const QString &text, int height);

    OrvaneWiki wiki_;
    WikiStrings s_;
    QString tab_ = QStringLiteral("start");
    framework::Timer debounce_;
    std::optional<WikiIndex> index_;
    bool offline_ = false;
    bool error_ = false;
    QString screen_, role_, platform_;
    std::optional<QList<WikiTopicCard>> results_;
    bool searching_ = false;
    int loadGeneration_ = 0;
    int searchGeneration_ = 0;

    QLineEdit *query_ = nullptr;
    QWidget *tabBar_ = nullptr;
    QWidget *filterBar_ = nullptr;
    QWidget *offlineBanner_ = nullptr;
    QWidget *langBanner_ = nullptr;
    QVBoxLayout *bodyHolder_ = nullptr;
    QWidget *body_ = nullptr;
};

// How a host opens the guide (and the guide a topic) on the navigator of
// `context` (the root navigator when it has none). The task ends when the page goes.
struct OrvaneWikiNav {
    static QCoro::Task<QVariant> open(OrvaneWiki wiki, QWidget *context);
    static QCoro::Task<QVariant> openTopic(OrvaneWiki wiki, QWidget *context, QString slug, WikiTopicCard card);
};

} // namespace orvane_wiki
