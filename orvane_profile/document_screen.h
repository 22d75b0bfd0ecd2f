#pragma once
// One identity or work document of the profile: its status, the company's
// comment, the expiry warning, a picture per side, and its fields. Each side
// is photographed and sent at once; the fields the server reads from it are
// filled in to be checked, corrected and submitted for review.

#include "orvane_profile/views.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

class QPushButton;
class QVBoxLayout;

namespace orvane_profile {

// The document's form without a window: its values, the sides the server
// has, the fields read from images, and the rules for filling and sending.
class DocumentForm {
public:
    explicit DocumentForm(DocRecord record);

    const DocRecord &record() const { return record_; }
    bool isMyNumberCard() const { return record_.type == QLatin1String("my_number_card"); }
    QString value(const QString &key) const;
    // A change by the user (typed, chosen or picked).
    void edit(const QString &key, const QString &text);
    // Only once the server has the image of the side "front": a document
    // without that side is never submittable.
    bool canSubmit(bool requestRunning) const;
    // A side's image was accepted: it joins the sent sides and the fields
    // read from it are applied (a front overwrites, other sides fill only
    // empty fields; individual numbers masked). True when anything was read.
    bool imageSent(const QString &side, const TextMap &read);
    // Every field's text, trimmed, by key.
    TextMap submitValues() const;
    static bool locked(const DocField &field, bool readOnly);

    std::set<QString> sent;
    std::set<QString> filled;
    bool dirty = false;

private:
    DocRecord record_;
    TextMap values_;
};

class DocumentScreen : public QWidget {
    Q_OBJECT
public:
    DocumentScreen(ProfileCtx ctx, DocRecord record, bool readOnly, QWidget *parent = nullptr);

    const DocumentForm &form() const { return form_; }
    const std::optional<QString> &busyText() const { return _busy; }

private:
    void rebuild();
    void updateSubmit();
    QWidget *sideTile(const QString &side);
    QWidget *fieldEditor(const DocField &field);
    QCoro::Task<void> captureSide(QString side);
    QCoro::Task<void> pickDate(QString key);
    QCoro::Task<void> submit();
    void setBusy(std::optional<QString> text);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    ProfileCtx ctx_;
    bool readOnly_;
    DocumentForm form_;
    std::map<QString, QImage> _local;  // side to the image sent from here (in memory)
    std::optional<QString> _busy;
    std::optional<QString> _ocrNotice;
    QWidget *content_ = nullptr;
    QVBoxLayout *contentLayout_ = nullptr;
    QPushButton *submit_ = nullptr;
    QWidget *overlay_ = nullptr;
};

} // namespace orvane_profile
