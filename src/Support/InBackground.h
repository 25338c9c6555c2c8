#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

#include <QCoroFuture>
#include <QCoroTask>

// Runs fn on the thread pool and resumes the awaiting coroutine (on its own thread) with the result: the way
// code that may block (accessibility requests, key posting) leaves the main thread.
// fn is taken by reference and moved into the pool before the first suspension. g++ 12 destroys temporaries
// and by-value parameters made inside a co_await expression twice, so callers pass lambdas that capture by
// reference (the awaiting frame outlives the job).
template <typename F> auto inBackground(F &&fn) -> QCoro::Task<std::invoke_result_t<std::decay_t<F> &>>
{
    using Result = std::invoke_result_t<std::decay_t<F> &>;
    QFuture<Result> future = QtConcurrent::run(std::decay_t<F>(std::forward<F>(fn)));
    if constexpr (std::is_void_v<Result>) {
        co_await future;
    } else {
        Result result = co_await future;
        co_return result;
    }
}
