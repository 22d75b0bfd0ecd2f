#pragma once
// What the mail service keeps of the user's contacts, shared by the fake
// service of the tests and the devserver's demo mailbox: "contacts/all"
// (the book sorted by shown name, with the counts "all", "personal" and
// "revave"), "contacts/resolve?email=" (the whole record; 404 "not_found"),
// "contacts/save" (a new contact, or the one under "old" changed; an empty
// "photo" removes the photo, a missing one keeps it), "contacts/delete",
// "contacts/import" (vCard cards with FN, EMAIL and TEL, or CSV with a
// header row naming "name", "email" and "phone"; known addresses are
// updated) and "contacts/export?format=vcf|csv". Directory contacts
// ("readonly") are refused with 403 "blocked"; an address that is not one
// with 400 "invalid".

#include "testing/fake_server.h"

#include <QString>

#include <optional>
#include <vector>

namespace testing_support {

class FakeMailContacts {
public:
    // The records ("email", "name", "phone", "photo", "company", "jobTitle",
    // "emails", "sourceGroup", "readonly", "saved" and any more).
    void set(std::vector<Json> contacts) { contacts_ = std::move(contacts); }
    const std::vector<Json> &contacts() const { return contacts_; }
    // The record of an address (any case); none when there is none.
    std::optional<Json> find(const QString &email) const;
    // The list records whose name or address holds `q` (any case), in the book's order.
    Json search(const QString &q) const;

    // The answer to a request on `path` (relative to the service's prefix); none for another path.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request);

private:
    int indexOf(const QString &email) const;
    std::vector<Json> sorted() const;
    std::pair<int, int> import(const QString &content);
    QByteArray exportAs(const QString &format) const;

    std::vector<Json> contacts_;
};

} // namespace testing_support
