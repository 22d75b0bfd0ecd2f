#pragma once
// One announcement as the back office sends it, and the views both the
// announcements grid and the detail sheet show: the body as plain text
// (annPlain), the scope tag, the seen-by row and the sheet itself (scope,
// title, author, the content in the chosen language, the attachment, expiry,
// the responsible people, who has seen it, the web link). The sheet sends no
// request; marking read is the screen's.
//
// Children for widget tests: "ann-sheet", "ann-sheet-handle", "ann-sheet-head", "ann-sheet-close", the language
// chips "ann-lang-<lang>", "ann-sheet-title", "ann-sheet-author", the blocks
// "ann-block-text" and "ann-block-image", "ann-attachment",
// "ann-sheet-expires", "ann-sheet-responsible", "ann-sheet-secondary",
// "ann-seen-by" with "ann-seen-summary", "ann-viewers", "ann-sheet-web".

#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

// The body's HTML as plain text: line-break tags and paragraph ends become
// line breaks, other tags go, five entities are read, runs of three or more
// line breaks become two, and the ends are trimmed.
QString annPlain(const QString &html);
// The card's excerpt: annPlain with every run of white space as one blank.
QString annExcerpt(const QString &html);
// 1 below 700, 2 below 1100, else 3.
int annGridColumns(int width);
// Whether a status label is shown: not when it looks like a key ("awaiting_review").
bool annStatusShown(const QString &status);
// "3/10", or the server's summary with %1$d and %2$d put in.
QString annSeenSummary(qint64 readers, qint64 audience, const Json &labels);
// The label of `key` in `labels` when it is non-empty text, else tr of the three texts.
QString annLabel(const Json &labels, const char *key, const char *pt, const char *ja, const char *en);
// Indigo for individual announcements, sky blue for the others.
QColor annScopeColor(bool individual);
// The maps of a list value.
QList<Json> annMaps(const Json &value);

// "Seen by:", the first `maxAvatars` viewers and the summary.
class AnnSeenBy : public QWidget {
    Q_OBJECT
public:
    AnnSeenBy(const Json &viewers, qint64 readers, qint64 audience, const Json &labels, int maxAvatars,
              QWidget *parent = nullptr);
};

class AnnouncementDetailSheet : public QWidget {
    Q_OBJECT
public:
    // The fully rounded scope pill.
    class ScopeTag : public QWidget {
    public:
        ScopeTag(bool individual, const QString &label, QWidget *parent = nullptr);
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent *event) override;

    private:
        QColor color_;
        QString label_;
    };

    // The share of the available height the sheet takes: at first, and the
    // least and most a drag of its handle or head row leaves it at.
    static constexpr double kOpenExtent = 0.92;
    static constexpr double kMinExtent = 0.50;
    static constexpr double kMaxExtent = 0.97;
    // How far one notch of the wheel moves the sheet while it follows the content.
    static constexpr int kWheelPixels = 40;

    AnnouncementDetailSheet(Json item, Json labels, QWidget *parent = nullptr);
    // Whether the handle, the head row and the scrolling content resize the
    // sheet (a bottom sheet does; the dialog of a wide window keeps its height).
    void setDraggable(bool draggable) { draggable_ = draggable; }
    bool draggable() const { return draggable_; }
    // The share of the available height taken now; setting it keeps it within the least and the most.
    double extent() const { return extent_; }
    void setExtent(double extent);
    // The room the page it is shown in leaves for its card (the window's height before it is shown).
    int availableHeight() const;
    // The announcement anew (its read state and reader count changed); keeps the language.
    void setItem(Json item);
    const Json &item() const { return item_; }
    // The chosen language (none when there are no translations).
    const QString &lang() const { return lang_; }
    void setLang(const QString &lang);
    // The title and blocks shown now.
    QString shownTitle() const;
    QList<Json> shownBlocks() const;
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString lb(const char *key, const char *pt, const char *ja, const char *en) const;
    void applyExtent();
    // The card and the page around the sheet once it is shown (none before).
    QWidget *card() const;
    QWidget *page() const;
    void openViewer(const QString &url, const QString &name);

    Json item_;
    Json labels_;
    QList<Json> langs_;
    QString lang_;
    QVBoxLayout *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *head_ = nullptr;  // the scope tag and the close button
    bool draggable_ = false;
    double extent_ = kOpenExtent;
    // A drag of the handle: where it started (global y) and the extent then.
    std::optional<double> dragFromY_;
    double dragFromExtent_ = kOpenExtent;
    QPointer<QWidget> watchedPage_;
};

} // namespace zelto
