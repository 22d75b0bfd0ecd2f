#pragma once
// The action block: one card for an action an assistant prepared or carried
// out (an e-mail, a task, a report, ...): its kind's icon, its state chip, a
// title, a summary, up to eight label/value rows, the e-mail concerned and
// buttons to a web link and an app link. Also the pieces other blocks reuse:
// the e-mail card, the small button, and openInApp.

#include "zelto/widgets/rich_blocks/rich_look.h"

#include <QCoro/QCoroTask>

namespace zelto::rich {

// The line-icon glyph of an action's kind (the generic one for any other kind).
char32_t actionIcon(const QString &kind);
// Shows "Could not open the link.".
void toastFailed();
// Plain text of an e-mail's HTML body: scripts and styles dropped, breaks and
// block ends as line breaks, list items as "• ", tags removed, a few entities decoded.
QString htmlToPlain(const QString &html);

// How openInApp treats an address.
enum class LinkRoute {
    Ignored,   // no address
    DeepLink,  // the application's own link: handled inside
    External,  // the system's opener: web, mail and phone links, and the scheme of another
               // application (no in-app browser exists here)
    Refused,   // a scheme that reaches files or runs script (file, data, javascript, smb, ftp,
               // search-ms, ...) or a local path: the failure toast
};
LinkRoute linkRoute(const QString &address);
// Opens a link of a rich block (text links, link and action blocks, the 3D
// viewer button) by its route; the failure toast when no application takes
// it. Never fails.
QCoro::Task<void> openInApp(QString address);

// The small button of the action, file and poster blocks: icon, label, and
// the accent fill when `primary`. Without an action a tap does nothing.
struct RichSmallButton {
    static RichLook layout(const RichContext &ctx, char32_t icon, const QString &label, bool primary, const QString &id,
                           RichAction action);
};

// One e-mail: header lines, subject, plain body (with `collapsible`, cut after
// six lines behind "Show all"), attachment chips. Identity "rich-email-card".
class RichEmailCard : public RichLookView {
    Q_OBJECT
public:
    static constexpr int kCollapsedLines = 6;
    // The card at ctx.width; the expanded state is ctx.states' entry for ctx.key.
    static RichLook layout(const RichContext &ctx, const Json &email, bool collapsible);

    // The card as a view of its own (the document preview), keeping its own state.
    explicit RichEmailCard(Json email, bool collapsible, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RichContext contextAt(int width) const;
    Json email_;
    bool collapsible_;
    std::shared_ptr<RichBlockStates> states_;
};

struct RichActionBlock {
    static constexpr int kMaxFields = 8;
    static RichLook layout(const RichContext &ctx, const Json &block);
    // The rows shown: the maps whose label or value is not empty, the first eight.
    static QList<QPair<QString, QString>> fields(const Json &block);
};

} // namespace zelto::rich
