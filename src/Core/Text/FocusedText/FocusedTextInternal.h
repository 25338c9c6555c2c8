#pragma once

#include "Core/Text/FocusedText/FocusedText.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

// The steps the focused-field operations are built from: used by FocusedText*.cpp and their tests only.
// Callers elsewhere go through FocusedText.h.
namespace FocusedText {

// Chromium- and Electron-based applications that expose their accessibility tree only when asked.
extern const QStringList manualAXBundlePrefixes;

// --- Element access ---
// The focused element through the system-wide one (which sets the time-out); null when either is missing.
Element focused();
Element focusedWindow();
// The same for a frontmost application the caller has already asked for.
Element focusedWindow(const std::optional<Workspace::Application> &frontmost);
Element copyElement(const Element &element, const QString &attribute);
std::optional<QString> attribute(const Element &element, const QString &name);
std::optional<QString> stringValue(const Element &element);
std::optional<QString> stringForRange(const Element &element, qint64 location, qint64 length);
bool hasMarkedText(const Element &element);
bool hasEditableAncestor(const Element &element);
// caretLocationDetailed, starting from a selection the caller has just read.
std::optional<CaretLocation> caretLocationFrom(const Element &element, const std::optional<Range> &firstRead);
void enableManualAccessibilityIfNeeded();
void enableManualAccessibilityIfNeeded(const std::optional<Workspace::Application> &frontmost);

// --- Caret rectangle ---
bool onSomeScreen(QPointF point);
bool isUsable(const QRectF &rect);
std::optional<QRectF> boundsForRange(const Element &element, qint64 location, qint64 length);
// The same against screens read once by the caller, so that one reading checks against one layout.
bool onSomeScreen(QPointF point, const QList<QRectF> &screens);
bool isUsable(const QRectF &rect, const QList<QRectF> &screens);
std::optional<QRectF> boundsForRange(const Element &element, qint64 location, qint64 length,
                                     const QList<QRectF> &screens);
QList<Element> markerCandidates(const Element &element);
std::optional<QRectF> markerCaretRect(const Element &element);
bool isPlausibleField(const QRectF &rect);
std::optional<std::pair<QRectF, QString>> locateCaret(const Element &focused, std::optional<qint64> caret);
std::optional<QRectF> markerCaretRect(const Element &element, const QList<QRectF> &screens);
bool isPlausibleField(const QRectF &rect, const QList<QRectF> &screens);
std::optional<std::pair<QRectF, QString>> locateCaret(const Element &focused, std::optional<qint64> caret,
                                                      const QList<QRectF> &screens);

// --- Snapshot ---
std::optional<QString> markerTail(const Element &element, int maxUTF16);
std::optional<qsizetype> anchorCaret(const QString &rangeTail, QStringView value);
void reconcileCaret(Snapshot &snapshot, const Element &focused, QStringView value);
QList<char16_t> caretMatchUnits(QStringView text);
std::optional<qsizetype> lastMatchEnd(const QList<char16_t> &needle, const QList<char16_t> &haystack);
QString visualizeControls(QStringView text);

// --- Writing and verifying ---
bool confirmWrite(const Element &element, qint64 start, const QString &inserted, const QString &replaced,
                  qint64 valueLength);

// --- Underline geometry ---
QString describe(const QList<UnderlineSpan> &spans);
QString underlineMatchKey(QStringView text);

} // namespace FocusedText
