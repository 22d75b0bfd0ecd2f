#pragma once
// The composer's body field: a QTextEdit over a RichBodyController. Every
// change of the field's text goes to the controller as the text before and
// after (so the per-character styles follow by the common prefix and suffix,
// whatever Qt reports about the change), and the controller's styles and
// links are shown as character formats, on the changed part only while
// typing. The input method's pre-edit text is not part of the document until
// it is committed, so nothing styles it halfway. Pasted text comes in plain.

#include "ormail_kit/src/core/rich_body.h"

#include <QCoro/QCoroTask>

#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <vector>

namespace ormail_kit {

class RichBodyEditor : public QTextEdit {
    Q_OBJECT
public:
    // `controller` is not owned and must outlive the editor.
    explicit RichBodyEditor(RichBodyController *controller, QWidget *parent = nullptr);

    RichBodyController *controller() const { return controller_; }
    // The document's text with line feeds between paragraphs (what the controller holds).
    QString documentText() const;

private:
    void onContentsChange(int position, int removed, int added);
    // Replaces `gone` units at `at` of docText_ by `part`.
    void applyEdit(int at, int gone, const QString &part);
    void forgetSpare();
    void onContentsChanged();
    void onCursorChanged();
    void onControllerChanged();
    void render(int start, int end);
    // Every character of [start, end) already has `format`.
    bool shows(int start, int end, const QTextCharFormat &format) const;
    QTextCharFormat formatOf(int flags, const QString &link) const;

    RichBodyController *controller_;
    QString docText_;         // the document's text as the controller reads it, kept up to date by each change
    // The buffer of an earlier text and the edits made since: once the
    // controller has let go of it, the next edit is made there in place, so a
    // key in a long body copies no whole text.
    struct Edit {
        int at = 0;
        int gone = 0;
        QString part;
    };
    QString spare_;
    std::vector<Edit> sinceSpare_;
    bool spareValid_ = false;
    RichRange qtChange_;      // what the document says the last edit touched
    bool textPending_ = false;  // the document changed, contentsChanged has not come yet
    bool feeding_ = false;    // the editor is telling the controller
    bool rendering_ = false;  // the editor is applying formats or replacing its text
    int reports_ = 0;         // contentsChange reports since the last contentsChanged
    struct {
        int position = 0;
        int removed = 0;
        int added = 0;
    } hint_;                  // the first report, handed to the controller when it is the only one
};

// One button of the formatting row: its label (or an icon of size 15 in its
// place) drawn bold, italic or underlined as asked, on a 34 x 30 area with
// rounded corners; highlighted while active.
class FmtBtn : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };
    FmtBtn(QString label, QString tooltip, std::optional<QString> icon, std::function<void()> action, Look look,
           QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }
    const QString &label() const { return label_; }
    QSize sizeHint() const override { return {34, 30}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString label_;
    std::optional<QString> icon_;
    std::function<void()> action_;
    Look look_;
    bool active_ = false;
};

// The formatting row over a body: B, I and U (active as styleAtCursor has
// them), a divider, bulleted and numbered list, link and clear formatting.
// The link button runs `onLink`. No keys are bound: the buttons are the way in.
// Children: "ormail-compose-fmt-bold", "-italic", "-underline", "-ul", "-ol", "-link", "-clear".
class RichBodyToolbar : public QWidget {
    Q_OBJECT
public:
    struct Tooltips {
        QString bold, italic, underline, bulleted, numbered, link, clear;
    };
    // `controller` is not owned and must outlive the row.
    RichBodyToolbar(RichBodyController *controller, std::function<void()> onLink, QWidget *parent = nullptr);
    void setTooltips(const Tooltips &tips);
    // Reads styleAtCursor once and marks B, I and U.
    void refresh();
    FmtBtn *button(const QString &name) const;

private:
    RichBodyController *controller_;
    FmtBtn *bold_ = nullptr;
    FmtBtn *italic_ = nullptr;
    FmtBtn *underline_ = nullptr;
    std::vector<FmtBtn *> all_;
};

// The address a link dialog's answer stands for: none for an empty or the
// untouched "https://" answer, "https://" put in front of one without the
// plain or secure web scheme (in any case).
std::optional<QString> linkAddressOf(const std::optional<QString> &answer);

struct LinkDialogTexts {
    QString title, label, cancel, ok;
};
// Asks for a web address over `context`'s window, the field holding
// "https://" and focused; the text when Insert or Return closed it, none
// otherwise. Check the caller is still there after awaiting.
// Children: "ormail-link-dialog" (the dialog), "-field", "-cancel", "-ok".
QCoro::Task<std::optional<QString>> askLinkAddress(QWidget *context, LinkDialogTexts texts);

} // namespace ormail_kit
