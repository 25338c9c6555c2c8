#include "FocusedText.h"
#include "FocusedTextInternal.h"

#include "Support/DebugLog.h"
#include "Core/Text/Rules/TextRun.h"
#include "Platform/Workspace.h"

#include <cmath>

namespace {

Accessibility &ax()
{
    return Accessibility::shared();
}

FocusedText::Element frontmostApplicationElement(bool withTimeout,
                                                 const std::optional<Workspace::Application> &app)
{
    if (!app || app->processId <= 0)
        return {};
    FocusedText::Element element = ax().applicationElement(app->processId);
    if (element && withTimeout)
        ax().setMessagingTimeout(element, FocusedText::messagingTimeout);
    return element;
}

} // namespace

namespace FocusedText {

const QStringList manualAXBundlePrefixes = {
    QStringLiteral("com.google.Chrome"),     QStringLiteral("org.chromium"),
    QStringLiteral("com.brave.Browser"),     QStringLiteral("com.microsoft.edgemac"),
    QStringLiteral("com.vivaldi.Vivaldi"),   QStringLiteral("com.operasoftware"),
    QStringLiteral("com.microsoft.VSCode"),  QStringLiteral("com.tinyspeck.slackmacgap"),
    QStringLiteral("com.hnc.Discord"),       QStringLiteral("com.discordapp"),
    QStringLiteral("notion.id"),             QStringLiteral("com.figma.Desktop"),
    QStringLiteral("com.spotify.client"),    QStringLiteral("md.obsidian"),
    QStringLiteral("com.electron"),          QStringLiteral("com.github.Electron"),
};

Element systemWide()
{
    if (!ax().isProcessTrusted(false))
        return {};
    Element element = ax().systemWideElement();
    if (element)
        ax().setMessagingTimeout(element, messagingTimeout);
    return element;
}

Element focusedElement(const Element &systemWide)
{
    if (systemWide) {
        Element focused = copyElement(systemWide, AXAttribute::FocusedUIElement);
        if (focused)
            return focused;
    }
    const Element app = frontmostApplicationElement(true, Workspace::shared().frontmostApplication());
    if (!app)
        return {};
    return copyElement(app, AXAttribute::FocusedUIElement);
}

Element focused()
{
    const Element system = systemWide();
    if (!system)
        return {};
    return focusedElement(system);
}

Element focusedWindow()
{
    return focusedWindow(Workspace::shared().frontmostApplication());
}

Element focusedWindow(const std::optional<Workspace::Application> &frontmost)
{
    const Element app = frontmostApplicationElement(true, frontmost);
    if (!app)
        return {};
    return copyElement(app, AXAttribute::FocusedWindow);
}

Element copyElement(const Element &element, const QString &attribute)
{
    if (!element)
        return {};
    return ax().attribute(element, attribute).toElement();
}

std::optional<QString> attribute(const Element &element, const QString &name)
{
    if (!element)
        return std::nullopt;
    return ax().attribute(element, name).toString();
}

std::optional<QString> stringValue(const Element &element)
{
    return attribute(element, AXAttribute::Value);
}

std::optional<Range> selectedRange(const Element &element)
{
    if (!element)
        return std::nullopt;
    return ax().attribute(element, AXAttribute::SelectedTextRange).toRange();
}

bool collapseSelection(const Element &element, qint64 location)
{
    if (!element)
        return false;
    return ax().setAttribute(element, AXAttribute::SelectedTextRange, Range{qMax<qint64>(location, 0), 0});
}

std::optional<QString> stringForRange(const Element &element, qint64 location, qint64 length)
{
    if (!element)
        return std::nullopt;
    return ax()
        .parameterizedAttribute(element, AXAttribute::StringForRange,
                                Range{qMax<qint64>(location, 0), qMax<qint64>(length, 0)})
        .toString();
}

std::optional<QRectF> elementFrame(const Element &element)
{
    if (!element)
        return std::nullopt;
    if (const auto frame = ax().attribute(element, AXAttribute::Frame).toRect()) {
        if (std::isfinite(frame->width()) && frame->height() > 0)
            return frame;
    }
    const auto position = ax().attribute(element, AXAttribute::Position).toPoint();
    const auto size = ax().attribute(element, AXAttribute::Size).toSize();
    if (position && size && size->height() > 0)
        return QRectF(*position, *size);
    return std::nullopt;
}

bool hasMarkedText(const Element &element)
{
    if (!element)
        return false;
    if (const auto marked = ax().attribute(element, AXAttribute::TextInputMarkedRange).toRange()) {
        if (marked->length > 0)
            return true;
    }
    if (const auto markers =
            ax().attribute(element, AXAttribute::TextInputMarkedTextMarkerRange).toTextMarkerRange()) {
        if (!(markers->start == markers->end))
            return true;
    }
    return false;
}

bool hasEditableAncestor(const Element &element)
{
    return bool(copyElement(element, AXAttribute::HighestEditableAncestor));
}

std::optional<CaretLocation> caretLocationDetailed(const Element &element)
{
    return caretLocationFrom(element, selectedRange(element));
}

std::optional<CaretLocation> caretLocationFrom(const Element &element, const std::optional<Range> &firstRead)
{
    if (const auto &range = firstRead) {
        if (range->location + range->length > 0)
            return CaretLocation{range->location + range->length, false};
    }
    if (!hasEditableAncestor(element)) {
        const auto value = stringValue(element);
        if (value && !value->isEmpty()) {
            const int index = TextRun::terminalCaretIndex(*value);
            if (index >= 1) {
                DebugLog::log(QStringLiteral("caret: terminal-like surface reports 0/nil — assuming end of text (%1)")
                                  .arg(index));
                return CaretLocation{index, true};
            }
        }
    }
    const auto range = selectedRange(element);
    if (!range)
        return std::nullopt;
    return CaretLocation{range->location + range->length, false};
}

void enableManualAccessibilityIfNeeded()
{
    enableManualAccessibilityIfNeeded(Workspace::shared().frontmostApplication());
}

void enableManualAccessibilityIfNeeded(const std::optional<Workspace::Application> &app)
{
    if (!app || app->bundleIdentifier.isEmpty())
        return;
    for (const QString &prefix : manualAXBundlePrefixes) {
        if (!app->bundleIdentifier.startsWith(prefix))
            continue;
        if (app->processId > 0) {
            const Element element = ax().applicationElement(app->processId);
            if (element)
                ax().setAttribute(element, AXAttribute::ManualAccessibility, true);
        }
        return;
    }
}

// --- Caret rectangle ---

bool onSomeScreen(QPointF point)
{
    return onSomeScreen(point, Workspace::shared().screenFrames());
}

bool onSomeScreen(QPointF point, const QList<QRectF> &screens)
{
    if (screens.isEmpty())
        return false;
    // Screen frames are kept top-down like the points, so the window system's "lower edge included, upper
    // edge excluded" becomes: left and bottom edges included, right and top edges excluded.
    for (const QRectF &screen : screens) {
        const QRectF grown = screen.adjusted(-2, -2, 2, 2);
        if (point.x() >= grown.left() && point.x() < grown.right() && point.y() > grown.top()
            && point.y() <= grown.bottom())
            return true;
    }
    return false;
}

bool isUsable(const QRectF &rect)
{
    return isUsable(rect, Workspace::shared().screenFrames());
}

bool isUsable(const QRectF &rect, const QList<QRectF> &screens)
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return false;
    return rect.height() > 0 && onSomeScreen(rect.topLeft(), screens);
}

std::optional<QRectF> boundsForRange(const Element &element, qint64 location, qint64 length)
{
    return boundsForRange(element, location, length, Workspace::shared().screenFrames());
}

std::optional<QRectF> boundsForRange(const Element &element, qint64 location, qint64 length,
                                     const QList<QRectF> &screens)
{
    if (!element)
        return std::nullopt;
    const auto rect = ax()
                          .parameterizedAttribute(element, AXAttribute::BoundsForRange,
                                                  Range{qMax<qint64>(location, 0), length})
                          .toRect();
    if (rect && isUsable(*rect, screens))
        return rect;
    return std::nullopt;
}

QList<Element> markerCandidates(const Element &element)
{
    QList<Element> candidates;
    if (!element)
        return candidates;
    candidates.append(element);
    if (const Element editable = copyElement(element, AXAttribute::HighestEditableAncestor))
        candidates.append(editable);
    Element current = element;
    for (int i = 0; i < 12; ++i) {
        const Element parent = copyElement(current, AXAttribute::Parent);
        if (!parent)
            break;
        const auto role = attribute(parent, AXAttribute::Role);
        if (role && (*role == AXRole::Window || *role == AXRole::Application))
            break;
        candidates.append(parent);
        current = parent;
    }
    return candidates;
}

std::optional<QRectF> markerCaretRect(const Element &element)
{
    return markerCaretRect(element, Workspace::shared().screenFrames());
}

std::optional<QRectF> markerCaretRect(const Element &element, const QList<QRectF> &screens)
{
    if (!element)
        return std::nullopt;
    const auto selection = ax().attribute(element, AXAttribute::SelectedTextMarkerRange).toTextMarkerRange();
    if (!selection)
        return std::nullopt;
    const Accessibility::TextMarkerRange collapsed{selection->end, selection->end};
    const auto rect =
        ax().parameterizedAttribute(element, AXAttribute::BoundsForTextMarkerRange, collapsed).toRect();
    if (rect && isUsable(*rect, screens))
        return rect;
    return std::nullopt;
}

bool isPlausibleField(const QRectF &rect)
{
    return isPlausibleField(rect, Workspace::shared().screenFrames());
}

bool isPlausibleField(const QRectF &rect, const QList<QRectF> &screens)
{
    if (screens.isEmpty())
        return false;
    const double area = screens.first().width() * screens.first().height();
    if (!(area > 0))
        return false;
    return rect.height() <= 400 && rect.width() * rect.height() <= 0.4 * area;
}

std::optional<std::pair<QRectF, QString>> locateCaret(const Element &focused, std::optional<qint64> caret)
{
    return locateCaret(focused, caret, Workspace::shared().screenFrames());
}

std::optional<std::pair<QRectF, QString>> locateCaret(const Element &focused, std::optional<qint64> caret,
                                                      const QList<QRectF> &screens)
{
    if (caret) {
        if (const auto rect = boundsForRange(focused, *caret, 0, screens))
            return std::make_pair(*rect, QStringLiteral("range"));
    }
    for (const Element &candidate : markerCandidates(focused)) {
        if (const auto rect = markerCaretRect(candidate, screens))
            return std::make_pair(*rect, QStringLiteral("marker"));
    }
    if (caret) {
        if (const auto rect = boundsForRange(focused, qMax<qint64>(*caret - 1, 0), 1, screens))
            return std::make_pair(*rect, QStringLiteral("range1"));
    }
    if (const auto frame = elementFrame(focused); frame && isPlausibleField(*frame, screens))
        return std::make_pair(*frame, QStringLiteral("field"));
    if (const auto window = elementFrame(focusedWindow()))
        return std::make_pair(*window, QStringLiteral("window"));
    return std::nullopt;
}

} // namespace FocusedText
