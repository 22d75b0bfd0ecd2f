/*
 * Shows and edits the translation settings of one conversation. The sheet keeps no copy of the
 * settings as members: rebuild() reads them from TranslationPrefs and creates all the rows anew. A
 * tap fills a ConvTranslationChange with what it alters and hands it to save(), which runs apart
 * from the sheet; the display follows when the store announces a change and rebuild() runs again.
 * The frame, scroll area and body layout are made once, and only the content inside them is
 * replaced.
 */
#include "zelto/screens/chat_room/conversation_translation.h"

#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {
namespace {

constexpr char32_t kConvTrTranslate = 0xe0fe;   // languages
constexpr char32_t kConvTrSquareCheck = 0xe559;
constexpr char32_t kConvTrSquare = 0xe167;
constexpr char32_t kConvTrCircleDot = 0xe345;
constexpr char32_t kConvTrCircle = 0xe076;

// The order here is the order of the chips in both language rows, and the codes also end their
// object names. The target row puts an empty code in front of these.
const char *const kConvTrLangs[] = {"ja", "pt", "en"};

// The codes lie in Unicode's private use area, where an ordinary font has no agreed symbol, so the
// label needs the icon font to show anything meaningful.
QLabel *convTrGlyph(char32_t code, const QString &color, int size, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(code), parent);
    l->setFont(lucideFont(size));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

QLabel *convTrCaption(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kitFont(11, QFont::DemiBold, 0.6));
    l->setStyleSheet(QStringLiteral("color: #64748B;"));
    return l;
}

// A row that runs `onTap` when clicked.
class TapRow : public QWidget {
public:
    TapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // The labels inside a row ignore mouse events, so Qt passes a release on them up to the row,
    // with the position translated into its coordinates.
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release outside the row, after dragging away, is not a tap. The call comes last
        // because it can lead to rebuild(), which retires this very row.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The look is fixed by `selected` at creation. A click does not restyle the chip; the new choice
// appears when rebuild() makes new chips from the stored settings.
QPushButton *convTrChip(const QString &name, const QString &label, bool selected, std::function<void()> onTap, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 14px; "
                                               "padding: 5px 12px; font-size: 12px; font-weight: 600; }")
                              : QStringLiteral("QPushButton { background: #F1F5F9; color: #475569; border: none; border-radius: 14px; "
                                               "padding: 5px 12px; font-size: 12px; }"));
    // `onTap` is called without a check, so it must not be empty: an empty std::function throws.
    // With the button as context, the connection ends with it.
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

} // namespace

// Languages are named in their own script whatever the interface language is. Any other code,
// including the empty one of the target row, yields "My language". AutoSendStrip uses this for its
// label too.
QString trLangName(const QString &code) {
    if (code == u"ja") return QStringLiteral("日本語");
    if (code == u"en") return QStringLiteral("English");
    if (code == u"pt") return QStringLiteral("Português");
    return zelto::tr("Meu idioma", "自分の言語", "My language");
}

ConvTranslationSheet::ConvTranslationSheet(qint64 conversationId, QString suggestedSendLang, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), suggestedSendLang_(std::move(suggestedSendLang)) {
    setObjectName(QStringLiteral("conv-translation-sheet"));
    setMinimumWidth(340);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    // This layout stays for the sheet's lifetime; rebuild() puts each new content widget into it
    // and takes the parent for that widget from it.
    body_ = new QVBoxLayout(inner);
    body_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    // The listener ignores what has changed and redraws everything, since the rows depend on the
    // global default as well as on this conversation.
    TranslationPrefs::I().changes().listen(this, [this](const auto &) { rebuild(); });
    rebuild();
}

ConvTranslationSheet::~ConvTranslationSheet() = default;

QSize ConvTranslationSheet::sizeHint() const { return scrolledSheetSize(this, scroll_, 520); }

// The id and the change travel as coroutine parameters and `this` is not used inside, so a save
// goes on even if the sheet is closed meanwhile. Success is silent here; a refusal comes back as
// text and is shown as a toast. The rows need no rollback then, as they were drawn from stored
// values.
void ConvTranslationSheet::save(ConvTranslationChange change) {
    framework::detach(
        [](qint64 id, ConvTranslationChange change) -> QCoro::Task<void> {
            auto saving = TranslationPrefs::I().saveConversation(id, std::move(change));
            const std::optional<QString> refusal = co_await std::move(saving);
            if (refusal) toast(*refusal);
        }(conversationId_, std::move(change)),
        QStringLiteral("conversation translation"));
}

void ConvTranslationSheet::rebuild() {
    // There is no earlier content on the first call, which the constructor makes.
    if (content_) retireWidget(content_);
    auto *content = new QWidget(body_->parentWidget());
    content_ = content;
    // A snapshot for this pass: all rows are drawn from the same values, and the send row's
    // callback keeps a copy of it.
    const ConvTranslation conv = TranslationPrefs::I().of(conversationId_);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 18, 20, 20);
    col->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(convTrGlyph(kConvTrTranslate, QStringLiteral("#0D6EFD"), 20, content));
    auto *title = new QLabel(zelto::tr("Tradução desta conversa", "この会話の翻訳", "Translation for this conversation"), content);
    title->setObjectName(QStringLiteral("conv-tr-title"));
    title->setFont(kitFont(16, QFont::DemiBold));
    head->addWidget(title, 1);
    col->addLayout(head);
    col->addSpacing(6);

    col->addWidget(convTrCaption(zelto::tr("TRADUÇÃO AUTOMÁTICA", "自動翻訳", "AUTOMATIC TRANSLATION"), content));
    // The row states what the default currently means, so the user sees the effect of following it
    // without leaving the sheet.
    const QString followDefault = TranslationPrefs::I().globalAuto()
                                      ? zelto::tr("Seguir o padrão (ligado)", "標準に従う（オン）", "Follow default (on)")
                                      : zelto::tr("Seguir o padrão (desligado)", "標準に従う（オフ）", "Follow default (off)");
    // The first string of each pair is the stored mode and also the end of the row's object name,
    // so it must not be translated; only the second is shown.
    const QList<QPair<QString, QString>> modes{{QStringLiteral("global"), followDefault},
                                               {QStringLiteral("always"), zelto::tr("Sempre", "常に翻訳", "Always")},
                                               {QStringLiteral("never"), zelto::tr("Nunca", "翻訳しない", "Never")}};
    // Callbacks hold this guarded pointer instead of `this` and do nothing once the sheet is gone.
    QPointer<ConvTranslationSheet> self(this);
    for (const auto &entry : modes) {
        const QString mode = entry.first;
        const QString label = entry.second;
        const bool on = conv.autoMode == mode;
        auto *row = new TapRow([self, mode] {
            if (!self) return;
            // Only the field this row stands for is filled in; the language and send settings are
            // left out of the change.
            ConvTranslationChange c;
            c.autoMode = mode;
            self->save(std::move(c));
        }, content);
        row->setObjectName(QStringLiteral("conv-tr-auto-") + mode);
        row->setProperty("selected", on);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(2, 6, 2, 6);
        line->setSpacing(10);
        line->addWidget(convTrGlyph(on ? kConvTrCircleDot : kConvTrCircle, on ? QStringLiteral("#0D6EFD") : QStringLiteral("#94A3B8"), 18, row));
        auto *text = new QLabel(label, row);
        text->setObjectName(QStringLiteral("conv-tr-auto-label"));
        text->setFont(kitFont(14));
        line->addWidget(text, 1);
        col->addWidget(row);
    }
    col->addSpacing(6);

    col->addWidget(convTrCaption(zelto::tr("TRADUZIR PARA", "翻訳先", "TRANSLATE TO"), content));
    auto *targets = new QWidget(content);
    auto *flow = new ChipFlowLayout(targets, 8);
    // The empty code comes first and stands for "My language". It equals an empty conv.targetLang,
    // so that chip is selected while no language has been chosen.
    QStringList targetCodes{QString()};
    for (const char *c : kConvTrLangs) targetCodes << QLatin1String(c);
    for (const QString &code : std::as_const(targetCodes))
        flow->addWidget(convTrChip(QStringLiteral("conv-tr-target-") + code, trLangName(code), conv.targetLang == code, [self, code] {
            if (!self) return;
            ConvTranslationChange c;
            c.targetLang = code;
            self->save(std::move(c));
        }, targets));
    col->addWidget(targets);
    col->addSpacing(4);

    auto *rule = new QFrame(content);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    col->addWidget(rule);

    const QString suggested = suggestedSendLang_;
    auto *send = new TapRow([self, conv, suggested] {
        if (!self) return;
        ConvTranslationChange c;
        // Toggles from the value that was drawn, so the tap does what the visible check box
        // suggests.
        c.sendAuto = !conv.sendAuto;
        // Switching on without a stored language also saves the suggestion, so that sending has a
        // target: with sendLang empty and "pt" suggested, one tap stores both sendAuto = true and
        // "pt". A language chosen earlier, say "en", is left alone, and switching off does not
        // touch it.
        if (!conv.sendAuto && conv.sendLang.isEmpty() && !suggested.isEmpty()) c.sendLang = suggested;
        self->save(std::move(c));
    }, content);
    send->setObjectName(QStringLiteral("conv-tr-send-auto"));
    send->setProperty("selected", conv.sendAuto);
    auto *sendLine = new QHBoxLayout(send);
    sendLine->setContentsMargins(2, 8, 2, 8);
    sendLine->setSpacing(10);
    sendLine->addWidget(convTrGlyph(conv.sendAuto ? kConvTrSquareCheck : kConvTrSquare,
                                    conv.sendAuto ? QStringLiteral("#0D6EFD") : QStringLiteral("#94A3B8"), 20, send),
                        0, Qt::AlignTop);
    auto *sendTexts = new QVBoxLayout;
    sendTexts->setSpacing(2);
    auto *sendTitle = new QLabel(zelto::tr("Traduzir o que eu envio", "送信するメッセージを翻訳", "Translate what I send"), send);
    sendTitle->setFont(kitFont(14, QFont::Medium));
    sendTexts->addWidget(sendTitle);
    auto *sendNote = new QLabel(zelto::tr("Antes de enviar aparece a prévia da tradução; você ainda pode mandar o original.",
                                          "送信前に翻訳のプレビューが表示されます。原文のまま送ることもできます。",
                                          "You see a preview of the translation before sending, and can still send the original."),
                                send);
    sendNote->setWordWrap(true);
    sendNote->setFont(kitFont(12));
    sendNote->setStyleSheet(QStringLiteral("color: #64748B;"));
    sendTexts->addWidget(sendNote);
    sendLine->addLayout(sendTexts, 1);
    col->addWidget(send);

    // The language row exists only while sending is translated; toggling the box brings it in or
    // removes it through a rebuild.
    if (conv.sendAuto) {
        auto *sendRow = new QWidget(content);
        sendRow->setObjectName(QStringLiteral("conv-tr-send-row"));
        auto *line = new QHBoxLayout(sendRow);
        line->setContentsMargins(32, 0, 0, 0);
        line->setSpacing(8);
        auto *label = new QLabel(zelto::tr("Enviar em", "送信言語", "Send in"), sendRow);
        label->setFont(kitFont(12, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color: #475569;"));
        line->addWidget(label);
        // The suggestion is merely displayed as selected here and is stored only by a tap. If it
        // is empty too, no chip is selected.
        const QString shown = conv.sendLang.isEmpty() ? suggested : conv.sendLang;
        for (const char *c : kConvTrLangs) {
            const QString code = QLatin1String(c);
            line->addWidget(convTrChip(QStringLiteral("conv-tr-send-") + code, trLangName(code), shown == code, [self, code] {
                if (!self) return;
                ConvTranslationChange change;
                change.sendLang = code;
                self->save(std::move(change));
            }, sendRow));
        }
        line->addStretch(1);
        col->addWidget(sendRow);
    }
    // Takes up the spare height at the bottom, so the rows stay together at the top.
    col->addStretch(1);
    body_->addWidget(content);
    content->show();  // at once, not on the next pass of the event loop: no frame without the sheet's body
}

// Completes when the sheet is closed. Its result is not used, because each tap has already been
// handed to save(). Without a context nothing opens.
QCoro::Task<void> showConversationTranslation(QWidget *context, qint64 conversationId, QString suggestedSendLang) {
    if (!context) co_return;
    auto shown = showAdaptiveSheet(context, [conversationId, suggestedSendLang] {
        return new ConvTranslationSheet(conversationId, suggestedSendLang);
    });
    co_await std::move(shown);
}

} // namespace zelto
