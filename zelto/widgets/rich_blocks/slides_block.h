#pragma once
// The slides block: pages with a title, a text, bullets and a picture in a
// 260 px area of the message, with previous and next, a counter, dots and a
// button that opens the same slides on a full-screen page. The page shown is
// kept in the column's states; the full-screen page hands its last page back.

#include "zelto/widgets/rich_blocks/rich_look.h"

#include "framework/tween.h"

#include <QCoro/QCoroTask>

class QLabel;
class QToolButton;

namespace zelto::rich {

// One slide at a scale of 1.0 (compact, in the message) or 1.25 (full screen).
struct SlideView {
    static constexpr qreal kSideBySideWidth = 520;
    // The bullets shown: non-empty texts, the first twelve.
    static QStringList bullets(const Json &slide);
    static RichLook layout(const RichContext &ctx, const Json &slide, bool compact, qreal height);
};

struct RichSlidesBlock {
    static constexpr int kMaxSlides = 30, kMaxDots = 12;
    static constexpr qreal kPageHeight = 260;
    static constexpr qint64 kSlideMs = 260;
    // The slides used: each element as a map, the first thirty.
    static std::vector<Json> slides(const Json &block);
    static RichLook layout(const RichContext &ctx, const Json &block);
    // Goes to `page` (clamped): a slide over 260 ms, or a jump when motion is reduced or `jump`.
    static void go(RichBlockStates &states, const QString &key, int page, int count, bool jump);
    // The pager's position (pages from the first, fractional while sliding).
    static qreal position(const RichSlidesState &state);
};

// The full-screen page of a deck. Closing it (the close button, Escape, the
// back button) pops it with the page it shows. Object names: "rich-slides-fs",
// "rich-slides-fs-close", "rich-slides-fs-prev", "rich-slides-fs-next", "rich-slides-fs-counter".
class SlidesFullscreen : public QWidget {
    Q_OBJECT
public:
    SlidesFullscreen(std::vector<Json> slides, int start, QString title, BubbleImages *images, QWidget *parent = nullptr);
    int page() const { return page_; }
    // Slides to the page before or after (always animated here).
    void go(int page);
    void closePage();
    bool sliding() const { return tween_.running(); }
    // Opens the page over `context` and answers with the page it closed on (none without a navigator).
    static QCoro::Task<std::optional<int>> open(QWidget *context, std::vector<Json> slides, int start, QString title,
                                                BubbleImages *images);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    std::vector<Json> slides_;
    int page_ = 0;
    int from_ = 0;
    RichLookView *pager_ = nullptr;
    QLabel *counter_ = nullptr;
    QToolButton *prev_ = nullptr;
    QToolButton *next_ = nullptr;
    framework::Tween tween_;
    std::shared_ptr<int> shown_ = std::make_shared<int>(0);  // the page, read back if the page is taken off another way
};

} // namespace zelto::rich
