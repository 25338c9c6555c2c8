#pragma once

#include <QLatin1StringView>

// The values an element's "AXRole" and "AXSubrole" answer, so that a misspelt role does not compile. They
// convert to QString and compare with one.
namespace AXRole {

inline constexpr QLatin1StringView SystemWide{"AXSystemWide"};
inline constexpr QLatin1StringView Application{"AXApplication"};
inline constexpr QLatin1StringView Window{"AXWindow"};
inline constexpr QLatin1StringView Group{"AXGroup"};
inline constexpr QLatin1StringView Unknown{"AXUnknown"};

inline constexpr QLatin1StringView TextField{"AXTextField"};
inline constexpr QLatin1StringView TextArea{"AXTextArea"};
inline constexpr QLatin1StringView WebArea{"AXWebArea"};
inline constexpr QLatin1StringView StaticText{"AXStaticText"};
inline constexpr QLatin1StringView ComboBox{"AXComboBox"};

inline constexpr QLatin1StringView Button{"AXButton"};
inline constexpr QLatin1StringView CheckBox{"AXCheckBox"};
inline constexpr QLatin1StringView RadioButton{"AXRadioButton"};
inline constexpr QLatin1StringView Link{"AXLink"};
inline constexpr QLatin1StringView Image{"AXImage"};
inline constexpr QLatin1StringView Slider{"AXSlider"};

inline constexpr QLatin1StringView List{"AXList"};
inline constexpr QLatin1StringView Table{"AXTable"};
inline constexpr QLatin1StringView Menu{"AXMenu"};
inline constexpr QLatin1StringView MenuItem{"AXMenuItem"};
inline constexpr QLatin1StringView MenuBar{"AXMenuBar"};
inline constexpr QLatin1StringView Toolbar{"AXToolbar"};
inline constexpr QLatin1StringView ScrollArea{"AXScrollArea"};
inline constexpr QLatin1StringView ScrollBar{"AXScrollBar"};

} // namespace AXRole

namespace AXSubrole {

inline constexpr QLatin1StringView SecureTextField{"AXSecureTextField"};

} // namespace AXSubrole
