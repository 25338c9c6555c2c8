#pragma once

#include <QLatin1StringView>

// The names of the attributes an Accessibility answers, so that a misspelt name does not compile. They convert
// to the QString the interface takes.
namespace AXAttribute {

inline constexpr QLatin1StringView Role{"AXRole"};
inline constexpr QLatin1StringView Subrole{"AXSubrole"};
inline constexpr QLatin1StringView RoleDescription{"AXRoleDescription"};
inline constexpr QLatin1StringView Title{"AXTitle"};
inline constexpr QLatin1StringView Description{"AXDescription"};
inline constexpr QLatin1StringView Focused{"AXFocused"};
inline constexpr QLatin1StringView Enabled{"AXEnabled"};

inline constexpr QLatin1StringView Parent{"AXParent"};
inline constexpr QLatin1StringView Children{"AXChildren"};
inline constexpr QLatin1StringView Windows{"AXWindows"};
inline constexpr QLatin1StringView Window{"AXWindow"};
inline constexpr QLatin1StringView TopLevelUIElement{"AXTopLevelUIElement"};
inline constexpr QLatin1StringView FocusedUIElement{"AXFocusedUIElement"};
inline constexpr QLatin1StringView FocusedWindow{"AXFocusedWindow"};
inline constexpr QLatin1StringView MainWindow{"AXMainWindow"};
inline constexpr QLatin1StringView FocusedApplication{"AXFocusedApplication"};
inline constexpr QLatin1StringView HighestEditableAncestor{"AXHighestEditableAncestor"};
inline constexpr QLatin1StringView EditableAncestor{"AXEditableAncestor"};

inline constexpr QLatin1StringView Frame{"AXFrame"};
inline constexpr QLatin1StringView Position{"AXPosition"};
inline constexpr QLatin1StringView Size{"AXSize"};

inline constexpr QLatin1StringView Value{"AXValue"};
inline constexpr QLatin1StringView NumberOfCharacters{"AXNumberOfCharacters"};
inline constexpr QLatin1StringView SelectedTextRange{"AXSelectedTextRange"};
inline constexpr QLatin1StringView SelectedText{"AXSelectedText"};
inline constexpr QLatin1StringView InsertionPointLineNumber{"AXInsertionPointLineNumber"};
inline constexpr QLatin1StringView TextInputMarkedRange{"AXTextInputMarkedRange"};

inline constexpr QLatin1StringView SelectedTextMarkerRange{"AXSelectedTextMarkerRange"};
inline constexpr QLatin1StringView TextInputMarkedTextMarkerRange{"AXTextInputMarkedTextMarkerRange"};
inline constexpr QLatin1StringView StartTextMarker{"AXStartTextMarker"};
inline constexpr QLatin1StringView EndTextMarker{"AXEndTextMarker"};
inline constexpr QLatin1StringView ManualAccessibility{"AXManualAccessibility"};

// Parameterized: the first two take a Range, the others a TextMarker or a TextMarkerRange.
inline constexpr QLatin1StringView StringForRange{"AXStringForRange"};
inline constexpr QLatin1StringView BoundsForRange{"AXBoundsForRange"};
inline constexpr QLatin1StringView StringForTextMarkerRange{"AXStringForTextMarkerRange"};
inline constexpr QLatin1StringView BoundsForTextMarkerRange{"AXBoundsForTextMarkerRange"};
inline constexpr QLatin1StringView PreviousTextMarkerForTextMarker{"AXPreviousTextMarkerForTextMarker"};
inline constexpr QLatin1StringView NextTextMarkerForTextMarker{"AXNextTextMarkerForTextMarker"};

} // namespace AXAttribute
