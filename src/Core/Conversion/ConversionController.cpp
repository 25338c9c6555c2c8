#include "ConversionController.h"

#include "Core/AppSettings.h"
#include "Core/Bridge/BridgeReply.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudKeychain.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ExtractedRun.h"
#include "Core/Conversion/FrontApplication.h"
#include "Core/Conversion/LogText.h"
#include "Core/Conversion/PageText.h"
#include "Core/Conversion/RequestBuilder.h"
#include "Core/Conversion/ResultWriter.h"
#include "Core/Conversion/SentGate.h"
#include "Support/DebugLog.h"
#include "Core/Keychain.h"
#include "Core/Text/Rules/DictionaryCasing.h"
#include "Core/Text/Typing/InputSource.h"
#include "Core/Text/Rules/ReplacementEngine.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Core/TriggerShortcut.h"
#include "Platform/Accessibility.h"
#include "Platform/InputSources.h"
#include "Support/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Support/AppLanguage.h"
#include "Support/Clock.h"
#include "Support/Graphemes.h"
#include "Support/InBackground.h"
#include "Support/L10n.h"

#include <QPointer>

namespace {

constexpr int maxInputSources = 12;
constexpr qint64 maxSendWaitMs = 30;

// An unparsable text falls back to the default trigger, so it counts as the default too.
bool isDefaultTrigger(const QString &text, const TriggerShortcut &defaultTrigger)
{
    const std::optional<TriggerShortcut> shortcut = TriggerShortcut::fromStorage(text);
    return !shortcut || *shortcut == defaultTrigger;
}

} // namespace

ConversionController::ConversionController(Services services, QObject *parent)
    : QObject(parent), m_tracker(services.tracker), m_bridge(services.bridge), m_vocabulary(services.vocabulary),
      m_reporter(services.reporter), m_settings(services.settings), m_accessibility(services.accessibility),
      m_workspace(services.workspace), m_clock(services.clock),
      m_cloud(
          services.environment, [this] { return m_vocabulary.terms(); },
          [account = QPointer<CloudAccount>(&services.account)] {
              if (account)
                  account->refresh(); // runs on by itself
          }),
      m_messages(services.hud, services.underline, services.l10n, services.settings),
      m_marker(services.bridge, services.underline, services.accessibility, services.workspace,
               services.environment.defaults),
      m_reader(services.bridge, services.tracker), m_requests(services.settings, services.l10n),
      m_writer(services.tracker, services.bridge, m_messages, services.settings, services.workspace, services.clock,
               services.environment.defaults),
      m_cycle({services.bridge, m_cloud, m_requests, m_marker, m_messages, m_writer, services.reporter, services.clock,
               m_edits})
{
}

ConversionController::~ConversionController() = default;

QVariantMap ConversionController::environmentProps(const InputSources &sources, const AppSettings &settings,
                                                   const SharedVocabulary &vocabulary)
{
    QStringList ids;
    const QList<InputSources::Source> enabled = sources.enabled();
    for (int i = 0; i < enabled.size() && i < maxInputSources; ++i) {
        if (!enabled[i].id.isEmpty())
            ids.append(enabled[i].id);
    }
    const std::optional<InputSources::Source> current = sources.current();

    return {
        {QStringLiteral("inputSources"), ids.join(QLatin1Char(','))},
        {QStringLiteral("currentInput"),
         current && !current->id.isEmpty() ? current->id : QStringLiteral("?")},
        {QStringLiteral("triggerDefault"), isDefaultTrigger(settings.triggerKey(), TriggerShortcut::defaultRunTrigger())},
        {QStringLiteral("lineTriggerDefault"),
         isDefaultTrigger(settings.lineTriggerKey(), TriggerShortcut::defaultLineTrigger())},
        {QStringLiteral("quality"), settings.conversionQuality()},
        {QStringLiteral("speed"), settings.conversionSpeed()},
        {QStringLiteral("target"), settings.targetLanguage()},
        {QStringLiteral("showHUD"), settings.showHUD()},
        {QStringLiteral("vocabCount"), qint64(vocabulary.terms().size())},
        {QStringLiteral("signedIn"), Keychain::get(QStringLiteral("cloudToken")).has_value()},
    };
}

// --- Trigger entry and user activity ---

void ConversionController::start()
{
    // Qt drops these connections when the controller goes, so a late event never reaches it.
    connect(&m_tracker, &TypingTracker::trigger, this, &ConversionController::trigger);
    connect(&m_tracker, &TypingTracker::userEdit, this, &ConversionController::userEdit);
    connect(&m_tracker, &TypingTracker::scroll, this, &ConversionController::scrolled);
    m_tracker.start();
}

void ConversionController::trigger(qint64 keyCode, quint64 flags, TextRun::Scope scope)
{
    const QString front = LogText::orQuestionMark(FrontApplication::bundleID(m_workspace));
    DebugLog::log(QStringLiteral("trigger: app=%1 converting=%2%3")
                      .arg(front, LogText::boolText(m_isConverting),
                           scope == TextRun::Scope::Line ? QStringLiteral(" scope=line") : QString()));
    if (m_isConverting)
        return;
    if (!m_accessibility.isProcessTrusted(false)) {
        DebugLog::log(QStringLiteral("trigger: accessibility not granted"));
        record(QStringLiteral("convert.declined"),
               {{QStringLiteral("reason"), QStringLiteral("axDenied")}, {QStringLiteral("app"), front}});
        m_messages.showWithoutPlace(QStringLiteral("toast.noPermission"));
        return;
    }
    // Set here, not inside the task: a second press queued behind this one must find the controller busy.
    m_isConverting = true;
    if (m_cycle.isOpen()) {
        const LastConversion &last = *m_cycle.last();
        DebugLog::log(QStringLiteral("trigger: cycling (%1/%2)").arg(last.index + 1).arg(last.candidates.size() + 1));
        cycle(last);
        return;
    }
    convert(keyCode, flags, scope);
}

void ConversionController::userEdit(const QString &reason)
{
    m_edits.note(reason);
    m_marker.hide();
    m_marker.dropSelection();
    if (!m_isConverting)
        m_cycle.end(reason);
}

void ConversionController::scrolled()
{
    m_marker.scrolled();
}

// --- One conversion ---

QCoro::Task<void> ConversionController::cycle(LastConversion from)
{
    m_isConverting = true;
    const CandidateCycle::Step step = co_await m_cycle.step(std::move(from));
    if (step.convertAfresh)
        co_await convertBody(*step.convertAfresh, 0, 0, TextRun::Scope::Run);
    finishStep();
}

QCoro::Task<void> ConversionController::convert(qint64 keyCode, quint64 flags, TextRun::Scope scope)
{
    m_isConverting = true;
    m_cycle.reset();
    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    co_await convertBody(snapshot, keyCode, flags, scope);
    finishStep();
}

QCoro::Task<void> ConversionController::convertBody(FocusedText::Snapshot snapshot, qint64 keyCode, quint64 flags,
                                                    TextRun::Scope scope)
{
    const int startGeneration = m_edits.generation;
    const std::optional<QString> front = FrontApplication::bundleID(m_workspace);
    // A password field in front declines even when a page claims the keyboard.
    if (snapshot.isSecureField) {
        declineSecureField(front);
        co_return;
    }
    const SourceReader::Reading reading = co_await m_reader.read(snapshot, front);
    if (reading.source == TextSource::buffer && !reading.ascii) {
        declineUnreadable(reading, keyCode, flags);
        co_return;
    }
    const std::optional<ExtractedRun> extracted = ExtractedRun::from(reading, scope, m_settings);
    if (!extracted) {
        declineNoText(reading, scope, keyCode, flags);
        co_return;
    }
    const LastConversion record = extracted->cycleRecord(reading);
    const Answer answer = co_await ask(reading, *extracted, record, scope, startGeneration);
    const Verdict verdict = co_await classify(answer, reading, *extracted, startGeneration);
    const CaretPlace atCaret = CaretPlace::of(reading.snapshot);
    if (verdict.ending) {
        co_await endUnwritten(*verdict.ending, answer, atCaret);
        co_return;
    }
    const QStringList &list = verdict.candidates;
    recordResult(answer, true, QStringLiteral("ok"), list.size());
    m_marker.finish(TargetUnderline::Outcome::success);

    const TextRun::Extraction &cut = extracted->extraction;
    const TextReplacer::Request write{.original = cut.run + cut.trailing,
                                      .with = list.first() + cut.trailing,
                                      .after = cut.afterCount,
                                      .bundleID = reading.target,
                                      .preferKeyboard = reading.viaBridgeOwner,
                                      .blind = record.blindKeys,
                                      .retypeOnly = !reading.snapshot.editable,
                                      .composing = reading.composing,
                                      .focus = reading.snapshot.focus};
    const ResultWriter::Outcome outcome = co_await m_writer.write(write, atCaret);

    LastConversion stored = record;
    stored.candidates = list;
    stored.index = 0;
    stored.inserted = list.first();
    m_cycle.keep(std::move(stored), outcome, startGeneration, cut.run);
}

void ConversionController::declineSecureField(const std::optional<QString> &front)
{
    DebugLog::log(QStringLiteral("convert: secure field — ignored"));
    record(QStringLiteral("convert.declined"),
           {{QStringLiteral("reason"), QStringLiteral("secureField")}, {QStringLiteral("app"), LogText::orQuestionMark(front)}});
    m_cycle.reset();
}

void ConversionController::declineUnreadable(const SourceReader::Reading &reading, qint64 keyCode, quint64 flags)
{
    DebugLog::log(QStringLiteral("convert: kana input on an app we cannot read — declined"));
    record(QStringLiteral("convert.declined"), {{QStringLiteral("reason"), QStringLiteral("kanaUnreadable")},
                                                {QStringLiteral("app"), LogText::orQuestionMark(reading.target)},
                                                {QStringLiteral("source"), textSourceName(reading.source)}});
    m_tracker.clearBuffer();
    if (keyCode != 0)
        TextReplacer::replayKey(keyCode, flags);
    m_messages.show(QStringLiteral("toast.kanaUnreadable"), CaretPlace::of(reading.snapshot), true);
}

void ConversionController::declineNoText(const SourceReader::Reading &reading, TextRun::Scope scope, qint64 keyCode, quint64 flags)
{
    DebugLog::log(QStringLiteral("convert: nothing to convert — replayed the original key"));
    record(QStringLiteral("convert.declined"), {{QStringLiteral("reason"), QStringLiteral("noText")},
                                                {QStringLiteral("app"), LogText::orQuestionMark(reading.target)},
                                                {QStringLiteral("source"), textSourceName(reading.source)},
                                                {QStringLiteral("scope"), RequestBuilder::scopeName(scope)}});
    if (keyCode != 0)
        TextReplacer::replayKey(keyCode, flags);
    m_tracker.clearBuffer();
}

// Sends the request and marks the run while it is out; the answer comes with its event's properties.
QCoro::Task<ConversionController::Answer> ConversionController::ask(const SourceReader::Reading &reading, const ExtractedRun &extracted,
                                                                    const LastConversion &record, TextRun::Scope scope,
                                                                    int startGeneration)
{
    const TextRun::Extraction &cut = extracted.extraction;
    const CaretPlace atCaret = CaretPlace::of(reading.snapshot);
    const bool allowSelection =
        reading.source == TextSource::ax && cut.afterCount == 0 && !reading.snapshot.caretUnreliable;
    CloudConvert::Request request = m_requests.requestFor(record, reading.ascii);
    request.scope = RequestBuilder::scopeName(scope);
    request.sourceKind = textSourceName(reading.source);
    request.composing = reading.composing;

    // The request leaves as soon as the run is known, and the underline and the capsule are drawn while it is
    // out. A request that reports how the run is marked (the shared usage details carry it) waits for the
    // marking to be found, never for it to be drawn.
    std::optional<QCoro::Task<CloudConvert::Result>> answer;
    qint64 started = 0;
    if (!request.share) {
        started = m_clock.monotonicMs();
        answer.emplace(m_cloud.convert(request));
    }
    const int scrolls = m_marker.scrolls();
    // Named first: g++ 12 destroys a temporary made inside a co_await expression twice.
    RunMarker::Run run{.text = cut.run,
                       .trailingCount = cut.trailing.size(),
                       .afterCount = cut.afterCount,
                       .bundleID = reading.target,
                       .composing = reading.composing,
                       .allowSelection = allowSelection,
                       .viaBridgeOwner = reading.viaBridgeOwner};
    const RunMarker::Marking marking = co_await m_marker.find(std::move(run));
    if (!answer) {
        // The HTTP thread takes the body from this thread: drawing first would hold the request back. A request
        // still not out after a moment (a slow connection) does not hold the marking back any longer.
        const SentGate gate;
        request.underline = marking.path;
        request.sent = gate.opener();
        started = m_clock.monotonicMs();
        answer.emplace(m_cloud.convert(std::move(request)));
        const std::unique_ptr<Clock::Pending> deadline = m_clock.callAfter(maxSendWaitMs, this, gate.opener());
        if (!answer->isReady())
            co_await gate.wait(this);
    }
    // An edit meanwhile discards the result, so nothing is marked; after a scroll the boxes are stale.
    if (!m_edits.since(startGeneration)) {
        if (m_marker.scrolls() == scrolls)
            m_marker.show(marking);
        m_messages.showWorking(atCaret);
    }
    const CloudConvert::Result result = co_await std::move(*answer);

    co_return Answer{result,
                     {
                         {QStringLiteral("app"), LogText::orQuestionMark(reading.target)},
                         {QStringLiteral("source"), textSourceName(reading.source)},
                         {QStringLiteral("ime"), RequestBuilder::imeName(reading.ascii)},
                         {QStringLiteral("scope"), RequestBuilder::scopeName(scope)},
                         {QStringLiteral("mode"), TextRun::modeName(extracted.mode)},
                         {QStringLiteral("quality"), m_settings.conversionQuality()},
                         {QStringLiteral("speed"), m_settings.conversionSpeed()},
                         {QStringLiteral("runLen"), qint64(Graphemes::count(cut.run))},
                         {QStringLiteral("composing"), reading.composing},
                         {QStringLiteral("ms"), m_clock.monotonicMs() - started},
                         {QStringLiteral("underline"), marking.path},
                     }};
}

// Whether the answer is written: not when the service gave none, the user touched the text meanwhile, the
// vocabulary left nothing new, or the page changed under the run.
QCoro::Task<ConversionController::Verdict> ConversionController::classify(const Answer &answer, const SourceReader::Reading &reading,
                                                                          const ExtractedRun &extracted,
                                                                          int startGeneration)
{
    const auto failure = [](const char *log, const char *reason, const char *toast) {
        return Ending{QString::fromUtf8(log), false, QString::fromLatin1(reason), 0, TargetUnderline::Outcome::fail,
                      Capsule::atCaret, QString::fromLatin1(toast)};
    };
    const CloudConvert::Result &result = answer.result;
    const QString &run = extracted.extraction.run;
    Verdict verdict;
    if (result.kind == CloudConvert::Result::Kind::notSignedIn) {
        verdict.ending = failure("convert: not signed in", "notSignedIn", "toast.signIn");
    } else if (result.kind == CloudConvert::Result::Kind::quota) {
        verdict.ending = failure("convert: quota exceeded", "quota", "toast.quota");
    } else if (result.kind == CloudConvert::Result::Kind::failed) {
        verdict.ending = failure("convert: failed", "failed", "toast.failed");
    } else if (m_edits.since(startGeneration)) {
        verdict.ending = discarded(result.candidates.size());
    } else {
        verdict.candidates = applyVocabulary(result.candidates);
        const QStringList &list = verdict.candidates;
        DebugLog::log(QStringLiteral("convert: got %1 candidate(s)").arg(list.size()));
        if (DebugLog::mayQuoteUserText())
            DebugLog::logUserText(QStringLiteral("convert: candidates=") + LogText::quotedList(list));
        // The rules can leave nothing: then there is nothing to write, as when the service echoes the run.
        if (list.isEmpty() || list.first() == run)
            verdict.ending = Ending{QStringLiteral("convert: candidate identical to input — nothing changed"), true,
                                    QStringLiteral("nothingToFix"), list.size(), TargetUnderline::Outcome::quiet,
                                    Capsule::atCaret, QStringLiteral("toast.nothingToFix")};
    }

    if (!verdict.ending && reading.source == TextSource::bridge && reading.target) {
        const QString bundle = *reading.target;
        const std::optional<BrowserBridge::PrecedingSource> again = co_await m_bridge.precedingSource(bundle);
        const bool changed = !again || again->composing ||
                             (reading.firstRevision && again->revision != reading.firstRevision) ||
                             !PageText::endsWith(again->text, run + extracted.extraction.trailing);
        if (changed)
            verdict.ending = Ending{QStringLiteral("convert: the pane changed while converting — result discarded"),
                                    false, QStringLiteral("paneChanged"), verdict.candidates.size(),
                                    TargetUnderline::Outcome::quiet, Capsule::hidden, QString()};
    }

    // The selection is released before the last look at the edit counter, so that nothing the user does
    // between that look and the replacement goes unnoticed.
    if (!verdict.ending) {
        co_await m_marker.releaseSelection();
        if (m_edits.since(startGeneration))
            verdict.ending = discarded(result.candidates.size());
    }
    co_return verdict;
}

QCoro::Task<void> ConversionController::endUnwritten(const Ending &ending, const Answer &answer, const CaretPlace &place)
{
    DebugLog::log(ending.log);
    recordResult(answer, ending.ok, ending.reason, ending.candidates);
    m_marker.finish(ending.underline);
    co_await m_marker.releaseSelection();
    if (ending.capsule == Capsule::atCaret)
        m_messages.show(ending.toast, place, true);
    else if (ending.capsule == Capsule::withoutPlace)
        m_messages.showWithoutPlace(ending.toast);
    else
        m_messages.hide();
}

// A result the user's activity made stale: the underline collapses; a click or switch says so.
ConversionController::Ending ConversionController::discarded(qsizetype candidates) const
{
    const bool noticed = m_edits.lastReason.startsWith(QLatin1String("mouse")) ||
                         m_edits.lastReason.startsWith(QLatin1String("app activated"));
    return Ending{QStringLiteral("convert: text touched while converting (%1) — result discarded").arg(m_edits.lastReason),
                  false, QStringLiteral("discarded"), candidates, TargetUnderline::Outcome::quiet,
                  noticed ? Capsule::withoutPlace : Capsule::hidden, QStringLiteral("toast.discarded")};
}

void ConversionController::recordResult(const Answer &answer, bool ok, const QString &reason, qsizetype candidates)
{
    QVariantMap properties = answer.properties;
    properties.insert(QStringLiteral("ok"), ok);
    properties.insert(QStringLiteral("reason"), reason);
    properties.insert(QStringLiteral("candidates"), qint64(candidates));
    record(QStringLiteral("convert.result"), properties);
}

QStringList ConversionController::applyVocabulary(const QStringList &candidates) const
{
    const QList<Replacement> &rules = m_vocabulary.replacements();
    const QStringList &terms = m_vocabulary.terms();
    if (rules.isEmpty() && terms.isEmpty())
        return candidates;
    QStringList result;
    for (const QString &candidate : candidates) {
        const QString processed = DictionaryCasing::apply(ReplacementEngine::apply(candidate, rules), terms);
        if (!processed.isEmpty() && !result.contains(processed))
            result.append(processed);
    }
    return result;
}

// --- Helpers ---

void ConversionController::record(const QString &event, const QVariantMap &properties)
{
    m_reporter.record(event, properties);
}

void ConversionController::finishStep()
{
    m_isConverting = false;
    emit finished();
}
