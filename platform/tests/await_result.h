#pragma once
// Awaits a task from a test body and rethrows what the task threw.
// (QCoro 0.8's waitFor never returns when the awaited task throws.)

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace platform_tests {

template <typename T>
T awaitResult(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto run = [](QCoro::Task<T> t, std::exception_ptr &e) -> QCoro::Task<void> {
            try {
                co_await t;
            } catch (...) {
                e = std::current_exception();
            }
        };
        QCoro::waitFor(run(std::move(task), error));
        if (error) std::rethrow_exception(error);
    } else {
        auto run = [](QCoro::Task<T> t, std::exception_ptr &e) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await t;
            } catch (...) {
                e = std::current_exception();
            }
            co_return std::nullopt;
        };
        std::optional<T> value = QCoro::waitFor(run(std::move(task), error));
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
}

} // namespace platform_tests
