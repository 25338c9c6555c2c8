#pragma once

#include <QString>
#include <QtGlobal>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

// Follows dead keys and compose sequences the way the applications' input methods do, from the user's
// compose table (by locale: LC_ALL, LC_CTYPE, LANG). Without a table, every dead or compose key is
// reported as unknown. The table (a few hundred KiB) is read at the first key, so an agent nobody types at
// does not hold it. Not thread-safe: one per keyboard watch.
class XkbCompose
{
public:
    XkbCompose();
    ~XkbCompose();
    XkbCompose(const XkbCompose &) = delete;
    XkbCompose &operator=(const XkbCompose &) = delete;

    enum class Step {
        Plain,     // the key is not part of a sequence: it types what it types
        Composing, // the key started or continued a sequence: nothing typed yet
        Composed,  // the key ended a sequence: text is what the sequence types
        Unknown,   // a sequence was cancelled, or there is no table: what the application typed is not known
    };
    struct Result
    {
        Step step = Step::Plain;
        QString text;
    };

    // The next pressed key's keysym.
    Result feed(quint32 keysym);
    // Whether a sequence is under way.
    bool isComposing() const;
    // Forgets a sequence under way (the application's input method does so on a click or focus change).
    void reset();

    bool hasTable();

private:
    void load();

    bool m_loaded = false;
    xkb_context *m_context = nullptr;
    xkb_compose_table *m_table = nullptr;
    xkb_compose_state *m_state = nullptr;
};
