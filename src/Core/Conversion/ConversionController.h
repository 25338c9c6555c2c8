#pragma once

#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Conversion/CloudConvert.h"
#include "Core/Conversion/LastConversion.h"
#include "Core/Conversion/TargetUnderline.h"
#include "Core/Conversion/TextSource.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/WriteBack/KeptPrimarySelection.h"
#include "Core/Text/WriteBack/TextReplacer.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <QCoroTask>

class Accessibility;
class AppSettings;
class BrowserBridge;
class CaretHUD;
class Clock;
class CloudAccount;
class ImproveReporter;
class InputSources;
class L10n;
class SharedVocabulary;
class TypingTracker;
class Workspace;

// Takes one trigger press from the checks through the request to the replacement, cycles through candidates on
// repeated presses and ends the cycle on the user's next key, click or application switch. Owned by the
// application delegate; main thread only. Each press runs as one coroutine that suspends on the desktop, the
// bridge and the network, so the main thread keeps serving the keyboard meanwhile.
class ConversionController : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 cycleWindowMs = 20'000;
    static constexpr int refetchLimit = 8;
    static constexpr int typingBufferCharacters = 600;
    static constexpr qint64 verifyDelayMs = 150;

    struct Services
    {
        TypingTracker &tracker;
        BrowserBridge &bridge;
        TargetUnderline &underline;
        CaretHUD &hud;
        CloudAccount &account;
        SharedVocabulary &vocabulary;
        ImproveReporter &reporter;
        AppSettings &settings;
        CloudEnvironment environment; // defaults, keychain and the service's origin
        Accessibility &accessibility;
        Workspace &workspace;
        Clock &clock;
        L10n &l10n;
    };

    // What a replacement did. The keystroke paths are refused (declined) while an input method composes;
    // unsettled: it failed after keys went out, or the write may have landed, so the field may be changed.
    enum class ApplyOutcome { declined, aborted, failed, unsettled, accessibility, keyboard };

    explicit ConversionController(Services services, QObject *parent = nullptr);
    ~ConversionController() override;

    // Properties of the launch event "app.env": input sources, trigger defaults, settings, vocabulary size and
    // whether a token is stored.
    static QVariantMap environmentProps(const InputSources &sources, const AppSettings &settings,
                                        const SharedVocabulary &vocabulary);

    // Hooks into the typing tracker and starts it. Once, at launch.
    void start();

    // The tracker's three calls.
    void trigger(qint64 keyCode, quint64 flags, TextRun::Scope scope);
    void userEdit(const QString &reason);
    void scrolled();

    // State, for the status display and tests.
    bool isConverting() const { return m_isConverting; }
    const std::optional<LastConversion> &last() const { return m_last; }
    int editGeneration() const { return m_editGeneration; }
    const QString &lastEditReason() const { return m_lastEditReason; }
    bool underlineShown() const { return m_underlineShown; }
    const QString &lastUnderlinePath() const { return m_lastUnderlinePath; }
    bool holdsSelection() const { return m_activeSelection.has_value(); }

    // The replacement rules and term spellings applied to the service's candidates; empty and repeated
    // results dropped when any rule or term exists.
    QStringList applyVocabulary(const QStringList &candidates) const;

signals:
    // A conversion or cycle step has run to its end (isConverting is false again).
    void finished();

private:
    struct Place
    {
        std::optional<QRectF> caretRect;
        QString caretSource = QStringLiteral("none");
        std::optional<QRectF> windowRect;

        static Place caretOf(const FocusedText::Snapshot &snapshot)
        {
            return {snapshot.caretRect, snapshot.caretSource, snapshot.windowRect};
        }
    };

    // What a press reads before it asks the service: the field or page it works on and the text before the caret.
    struct Reading
    {
        FocusedText::Snapshot snapshot; // empty when a page, not the frontmost application's field, has the keyboard
        std::optional<QString> target;  // the application written into
        bool viaBridgeOwner = false;    // a page has the keyboard
        TextSource source = TextSource::buffer;
        QString text;
        std::optional<quint64> firstRevision; // the page's, when the page gave the text
        bool composing = false;
        bool ascii = true; // the input source types Latin letters
    };
    // The run cut out of a reading, and the text around it that goes with it to the service.
    struct Extracted
    {
        TextRun::Extraction extraction;
        TextRun::Mode mode = TextRun::Mode::Latin;
        std::optional<QString> contextBefore;
        std::optional<QString> contextAfter;
    };
    struct Answer
    {
        CloudConvert::Result result;
        QVariantMap properties; // of the "convert.result" event, but for how it ended
    };
    // How a result that is not written ends: its log line, its event, the underline's ending, then (after the
    // selection is released) the capsule.
    enum class Capsule { atCaret, withoutPlace, hidden };
    struct Ending
    {
        QString log;
        bool ok = false;
        QString reason;
        qsizetype candidates = 0;
        TargetUnderline::Outcome underline = TargetUnderline::Outcome::quiet;
        Capsule capsule = Capsule::hidden;
        QString toast;
    };
    // Either why nothing is written, or the candidates to write (the first one first).
    struct Verdict
    {
        std::optional<Ending> ending;
        QStringList candidates;
    };

    QCoro::Task<void> convert(qint64 keyCode, quint64 flags, TextRun::Scope scope);
    QCoro::Task<void> convertBody(FocusedText::Snapshot snapshot, qint64 keyCode, quint64 flags,
                                  TextRun::Scope scope);
    // The steps of one conversion, in their order.
    void declineSecureField(const std::optional<QString> &front);
    QCoro::Task<Reading> readSource(const FocusedText::Snapshot &snapshot, const std::optional<QString> &front);
    void declineUnreadable(const Reading &reading, qint64 keyCode, quint64 flags);
    std::optional<Extracted> extract(const Reading &reading, TextRun::Scope scope) const;
    void declineNoText(const Reading &reading, TextRun::Scope scope, qint64 keyCode, quint64 flags);
    static LastConversion cycleRecord(const Reading &reading, const Extracted &extracted);
    QCoro::Task<Answer> ask(const Reading &reading, const Extracted &extracted, const LastConversion &record,
                            TextRun::Scope scope, int startGeneration);
    QCoro::Task<Verdict> classify(const Answer &answer, const Reading &reading, const Extracted &extracted,
                                  int startGeneration);
    QCoro::Task<void> endUnwritten(const Ending &ending, const Answer &answer, const Place &place);
    Ending discarded(qsizetype candidates) const;
    void recordResult(const Answer &answer, bool ok, const QString &reason, qsizetype candidates);

    QCoro::Task<void> cycleCandidate(LastConversion from);
    QCoro::Task<void> refetchCandidates(LastConversion from);
    QCoro::Task<void> putBackTyped(LastConversion from);
    // How the run is marked: the underline's spans where its geometry was found (the selection fallback holds
    // the selection itself), and the path name the request and the events report.
    struct Highlight
    {
        QList<FocusedText::UnderlineSpan> spans;
        QString path = QStringLiteral("none");
    };

    QCoro::Task<void> holdHighlight(QString text, qsizetype trailingCount, bool isComposing, bool allowSelection,
                                    std::optional<QString> bundleID, bool viaBridgeOwner, qsizetype afterUTF16);
    QCoro::Task<Highlight> findHighlight(QString text, qsizetype trailingCount, bool isComposing, bool allowSelection,
                                         std::optional<QString> bundleID, bool viaBridgeOwner, qsizetype afterUTF16);
    void showHighlight(const Highlight &highlight);
    QCoro::Task<void> holdSelection(qsizetype utf16Count);
    QCoro::Task<void> releaseSelection();
    // Writes the request (into the frontmost application when it names none); a failure is shown at place.
    QCoro::Task<ApplyOutcome> apply(const TextReplacer::Request &write, const Place &place);
    // A cycle step's write of with over original, into the field the step read.
    QCoro::Task<ApplyOutcome> applyAgain(const LastConversion &from, const QString &original, const QString &with,
                                         const FocusedText::Snapshot &snapshot);
    QCoro::Task<void> verifyViaBridge(QString expected, QString bundleID);

    // The request for the record's run with the settings of the moment; the candidates the record holds are
    // asked to be left out.
    CloudConvert::Request requestFor(const LastConversion &record, bool ascii) const;
    void showMessage(const QString &key, const Place &place, bool belowUnderline);
    void showMessageWithoutPlace(const QString &key);
    void finishUnderline(TargetUnderline::Outcome outcome);
    void hideUnderline();
    void record(const QString &event, const QVariantMap &properties);
    void recordOutcome(const LastConversion &dropped, const QString &reason);
    void keepCycle(LastConversion record, ApplyOutcome outcome, int startGeneration, const QString &previous);
    std::optional<QString> frontmostBundleID() const;
    void finishStep();

    TypingTracker &m_tracker;
    BrowserBridge &m_bridge;
    TargetUnderline &m_underline;
    CaretHUD &m_hud;
    CloudAccount &m_account;
    SharedVocabulary &m_vocabulary;
    ImproveReporter &m_reporter;
    AppSettings &m_settings;
    CloudEnvironment m_environment;
    Accessibility &m_accessibility;
    Workspace &m_workspace;
    Clock &m_clock;
    L10n &m_l10n;
    CloudConvert m_cloud;

    bool m_isConverting = false;
    std::optional<LastConversion> m_last;
    int m_editGeneration = 0;
    int m_scrolls = 0; // an underline laid out before a scroll is not drawn after it
    QString m_lastEditReason = QStringLiteral("?");
    std::optional<FocusedText::SelectionHold> m_activeSelection;
    KeptPrimarySelection m_primaryBeforeHold; // what the highlight's selection takes from the desktop
    bool m_underlineShown = false;
    QString m_lastUnderlinePath = QStringLiteral("none");
};
