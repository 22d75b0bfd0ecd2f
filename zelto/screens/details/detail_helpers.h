#pragma once
// What the detail screens (conversation info, group editor, user detail,
// contact picker, attachment viewer, document preview) share: the check of a
// chat action's answer, the confirmation question, the own-host test, the
// attachment address, the labels of presence, role, department and an
// agent's description, the short date of list rows, copying a text, and the
// info rows that describe a user or an AI agent.
//
// All of them are functions of their arguments and of the current language;
// only copyText (clipboard, toast) and confirmAction (a dialog) act.

#include "zelto/core/models/json_read.h"
#include "zelto/core/own_host.h"
#include "zelto/widgets/copy_text.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zelto {

class InfoLine;

// The answer unchanged, unless it holds "ok" and "ok" is false: then an
// ApiException of status 200 whose message is "error" (when absent,
// "message") as text, "error" when neither gives one, with the answer as body.
const Json &requireOk(const Json &answer);

// A modal question with `title` (semibold), `message`, "Cancel" and a filled
// confirming button labelled `confirm` (red with `danger`, else blue). True
// only when that button was pressed.
QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString message, QString confirm, bool danger = false);

// The trimmed address, absolute on the chat server unless it is an http(s) one.
QString absAttachmentUrl(const QString &url);

// "Available", "Away", "Busy" for "online", "away", "busy" (exactly); "Offline" otherwise.
QString presenceLabel(const QString &presence);

// The user's role label ("role_labels") in the server language, else in
// English, else (only when there is no English entry) in Portuguese; trimmed.
QString roleLabelOf(const Json &user);
// The department name ("department_names") in the server language, else "department_name"; trimmed.
QString departmentLabelOf(const Json &user);
// The entry of a language map in the server language; only when that entry
// is absent, English, then Portuguese. Trimmed; an empty entry stays empty.
QString localizedAbout(const Json &value);

// A server time as a date without time of day: Japanese "2026/3/4", English
// "3/4/2026", Portuguese "04/03/2026", other languages their locale's numeric
// date. A value that is no time comes back as text.
QString shortDate(const Json &value);

// One info row of a user, as data: its label, its text (or its chips), the
// icon before the text and the address a tap opens.
struct UserInfoRow {
    QString label;
    QString text;
    QStringList chips;
    std::optional<char32_t> icon;
    QString link;  // "mailto:..." or "tel:..."; empty when the row does not react
    bool operator==(const UserInfoRow &) const = default;
};

// The rows that describe a user or an AI agent, in their order: About,
// Specialty, Handles, How it works, Department, Role (not for agents),
// E-mail, Phone; only rows with a text.
QList<UserInfoRow> userInfoRows(const Json &user);
// The rows as views (InfoLine), the address ones opening through Nav::openExternal.
QList<InfoLine *> userInfoLines(const Json &user, QWidget *parent = nullptr);

} // namespace zelto
