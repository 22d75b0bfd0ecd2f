// The task kit's views and the person picker sheet.

#include "zelto/screens/tasks/task_common.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zelto {

namespace {


// Builds the small widgets that task forms and detail cards are made of, and the sheet that picks
// a person. The input widgets keep no choice of their own: a tap or a chip press goes out through
// a callback, and the owner decides what is shown next. AssigneePicker ties the parts together:
// its PickerField tap turns the assignable users into entries, awaits showPersonPicker and hands
// the result to its owner. The sheet closes with a user id, with 0 for nobody, or without a value
// when it is dismissed, and these three outcomes must stay distinct along the whole path.
QLabel *glyphLabel(char32_t icon, int size, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(icon), parent);
    l->setFont(lucideFont(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel *smallGrey(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kitFont(11, QFont::Medium));
    l->setStyleSheet(QStringLiteral("color: #64748B; background: transparent;"));
    return l;
}

} // namespace

// The gap around the caption is its own padding, 10 px above and 4 px below, so a column such as
// AssigneePicker's can hold it with spacing 0.
FieldLabel::FieldLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("field-label"));
    setFont(kitFont(12, QFont::DemiBold));
    setStyleSheet(QStringLiteral("color: #64748B; background: transparent; padding: 10px 0 4px 2px;"));
}

// ---- PickerField

PickerField::PickerField(const QString &label, const QString &value, char32_t icon, std::function<void()> onTap,
                         QWidget *trailing, bool placeholder, QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)), placeholder_(placeholder) {
    // An empty onTap gives a field that only displays: it gets no hand cursor, and
    // mouseReleaseEvent passes its clicks to the base class.
    setObjectName(QStringLiteral("picker-field"));
    setAttribute(Qt::WA_Hover);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(glyphLabel(icon, 18, palette::kSlateLight, this));
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *caption = smallGrey(label, this);
    caption->setObjectName(QStringLiteral("picker-field-label"));
    column->addWidget(caption);
    value_ = new ElidedLabel(value, this);
    value_->setObjectName(QStringLiteral("picker-field-value"));
    value_->setFont(kitFont(14, QFont::Medium));
    value_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(placeholder ? palette::kMuted.name() : palette::kInk.name()));
    column->addWidget(value_);
    // The text column takes the spare width, which keeps the trailing widget at the right edge.
    row->addLayout(column, 1);
    if (trailing) {
        // The field takes ownership of the trailing widget, so a caller can build it without a
        // parent, as AssigneePicker does with its chevron.
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    setMinimumHeight(52);
}

QString PickerField::value() const { return value_->text(); }

void PickerField::mouseReleaseEvent(QMouseEvent *event) {
    // The tap fires on release and only inside the field, so dragging off before letting go
    // cancels it.
    if (onTap_ && isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The tap may replace this field.
        auto tap = onTap_;
        // Runs the local copy: if the owner deletes this field during the tap, onTap_ is destroyed
        // with it while the callback is still running.
        tap();
        // Returns without touching a member or the base class, because the field may no longer
        // exist.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Draws the frame and fill behind the child labels, whose transparent backgrounds let it show
// through. The fill follows isEnabled(), and Qt repaints a widget when that changes.
void PickerField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::kBorder, 1));
    p.setBrush(isEnabled() ? QColor(0xF8, 0xFA, 0xFC) : QColor(0xF1, 0xF5, 0xF9));
    // The half pixel inset centres the 1 px pen on whole pixels: a field 100 px wide gets its
    // outline from 0.5 to 99.5, so the line is neither blurred nor cut at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- ChoiceChips

ChoiceChips::ChoiceChips(QList<Option> options, const QString &selected, std::function<void(const QString &)> onChange,
                         bool enabled, QWidget *parent)
    : QWidget(parent) {
    // Each option is a pair of the value reported to the owner and the text on the chip. If
    // `selected` matches no value, no chip is marked. The marking is fixed at construction, so
    // showing another selection takes a new ChoiceChips.
    setObjectName(QStringLiteral("choice-chips"));
    auto *flow = new ChipFlowLayout(this, 6);
    // The chips share one callback object instead of each connection holding its own copy.
    auto change = std::make_shared<std::function<void(const QString &)>>(std::move(onChange));
    for (const Option &o : options) {
        const bool on = o.first == selected;
        auto *chip = new QPushButton(o.second, this);
        chip->setObjectName(QStringLiteral("choice-chip-") + o.first);
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setEnabled(enabled);
        chip->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 15px;"
                                           " padding: 5px 14px; font-size: 13px; font-weight: %4; }")
                                .arg(on ? QStringLiteral("#EFF6FF") : QStringLiteral("#FFFFFF"),
                                     on ? QStringLiteral("#0A58CA") : QStringLiteral("#475569"),
                                     on ? QStringLiteral("#93C5FD") : QStringLiteral("#E2E8F0"),
                                     on ? QStringLiteral("600") : QStringLiteral("500")));
        const QString value = o.first;
        QObject::connect(chip, &QPushButton::clicked, this, [chip, on, change, value] {
            // Qt has already toggled the checkable button when clicked arrives. Setting it back
            // keeps the checked state in step with the colours, which were chosen from `on` and do
            // not follow the toggle.
            chip->setChecked(on);  // the owner decides the selection
            if (*change) (*change)(value);
        });
        flow->addWidget(chip);
    }
}

// ---- AssigneePicker

AssigneePicker::AssigneePicker(std::optional<qint64> selectedId, std::function<void(std::optional<qint64>)> onChange,
                               bool enabled, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("assignee-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FieldLabel(s(QStringLiteral("hc_assign_to")), this));
    QString name;
    // The list is read once, at construction. The name lookup below and the sheet opened by the
    // tap use this same copy, so a later change in the users shows after the picker is built
    // again.
    const QList<ChatUser> users = assignableUsers();
    for (const ChatUser &u : users)
        if (selectedId && u.id == *selectedId) {
            name = u.name;
            break;
        }
    // Covers both no selection and an id that is not among the assignable users: either way the
    // field reads as nobody, in the placeholder colour.
    const bool nobody = name.isEmpty();
    // Stays empty when the picker is disabled, which also removes the field's hand cursor.
    std::function<void()> tap;
    if (enabled) {
        // The tap holds the picker weakly and gives up when it is gone.
        QPointer<AssigneePicker> self(this);
        tap = [self, users, selectedId, onChange] {
            if (!self) return;
            QList<PersonEntry> people;
            for (const ChatUser &u : users) people << PersonEntry{u.id, u.name, u.departmentName, u.avatarUrl};
            // The coroutine takes its data as parameters, not captures: parameters are copied into
            // the coroutine frame, while captures would die with the temporary lambda at the first
            // suspension.
            framework::detach(
                [](QPointer<AssigneePicker> self, QList<PersonEntry> people, std::optional<qint64> selected,
                   std::function<void(std::optional<qint64>)> onChange) -> QCoro::Task<void> {
                    auto sheet = showPersonPicker(self, std::move(people), true, selected);
                    const std::optional<qint64> chosen = co_await std::move(sheet);
                    // No value means that the sheet was dismissed, so the owner is not told and
                    // the selection stays as it was.
                    if (!chosen || !onChange) co_return;
                    // Translates the sheet's 0 into the owner's "no assignee": 0 becomes nullopt,
                    // while 4 is passed on as 4.
                    onChange(*chosen == 0 ? std::nullopt : chosen);
                }(self, std::move(people), selectedId, onChange),
                QStringLiteral("assignee picker"));
        };
    }
    field_ = new PickerField(s(QStringLiteral("task_label_responsible")), nobody ? s(QStringLiteral("hc_nobody")) : name,
                             task_glyphs::kUser, tap, glyphLabel(task_glyphs::kChevronDown, 14, palette::kMuted, nullptr), nobody, this);
    field_->setEnabled(enabled);
    column->addWidget(field_);
}

// ---- DetailCard, InfoRow, PersonRow

DetailCard::DetailCard(const QList<QWidget *> &rows, const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detail-card"));
    // Created without a parent because it is handed to the QCard below as its content.
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        auto *caption = new QLabel(title.toUpper(), inner);
        caption->setObjectName(QStringLiteral("detail-card-title"));
        caption->setFont(kitFont(11, QFont::Bold, 0.5));
        caption->setStyleSheet(QStringLiteral("color: #94A3B8; background: transparent;"));
        column->addWidget(caption);
    }
    // Adding a row to the layout makes it a child of `inner`, so the caller gives up ownership of
    // the widgets it passes in.
    for (QWidget *r : rows) column->addWidget(r);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new QCard(inner, QMargins(14, 14, 14, 14)));
}

InfoRow::InfoRow(char32_t icon, const QString &label, const QString &value, const QColor &valueColor, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("info-row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *square = glyphLabel(icon, 16, palette::kSlate, this);
    square->setFixedSize(34, 34);
    // Replaces the whole style sheet set by glyphLabel, so the text colour has to be given again
    // along with the background.
    square->setStyleSheet(QStringLiteral("color: #475569; background: #F1F5F9; border-radius: 8px;"));
    row->addWidget(square);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(smallGrey(label, this));
    auto *v = new QLabel(value, this);
    v->setObjectName(QStringLiteral("info-row-value"));
    v->setFont(kitFont(14, QFont::DemiBold));
    // A long value wraps and makes the row taller, unlike the name in PersonRow, which is elided.
    v->setWordWrap(true);
    v->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(valueColor.name()));
    column->addWidget(v);
    row->addLayout(column, 1);
}

PersonRow::PersonRow(const QString &label, const std::optional<ChatUser> &user, const QString &fallbackName,
                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("person-row"));
    // The user's own name comes first, then the fallback. A user with an empty name and the
    // fallback "Ana" shows "Ana"; with neither name the row shows the "not informed" text.
    QString shown;
    if (user && !user->name.isEmpty()) shown = user->name;
    else if (!fallbackName.isEmpty()) shown = fallbackName;
    // Asks whether there is a person, not whether there is a name: a known user without a name
    // still gets the normal ink colour and an avatar seeded by the id.
    const bool nobody = !user && fallbackName.isEmpty();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    Avatar::Fields a;
    a.url = user ? user->avatarUrl : QString();
    a.name = nobody ? QString() : shown;
    // The id is the seed when the user is known; otherwise the shown name takes its place.
    a.seed = user ? Json(user->id) : Json(shown.toStdString());
    a.size = AvatarSize::md;
    a.noInitials = nobody;
    row->addWidget(new Avatar(a, this));
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(smallGrey(label, this));
    auto *name = new ElidedLabel(shown.isEmpty() ? s(QStringLiteral("task_not_informed")) : shown, this);
    name->setObjectName(QStringLiteral("person-row-name"));
    name->setFont(kitFont(14, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(nobody ? palette::kMuted.name() : palette::kInk.name()));
    column->addWidget(name);
    row->addLayout(column, 1);
}

// ---- the person picker

namespace {

class PersonPickerSheet : public QWidget {
public:
    PersonPickerSheet(QList<PersonEntry> people, std::optional<qint64> selectedId, bool allowNobody, int height, int width)
        : people_(std::move(people)), selectedId_(selectedId), allowNobody_(allowNobody) {
        setObjectName(QStringLiteral("person-picker"));
        // Never lower than 240 px: in a window 300 px high, three quarters would be 225, and the
        // sheet takes 240.
        setFixedHeight(std::max(240, height));
        Q_UNUSED(width);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(6);
        auto *handle = new QWidget(this);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        auto *title = new QLabel(s(QStringLiteral("task_label_responsible")), this);
        title->setObjectName(QStringLiteral("person-picker-title"));
        title->setFont(kitFont(16, QFont::DemiBold));
        title->setStyleSheet(QStringLiteral("color: #1E293B; padding: 6px 16px 2px 16px;"));
        column->addWidget(title);
        // Typing stores the text and rebuilds the rows. fill() dereferences list_, which is set
        // further down, so the callback must not run before the constructor gets there.
        auto *search = new SearchField(s(QStringLiteral("common_search")), [this](const QString &text) {
            query_ = text;
            fill();
        }, this);
        search->setObjectName(QStringLiteral("person-picker-search"));
        search->setContentsMargins(12, 0, 12, 0);
        column->addWidget(search);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("person-picker-list"));
        body->setStyleSheet(QStringLiteral("#person-picker-list { background: white; }"));
        list_ = new QVBoxLayout(body);
        list_->setContentsMargins(4, 4, 4, 16);
        list_->setSpacing(0);
        scroll->setWidget(body);
        column->addWidget(scroll, 1);
        // Must come after list_ is set; the query is still empty here.
        fill();
    }

private:
    // Rebuilds the list from scratch for the current query_: the old rows go first, then nobody if
    // allowed, the matching people and a stretch.
    void fill() {
        while (QLayoutItem *item = list_->takeAt(0)) {
            // A layout item does not own its widget, so the row is retired separately from the
            // item deleted below. The closing stretch is an item without a widget.
            if (QWidget *w = item->widget()) retireWidget(w);
            delete item;
        }
        QPointer<QWidget> self(this);
        if (allowNobody_) {
            auto *circle = glyphLabel(task_glyphs::kUser, 14, palette::kSlateLight, nullptr);
            circle->setFixedSize(28, 28);
            circle->setStyleSheet(QStringLiteral("color: #64748B; background: #E2E8F0; border-radius: 14px;"));
            SlimRow::Fields f;
            f.leading = circle;
            f.name = s(QStringLiteral("hc_nobody"));
            // Nothing selected and a stored id of 0 both count as nobody.
            f.selected = !selectedId_ || *selectedId_ == 0;
            f.onTap = [self] {
                // Closes with a real 0 rather than an empty variant, because showPersonPicker
                // reads an empty one as dismissed.
                if (self) closeDialog(self, QVariant::fromValue<qint64>(0));
            };
            auto *row = new SlimRow(std::move(f));
            row->setObjectName(QStringLiteral("person-picker-nobody"));
            list_->addWidget(row);
        }
        // The search narrows people only; the nobody row above stays whatever is typed.
        for (const PersonEntry &p : filterPeople(people_, query_)) {
            const bool on = selectedId_ && p.id == *selectedId_;
            Avatar::Fields a;
            a.url = p.photo;
            a.name = p.name;
            a.seed = Json(p.id);
            a.size = AvatarSize::sm;
            SlimRow::Fields f;
            f.leading = new Avatar(a);
            f.name = p.name;
            if (!p.sub.isEmpty()) {
                auto *sub = new ElidedLabel(p.sub);
                sub->setFont(kitFont(12));
                sub->setStyleSheet(QStringLiteral("color: #64748B;"));
                f.subtitle = sub;
            }
            if (on) f.trailing = glyphLabel(task_glyphs::kCheck, 18, palette::kPrimaryBright, nullptr);
            f.selected = on;
            const qint64 id = p.id;
            f.onTap = [self, id] {
                if (self) closeDialog(self, QVariant::fromValue<qint64>(id));
            };
            auto *row = new SlimRow(std::move(f));
            row->setObjectName(QStringLiteral("person-picker-row-%1").arg(id));
            list_->addWidget(row);
        }
        // Takes the spare height, so a short result stays at the top instead of spreading over the
        // sheet.
        list_->addStretch(1);
    }

    QList<PersonEntry> people_;
    std::optional<qint64> selectedId_;
    bool allowNobody_;
    QString query_;
    QVBoxLayout *list_ = nullptr;
};

} // namespace

// Gives nullopt when the user dismissed the sheet, 0 for nobody and otherwise the chosen id, so a
// caller must check for a value before comparing with 0. Nothing after the co_await uses
// `context`, which may be gone by then.
QCoro::Task<std::optional<qint64>> showPersonPicker(QWidget *context, QList<PersonEntry> people, bool allowNobody,
                                                    std::optional<qint64> selectedId) {
    const QWidget *window = context ? context->window() : nullptr;
    // Three quarters of the window, so 800 px gives a sheet of 600; without a context the height
    // is 480.
    const int height = window ? window->height() * 3 / 4 : 480;
    const int width = window ? window->width() : 0;
    auto sheet = showAdaptiveSheet(context, [people = std::move(people), selectedId, allowNobody, height, width]() -> QWidget * {
        return new PersonPickerSheet(people, selectedId, allowNobody, height, width);
    });
    const QVariant chosen = co_await std::move(sheet);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toLongLong();
}

} // namespace zelto
