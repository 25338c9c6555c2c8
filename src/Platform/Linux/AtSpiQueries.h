#pragma once

#include "AtSpiHolders.h"

#include <optional>

// Single requests about one element that both the connection thread's own focus tracking and the element
// answers make. Connection thread only.
namespace AtSpiQueries {

// The role the element answers (ATSPI_ROLE_INVALID included); absent when it does not answer.
std::optional<AtspiRole> role(AtspiAccessible *accessible);
bool hasState(AtspiAccessible *accessible, AtspiStateType state);
// Absent when the element does not answer.
std::optional<gint> childCount(AtspiAccessible *accessible);
// Null when the element does not answer.
Unref<AtspiAccessible> childAt(AtspiAccessible *accessible, gint index);
// The first focused element in a window, found by a search of its tree; null when there is none.
Unref<AtspiAccessible> focusedInWindow(AtspiAccessible *window);

} // namespace AtSpiQueries
