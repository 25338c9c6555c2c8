/*
 * Simulates an accessibility tree and a workspace in memory, with switches on each node that make
 * it answer late, wrongly or not at all. A test builds nodes and apps and activates one; the
 * program then asks through elements, whose handles lead back to an app or node at each call.
 * Edits of the selected text or of a range end in writeRange(). One mutex guards the shared state,
 * while the activation signal and the onPause hook run after it is released. The newest instance
 * is the one in use, since construction registers it as shared.
 */
#include "FakeDesktop.h"

#include "Support/Graphemes.h"

#include <QMutexLocker>

namespace {

// What an Element of this desktop carries. processId counts only for Application and node only for
// Node; the weak pointer means a handle does not keep its node alive.
struct FakeHandle final : Accessibility::Element::Handle
{
    enum class Kind { SystemWide, Application, Node };
    Kind kind = Kind::Node;
    qint64 processId = 0;
    std::weak_ptr<FakeDesktop::Node> node;
};

// A marker is the text offset written in decimal, so offset 12 becomes the bytes "12" and
// markerOffset() reads it back; data that is no number gives nullopt there.
QByteArray markerData(qint64 offset)
{
    return QByteArray::number(offset);
}

std::optional<qint64> markerOffset(const Accessibility::TextMarker &marker)
{
    bool ok = false;
    const qint64 offset = marker.data.toLongLong(&ok);
    return ok ? std::optional<qint64>(offset) : std::nullopt;
}

// Maps an offset to the same place in the text without its newlines: in "ab\ncd" offset 4 becomes
// 3.
qint64 withoutNewlines(const QString &text, qint64 offset)
{
    qint64 result = 0;
    for (qint64 i = 0; i < offset && i < text.size(); ++i)
        if (text[i] != u'\n')
            ++result;
    return result;
}

} // namespace

FakeDesktop::FakeDesktop()
    : m_workspace(std::make_unique<FakeWorkspace>(this))
{
    Accessibility::setShared(this);
    Workspace::setShared(m_workspace.get());
}

FakeDesktop::~FakeDesktop()
{
    Accessibility::setShared(nullptr);
    Workspace::setShared(nullptr);
}

Workspace &FakeDesktop::workspace()
{
    return *m_workspace;
}

// m_nodes keeps the node alive, because a child refers to its parent only weakly and handles do
// not own nodes either. A null parent makes a root.
FakeDesktop::NodePtr FakeDesktop::addNode(const NodePtr &parent)
{
    QMutexLocker lock(&m_mutex);
    auto node = std::make_shared<Node>();
    node->parent = parent;
    m_nodes.append(node);
    return node;
}

FakeDesktop::App &FakeDesktop::addApp(const QString &bundleIdentifier, qint64 processId)
{
    QMutexLocker lock(&m_mutex);
    App app;
    app.bundleIdentifier = bundleIdentifier;
    app.processId = processId;
    app.name = bundleIdentifier.section(QLatin1Char('.'), -1);
    m_apps.append(app);
    return m_apps.last();
}

// Takes no lock itself; callers hold m_mutex, and the pointer is good only while the list is
// unchanged.
FakeDesktop::App *FakeDesktop::app(qint64 processId)
{
    for (App &app : m_apps)
        if (app.processId == processId)
            return &app;
    return nullptr;
}

void FakeDesktop::activate(qint64 processId)
{
    QString bundle;
    {
        QMutexLocker lock(&m_mutex);
        m_frontmost = processId;
        if (App *a = app(processId))
            bundle = a->bundleIdentifier;
    }
    // Emitted outside the lock, because a slot may call frontmostApplication(), which takes the
    // same mutex. A process id without an app still becomes frontmost, with an empty bundle
    // identifier.
    emit m_workspace->applicationActivated(bundle, processId);
}

void FakeDesktop::setScreens(const QList<QRectF> &screens)
{
    QMutexLocker lock(&m_mutex);
    m_workspace->screens = screens;
}

// Builds a window, a group and a text field in a new app and activates it. Only the field has text
// and a selection, with the caret at the end, so a walk up its parents finds no other text. The
// first app gets process id 1000, the next 1001.
FakeDesktop::NodePtr FakeDesktop::focusField(const QString &text, const QString &bundleIdentifier)
{
    const NodePtr window = addNode();
    window->role = AXRole::Window;
    window->value.reset();
    window->selection.reset();
    window->editable = false;
    window->answersBounds = false;
    window->answersRangeReads = false;
    window->frame = QRectF(50, 100, 900, 700);
    const NodePtr group = addNode(window);
    group->role = AXRole::Group;
    group->value.reset();
    group->selection.reset();
    group->editable = false;
    group->answersBounds = false;
    group->answersRangeReads = false;
    const NodePtr field = addNode(group);
    field->value = text;
    field->selection = Range{text.size(), 0};
    field->frame = QRectF(90, 190, 600, 300);
    const qint64 pid = 1000 + m_apps.size();
    App &a = addApp(bundleIdentifier, pid);
    a.focused = field;
    a.window = window;
    activate(pid);
    return field;
}

FakeDesktop::NodePtr FakeDesktop::focusedNode() const
{
    QMutexLocker lock(&m_mutex);
    for (const App &a : m_apps)
        if (a.processId == m_frontmost)
            return a.focused;
    return nullptr;
}

void FakeDesktop::setTrusted(bool trusted)
{
    {
        QMutexLocker lock(&m_mutex);
        m_trusted = trusted;
    }
    m_status.set(trusted);
}

bool FakeDesktop::isProcessTrusted(bool prompt)
{
    if (prompt) {
        bool grant = false;
        {
            QMutexLocker lock(&m_mutex);
            ++m_prompts;
            // Decided under the lock but carried out after it, because setTrusted() takes the lock
            // itself. A prompt is counted even if trust is already given, and the answer below
            // includes a grant just made.
            grant = promptGrants && !m_trusted;
        }
        if (grant)
            setTrusted(true);
    }
    QMutexLocker lock(&m_mutex);
    return m_trusted;
}

Accessibility::Element FakeDesktop::systemWideElement()
{
    auto handle = std::make_shared<FakeHandle>();
    handle->kind = FakeHandle::Kind::SystemWide;
    return Element(handle);
}

Accessibility::Element FakeDesktop::applicationElement(qint64 processId)
{
    QMutexLocker lock(&m_mutex);
    if (!app(processId))
        return {};
    auto handle = std::make_shared<FakeHandle>();
    handle->kind = FakeHandle::Kind::Application;
    handle->processId = processId;
    return Element(handle);
}

void FakeDesktop::setMessagingTimeout(const Element &, double seconds)
{
    QMutexLocker lock(&m_mutex);
    m_timeouts.append(seconds);
}

Accessibility::Element FakeDesktop::elementFor(const NodePtr &node) const
{
    if (!node)
        return {};
    auto handle = std::make_shared<FakeHandle>();
    handle->node = node;
    return Element(handle);
}

FakeDesktop::NodePtr FakeDesktop::nodeOf(const Element &element) const
{
    const auto *handle = element.as<FakeHandle>();
    if (!handle || handle->kind != FakeHandle::Kind::Node)
        return nullptr;
    return handle->node.lock();
}

// Reading is what makes a delayed write arrive. With pendingReads at 2, the first two reads return
// the old text, and the third moves pendingValue and its selection in and returns the new text.
QString FakeDesktop::visibleValue(Node &node)
{
    ++node.valueReads;
    if (node.pendingValue) {
        if (node.pendingReads > 0) {
            --node.pendingReads;
        } else {
            node.value = node.pendingValue;
            node.selection = node.pendingSelection;
            node.pendingValue.reset();
        }
    }
    return node.value.value_or(QString());
}

// A staleSelection wins over the real one. With rangeDropsNewlines the range is counted as if the
// newlines were absent: in "ab\ncd", selecting "cd" at location 3, length 2, is reported as
// location 2, length 2.
std::optional<Accessibility::Range> FakeDesktop::reportedSelection(const Node &node) const
{
    if (node.staleSelection)
        return node.staleSelection;
    if (!node.selection)
        return std::nullopt;
    if (!node.rangeDropsNewlines || !node.value)
        return node.selection;
    const qint64 start = withoutNewlines(*node.value, node.selection->location);
    const qint64 end = withoutNewlines(*node.value, node.selection->location + node.selection->length);
    return Range{start, end - start};
}

// Walks the text as a fixed-width grid that wraps after node.columns units, and returns a box of
// zero width. The caret stays with the unit before it: with 10 columns and 12 letters, offset 10
// lies at the end of the first line, while charBox() puts the unit at that offset at the start of
// the second. After a newline the caret is on the next line.
QRectF FakeDesktop::caretBox(const Node &node, qint64 offset) const
{
    const QString text = node.value.value_or(QString());
    int line = 0;
    int col = 0;
    int lastLine = 0;
    int lastCol = -1;
    bool lastWasBreak = false;
    for (qint64 i = 0; i < offset && i < text.size(); ++i) {
        if (col >= node.columns) {
            ++line;
            col = 0;
        }
        lastLine = line;
        lastCol = col;
        lastWasBreak = text[i] == u'\n';
        if (lastWasBreak) {
            ++line;
            col = 0;
        } else {
            ++col;
        }
    }
    if (offset > 0 && lastCol >= 0 && !lastWasBreak) {
        line = lastLine;
        col = lastCol + 1; // just after the unit before, also at a wrap
    }
    return QRectF(node.origin.x() + col * node.charWidth, node.origin.y() + line * node.lineHeight, 0,
                  node.lineHeight);
}

QRectF FakeDesktop::charBox(const Node &node, qint64 offset) const
{
    const QString text = node.value.value_or(QString());
    int line = 0;
    int col = 0;
    for (qint64 i = 0; i <= offset && i < text.size(); ++i) {
        // Tested before the offset is compared, so a unit that starts a wrapped line gets its box
        // there and not past the end of the line above.
        if (col >= node.columns) {
            ++line;
            col = 0;
        }
        if (i == offset)
            break;
        if (text[i] == u'\n') {
            ++line;
            col = 0;
        } else {
            ++col;
        }
    }
    return QRectF(node.origin.x() + col * node.charWidth, node.origin.y() + line * node.lineHeight, node.charWidth,
                  node.lineHeight + node.charBoxExtraBottom);
}

Accessibility::Value FakeDesktop::nodeAttribute(const NodePtr &node, const QString &name)
{
    // Comes first so that a test can override any attribute, including the ones handled below.
    if (node->extraAttributes.contains(name))
        return node->extraAttributes.value(name);
    if (name == AXAttribute::Role)
        return node->role;
    if (name == AXAttribute::Subrole)
        return node->subrole.isEmpty() ? Value() : Value(node->subrole);
    if (name == AXAttribute::Value) {
        // The hook runs before the text is looked at, so a change it makes to the node shows in
        // this very read.
        if (onTextRead)
            onTextRead(*node);
        if (!node->value)
            return {};
        return visibleValue(*node);
    }
    if (name == AXAttribute::SelectedTextRange) {
        // After a selection was set on a lagging node, the old range is returned for lagReads
        // reads. The selection itself has already moved, so SelectedText and the marker range show
        // the new one at once.
        if (node->lagReads > 0) {
            --node->lagReads;
            return node->laggingSelection ? Value(*node->laggingSelection) : Value();
        }
        const auto selection = reportedSelection(*node);
        return selection ? Value(*selection) : Value();
    }
    if (name == AXAttribute::SelectedText) {
        if (!node->value || !node->selection)
            return {};
        return node->value->mid(node->selection->location, node->selection->length);
    }
    if (name == AXAttribute::NumberOfCharacters)
        return node->value ? Value(qint64(node->value->size())) : Value();
    if (name == AXAttribute::Frame)
        return node->frame ? Value(*node->frame) : Value();
    if (name == AXAttribute::Position)
        return node->frame ? Value(node->frame->topLeft()) : Value();
    if (name == AXAttribute::Size)
        return node->frame ? Value(node->frame->size()) : Value();
    if (name == AXAttribute::Parent)
        return elementFor(node->parent.lock());
    if (name == AXAttribute::HighestEditableAncestor) {
        if (!node->editable)
            return {};
        const NodePtr parent = node->parent.lock();
        return elementFor(parent ? parent : node);
    }
    if (name == AXAttribute::TextInputMarkedRange)
        return node->markedRange ? Value(*node->markedRange) : Value();
    if (name == AXAttribute::TextInputMarkedTextMarkerRange) {
        if (!node->markedMarkers)
            return {};
        return TextMarkerRange{TextMarker{markerData(0)}, TextMarker{markerData(1)}};
    }
    if (name == AXAttribute::SelectedTextMarkerRange) {
        if (!node->answersMarkers || !node->selection)
            return {};
        return TextMarkerRange{TextMarker{markerData(node->selection->location)},
                               TextMarker{markerData(node->selection->location + node->selection->length)}};
    }
    return {};
}

Accessibility::Value FakeDesktop::attribute(const Element &element, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const auto *handle = element.as<FakeHandle>();
    if (!handle)
        return {};
    if (handle->kind == FakeHandle::Kind::SystemWide || handle->kind == FakeHandle::Kind::Application) {
        const qint64 pid = handle->kind == FakeHandle::Kind::SystemWide ? m_frontmost : handle->processId;
        if (handle->kind == FakeHandle::Kind::SystemWide && !m_systemWideAnswersFocus)
            return {};
        const App *a = app(pid);
        if (!a)
            return {};
        if (name == AXAttribute::FocusedUIElement) {
            // Such an app hides its focused element until setAttribute() has turned
            // ManualAccessibility on for it.
            if (a->needsManualAccessibility && !a->manualAccessibilityOn)
                return {};
            return elementFor(a->focused);
        }
        if (name == AXAttribute::FocusedWindow && handle->kind == FakeHandle::Kind::Application)
            return elementFor(a->window);
        return {};
    }
    const NodePtr node = nodeOf(element);
    if (!node)
        return {};
    return nodeAttribute(node, name);
}

// Answers questions about a stretch of text, given as offsets or as markers. It reads node->value
// directly and so does not advance a delayed write the way a read of Value does.
Accessibility::Value FakeDesktop::parameterizedAttribute(const Element &element, const QString &name,
                                                         const Value &parameter)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const NodePtr node = nodeOf(element);
    if (node && onTextRead && name == AXAttribute::StringForRange)
        onTextRead(*node);
    if (!node || !node->value)
        return {};
    const QString text = *node->value;
    if (name == AXAttribute::StringForRange) {
        const auto range = parameter.toRange();
        if (!range || !node->answersRangeReads)
            return {};
        QString space = text;
        if (node->rangeDropsNewlines)
            space.remove(QLatin1Char('\n'));
        if (range->location < 0 || range->location > space.size())
            return {};
        return space.mid(range->location, range->length);
    }
    if (name == AXAttribute::BoundsForRange) {
        const auto range = parameter.toRange();
        if (!range || !node->answersBounds || !node->answersRangeBounds || range->location > text.size())
            return {};
        if (range->length <= 0 && !node->answersEmptyRangeBounds)
            return {};
        QRectF rect;
        // An empty range gets a caret box, a longer one the union of its units' boxes. Across a
        // wrap the union spans the full width: with 10 columns and no newline, location 8, length
        // 4 reaches from column 0 to column 10 over two lines.
        if (range->length <= 0) {
            rect = caretBox(*node, range->location);
        } else if (node->boundsAreElementBounds && node->frame) {
            rect = *node->frame;
        } else {
            rect = charBox(*node, range->location);
            for (qint64 i = 1; i < range->length; ++i)
                rect = rect.united(charBox(*node, range->location + i));
        }
        rect.translate(0, node->documentOffsetY);
        return rect;
    }
    if (!node->answersMarkers)
        return {};
    QList<qsizetype> bounds = Graphemes::boundaries(text);
    // Stops set by the test replace the grapheme boundaries. They must ascend, since the loops
    // below take the first match as the nearest: with stops 0, 2 and 5, offset 3 has 2 before it
    // and 5 after it, and offset 5 has no next.
    if (!node->markerStops.isEmpty()) {
        bounds.clear();
        for (qint64 stop : node->markerStops)
            bounds.append(qsizetype(stop));
    }
    if (name == AXAttribute::PreviousTextMarkerForTextMarker || name == AXAttribute::NextTextMarkerForTextMarker) {
        const auto marker = parameter.toTextMarker();
        const auto offset = marker ? markerOffset(*marker) : std::nullopt;
        if (!offset)
            return {};
        const bool previous = name == AXAttribute::PreviousTextMarkerForTextMarker;
        if (previous) {
            for (qsizetype i = bounds.size() - 1; i >= 0; --i)
                if (bounds[i] < *offset)
                    return TextMarker{markerData(bounds[i])};
        } else {
            for (qsizetype b : bounds)
                if (b > *offset)
                    return TextMarker{markerData(b)};
        }
        return {};
    }
    const auto markers = parameter.toTextMarkerRange();
    if (!markers)
        return {};
    const auto start = markerOffset(markers->start);
    const auto end = markerOffset(markers->end);
    // A marker can be older than the current text, so a reversed range or one that ends past the
    // text gets no answer.
    if (!start || !end || *start > *end || *end > text.size())
        return {};
    if (name == AXAttribute::StringForTextMarkerRange)
        return text.mid(*start, *end - *start);
    if (name == AXAttribute::BoundsForTextMarkerRange) {
        if (!node->answersBounds)
            return {};
        QRectF rect;
        if (*start == *end)
            rect = caretBox(*node, *start);
        else if (node->boundsAreElementBounds && node->frame)
            rect = *node->frame;
        else {
            rect = charBox(*node, *start);
            for (qint64 i = *start + 1; i < *end; ++i)
                rect = rect.united(charBox(*node, i));
        }
        rect.translate(0, node->documentOffsetY);
        return rect;
    }
    return {};
}

bool FakeDesktop::setAttribute(const Element &element, const QString &name, const Value &value)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const auto *handle = element.as<FakeHandle>();
    if (!handle)
        return false;
    if (handle->kind == FakeHandle::Kind::Application) {
        if (name == AXAttribute::ManualAccessibility && value.toBool() == std::optional<bool>(true)) {
            m_manualRequests.append(handle->processId);
            if (App *a = app(handle->processId))
                a->manualAccessibilityOn = true;
            return true;
        }
        return false;
    }
    const NodePtr node = nodeOf(element);
    if (!node)
        return false;
    // Recorded before the checks below, so refused and dropped writes are in the list too.
    node->sets.append({name, value});
    const qsizetype size = node->value ? node->value->size() : 0;
    if (name == AXAttribute::SelectedTextRange) {
        const auto range = value.toRange();
        if (!range || node->refusesSelection || (node->refusesSelectionOf && node->refusesSelectionOf(*range)))
            return false;
        if (node->dropsSelections > 0) {
            --node->dropsSelections;
            return true;
        }
        // The location is clamped first, and the length then has to fit in what remains: with 5
        // characters and no shift, a request for location 4, length 10 becomes location 4, length
        // 1.
        const qint64 location = qBound<qint64>(0, range->location + node->selectionShift, size);
        if (node->selectionLagReads > 0) {
            // Must be taken before the selection is replaced below, since it is the old range that
            // the next reads return.
            node->laggingSelection = reportedSelection(*node);
            node->lagReads = node->selectionLagReads;
        }
        node->selection = Range{location, qBound<qint64>(0, range->length, size - location)};
        return true;
    }
    if (name == AXAttribute::SelectedText) {
        const auto text = value.toString();
        if (!text)
            return false;
        return writeRange(*node, node->selection.value_or(Range{size, 0}), *text);
    }
    if (name == AXAttribute::Value) {
        const auto text = value.toString();
        if (!text || node->rejectsWrites)
            return false;
        node->value = *text;
        node->selection = Range{text->size(), 0};
        return true;
    }
    return false;
}

// nullopt says that the node cannot edit by offset, false that the edit was refused. The range is
// checked here because writeRange() takes it as given; the current selection plays no part.
std::optional<bool> FakeDesktop::replaceText(const Element &element, Range range, const QString &text)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const NodePtr node = nodeOf(element);
    if (!node || !node->editsByOffset)
        return std::nullopt;
    node->sets.append({QStringLiteral("replaceText"), Value(text)});
    if (!node->value || range.location < 0 || range.length < 0 || range.location + range.length > node->value->size())
        return false;
    return writeRange(*node, range, text);
}

// Puts text in place of the range and lets the node's switches decide what happens and what is
// reported. The two can differ: ignoresWrites reports success with nothing changed,
// refusedWriteDeletes removes the range and reports failure, and refusedWriteLands writes the text
// yet reports failure.
bool FakeDesktop::writeRange(Node &node, Range selection, const QString &text)
{
    if (node.rejectsWrites || !node.value)
        return false;
    if (node.ignoresWrites)
        return true;
    const QString inserted = node.transformInsert ? node.transformInsert(text) : text;
    const QString next = node.value->left(selection.location) + inserted + node.value->mid(selection.location + selection.length);
    // Follows the text really inserted: replacing location 6, length 5 of "hello world" with
    // "there" gives "hello there" and a caret at 11, and a transformInsert that lengthens the text
    // moves it further.
    const Range caret{selection.location + inserted.size(), 0};
    if (node.refusedWriteDeletes) {
        node.value = node.value->left(selection.location) + node.value->mid(selection.location + selection.length);
        node.selection = Range{selection.location, 0};
        if (node.unreadableAfterRefusal)
            node.value.reset();
        return false;
    }
    // Nothing visible changes yet; visibleValue() brings text and caret in together once
    // writeDelayReads reads have passed.
    if (node.writeDelayReads > 0) {
        node.pendingValue = next;
        node.pendingSelection = caret;
        node.pendingReads = node.writeDelayReads;
    } else {
        node.value = next;
        node.selection = caret;
    }
    return !node.refusedWriteLands;
}

std::optional<bool> FakeDesktop::isSameElement(const Element &a, const Element &b)
{
    QMutexLocker lock(&m_mutex);
    const NodePtr first = nodeOf(a);
    const NodePtr second = nodeOf(b);
    // elementFor() makes a new handle each time, so nodes are compared and not handles. Without
    // two live nodes the answer is true or unknown, never false.
    if (!first || !second)
        return a && a == b ? std::optional<bool>(true) : std::nullopt;
    return first == second;
}

std::optional<bool> FakeDesktop::isAttributeSettable(const Element &element, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    ++m_requests;
    const NodePtr node = nodeOf(element);
    if (!node)
        return std::nullopt;
    // The one attribute that can be reported as read-only; the rest count as settable on a live
    // node.
    if (name == AXAttribute::SelectedText)
        return node->selectedTextSettable;
    return true;
}

// Adds up the time and returns without sleeping. onPause runs after the lock is released, so it
// can call the desktop's locking methods to change things while the program believes it is
// waiting.
void FakeDesktop::pause(int milliseconds)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pausedMs += milliseconds;
    }
    if (onPause)
        onPause();
}

// Gives nullopt when the frontmost process id belongs to no app.
std::optional<Workspace::Application> FakeDesktop::FakeWorkspace::frontmostApplication() const
{
    QMutexLocker lock(&m_desktop->m_mutex);
    for (const App &a : m_desktop->m_apps)
        if (a.processId == m_desktop->m_frontmost)
            return Application{a.bundleIdentifier, a.processId, a.name, a.windowId};
    return std::nullopt;
}

QList<QRectF> FakeDesktop::FakeWorkspace::screenFrames() const
{
    QMutexLocker lock(&m_desktop->m_mutex);
    return screens;
}
