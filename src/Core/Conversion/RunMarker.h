#pragma once

#include "Core/Conversion/TargetUnderline.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/WriteBack/KeptPrimarySelection.h"

#include <QList>
#include <QString>
#include <optional>

#include <QCoroTask>

class Accessibility;
class BrowserBridge;
class UserDefaults;
class Workspace;

// Marks the run a press works on: the underline where its geometry is found (in the field or through the
// page), else a held selection of it; and takes the mark down again. The selection's hold takes the primary
// selection from the desktop and gives it back on release. Main thread only.
class RunMarker
{
public:
    // The run to mark, counted back from the caret.
    struct Run
    {
        QString text;                    // the run, without what trails it
        qsizetype trailingCount = 0;     // UTF-16 units between the run and the caret
        qsizetype afterCount = 0;        // UTF-16 units of the run past the caret
        std::optional<QString> bundleID; // the application written into; the frontmost one when none
        bool composing = false;
        bool allowSelection = false;     // a held selection may stand in for the underline
        bool viaBridgeOwner = false;     // a page has the keyboard: the field's geometry is not the page's
    };
    // How the run is marked: the underline's spans where its geometry was found (the selection fallback holds
    // the selection itself), and the path name the request and the events report.
    struct Marking
    {
        QList<FocusedText::UnderlineSpan> spans;
        QString path = QStringLiteral("none");
    };

    // defaults holds the applications that take only keys, where no selection is made.
    RunMarker(BrowserBridge &bridge, TargetUnderline &underline, Accessibility &accessibility, Workspace &workspace,
              UserDefaults *defaults);

    // Finds how to mark the run; a selection, the fallback, is held at once, the underline is not drawn yet.
    QCoro::Task<Marking> find(Run run);
    // Finds and draws.
    QCoro::Task<void> hold(Run run);
    void show(const Marking &marking);
    void finish(TargetUnderline::Outcome outcome);
    void hide();
    // A scroll moves the field under a drawn underline: it goes, and boxes found before it are stale.
    void scrolled();
    int scrolls() const { return m_scrolls; }

    // Collapses a held selection to its end, waiting for the field.
    QCoro::Task<void> releaseSelection();
    // The same without waiting, for when the user is typing.
    void dropSelection();

    bool underlineShown() const { return m_underlineShown; }
    const QString &lastPath() const { return m_lastPath; }
    bool holdsSelection() const { return m_activeSelection.has_value(); }

private:
    QCoro::Task<Marking> locate(Run run);
    QCoro::Task<void> holdSelection(qsizetype utf16Count);

    BrowserBridge &m_bridge;
    TargetUnderline &m_underline;
    Accessibility &m_accessibility;
    Workspace &m_workspace;
    UserDefaults *m_defaults;

    int m_scrolls = 0;
    std::optional<FocusedText::SelectionHold> m_activeSelection;
    KeptPrimarySelection m_primaryBeforeHold; // what the selection takes from the desktop
    bool m_underlineShown = false;
    QString m_lastPath = QStringLiteral("none");
};
