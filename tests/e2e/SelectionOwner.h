#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

// Another program holding an X selection as text, on a connection and a thread of its own: one that answers
// each request after a pause, or one that takes the selection and then never answers (a hung application).
class SelectionOwner
{
public:
    static constexpr int never = -1;
    // Owns selection ("CLIPBOARD", "PRIMARY") with text once the constructor returns; answerAfterMs is the
    // pause before each answer, or never.
    SelectionOwner(const char *selection, QByteArray text, int answerAfterMs);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner &) = delete;
    SelectionOwner &operator=(const SelectionOwner &) = delete;

    bool owns() const { return m_owns; }
    // Requests it has seen (a never-answering owner sees none: it reads nothing).
    int requests() const { return m_requests; }

private:
    void serve();

    QByteArray m_selection;
    QByteArray m_text;
    int m_answerAfterMs;
    std::atomic<bool> m_owns{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_ready{false};
    std::thread m_thread;
};
