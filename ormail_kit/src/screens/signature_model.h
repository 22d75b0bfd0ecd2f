#pragma once
// What the signature editor keeps while the user edits: the writable
// mailboxes, the choice per mailbox (the default signature, one of its own,
// none), the default and own texts as edited so far, the five templates
// filled from the profile, the edits the visual-mode buttons make on the
// HTML source, and the one settings patch a save sends. No widgets here: the
// page lays this out and forwards taps and edits to it.

#include "ormail_kit/src/core/brand.h"
#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/l10n/l.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace ormail_kit {

// The choice for one mailbox, in the order the mode switch shows them.
enum class SigMode { useDefault, own, none };

struct SigTemplate {
    QString html;
    QString name;
};

// The five ready-made templates for `box` (empty: the default signature),
// filled from the settings and the signed-in user, in the brand's colours.
std::vector<SigTemplate> signatureTemplates(const L &l, const Settings &settings, const std::optional<Me> &me,
                                            const QString &box, const Brand &brand);

// An edit of the HTML source: the new text and where the cursor lands.
struct SourceEdit {
    QString text;
    int cursor = 0;
};
// The edits of the visual-mode buttons on `text` with the selection from
// `start` to `end` (either order; a negative end counts as the text's end).
SourceEdit sigWrap(const QString &text, int start, int end, const QString &open, const QString &close);
SourceEdit sigInsert(const QString &text, int start, int end, const QString &html);
// A link to `url` around the selection, or with the address as its text when nothing is selected.
SourceEdit sigLink(const QString &text, int start, int end, const QString &url);
SourceEdit sigImage(const QString &text, int start, int end, const QString &url);
// The selection (the whole text when nothing is selected) as plain text, line feeds as "<br>".
SourceEdit sigClearFormat(const QString &text, int start, int end);
// What an address dialog answered: the trimmed text; none for empty or the untouched "https://".
std::optional<QString> sigUrlAnswer(const QString &typed);

class SignatureState {
public:
    SignatureState(Settings settings, const std::optional<Me> &me);

    const Settings &settings() const { return settings_; }
    // The writable mailboxes (trimmed, lower case, once each, in order).
    const QStringList &boxes() const { return boxes_; }
    // The mailbox being edited; empty for the default signature.
    const QString &box() const { return box_; }
    SigMode mode(const QString &box) const;
    const QString &defaultText() const { return defaultText_; }
    // The own text of `box` as edited so far (kept while another mode is chosen).
    QString ownText(const QString &box) const;
    int picked() const { return picked_; }
    void setPicked(int index) { picked_ = index; }
    // The default signature, or a mailbox with a signature of its own.
    bool editing() const;
    // What the editor holds for `box` while it is edited.
    QString textFor(const QString &box) const;

    // Every change of the editor's text.
    void onEdit(const QString &editorText);
    // A mailbox chip (empty: the default); the editor's new text, none when nothing changed.
    std::optional<QString> pickBox(const QString &box);
    // A segment of the mode switch; the editor's new text, none when nothing changed.
    std::optional<QString> pickMode(SigMode mode);
    // The HTML the preview shows.
    QString previewHtml(const QString &editorText) const;
    // Only what differs from the settings: "signature" and "mailboxSignatures"
    // (null: use the default, "": none); an empty object when nothing changed.
    Json savePatch() const;

private:
    Settings settings_;
    QStringList boxes_;
    QString box_;
    QString defaultText_;
    std::map<QString, SigMode> modes_;
    std::map<QString, QString> ownTexts_;
    int picked_ = -1;
};

} // namespace ormail_kit
