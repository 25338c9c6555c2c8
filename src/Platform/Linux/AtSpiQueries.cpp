#include "AtSpiQueries.h"

namespace AtSpiQueries {

std::optional<AtspiRole> role(AtspiAccessible *accessible)
{
    HeldError error;
    const AtspiRole role = atspi_accessible_get_role(accessible, error);
    if (error.failed())
        return std::nullopt;
    return role;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    const Unref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

std::optional<gint> childCount(AtspiAccessible *accessible)
{
    HeldError error;
    const gint count = atspi_accessible_get_child_count(accessible, error);
    if (error.failed())
        return std::nullopt;
    return count;
}

Unref<AtspiAccessible> childAt(AtspiAccessible *accessible, gint index)
{
    HeldError error;
    Unref<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible, index, error));
    if (error.failed())
        return nullptr;
    return child;
}

Unref<AtspiAccessible> focusedInWindow(AtspiAccessible *window)
{
    const Unref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
    if (!collection)
        return nullptr;
    const Unref<AtspiStateSet> focused(atspi_state_set_new(nullptr));
    atspi_state_set_add(focused.get(), ATSPI_STATE_FOCUSED);
    const Unref<AtspiMatchRule> rule(atspi_match_rule_new(focused.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_ALL, FALSE));
    HeldError error;
    const MatchArray matches(atspi_collection_get_matches(collection.get(), rule.get(),
                                                          ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error));
    Unref<AtspiAccessible> found;
    for (guint i = 0; matches && i < matches->len; ++i) {
        // Every match is the caller's reference, also after a failure.
        Unref<AtspiAccessible> match(g_array_index(matches.get(), AtspiAccessible *, i));
        if (!found && !error.failed())
            found = std::move(match);
    }
    return found;
}

} // namespace AtSpiQueries
