#pragma once

#include "FakeAccessibilityStatus.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// A scripted desktop for tests: applications with bundle ids and process ids, and accessible elements with
// text, selection and geometry, plus the misbehaviours real applications show. While alive it is the shared
// Accessibility and Workspace. Every accessibility call takes one lock, so reads from worker threads are safe;
// tests change the script between operations.
class FakeDesktop final : public Accessibility
{
public:
    using Range = Accessibility::Range;

    // One element. Geometry: a monospaced text laid out from origin, `columns` UTF-16 units per visual line,
    // line breaks starting new lines; a caret at a wrap position is reported at the end of the line above.
    struct Node
    {
        QString role = AXRole::TextArea;
        QString subrole;
        std::optional<QString> value = QString();
        std::optional<Range> selection = Range{0, 0};
        bool editable = true; // answers "AXHighestEditableAncestor"
        std::optional<QRectF> frame;
        std::weak_ptr<Node> parent;
        std::optional<Range> markedRange;
        bool markedMarkers = false; // a marker range of composing text whose ends differ

        // Text geometry.
        bool answersBounds = true;          // any bounds at all
        bool answersRangeBounds = true;     // "AXBoundsForRange"
        bool answersEmptyRangeBounds = true; // "AXBoundsForRange" of empty ranges (caret boxes)
        QPointF origin{100, 200};
        double charWidth = 8;
        double lineHeight = 16;
        int columns = 60;
        double documentOffsetY = 0;      // reports bounds shifted by this much (document coordinates)
        bool boundsAreElementBounds = false; // one-unit ranges answer the whole frame
        double charBoxExtraBottom = 0;   // character boxes reach this far below the caret boxes

        // Behaviours.
        bool answersRangeReads = true;   // "AXStringForRange"
        bool rangeDropsNewlines = false; // range reads and the reported selection count no line breaks
        std::optional<Range> staleSelection; // reported instead of the real selection
        bool answersMarkers = false;     // text markers (positions are grapheme boundaries of the value)
        QList<qint64> markerStops;       // when set, the only positions markers step through
        bool ignoresWrites = false;      // accepts "AXSelectedText" but nothing changes
        bool rejectsWrites = false;      // refuses "AXSelectedText"
        std::optional<bool> selectedTextSettable = true;
        int selectionShift = 0;          // takes a selection this many units later than asked
        int writeDelayReads = 0;         // a write shows only after this many further value reads
        std::function<QString(const QString &)> transformInsert; // turns inserted text into something else
        bool editsByOffset = false;      // takes replaceText (otherwise the request is unknown to it)
        int selectionLagReads = 0;       // a new selection shows only after this many further reads of it
        bool refusesSelection = false;   // "AXSelectedTextRange" cannot be set
        int dropsSelections = 0;         // answers this many selection requests as taken and applies none of them
        std::function<bool(Range)> refusesSelectionOf; // ... or only these ranges
        // A write that answers failure all the same: the text lands anyway (an answer past the time-out), or
        // only the selection is deleted (an insert that failed after the delete), after which the value may
        // stop answering too.
        bool refusedWriteLands = false;
        bool refusedWriteDeletes = false;
        bool unreadableAfterRefusal = false;
        QHash<QString, Accessibility::Value> extraAttributes; // answered as given (overrides the model)

        // Recorded.
        QList<std::pair<QString, Accessibility::Value>> sets;
        int valueReads = 0;

        // Internal.
        std::optional<QString> pendingValue;
        std::optional<Range> pendingSelection;
        int pendingReads = 0;
        std::optional<Range> laggingSelection; // reported while the lag lasts
        int lagReads = 0;
    };
    using NodePtr = std::shared_ptr<Node>;

    struct App
    {
        QString bundleIdentifier;
        qint64 processId = 0;
        QString name;
        NodePtr focused;
        NodePtr window;
        quint64 windowId = 0; // the active window as the window system names it; 0 when unknown
        bool needsManualAccessibility = false; // exposes its focus only once "AXManualAccessibility" is set
        bool manualAccessibilityOn = false;
    };

    FakeDesktop();
    ~FakeDesktop() override;

    // Script.
    NodePtr addNode(const NodePtr &parent = nullptr);
    App &addApp(const QString &bundleIdentifier, qint64 processId);
    App *app(qint64 processId);
    void activate(qint64 processId); // frontmost; emits the activation notice
    // Also switches the desktop's accessibility status, which announces the change.
    void setTrusted(bool trusted);
    // Whether a trust check with the prompt switches accessibility on, as the desktop's switch does.
    bool promptGrants = false;
    int promptCount() const { return m_prompts; }
    void setSystemWideAnswersFocus(bool answers) { m_systemWideAnswersFocus = answers; }
    void setScreens(const QList<QRectF> &screens);
    // Runs at every retry pause (after it is counted), without the lock held.
    std::function<void()> onPause;
    // Runs at the start of every read of a node's text ("AXValue", "AXStringForRange"), with the lock held: the
    // script may change the node (the user typing meanwhile) but must not call back into the desktop.
    std::function<void(Node &)> onTextRead;

    // A ready text field in a window of a frontmost application, the caret at the end of text.
    NodePtr focusField(const QString &text, const QString &bundleIdentifier = QStringLiteral("org.example.editor"));

    // Recorded.
    int totalPausedMs() const { return m_pausedMs; }
    int requestCount() const { return m_requests; }
    QList<qint64> manualAccessibilityRequests() const { return m_manualRequests; }
    QList<double> timeoutsSet() const { return m_timeouts; }

    // Thread-safe access for tests and the virtual keyboard.
    QMutex &mutex() { return m_mutex; }
    NodePtr focusedNode() const;

    // Its other faces, for code that is handed them.
    Workspace &workspace();
    AccessibilityStatus &accessibilityStatus() { return m_status; }

    // Accessibility.
    bool isProcessTrusted(bool prompt) override;
    Element systemWideElement() override;
    Element applicationElement(qint64 processId) override;
    void setMessagingTimeout(const Element &element, double seconds) override;
    Value attribute(const Element &element, const QString &name) override;
    Value parameterizedAttribute(const Element &element, const QString &name, const Value &parameter) override;
    bool setAttribute(const Element &element, const QString &name, const Value &value) override;
    std::optional<bool> replaceText(const Element &element, Range range, const QString &text) override;
    std::optional<bool> isAttributeSettable(const Element &element, const QString &name) override;
    std::optional<bool> isSameElement(const Element &a, const Element &b) override;
    void pause(int milliseconds) override;

    // Geometry of the model (no misbehaviour applied), for expectations.
    QRectF caretBox(const Node &node, qint64 offset) const;
    QRectF charBox(const Node &node, qint64 offset) const;

    class FakeWorkspace;

private:
    Element elementFor(const NodePtr &node) const;
    NodePtr nodeOf(const Element &element) const;
    QString visibleValue(Node &node);
    std::optional<Range> reportedSelection(const Node &node) const;
    bool writeRange(Node &node, Range range, const QString &text);
    Value nodeAttribute(const NodePtr &node, const QString &name);

    mutable QMutex m_mutex;
    QList<NodePtr> m_nodes;
    QList<App> m_apps;
    qint64 m_frontmost = 0;
    bool m_trusted = true;
    bool m_systemWideAnswersFocus = true;
    int m_pausedMs = 0;
    int m_prompts = 0;
    int m_requests = 0;
    QList<qint64> m_manualRequests;
    QList<double> m_timeouts;
    std::unique_ptr<FakeWorkspace> m_workspace;
    FakeAccessibilityStatus m_status;
};

class FakeDesktop::FakeWorkspace final : public Workspace
{
public:
    explicit FakeWorkspace(FakeDesktop *desktop) : m_desktop(desktop) {}
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    std::optional<Application> frontmostApplication() const override;
    bool isThisApplicationActive() const override { return thisApplicationActive; }
    QList<QRectF> screenFrames() const override;
    QPointF pointerPosition() const override { return pointer; }

    QList<QUrl> opened;
    QList<QRectF> screens{QRectF(0, 0, 1920, 1080)};
    QPointF pointer{10, 20};
    bool thisApplicationActive = false;

private:
    FakeDesktop *m_desktop;
};
