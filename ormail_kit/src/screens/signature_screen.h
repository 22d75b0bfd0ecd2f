#pragma once
// The signature editor: the default signature for all mailboxes and, with
// two or more writable mailboxes, per mailbox the default, an own signature
// or none; five templates, a visual mode whose buttons write tags into the
// HTML source and an HTML mode on the same plain-text editor, a preview that
// follows the editor 420 ms after the last change, and one Save that sends
// only what changed. Pushed with the current settings; it closes with the
// editor's text after a save.
//
// Children for widget tests: "k5-sig-box-<address>" / "k5-sig-box-default"
// (the mailbox chips), "k5-sig-mode" (its segments "k5-sig-mode-0..2"),
// "ormail-sig-tpl-0..4", "ormail-sig-htmlmode" (segments "…-0", "…-1"),
// "ormail-sig-toolbar" with "ormail-sig-bold", "-italic", "-underline",
// "-link", "-image", "-clear"; "ormail-sig-editor", "ormail-sig-preview",
// "ormail-sig-save"; the address dialog "ormail-sig-url" with its field
// "ormail-sig-url-field" and "ormail-sig-url-ok" / "-cancel".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/signature_model.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

struct QTokens;

// A row of labelled segments, one selected; a tap calls back with its index.
class SegControl : public QWidget {
    Q_OBJECT
public:
    SegControl(const QString &name, QStringList labels, int selected, std::function<void(int)> onTap, const QTokens &tokens,
               QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return selected_; }

private:
    std::vector<QPushButton *> buttons_;
    int selected_ = 0;
    QColor accent_, card_, ink_, line_;
};

class SignatureScreen : public KitPage {
    Q_OBJECT
public:
    static constexpr framework::Duration kPreviewDelay{420};

    explicit SignatureScreen(Settings settings, std::optional<MailApi> api = {}, QWidget *parent = nullptr);
    ~SignatureScreen() override;

    const SignatureState &state() const { return state_; }
    bool htmlMode() const { return htmlMode_; }
    bool saving() const { return saving_; }
    QPlainTextEdit *editor() const { return editor_; }
    // The text the preview box shows now.
    QString previewText() const;

    void pickBox(const QString &box);
    void pickMode(SigMode mode);
    void setHtmlMode(bool html);
    QCoro::Task<void> useTemplate(int index);
    // The visual-mode buttons.
    void wrap(const QString &open, const QString &close);
    void insert(const QString &html);
    QCoro::Task<void> link();
    QCoro::Task<void> image();
    void clearFormat();
    QCoro::Task<void> save();

protected:
    void localise(const L &l) override;

private:
    void build(const L &l);
    void rebuild();
    void setEditorText(const QString &text);
    void applyEdit(const SourceEdit &edit);
    void schedulePreview();
    void paintPreview();
    QCoro::Task<std::optional<QString>> askUrl(QString title, QString label);

    SignatureState state_;
    std::optional<MailApi> api_;
    bool htmlMode_ = false;
    bool saving_ = false;
    bool settingText_ = false;
    framework::Timer previewTimer_;
    QPlainTextEdit *editor_ = nullptr;
    QWidget *pickerBox_ = nullptr;
    QWidget *chips_ = nullptr;
    QWidget *modeBox_ = nullptr;
    SegControl *modeSeg_ = nullptr;
    QLabel *modeHint_ = nullptr;
    QWidget *editBox_ = nullptr;
    QHBoxLayout *cards_ = nullptr;
    SegControl *htmlSeg_ = nullptr;
    QWidget *toolbar_ = nullptr;
    QLabel *visualHint_ = nullptr;
    QLabel *preview_ = nullptr;
    QPushButton *save_ = nullptr;
    QWidget *saveRing_ = nullptr;
};

} // namespace ormail_kit
