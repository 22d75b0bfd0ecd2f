/*
 * Holds the signature editor's logic without widgets: it fills ready-made HTML templates, edits
 * HTML source around a selection, and tracks the texts and modes per mailbox. The source edits are
 * pure functions that return the new text with a cursor position and leave the state alone.
 * SignatureState starts from the stored settings; picks change what is being edited, and onEdit
 * files the editor's text under that target. At the end savePatch compares the state with the
 * untouched settings, so settings_ has to stay as loaded for the comparison to mean anything.
 */
#include "ormail_kit/src/screens/signature_model.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"

#include <algorithm>

namespace ormail_kit {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");
const QString kDash = QStringLiteral(" \u2014 ");

// `text` when `first` is not empty, else nothing.
QString when(const QString &first, const QString &text) { return first.isEmpty() ? QString() : text; }

// HexRgb leaves out the alpha channel, giving the "#rrggbb" form for the inline styles.
QString colour(const QColor &c) { return c.name(QColor::HexRgb).toLower(); }

// A normalised selection: 0 <= start <= end <= text size, which the edits rely on when they cut
// the text.
struct Span {
    int start = 0;
    int end = 0;
};

// Negative values are replaced before clamping, then the ends are put in order. For a text of 10
// characters, (7, 3) becomes {3, 7}, (4, 50) becomes {4, 10} and (-1, -1) becomes {10, 10}, an
// insertion at the end.
Span span(const QString &text, int start, int end) {
    const int size = int(text.size());
    if (start < 0) start = size;
    if (end < 0) end = size;
    start = std::min(start, size);
    end = std::min(end, size);
    return {std::min(start, end), std::max(start, end)};
}

} // namespace

// The order of the results matters: the page uses the index as the picked template and in the
// card's object name. Profile values are escaped once up front, so the pieces below can be joined
// as HTML.
std::vector<SigTemplate> signatureTemplates(const L &l, const Settings &settings, const std::optional<Me> &me,
                                            const QString &box, const Brand &brand) {
    QString address = box;
    if (address.isEmpty()) address = settings.email;
    if (address.isEmpty() && me) address = me->email;
    QString shown = settings.displayName;
    if (shown.isEmpty()) shown = address.section(QLatin1Char('@'), 0, 0);
    const QString name = escapeHtml(shown);
    const QString mail = escapeHtml(address);
    const QString phone = escapeHtml(settings.phone);
    const QString company = escapeHtml(settings.company);
    const QString job = escapeHtml(settings.jobTitle);
    const QString accent = colour(brand.accent);
    const QString ink = colour(brand.accentInk);
    const QString arial = QStringLiteral("font-family:Arial,sans-serif;font-size:13px");

    std::vector<SigTemplate> out;
    // arg() runs on the literal before the profile values are appended, so a "%1" inside a name
    // stays as typed. The same holds for the templates below.
    out.push_back({QStringLiteral("<div style=\"%1;color:#202124\"><b>").arg(arial) + name + QStringLiteral("</b><br>") + mail +
                       QStringLiteral("</div>"),
                   l.t("app_sig_tpl_min")});
    // The company is nested inside the job's part: "Dev" and "Acme" give one line "Dev · Acme",
    // and without a job that whole line is left out.
    out.push_back({QStringLiteral("<table style=\"%1;color:#202124\"><tr><td style=\"border-left:3px solid ").arg(arial) + accent +
                       QStringLiteral(";padding-left:12px\"><b style=\"font-size:15px\">") + name + QStringLiteral("</b><br>") +
                       when(job, job + when(company, kDot + company) + QStringLiteral("<br>")) + QStringLiteral("<a href=\"mailto:") +
                       mail + QStringLiteral("\" style=\"color:") + ink + QStringLiteral(";text-decoration:none\">") + mail +
                       QStringLiteral("</a>") + when(phone, QStringLiteral("<br>") + phone) + QStringLiteral("</td></tr></table>"),
                   l.t("app_sig_tpl_corp")});
    out.push_back({QStringLiteral("<div style=\"%1;color:#202124\"><b>").arg(arial) + name + QStringLiteral("</b>") +
                       when(job, kDash + job) + QStringLiteral("<br>") + when(company, company + QStringLiteral("<br>")) + mail +
                       when(phone, kDot + phone) + QStringLiteral("</div>"),
                   l.t("app_sig_tpl_job")});
    out.push_back({QStringLiteral("<div style=\"%1\"><span style=\"display:inline-block;background:").arg(arial) + accent +
                       QStringLiteral(";color:#fff;padding:2px 10px;border-radius:12px;font-weight:600\">") + name +
                       QStringLiteral("</span><div style=\"margin-top:6px;color:#5f6368\">") + when(job, job + QStringLiteral("<br>")) +
                       mail + when(phone, kDot + phone) + QStringLiteral("</div></div>"),
                   l.t("app_sig_tpl_badge")});
    out.push_back({QStringLiteral("<div style=\"font-family:Georgia,serif;font-size:13px;color:#202124\">") +
                       escapeHtml(l.t("app_sig_regards")) + QStringLiteral("<br><b>") + name + QStringLiteral("</b>") +
                       when(company, QStringLiteral("<br>") + company) + QStringLiteral("<br>") + mail + QStringLiteral("</div>"),
                   l.t("app_sig_tpl_kind")});
    return out;
}

// The cursor lands before the closing tag, so typing goes on inside it. Wrapping 3 to 6 of "Hi
// Ana" in "<b>" gives "Hi <b>Ana</b>" with the cursor at 3 + 3 + 3 = 9.
SourceEdit sigWrap(const QString &text, int start, int end, const QString &open, const QString &close) {
    const Span s = span(text, start, end);
    const QString selected = text.mid(s.start, s.end - s.start);
    return {text.left(s.start) + open + selected + close + text.mid(s.end), int(s.start + open.size() + selected.size())};
}

// Replaces the selection and puts the cursor after the new piece. An empty selection makes it a
// plain insertion.
SourceEdit sigInsert(const QString &text, int start, int end, const QString &html) {
    const Span s = span(text, start, end);
    return {text.left(s.start) + html + text.mid(s.end), int(s.start + html.size())};
}

// The cursor differs by branch: inside the link when a selection was wrapped, after "</a>" when
// the address itself was inserted.
SourceEdit sigLink(const QString &text, int start, int end, const QString &url) {
    const Span s = span(text, start, end);
    const QString open = QStringLiteral("<a href=\"") + escapeHtml(url) + QStringLiteral("\">");
    if (s.end > s.start) return sigWrap(text, s.start, s.end, open, QStringLiteral("</a>"));
    return sigInsert(text, s.start, s.end, open + escapeHtml(url) + QStringLiteral("</a>"));
}

SourceEdit sigImage(const QString &text, int start, int end, const QString &url) {
    return sigInsert(text, start, end,
                     QStringLiteral("<img src=\"") + escapeHtml(url) + QStringLiteral("\" style=\"max-width:200px;height:auto\">"));
}

SourceEdit sigClearFormat(const QString &text, int start, int end) {
    Span s = span(text, start, end);
    // An empty selection widens to the whole text; otherwise sigInsert leaves everything outside
    // the selection as it was.
    if (s.end == s.start) s = {0, int(text.size())};
    QString plain = htmlToText(text.mid(s.start, s.end - s.start));
    plain.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return sigInsert(text, s.start, s.end, plain);
}

std::optional<QString> sigUrlAnswer(const QString &typed) {
    const QString url = typed.trimmed();
    if (url.isEmpty() || url == QLatin1String("https://")) return std::nullopt;
    return url;
}

SignatureState::SignatureState(Settings settings, const std::optional<Me> &me) : settings_(std::move(settings)) {
    if (me)
        for (const QString &account : me->accounts) {
            const QString box = account.trimmed().toLower();
            if (box.isEmpty() || me->readOnlyAccounts.contains(box) || boxes_.contains(box)) continue;
            boxes_ << box;
        }
    defaultText_ = settings_.signature;
    for (const QString &box : boxes_) {
        const auto it = settings_.mailboxSignatures.find(box);
        // The stored map encodes three choices: no entry means the default, an empty text means
        // none, and other text is the mailbox's own. savePatch writes the same encoding back.
        if (it == settings_.mailboxSignatures.end()) modes_[box] = SigMode::useDefault;
        else modes_[box] = it->second.isEmpty() ? SigMode::none : SigMode::own;
        ownTexts_[box] = it == settings_.mailboxSignatures.end() ? QString() : it->second;
    }
}

// The empty box has no entry and reads as useDefault, which lets the page ask for the default
// chip's mode too.
SigMode SignatureState::mode(const QString &box) const {
    const auto it = modes_.find(box);
    return it == modes_.end() ? SigMode::useDefault : it->second;
}

QString SignatureState::ownText(const QString &box) const {
    const auto it = ownTexts_.find(box);
    return it == ownTexts_.end() ? QString() : it->second;
}

bool SignatureState::editing() const { return box_.isEmpty() || mode(box_) == SigMode::own; }

QString SignatureState::textFor(const QString &box) const { return box.isEmpty() ? defaultText_ : ownText(box); }

// In the other two modes the text is dropped. The page empties the editor when such a mode is
// chosen, and this keeps that from erasing the own text.
void SignatureState::onEdit(const QString &editorText) {
    if (box_.isEmpty()) defaultText_ = editorText;
    else if (mode(box_) == SigMode::own) ownTexts_[box_] = editorText;
}

// An unknown mailbox is refused like the current one. The picked template is forgotten because it
// was applied to the previous target. A mailbox without an editor gives an empty text, not none,
// so the page still redraws.
std::optional<QString> SignatureState::pickBox(const QString &box) {
    if (box == box_ || (!box.isEmpty() && !boxes_.contains(box))) return std::nullopt;
    box_ = box;
    picked_ = -1;
    return editing() ? textFor(box) : QString();
}

std::optional<QString> SignatureState::pickMode(SigMode mode) {
    if (box_.isEmpty() || this->mode(box_) == mode) return std::nullopt;
    modes_[box_] = mode;
    return mode == SigMode::own ? ownText(box_) : QString();
}

// A mailbox on the default previews the default as edited so far, saved or not.
QString SignatureState::previewHtml(const QString &editorText) const {
    if (!box_.isEmpty() && mode(box_) == SigMode::none) return {};
    if (!box_.isEmpty() && mode(box_) == SigMode::useDefault) return defaultText_.trimmed();
    return editorText.trimmed();
}

Json SignatureState::savePatch() const {
    Json patch = Json::object();
    if (defaultText_ != settings_.signature) patch["signature"] = defaultText_.toStdString();
    Json boxes = Json::object();
    for (const QString &box : boxes_) {
        Json value;  // null: the default
        if (mode(box) == SigMode::none) value = "";
        else if (mode(box) == SigMode::own) value = ownText(box).toStdString();
        // A missing entry compares as null, so a mailbox left on the default adds nothing. Going
        // from a stored "Bye" to the default sends null, to none sends "". An own signature with
        // empty text also sends "" and therefore reads as none next time.
        const auto it = settings_.mailboxSignatures.find(box);
        const Json before = it == settings_.mailboxSignatures.end() ? Json() : Json(it->second.toStdString());
        if (value != before) boxes[box.toStdString()] = value;
    }
    if (!boxes.empty()) patch["mailboxSignatures"] = boxes;
    return patch;
}

} // namespace ormail_kit
