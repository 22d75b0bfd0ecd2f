#pragma once
// A mail and its conversation as a column of cards, one of them open with
// its details, body and attachments; the message actions (archive, spam,
// delete, unread, move, star) and previous/next over the list it came
// from. A full page pops itself (true when something was removed); the
// home's reading pane passes `embedded` and is closed through onClose. The
// state and the requests live in ReaderController.
//
// The bar also carries the reply split button (a plain forward for
// read-only accounts), the AI button and the more menu (share link, print,
// open in the browser); above the cards stand the AI panel (ReaderAi) and
// the reply box; the attachments of the open card go under its body.
//
// Children for widget tests: "ormail-reader-close" / "ormail-reader-back",
// "ormail-reader-archive", "-spam", "-trash", "-unread", "-move", "-star",
// "ormail-reader-pos", "-prev", "-next", "ormail-reader-subject",
// "ormail-reader-count", "ormail-reader-opening", "ormail-reader-error",
// "ormail-reader-list", each card "ormail-card:<key>" with its header
// "ormail-card-head", its "ormail-card-error", its "ormail-card-details"
// toggle and "ormail-card-details-box", the body "body:<key>" and the
// attachments "ormail-attachments"; "ormail-reader-reply", "-reply-more",
// "-forward" (read-only), "-ai", "-more", the panel "ormail-ai-panel" with
// "ormail-ai-close", "ormail-ai-busy", "ormail-ai-error", "ormail-ai-text",
// "ormail-ai-engine", "ormail-ai-copy", "ormail-ai-draft", and the reply box
// "ormail-reply-box" with "ormail-reply-box-reply", "-replyall", "-forward".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/reader_ai.h"
#include "ormail_kit/src/screens/reader_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace ormail_kit {

class MailBodyView;
class QIconButton;

namespace detail {
// Tells a waiting menu call that its menu has closed and its choice, if any, is known.
class MenuClosed : public QObject {
    Q_OBJECT
signals:
    void closed();
};

// A widget that reports a click anywhere on it.
class ReaderTap : public QWidget {
public:
    explicit ReaderTap(std::function<void()> onTap);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<void()> onTap_;
};
} // namespace detail

class ReaderScreen : public KitPage {
    Q_OBJECT
public:
    struct MenuEntry {
        QString value;
        QString icon;
        QString label;
        bool marked = false;  // an empty value is a divider
    };

    ReaderScreen(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows = {},
                 std::optional<int> index = {}, bool embedded = false, std::function<void(bool)> onClose = {},
                 QWidget *parent = nullptr);
    ~ReaderScreen() override;

    const MailRow &row() const { return c_->row(); }
    const QString &folder() const { return c_->folder(); }
    const std::optional<std::vector<MailRow>> &rows() const { return c_->rows(); }
    const std::optional<int> index() const { return index_; }
    bool embedded() const { return embedded_; }
    // The message the actions act on (none while loading or after a failure).
    const std::optional<MailMessage> &message() const { return c_->msg(); }
    ReaderController &controller() const { return *c_; }
    ReaderAi &ai() const { return *ai_; }
    // The body view of the open card, if it shows one.
    MailBodyView *openBody() const { return body_; }
    // Whether the signed-in account may only read.
    static bool readOnly();

    // Leaves: the pane's onClose, else a pop (true when changed, no result otherwise).
    void _exit(bool changed = false);
    // A popup menu under `anchor`: the chosen value, none when dismissed or the anchor is gone.
    QCoro::Task<std::optional<QString>> _menuAt(QWidget *anchor, std::vector<MenuEntry> entries);
    QCoro::Task<void> _trash();
    QCoro::Task<void> _moveMenu();

    // AI: the menu of the AI button, the reply instruction dialog (none when cancelled).
    QCoro::Task<void> _aiMenu();
    QCoro::Task<std::optional<QString>> _aiReplyPrompt();
    // The open message to the composer; answers once the composer closed.
    QCoro::Task<void> _compose(ComposeMode mode, std::optional<QString> aiDraft = {});
    QCoro::Task<void> _replyMenu();
    QCoro::Task<void> _moreMenu();
    QCoro::Task<void> _openInBrowser();
    QCoro::Task<void> _printShare();
    // The share-link dialog; answers when it closed.
    QCoro::Task<void> _shareLink();
    // Whether remote content shows for `m` (the open body's choice, else the policy).
    bool remoteAllowed(const MailMessage &m) const;

protected:
    void localise(const L &l) override;

private:
    void buildBar();
    void render();
    QWidget *content();
    QWidget *card(const MailRow &row, int rowCount);
    QWidget *cardBody(const QString &cardKey);
    QWidget *detailsBlock(const QString &cardKey, const MailMessage &m);
    void updateBar();
    void onMailto(const QString &address);
    void buildOutActions(QHBoxLayout *actions);
    QWidget *aiPanel();
    QWidget *replyBox();

    ReaderController *c_ = nullptr;
    ReaderAi *ai_ = nullptr;
    std::optional<int> index_;
    bool embedded_;
    std::function<void(bool)> onClose_;
    bool ready_ = false;  // localise ran: the texts are known
    bool exited_ = false;

    QWidget *bar_ = nullptr;
    QHBoxLayout *navBox_ = nullptr;
    QWidget *nav_ = nullptr;
    std::vector<QWidget *> actions_;
    QIconButton *star_ = nullptr;
    QWidget *move_ = nullptr;
    QWidget *aiButton_ = nullptr;
    QWidget *more_ = nullptr;
    QWidget *replyMore_ = nullptr;
    std::vector<QWidget *> outActions_;  // enabled once a message is open
    QWidget *readOnlyBanner_ = nullptr;
    QVBoxLayout *contentBox_ = nullptr;
    QWidget *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    MailBodyView *body_ = nullptr;
    QString bodyKey_;
    QPointer<QWidget> attachments_;  // the open card's attachments
    QString attachmentsKey_;
    QString turning_;  // the card whose details were just opened or closed
};

} // namespace ormail_kit
