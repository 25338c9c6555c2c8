#pragma once

#include <QCoroTask>

// Runs a coroutine to completion inside a nested event loop and returns its result (tests only).
template <typename T> T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
