/*
 * Shows a story's text in a scroll area with a translate button and an error line below it. The
 * constructor builds the widgets once; after that rebuild() derives what they show from the story,
 * the fetched translation and the three flags, so a change of state must be followed by a call to
 * it. toggle() either flips between two texts already at hand or starts one request, whose result
 * comes back through the same fields. The owner hears through a callback when a request starts and
 * ends.
 */
#include "zelto/screens/stories/story_caption.h"

#include "zelto/api/stories_api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/l10n/app_lang.h"

#include "framework/task.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

StoryCaptionLabels StoryCaptionLabels::of(const QString &code) {
    if (code == u"pt")
        return {QStringLiteral("Traduzir"), QStringLiteral("Ver original"), QStringLiteral("Ver tradução"), QStringLiteral("Traduzindo…"),
                QStringLiteral("Não foi possível traduzir. Tente novamente.")};
    if (code == u"ja")
        return {QStringLiteral("翻訳"), QStringLiteral("原文を表示"), QStringLiteral("翻訳を表示"), QStringLiteral("翻訳中…"),
                QStringLiteral("翻訳できませんでした。もう一度お試しください。")};
    if (code == u"tl")
        return {QStringLiteral("Isalin"), QStringLiteral("Ipakita ang orihinal"), QStringLiteral("Ipakita ang salin"),
                QStringLiteral("Isinasalin…"), QStringLiteral("Hindi maisalin. Subukan muli.")};
    if (code == u"zh")
        return {QStringLiteral("翻译"), QStringLiteral("显示原文"), QStringLiteral("显示译文"), QStringLiteral("正在翻译…"),
                QStringLiteral("无法翻译。请重试。")};
    if (code == u"vi")
        return {QStringLiteral("Dịch"), QStringLiteral("Hiện bản gốc"), QStringLiteral("Hiện bản dịch"), QStringLiteral("Đang dịch…"),
                QStringLiteral("Không thể dịch. Hãy thử lại.")};
    if (code == u"es")
        return {QStringLiteral("Traducir"), QStringLiteral("Ver original"), QStringLiteral("Ver traducción"), QStringLiteral("Traduciendo…"),
                QStringLiteral("No se pudo traducir. Inténtalo de nuevo.")};
    return {QStringLiteral("Translate"), QStringLiteral("Show original"), QStringLiteral("Show translation"), QStringLiteral("Translating…"),
            QStringLiteral("Could not translate. Try again.")};
}

// Only the part before the first separator counts, so "zh-Hant" and "zh_CN" both become "zh" and
// compare equal. An empty code stays empty.
QString StoryCaption::languageOf(const QString &code) {
    QString lang = code.toLower().replace(u'_', u'-').section(u'-', 0, 0);
    return lang == u"jp" ? QStringLiteral("ja") : lang;
}

// The order of the checks matters: a translation already at hand keeps the toggle even on my own
// story, since it is needed to flip back. Without one, my own stories get no toggle, and another's
// gets it when its language is unknown or differs from the app's; "pt_BR" under "pt" counts as the
// same.
bool StoryCaption::offersToggle(const StoryItem &story, bool mine, const QString &code, bool fetched) {
    if (story.text().isEmpty() || story.textI18n()) return false;
    if (story.translated() || fetched) return true;
    if (mine || story.mine()) return false;
    const QString lang = story.textLang();
    return lang.isEmpty() || languageOf(lang) != languageOf(code);
}

StoryCaption::StoryCaption(StoryItemPtr story, bool mine, StoryTextStyle style, std::function<void(bool)> onBusy, QWidget *parent)
    : QWidget(parent), story_(std::move(story)), mine_(mine), style_(std::move(style)), onBusy_(std::move(onBusy)) {
    setObjectName(QStringLiteral("story-caption"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // a click on the caption leaves the keys to the viewer
    // The inner widget is stretched to the viewport, which gives the alignment and the stretch
    // below room to place a short text; a longer one grows past it and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    const bool textStory = story_->kind() == u"text";
    column->setAlignment(textStory ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignBottom);
    // Takes up the free height above the box, so a caption on a picture or video sits at the
    // bottom edge.
    if (!textStory) column->addStretch(1);

    box_ = new QWidget(inner);
    box_->setObjectName(QStringLiteral("story-caption-box"));
    if (!textStory) {
        box_->setAttribute(Qt::WA_StyledBackground);
        box_->setStyleSheet(QStringLiteral("#story-caption-box { background: rgba(0,0,0,115); border-radius: 10px; }"));
    }
    auto *boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(textStory ? 0 : 12, textStory ? 0 : 8, textStory ? 0 : 12, textStory ? 0 : 8);
    boxLayout->setSpacing(4);
    text_ = new QLabel(box_);
    text_->setObjectName(QStringLiteral("story-caption-text"));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    // Needed for the line height and colour set in rebuild(), and the reason the story's text has
    // to be escaped there.
    text_->setTextFormat(Qt::RichText);
    text_->setFont(style_.font);
    boxLayout->addWidget(text_);
    toggle_ = new QPushButton(box_);
    toggle_->setObjectName(QStringLiteral("story-translate"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFocusPolicy(Qt::NoFocus);
    toggle_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 12px; "
                                          "text-decoration: underline; } QPushButton:disabled { color: rgba(255,255,255,160); }"));
    connect(toggle_, &QPushButton::clicked, this, [this] { toggle(); });
    boxLayout->addWidget(toggle_, 0, Qt::AlignHCenter);
    error_ = new QLabel(box_);
    error_->setObjectName(QStringLiteral("story-translation-error"));
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    boxLayout->addWidget(error_);
    // The texts take no input: a press on them is the viewer's (a tap or a hold).
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    error_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(box_, 0, Qt::AlignHCenter);
    if (textStory) column->addStretch(0);
    scroll->setWidget(inner);
    rebuild();
}

QString StoryCaption::shownText() const {
    // A story the server had already translated carries its source in "text_original". For one
    // translated here on request, text() itself is still the original, hence the fallback.
    if (showOriginal_) return story_->story().contains("text_original") ? story_->textOriginal() : story_->text();
    return translation_ ? *translation_ : story_->text();
}

void StoryCaption::rebuild() {
    const StoryCaptionLabels labels = StoryCaptionLabels::of(AppLang::current());
    // Escaping comes before the line breaks are turned into tags; the other way round the tags
    // would be escaped too and show as text.
    const QString html = shownText().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // The line height goes in as a percentage, so 1.3 becomes 130%. The story's text is filled in
    // by the last arg() call, so a "%1" typed by its author stays as written.
    text_->setText(QStringLiteral("<div style=\"line-height:%1%; color:%2;\">%3</div>")
                       .arg(qRound(style_.lineHeight * 100))
                       .arg(style_.color.name(QColor::HexArgb), html));
    // Either source of a translation makes the button a flip between texts; without one it offers
    // to ask for it. While busy, the progress label wins over both.
    const bool hasTranslation = story_->translated() || translation_.has_value();
    const bool offered = offersToggle(*story_, mine_, AppLang::current(), translation_.has_value());
    toggle_->setVisible(offered);
    toggle_->setEnabled(!busy_);
    toggle_->setText(busy_ ? labels.busy
                     : hasTranslation ? (showOriginal_ ? labels.showTranslation : labels.showOriginal)
                                      : labels.translate);
    error_->setVisible(failed_);
    error_->setText(labels.failure);
}

void StoryCaption::toggle() {
    if (busy_) return;
    // With a translation at hand a click only flips the view, and no request is sent.
    if (story_->translated() || translation_) {
        showOriginal_ = !showOriginal_;
        rebuild();
        return;
    }
    const QString target = AppLang::current();
    busy_ = true;
    // Clears the error of an earlier try, so the line disappears while the new request runs.
    failed_ = false;
    rebuild();
    if (onBusy_) onBusy_(true);
    QPointer<StoryCaption> self(this);
    // The coroutine gets its values as parameters, which are copied into its frame. Lambda
    // captures would be gone once this statement ends, while the request is still waiting.
    framework::detach(
        [](QPointer<StoryCaption> self, qint64 id, QString target) -> QCoro::Task<void> {
            std::optional<QString> got;
            try {
                auto asking = StoriesApi::translate(id, target);
                const Json reply = co_await std::move(asking);
                // Only an explicit boolean false in "ok" is a refusal; a reply without that field
                // is still judged by its text.
                const bool refused = reply.contains("ok") && reply["ok"].is_boolean() && !reply["ok"].get<bool>();
                if (!refused && reply.contains("translated_text") && reply["translated_text"].is_string()) {
                    const QString text = QString::fromStdString(reply["translated_text"].get<std::string>());
                    // A blank translation leaves `got` empty, as do a refusal, a missing field and
                    // an exception, so all of them end in the one failure branch below.
                    if (!text.trimmed().isEmpty()) got = text;
                }
            } catch (...) {
            }
            // The caption may have been deleted during the wait. Then no member may be touched,
            // and the busy callback isn't called either.
            if (!self) co_return;
            if (got) {
                self->translation_ = got;
                self->showOriginal_ = false;
            } else {
                self->failed_ = true;
            }
            // Busy is cleared before rebuild(), which otherwise would leave the button disabled
            // with its progress label. The callback runs last, when the caption's own state is
            // settled.
            self->busy_ = false;
            self->rebuild();
            if (self->onBusy_) self->onBusy_(false);
        }(self, story_->id(), target),
        QStringLiteral("story translate"));
}

} // namespace zelto
