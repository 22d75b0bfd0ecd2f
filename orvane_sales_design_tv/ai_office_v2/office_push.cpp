// The office notification preferences sheet and its form.

#include "orvane_sales_design_tv/ai_office_v2/office_push.h"

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/office/office_v3_read.h"

#include "framework/dialogs.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace orvane_sales_design_tv {

namespace {

namespace rd = ov3read;

// Shows the push preferences as a form that is rebuilt whole from one state: the loaded document,
// a message and a busy flag. The constructor draws a placeholder and starts the load; when the
// load ends, its result goes into that state and the form is built again. Controls write straight
// into the document's "prefs" and then queue a rebuild, so the widgets hold no settings of their
// own. Saving posts a copy of "prefs" and, unless refused, puts the answer in the document's
// place. Pointers into the document therefore hold only until it is replaced, which is why
// handlers look "prefs" up again.
const QString kPushFont = QStringLiteral("'Inter', 'Noto Sans JP', 'Noto Sans CJK JP', sans-serif");

// An hour of the quiet map: any number made whole, missing 0.
int pushHour(const Json &quiet, const char *key) {
    // A value that is missing or not a number, such as the string "22", counts as hour 0. The
    // range is not checked here; the picker does that.
    const Json *v = rd::get(quiet, key);
    return v && v->is_number() ? jsonAsInt(*v, key) : 0;
}

// An answer that holds "ok": false refuses the save, whatever its status.
bool pushRefused(const Json &answer) {
    // Only a literal false refuses: an answer without "ok", or with another value such as 0 or
    // null, is taken as the new document.
    const Json *ok = rd::get(answer, "ok");
    return ok && *ok == Json(false);
}

// Plain text format keeps markup in a translated text or a message from being rendered, and word
// wrap lets long texts grow downwards, since the form has no horizontal scroll bar.
QLabel *pushLabel(const QString &text, const QString &css) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    return l;
}

// A scroll area as tall as its content wants (the form's maximum height
// bounds it, and then it scrolls), so that the dialog grows with the loaded form.
class FitScroll : public QScrollArea {
public:
    // The frame counts twice, once for each side. Before a widget is set, the ordinary scroll area
    // hint applies.
    QSize sizeHint() const override {
        const int f = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
    }
};

} // namespace

// Builds once before loading, so that the header with its close button and the "…" placeholder are
// there while the request runs.
V3PushBody::V3PushBody(AiOfficeV2View &view, QWidget *parent) : QWidget(parent), view_(&view) {
    setObjectName(QStringLiteral("office-push"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#office-push { background: #1C1828; } QLabel, QCheckBox { color: #FFFFFF; font-size: 14px;"
                                 " font-family: %1; }")
                      .arg(kPushFont));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new FitScroll;
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(18, 14, 18, 16);
    column_->setSpacing(8);
    scroll->setWidget(inner);
    build();
    framework::detach(_load(), QStringLiteral("office push preferences"));
}

// Gives a pointer into the document for editing in place, or null when nothing is loaded or
// "prefs" is not a map. Replacing the document invalidates the pointer, so don't keep it across an
// await or in a signal handler.
Json *V3PushBody::prefs() {
    if (!document_ || !document_->is_object())
        return nullptr;
    const auto it = document_->find("prefs");
    return it != document_->end() && it->is_object() ? &*it : nullptr;
}

// Fetches the document and rebuilds. The form may be closed while the request is pending, so after
// the await everything goes through the guarded pointer, never through this. The shared source and
// the language are copied beforehand so that the request doesn't depend on the view staying alive.
QCoro::Task<void> V3PushBody::_load() {
    if (!view_ || !view_->source())
        co_return;
    QPointer<V3PushBody> self(this);
    const std::shared_ptr<OfficeDataSource> source = view_->sharedSource();
    const QString lang = view_->lang();
    try {
        Json doc = co_await source->get(QStringLiteral("push"), lang);
        if (!self)
            co_return;
        self->document_ = std::move(doc);
    } catch (...) {
        // The document is left untouched, so after a failed first load the form shows this message
        // where the "…" stood. If the view is gone, the raw text key stands in for the
        // translation.
        if (!self)
            co_return;
        self->message_ = self->view_ ? self->view_->tr(QStringLiteral("ov3_push_err")) : QStringLiteral("ov3_push_err");
    }
    self->build();
}

// Posts the preferences and takes over the answer. Without a view, a source or a "prefs" map it
// returns before the busy flag is set, so the button can't be left disabled by an early exit.
QCoro::Task<void> V3PushBody::_save() {
    Json *p = prefs();
    if (!view_ || !view_->source() || !p)
        co_return;
    QPointer<V3PushBody> self(this);
    QPointer<AiOfficeV2View> view = view_;
    const std::shared_ptr<OfficeDataSource> source = view_->sharedSource();
    const QString lang = view_->lang();
    busy_ = true;
    build();
    // Copied after the rebuild, which may have added empty "types" and "quiet" maps, and before
    // the await. The controls stay usable during the request, so the copy fixes what is sent
    // whatever is edited meanwhile.
    const Json body = *p;
    try {
        Json answer = co_await source->post(QStringLiteral("push"), lang, body);
        if (!self)
            co_return;
        if (pushRefused(answer)) {
            // A refusal is no echo: the edits stay for another try.
            self->message_ = view ? view->tr(QStringLiteral("ov3_push_err")) : QStringLiteral("ov3_push_err");
        } else {
            self->document_ = std::move(answer);
            self->message_ = view ? view->tr(QStringLiteral("ov3_push_saved")) : QStringLiteral("ov3_push_saved");
        }
    } catch (...) {
        if (!self)
            co_return;
        self->message_ = view ? view->tr(QStringLiteral("ov3_push_err")) : QStringLiteral("ov3_push_err");
    }
    // Reached after success, refusal and exception alike, so the rebuild that follows enables the
    // save button again and shows the message.
    self->busy_ = false;
    self->build();
}

// Throws away the column and makes it again from the current state. The result is one of three
// forms: a message alone before a document is loaded, the blocked notice, or the full form.
void V3PushBody::build() {
    if (!view_)
        return;
    // The rebuild can run inside the click of the save button, which is itself in this column, so
    // widgets are deleted later, once their signal has returned. They are hidden at once so that
    // old and new rows don't show together. A layout item taken out belongs to the caller and has
    // to be deleted here.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const AiOfficeV2View &view = *view_;
    const auto T = [&](const QString &key) { return view.tr(key); };

    // The header.
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(pushLabel(QStringLiteral("🔔"), QStringLiteral("color: #FFD08A; font-size: 18px;")));
    auto *title = pushLabel(T(QStringLiteral("ov3_push_title")), QStringLiteral("color: #FFE9B8; font-size: 18px; font-weight: 800;"));
    title->setObjectName(QStringLiteral("office-push-title"));
    row->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("office-push-close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { color: #D8D2EA; background: #2C2541; border: none; border-radius: 14px;"
                                        " min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px; }"));
    // When no dialog or sheet was there to close, the form removes itself.
    connect(close, &QPushButton::clicked, this, [this] {
        if (!framework::closeDialog(this))
            deleteLater();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    column_->addWidget(header);

    // No document means that the load is still running, which shows "…", or has failed, which
    // shows its message.
    if (!document_) {
        auto *m = pushLabel(message_.isEmpty() ? QStringLiteral("…") : message_, QStringLiteral("color: #FFFFFF;"));
        m->setObjectName(QStringLiteral("office-push-message"));
        column_->addWidget(m);
        column_->addStretch(1);
        refit();
        return;
    }
    // A document without a usable "prefs" map gets the same notice as a blocked one, since there
    // is nothing to edit.
    Json *p = prefs();
    if (rd::isTrue(*document_, "blocked") || !p) {
        auto *b = pushLabel(T(QStringLiteral("ov3_push_blocked")), QStringLiteral("color: #A7A1BD;"));
        b->setObjectName(QStringLiteral("office-push-blocked"));
        column_->addWidget(b);
        column_->addStretch(1);
        refit();
        return;
    }
    // Inner maps that are missing (or not maps) are made as the form edits them.
    if (!(*p)["types"].is_object())
        (*p)["types"] = Json::object();
    if (!(*p)["quiet"].is_object())
        (*p)["quiet"] = Json::object();
    // The main switch only greys out the controls below it. Their values stay in "prefs" and are
    // still sent, so switching it back on brings the earlier choices back.
    const bool on = rd::isTrue(*p, "enabled");

    auto *enable = new QCheckBox(T(QStringLiteral("ov3_push_enable")));
    enable->setObjectName(QStringLiteral("office-push-enable"));
    enable->setStyleSheet(QStringLiteral("QCheckBox { font-weight: 800; }"));
    enable->setChecked(on);
    // Connected after the checked state is set, here and for the controls below; otherwise filling
    // in a control would count as an edit and queue another rebuild without end. The rebuild is
    // queued because it deletes the very box that is sending the signal, and it is dropped if the
    // form is destroyed first.
    connect(enable, &QCheckBox::toggled, this, [this](bool v) {
        if (Json *pr = prefs()) {
            (*pr)["enabled"] = v;
            QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
        }
    });
    column_->addWidget(enable);

    const Json *types = rd::get(*document_, "types");
    const Json *defaults = rd::get(*document_, "defaults");
    if (types && types->is_array()) {
        for (const Json &t : *types) {
            // An entry that is not a string is used in its JSON spelling, so the number 7 becomes
            // the key "7".
            const std::string type = t.is_string() ? t.get<std::string>() : t.dump();
            const QString qtype = QString::fromStdString(type);
            auto *box = new QWidget;
            auto *col = new QVBoxLayout(box);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            auto *check = new QCheckBox(T(QStringLiteral("ov3_push_t_") + qtype));
            check->setObjectName(QStringLiteral("office-push-type-") + qtype);
            // Read through a const reference, so that looking at a type adds no key to what will
            // be saved. Only a literal true ticks the box; a missing type shows unticked.
            const Json &typesMap = (*p)["types"];
            check->setChecked(typesMap.contains(type) && typesMap[type] == Json(true));
            check->setEnabled(on);
            // Set for a type whose default is not literally true. With defaults {"a": true}, "a"
            // has no hint, while "b", which is absent, has one.
            const bool hint = !(defaults && defaults->is_object() && defaults->contains(type) && (*defaults)[type] == Json(true));
            check->setProperty("hint", hint);
            connect(check, &QCheckBox::toggled, this, [this, type](bool v) {
                if (Json *pr = prefs()) {
                    (*pr)["types"][type] = v;
                    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
                }
            });
            col->addWidget(check);
            if (hint)
                col->addWidget(pushLabel(T(QStringLiteral("ov3_push_off_hint")), QStringLiteral("color: #A7A1BD; font-size: 12px; margin-left: 24px;")));
            column_->addWidget(box);
        }
    }

    const Json &quiet = (*p)["quiet"];
    auto *quietBox = new QCheckBox(T(QStringLiteral("ov3_push_quiet")));
    quietBox->setObjectName(QStringLiteral("office-push-quiet"));
    quietBox->setChecked(rd::isTrue(quiet, "on"));
    quietBox->setEnabled(on);
    connect(quietBox, &QCheckBox::toggled, this, [this](bool v) {
        if (Json *pr = prefs()) {
            (*pr)["quiet"]["on"] = v;
            QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
        }
    });
    column_->addWidget(quietBox);
    auto *hours = new QWidget;
    auto *hrow = new QHBoxLayout(hours);
    hrow->setContentsMargins(24, 0, 0, 0);
    hrow->setSpacing(4);
    // Makes one hour list. Items are added in order from 0 to 23, so an item's index equals its
    // hour: a stored 22 selects "22:00". A stored 25 selects nothing and stays in "prefs" until an
    // hour is picked. The two lists don't limit each other, so a span over midnight such as 22 to
    // 7 can be entered.
    const auto picker = [&](const char *key) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("office-push-") + QLatin1String(key));
        for (int h = 0; h < 24; ++h)
            combo->addItem(QString::number(h) + QStringLiteral(":00"), h);
        const int stored = pushHour(quiet, key);
        combo->setCurrentIndex(stored >= 0 && stored < 24 ? stored : -1);
        combo->setEnabled(on);
        const std::string k = key;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, k](int index) {
            if (Json *pr = prefs()) {
                (*pr)["quiet"][k] = index < 0 ? 0 : combo->itemData(index).toInt();
                QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
            }
        });
        return combo;
    };
    hrow->addWidget(picker("from"));
    hrow->addWidget(pushLabel(QStringLiteral("  →  "), QStringLiteral("color: #FFFFFF;")));
    hrow->addWidget(picker("to"));
    hrow->addStretch(1);
    column_->addWidget(hours);
    column_->addWidget(pushLabel(T(QStringLiteral("ov3_push_note")), QStringLiteral("color: #A7A1BD; font-size: 12px;")));

    auto *saveRow = new QWidget;
    auto *srow = new QHBoxLayout(saveRow);
    srow->setContentsMargins(0, 6, 0, 0);
    srow->setSpacing(10);
    auto *save = new QPushButton(T(QStringLiteral("ov3_push_save")));
    save->setObjectName(QStringLiteral("office-push-save"));
    save->setCursor(Qt::PointingHandCursor);
    // Disabled while a save is pending, which keeps a second click from sending another request;
    // the rebuilds at the start and end of the save switch it.
    save->setEnabled(!busy_);
    save->setStyleSheet(QStringLiteral("QPushButton { color: #2A1A06; background: #FF9F43; border: none; border-radius: 8px;"
                                       " padding: 7px 16px; font-weight: 700; } QPushButton:disabled { background: #7A5A3A; }"));
    connect(save, &QPushButton::clicked, this, [this] { framework::detach(_save(), QStringLiteral("office push save")); });
    srow->addWidget(save);
    auto *msg = pushLabel(message_, QStringLiteral("color: #9FE7B5; font-size: 13px;"));
    msg->setObjectName(QStringLiteral("office-push-message"));
    srow->addWidget(msg, 1);
    column_->addWidget(saveRow);
    column_->addStretch(1);
    refit();
}

// The order matters: the column is laid out first so that the inner widget's size hint is current,
// then the scroll area, whose hint is taken from it, and then the form announce their change.
void V3PushBody::refit() {
    // The dialog or sheet around the form follows its new height.
    column_->activate();
    scroll_->updateGeometry();
    updateGeometry();
}

// ---- on the view ----

void AiOfficeV2View::_v3PushSheet() {
    auto *body = new V3PushBody(*this);
    framework::DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    if (!options.navigator)
        options.navigator = framework::Navigator::root();
    options.barrier = QColor(0, 0, 0, 0x99);
    options.ownCard = true;  // the form is its own dark card
    // A wide view gets a dialog, a narrow one a sheet. The dialog's minimum width is 420, or the
    // view's width less 40 when that is smaller, so that it fits into the view.
    if (width() >= kDialogWidth) {
        body->setMaximumSize(520, 640);
        body->setMinimumWidth(std::min(420, width() - 40));
        framework::detach(framework::showAppDialog(body, options), QStringLiteral("office push sheet"));
    } else {
        // At most 85 % of the view's height, so 680 of 800 pixels. The rounded corners are
        // appended because setting a style sheet replaces the one from the constructor.
        body->setMaximumHeight(int(0.85 * height()));
        body->setStyleSheet(body->styleSheet() +
                            QStringLiteral(" #office-push { border-top-left-radius: 14px; border-top-right-radius: 14px; }"));
        framework::detach(framework::showAppSheet(body, options), QStringLiteral("office push sheet"));
    }
}

} // namespace orvane_sales_design_tv
