#pragma once
// The personal profile's entry screen: the overall status, the personal
// details the server asks for (birth-date picker, address by postal code),
// the consent and save, the face and body photos, and the documents, each
// opening the document screen. A profile the company manages (read-only)
// shows no means to change anything.

#include "orvane_profile/views.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <map>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace orvane_profile {

class OrvaneProfileScreen : public QWidget {
    Q_OBJECT
public:
    OrvaneProfileScreen(OrvaneProfileClient client, QString lang, ImagePicker picker, QString title, QWidget *parent = nullptr);

    // Reads the profile again (as the retry button does).
    void reload();

    const std::optional<ProfileData> &data() const { return _data; }
    bool busy() const { return _busy; }
    // The text of a personal field as it stands on the screen.
    QString fieldText(const QString &key) const;

    // Chooses among several postal candidates (a simple dialog unless a
    // test replaced it); none when dismissed.
    using ChooseFn = std::function<QCoro::Task<std::optional<int>>(QWidget *context, QString title, QStringList options)>;
    static inline ChooseFn choosePostalHook;

private:
    bool _readOnly() const { return _data && _data->readOnly; }
    void rebuild();
    void addHeader(const ProfileStrings &s);
    void addPersonal(const ProfileStrings &s);
    void addPhotos(const ProfileStrings &s);
    void addDocuments(const ProfileStrings &s);
    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _postal();
    QCoro::Task<void> _pickBirth();
    QCoro::Task<void> _photo(QString kind);
    QCoro::Task<void> _openDoc(DocRecord record);
    void setBusy(bool busy);
    bool eventFilter(QObject *watched, QEvent *event) override;

    ProfileCtx ctx;
    QString title_;
    std::optional<ProfileData> _data;
    std::exception_ptr _error;
    bool _busy = false;
    bool _consent = false;
    std::map<QString, QString> _ctl;     // personal field key to its text
    std::map<QString, QImage> _local;    // photo kind to the photo sent from here (in memory)
    int loadGeneration_ = 0;
    QWidget *body_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
};

} // namespace orvane_profile
