#include "XkbCompose.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace {

const char *composeLocale()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

bool startsSequence(quint32 keysym)
{
    return keysym == XKB_KEY_Multi_key || (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_longsolidusoverlay);
}

} // namespace

XkbCompose::XkbCompose() = default;

XkbCompose::~XkbCompose()
{
    if (m_state)
        xkb_compose_state_unref(m_state);
    if (m_table)
        xkb_compose_table_unref(m_table);
    if (m_context)
        xkb_context_unref(m_context);
}

void XkbCompose::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return;
    m_table = xkb_compose_table_new_from_locale(m_context, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (m_table)
        m_state = xkb_compose_state_new(m_table, XKB_COMPOSE_STATE_NO_FLAGS);
}

XkbCompose::Result XkbCompose::feed(quint32 keysym)
{
    // A table may start a sequence with any key (some locales' do with plain letters), so it is read before
    // the first key rather than at the first dead key.
    load();
    if (!m_state)
        return {startsSequence(keysym) ? Step::Unknown : Step::Plain, {}};
    if (xkb_compose_state_feed(m_state, keysym) == XKB_COMPOSE_FEED_IGNORED)
        return {Step::Plain, {}};
    switch (xkb_compose_state_get_status(m_state)) {
    case XKB_COMPOSE_COMPOSING:
        return {Step::Composing, {}};
    case XKB_COMPOSE_COMPOSED: {
        char buffer[64];
        const int length = xkb_compose_state_get_utf8(m_state, buffer, sizeof buffer);
        QString text;
        if (length > 0) {
            text = QString::fromUtf8(buffer, qMin<int>(length, int(sizeof buffer) - 1));
        } else if (const uint32_t codePoint = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(m_state))) {
            const char32_t units[1] = {char32_t(codePoint)};
            text = QString::fromUcs4(units, 1);
        }
        xkb_compose_state_reset(m_state);
        return {Step::Composed, text};
    }
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(m_state);
        return {Step::Unknown, {}};
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return {Step::Plain, {}};
}

bool XkbCompose::hasTable()
{
    load();
    return m_state != nullptr;
}

bool XkbCompose::isComposing() const
{
    return m_state && xkb_compose_state_get_status(m_state) == XKB_COMPOSE_COMPOSING;
}

void XkbCompose::reset()
{
    if (m_state)
        xkb_compose_state_reset(m_state);
}
