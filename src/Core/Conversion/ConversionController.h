#pragma once

#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Conversion/CandidateCycle.h"
#include "Core/Conversion/CapsuleMessages.h"
#include "Core/Conversion/CaretPlace.h"
#include "Core/Conversion/CloudConvert.h"
#include "Core/Conversion/LastConversion.h"
#include "Core/Conversion/RequestBuilder.h"
#include "Core/Conversion/ResultWriter.h"
#include "Core/Conversion/RunMarker.h"
#include "Core/Conversion/TargetUnderline.h"
#include "Core/Conversion/SourceReader.h"
#include "Core/Conversion/TextSource.h"
#include "Core/Conversion/UserEdits.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/WriteBack/TextReplacer.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <QCoroTask>

class Accessibility;
struct ExtractedRun;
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
    static constexpr qint64 cycleWindowMs = CandidateCycle::windowMs;
    static constexpr int typingBufferCharacters = 600;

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
    const std::optional<LastConversion> &last() const { return m_cycle.last(); }
    int editGeneration() const { return m_edits.generation; }
    const QString &lastEditReason() const { return m_edits.lastReason; }
    bool underlineShown() const { return m_marker.underlineShown(); }
    const QString &lastUnderlinePath() const { return m_marker.lastPath(); }
    bool holdsSelection() const { return m_marker.holdsSelection(); }

    // The replacement rules and term spellings applied to the service's candidates; empty and repeated
    // results dropped when any rule or term exists.
    QStringList applyVocabulary(const QStringList &candidates) const;

signals:
    // A conversion or cycle step has run to its end (isConverting is false again).
    void finished();

private:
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
    void declineUnreadable(const SourceReader::Reading &reading, qint64 keyCode, quint64 flags);
    void declineNoText(const SourceReader::Reading &reading, TextRun::Scope scope, qint64 keyCode, quint64 flags);
    QCoro::Task<Answer> ask(const SourceReader::Reading &reading, const ExtractedRun &extracted, const LastConversion &record,
                            TextRun::Scope scope, int startGeneration);
    QCoro::Task<Verdict> classify(const Answer &answer, const SourceReader::Reading &reading, const ExtractedRun &extracted,
                                  int startGeneration);
    QCoro::Task<void> endUnwritten(const Ending &ending, const Answer &answer, const CaretPlace &place);
    Ending discarded(qsizetype candidates) const;
    void recordResult(const Answer &answer, bool ok, const QString &reason, qsizetype candidates);

    // A press on the open cycle; the press converts afresh where the field no longer shows the cycle's entry.
    QCoro::Task<void> cycle(LastConversion from);

    void record(const QString &event, const QVariantMap &properties);
    void finishStep();

    TypingTracker &m_tracker;
    BrowserBridge &m_bridge;
    SharedVocabulary &m_vocabulary;
    ImproveReporter &m_reporter;
    AppSettings &m_settings;
    Accessibility &m_accessibility;
    Workspace &m_workspace;
    Clock &m_clock;
    CloudConvert m_cloud;
    UserEdits m_edits;
    CapsuleMessages m_messages;
    RunMarker m_marker;
    SourceReader m_reader;
    RequestBuilder m_requests;
    ResultWriter m_writer;
    CandidateCycle m_cycle;

    bool m_isConverting = false;
};
