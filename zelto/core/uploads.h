#pragma once
// Pieces of the upload in parts that need no engine: reading the server's
// "received" offset and the guard that ends an upload whose server never
// lets it advance.

#include <nlohmann/json.hpp>

#include <QString>

#include <stdexcept>

namespace zelto {

using Json = nlohmann::ordered_json;

// An upload the server's answers cannot finish (a chunk size below 1, or an
// offset that never advances); the message fails, the outbox goes on.
class UploadStalled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local file of a message cannot be read; that message fails for good.
class UnreadableAttachment : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An offset as the server writes it: an integer as is, another number
// truncated, a text parsed; `fallback` when it is none of these.
qint64 readOffset(const Json &value, qint64 fallback);

// Counts rounds of the loop of parts that did not move the upload beyond the
// furthest offset reached so far; too many in a row end the upload.
class ChunkProgressGuard {
public:
    static constexpr int kMaxStalledRounds = 3;
    explicit ChunkProgressGuard(qint64 start) : furthest_(start) {}
    // Records the offset after a round; throws UploadStalled when the upload
    // stood still for kMaxStalledRounds rounds in a row.
    void after(qint64 offset);

private:
    qint64 furthest_;
    int stalled_ = 0;
};

} // namespace zelto
