/*
 * Shows the form for a new business card and saves it. The constructor lays out one editor per
 * entry of partnerNewFields; each text change goes through PartnerCreateForm::setText into form_,
 * and refresh then redraws what depends on it: the status chips, the two save controls and the
 * error banner. Nothing watches form_, so a change shows only once refresh runs. Both save
 * controls lead to save(), which sends the trimmed fields. It then either hands over to the new
 * card's detail through openSaved or returns to the form, with a message unless the sign-in was
 * the cause.
 */
#include "zelto/screens/partners/partner_create_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/partners/partner_detail_screen.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

// The order here is the order of the form, of the Enter key's steps and of the fields sent. Each
// formKey is also the key in PartnerCreateForm::values and the tail of the editor's object name,
// so it must be unique. The list is built on the first call and lives until the program ends, so
// the reference stays valid.
const QList<PartnerNewField> &partnerNewFields() {
    static const QList<PartnerNewField> fields{
        {"partners_field_contact", "name", 0xe19f, "text", false},
        {"partners_field_company", "company_name", 0xe1cc, "text", false},
        {"partners_field_kana", "name_kana", 0xe17f, "text", false},
        {"partners_field_department", "department", 0xe290, "text", false},
        {"partners_field_title", "job_title", 0xe062, "text", false},
        {"partners_field_phone", "phone", 0xe133, "phone", false},
        {"partners_field_mobile", "mobile", 0xe163, "phone", false},
        {"partners_field_email", "email", 0xe10f, "email", false},
        {"partners_field_website", "website", 0xe0e8, "url", false},
        {"partners_field_business", "business", 0xe062, "text", false},
        {"quenda_field_category", "category", 0xe0d7, "text", false},
        {"quenda_field_tags", "tags", 0xe35c, "text", false},
        {"quenda_field_postal", "postal", 0xe0ef, "text", false},
        {"partners_field_area", "address", 0xe111, "text", false},
        {"partners_field_observations", "observations", 0xe0cc, "multiline", true},
    };
    return fields;
}

// Stores the text as typed and tests only its trimmed form: " Ana " is kept with its spaces, while
// a text of spaces alone removes the key, so an emptied field leaves nothing behind to send.
void PartnerCreateForm::setText(const QString &key, const QString &text) {
    if (text.trimmed().isEmpty()) values.remove(key);
    else values[key] = text;
}

// QMap::value gives an empty string for a missing key, so an untouched field counts as blank. The
// trim repeats setText's test because values is a public member and can be filled without it.
bool PartnerCreateForm::hasIdentity() const {
    return !values.value(QStringLiteral("name")).trimmed().isEmpty() ||
           !values.value(QStringLiteral("company_name")).trimmed().isEmpty();
}

// Walks partnerNewFields rather than the map, because a QMap would give its keys in sorted order,
// with address before name. A key in values that the list doesn't know is left out.
PartnersApi::Fields PartnerCreateForm::fieldsToSend() const {
    PartnersApi::Fields out;
    for (const PartnerNewField &f : partnerNewFields()) {
        const QString key = QString::fromLatin1(f.formKey);
        const QString value = values.value(key).trimmed();
        if (!value.isEmpty()) out << qMakePair(key, value);
    }
    return out;
}

namespace {

constexpr char32_t kCreateSaveGlyph = 0xe14d;  // Lucide "save"
const QColor kCreateBlue{0x0A, 0x58, 0xCA};

QLabel *createLabel(const QString &text, int px, QFont::Weight weight, const QColor &color, const QString &name) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(kitFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    return label;
}

} // namespace

PartnerCreateScreen::PartnerCreateScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("partner-create"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The holder goes into the bar once and stays; refresh only swaps what is inside its row.
    barAction_ = new QWidget;
    barActionRow_ = new QVBoxLayout(barAction_);
    barActionRow_->setContentsMargins(0, 0, 0, 0);
    bar_ = new QAppBar(s(QStringLiteral("partners_add_title")), {barAction_}, this);
    bar_->setObjectName(QStringLiteral("partner-create-bar"));
    column->addWidget(bar_);
    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bannerSlot_);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    auto *form = new QVBoxLayout(page);
    form->setContentsMargins(16, 12, 16, 32);
    form->setSpacing(4);
    auto *hint = createLabel(s(QStringLiteral("partners_add_hint")), 12, QFont::Normal, palette::kSlateLight,
                             QStringLiteral("partner-create-hint"));
    hint->setWordWrap(true);
    form->addWidget(hint);
    form->addSpacing(8);
    auto *status = new FilterChips({{QStringLiteral("published"), s(QStringLiteral("quenda_publish"))},
                                    {QStringLiteral("draft"), s(QStringLiteral("quenda_save_draft"))}},
                                   QStringLiteral("published"), [this](const QString &value) {
                                       // The choice changes only the status sent and the button's
                                       // wording; a draft needs a contact or a company just as a
                                       // published card does.
                                       form_.draft = value == u"draft";
                                       refresh();
                                   });
    status->setObjectName(QStringLiteral("partner-create-status"));
    form->addWidget(status);
    QList<QWidget *> editors;
    for (const PartnerNewField &f : partnerNewFields()) {
        const QString key = QString::fromLatin1(f.formKey);
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(6);
        auto *icon = new QLabel(lucideGlyph(f.icon));
        icon->setFont(lucideFont(13));
        icon->setStyleSheet(QStringLiteral("color:#94A3B8;"));
        labelRow->addWidget(icon);
        labelRow->addWidget(createLabel(s(QString::fromLatin1(f.labelKey)), 12, QFont::Medium, palette::kSlateLight,
                                        QStringLiteral("partner-new-label-") + key));
        // Both get the star although one of them is enough: hasIdentity accepts either.
        if (key == u"name" || key == u"company_name")
            labelRow->addWidget(createLabel(QStringLiteral(" *"), 12, QFont::Bold, QColor(0xDC, 0x26, 0x26),
                                            QStringLiteral("partner-new-required")));
        labelRow->addStretch(1);
        form->addSpacing(6);
        form->addLayout(labelRow);
        if (f.multiline) {
            auto *edit = new QPlainTextEdit;
            edit->setObjectName(QStringLiteral("partner-new-") + key);
            edit->setFont(kitFont(14));
            // Three to eight lines of text plus 12 pixels: with a line spacing of 20 the editor
            // may be 72 to 172 pixels high.
            const int line = edit->fontMetrics().lineSpacing();
            edit->setMinimumHeight(line * 3 + 12);
            edit->setMaximumHeight(line * 8 + 12);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, key] {
                form_.setText(key, edit->toPlainText());
                refresh();
            });
            form->addWidget(edit);
            editors << edit;
        } else {
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("partner-new-") + key);
            edit->setFont(kitFont(14));
            // The kind picks the on-screen keyboard; "text" matches no branch and keeps the
            // default one.
            const QString kb = QString::fromLatin1(f.keyboard);
            if (kb == u"phone") edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            else if (kb == u"email") edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            else if (kb == u"url") edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
            connect(edit, &QLineEdit::textChanged, this, [this, key](const QString &t) {
                form_.setText(key, t);
                refresh();
            });
            form->addWidget(edit);
            editors << edit;
        }
    }
    // Enter in a one-line field moves on to the next field.
    for (int i = 0; i + 1 < editors.size(); ++i)
        if (auto *line = qobject_cast<QLineEdit *>(editors[i]))
            connect(line, &QLineEdit::returnPressed, editors[i + 1], [next = editors[i + 1]] { next->setFocus(); });
    form->addSpacing(16);
    button_ = new QPushButton;
    button_->setObjectName(QStringLiteral("partner-create-button"));
    button_->setMinimumHeight(44);
    button_->setCursor(Qt::PointingHandCursor);
    connect(button_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("partner create")); });
    form->addWidget(button_);
    form->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    // Last, because refresh works on the bar row, the chips and the button made above. It also
    // gives the button its first text and its disabled look.
    refresh();
}

// Brings the chips, the save controls and the banner in line with form_. It runs on each text
// change, so it must leave the editors alone: rebuilding them would take the cursor away from the
// user.
void PartnerCreateScreen::refresh() {
    if (auto *chips = findChild<FilterChips *>(QStringLiteral("partner-create-status")))
        chips->setSelected(form_.draft ? QStringLiteral("draft") : QStringLiteral("published"));
    // The save icon in this row may be the very one whose click led here by way of save(), so it
    // goes through retireWidget instead of being deleted on the spot. Only the layout item is
    // deleted directly.
    while (QLayoutItem *item = barActionRow_->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        delete item;
    }
    const bool ready = form_.hasIdentity() && !form_.saving;
    if (form_.saving) {
        auto *spin = new Spinner(18);
        spin->setObjectName(QStringLiteral("partner-create-saving"));
        barActionRow_->addWidget(spin);
    } else {
        // The local variable save hides the method of that name inside its own initialiser, hence
        // this->save().
        auto *save = new IconBtn(kCreateSaveGlyph, [this] { framework::detach(this->save(), QStringLiteral("partner create")); },
                                 s(QStringLiteral("common_save")), 36, 18, ready,
                                 ready ? std::optional<QColor>(kCreateBlue) : std::nullopt);
        save->setObjectName(QStringLiteral("partner-create-save"));
        save->setEnabled(ready);
        barActionRow_->addWidget(save);
    }
    button_->setText(form_.draft ? s(QStringLiteral("quenda_save_draft")) : s(QStringLiteral("common_save")));
    button_->setIcon(form_.saving ? QIcon() : lucideIcon(kCreateSaveGlyph, Qt::white, 16));
    button_->setEnabled(ready);
    button_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:10px;"
                                          "font-weight:600;}")
                               .arg(ready ? QStringLiteral("#0A58CA") : QStringLiteral("#CBD5E1")));
    // This may run from the banner's own close callback, so the banner is retired, not deleted
    // here. The pointer is cleared so that a later call doesn't retire it twice.
    if (banner_) retireWidget(banner_);
    banner_ = nullptr;
    if (form_.error) {
        banner_ = new PartnersErrorBanner(*form_.error, [this] {
            form_.error.reset();
            refresh();
        });
        bannerSlot_->addWidget(banner_);
    }
}

QCoro::Task<void> PartnerCreateScreen::save() {
    // The icon, the button and a direct call all lead here; the saving flag keeps a second call
    // from sending the card again while the first is under way.
    if (!form_.hasIdentity() || form_.saving) co_return;
    // Taken before the request starts, so typing while it runs doesn't change what is sent.
    const PartnersApi::Fields fields = form_.fieldsToSend();
    if (fields.isEmpty()) co_return;
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    form_.saving = true;
    form_.error.reset();
    refresh();
    // The page can be closed while the request runs. After the co_await, members may be touched
    // only once self has been checked, on the success path and in the catch alike.
    QPointer<PartnerCreateScreen> self(this);
    try {
        const qint64 id = co_await PartnersApi::save(fields, 0, form_.status(), QStringLiteral("private"));
        if (!self) co_return;
        form_.saving = false;
        openSaved(id);
    } catch (...) {
        // Held because it is used twice: rethrown below to learn its type, then given to
        // partnersError for the message.
        const std::exception_ptr error = std::current_exception();
        if (!self) co_return;
        form_.saving = false;
        bool auth = false;
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            auth = e.status == 401 || e.authFailure;
        } catch (...) {
        }
        // A sign-in failure, status 401 or authFailure, sets no message here. Either way the typed
        // values stay, and refresh lets the user save again.
        if (!auth) form_.error = partnersError(error);
        refresh();
    }
}

void PartnerCreateScreen::openSaved(qint64 id) {
    auto *nav = framework::Navigator::of(this);
    // An id below 1 names no card to open, so the form just closes, and only when it is the page
    // on top.
    if (id < 1) {
        if (nav && nav->currentPage() == this) nav->pop();
        return;
    }
    // The new card takes the form's place: going back returns to the card book.
    framework::detach(Nav::push(this, new PartnerDetailScreen(id), QStringLiteral("partner/%1").arg(id)),
                      QStringLiteral("partner detail"));
    // After the push, so that the detail is already on top when the form is taken out from under
    // it. save() does nothing with the form after this.
    if (nav) nav->remove(this);
}

} // namespace zelto
