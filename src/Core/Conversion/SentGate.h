#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

// Where a press waits for its request to go out before drawing: opened once, by the request or by a deadline;
// the waiting coroutine resumes from the event loop.
struct SentGate
{
    struct State
    {
        bool open = false;
        std::coroutine_handle<> waiter;
        QPointer<QObject> context;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    std::function<void()> opener() const
    {
        return [state = state] {
            if (std::exchange(state->open, true) || !state->waiter || !state->context)
                return;
            QMetaObject::invokeMethod(state->context, [handle = std::exchange(state->waiter, {})] { handle.resume(); },
                                      Qt::QueuedConnection);
        };
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        QObject *context;
        bool await_ready() const noexcept { return state->open; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            state->waiter = handle;
            state->context = context;
        }
        void await_resume() const noexcept {}
    };
    Awaiter wait(QObject *context) const { return Awaiter{state, context}; }
};
