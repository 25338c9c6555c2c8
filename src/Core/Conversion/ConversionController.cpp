#include "ConversionController.h"

#include "Core/AppSettings.h"
#include "Core/Bridge/BridgeReply.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudKeychain.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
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
constexpr int outcomeReasonCharacters = 24;
constexpr int sourceTailCharacters = 120;

// An unparsable text falls back to the default trigger, so it counts as the default too.
bool isDefaultTrigger(const QString &text, const TriggerShortcut &defaultTrigger)
{
    const std::optional<TriggerShortcut> shortcut = TriggerShortcut::fromStorage(text);
    return !shortcut || *shortcut == defaultTrigger;
}

// The snapshot used when a browser page, not the frontmost application's field, holds the keyboard.
FocusedText::Snapshot emptySnapshot()
{
    return {};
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
      m_requests(services.settings, services.l10n),
      m_writer(services.tracker, services.bridge, m_messages, services.settings, services.workspace, services.clock,
               services.environment.defaults)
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
    if (m_last && m_last->at.msecsTo(m_clock.now()) < cycleWindowMs) {
        DebugLog::log(QStringLiteral("trigger: cycling (%1/%2)").arg(m_last->index + 1).arg(m_last->candidates.size() + 1));
        cycleCandidate(*m_last);
        return;
    }
    convert(keyCode, flags, scope);
}

void ConversionController::userEdit(const QString &reason)
{
    ++m_editGeneration;
    m_lastEditReason = reason;
    m_marker.hide();
    m_marker.dropSelection();
    if (m_last && !m_isConverting) {
        DebugLog::log(QStringLiteral("cycle state dropped: user input since the conversion (%1)").arg(reason));
        const LastConversion dropped = *std::exchange(m_last, std::nullopt);
        recordOutcome(dropped, reason);
    }
}

void ConversionController::scrolled()
{
    m_marker.scrolled();
}

// --- One conversion ---

QCoro::Task<void> ConversionController::convert(qint64 keyCode, quint64 flags, TextRun::Scope scope)
{
    m_isConverting = true;
    m_last.reset();
    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    co_await convertBody(snapshot, keyCode, flags, scope);
    finishStep();
}

QCoro::Task<void> ConversionController::convertBody(FocusedText::Snapshot snapshot, qint64 keyCode, quint64 flags,
                                                    TextRun::Scope scope)
{
    const int startGeneration = m_editGeneration;
    const std::optional<QString> front = FrontApplication::bundleID(m_workspace);
    // A password field in front declines even when a page claims the keyboard.
    if (snapshot.isSecureField) {
        declineSecureField(front);
        co_return;
    }
    const Reading reading = co_await readSource(snapshot, front);
    if (reading.source == TextSource::buffer && !reading.ascii) {
        declineUnreadable(reading, keyCode, flags);
        co_return;
    }
    const std::optional<Extracted> extracted = extract(reading, scope);
    if (!extracted) {
        declineNoText(reading, scope, keyCode, flags);
        co_return;
    }
    const LastConversion record = cycleRecord(reading, *extracted);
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
    keepCycle(std::move(stored), outcome, startGeneration, cut.run);
}

void ConversionController::declineSecureField(const std::optional<QString> &front)
{
    DebugLog::log(QStringLiteral("convert: secure field — ignored"));
    record(QStringLiteral("convert.declined"),
           {{QStringLiteral("reason"), QStringLiteral("secureField")}, {QStringLiteral("app"), LogText::orQuestionMark(front)}});
    m_last.reset();
}

// The field's text when accessibility reads it with a caret it can trust; else the page's, when a page holds
// the keyboard or may serve the application; else the keys typed since the last break.
QCoro::Task<ConversionController::Reading>
ConversionController::readSource(const FocusedText::Snapshot &snapshot, const std::optional<QString> &front)
{
    Reading reading;
    reading.snapshot = snapshot;
    reading.target = front;
    const std::optional<QString> owner = co_await m_bridge.keyboardOwner();
    if (owner && (!front || !(BrowserBridge::prefixServes(*owner, *front) || owner->startsWith(*front)))) {
        DebugLog::log(QStringLiteral("convert: keyboard belongs to %1 (front=%2) — ignoring the AX snapshot")
                          .arg(BridgeReply::forLog(*owner), BridgeReply::forLog(LogText::orQuestionMark(front))));
        reading.snapshot = emptySnapshot();
        reading.target = owner;
        reading.viaBridgeOwner = true;
    }

    const FocusedText::Snapshot &field = reading.snapshot;
    bool pageComposing = false;
    if (!reading.viaBridgeOwner && field.caretAssumed && field.preceding)
        DebugLog::log(QStringLiteral("convert: caret is an end-of-text assumption — not trusting the AX text as the source"));
    if (!reading.viaBridgeOwner && !field.caretAssumed && field.preceding) {
        reading.source = TextSource::ax;
        reading.text = *field.preceding;
    } else {
        bool fromPage = false;
        if (reading.target && m_bridge.mightServe(*reading.target)) {
            const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*reading.target);
            if (page && !page->composing) {
                fromPage = true;
                reading.source = TextSource::bridge;
                reading.text = page->text;
                reading.firstRevision = page->revision;
            } else if (page) {
                pageComposing = true;
            }
        }
        if (!fromPage) {
            reading.source = TextSource::buffer;
            reading.text = m_tracker.bufferText();
        }
    }
    reading.composing = field.isComposing || pageComposing;

    if (reading.source == TextSource::ax && !field.editable) {
        const QString trimmed = TextRun::trimPromptFromLastLine(reading.text);
        if (trimmed.size() != reading.text.size())
            DebugLog::log(QStringLiteral("convert: prompt trimmed (%1 unit(s) dropped)").arg(reading.text.size() - trimmed.size()));
        reading.text = trimmed;
    }

    reading.ascii = InputSource::isASCIIMode();
    QString line = QStringLiteral("convert: source=%1 len=%2 caret=%3")
                       .arg(textSourceName(reading.source))
                       .arg(Graphemes::count(reading.text))
                       .arg(field.caretSource);
    if (field.caretRect)
        line += QStringLiteral(" rect=%1x%2").arg(int(field.caretRect->width())).arg(int(field.caretRect->height()));
    line += QStringLiteral(" ime=") + RequestBuilder::imeName(reading.ascii);
    if (!reading.ascii)
        line += QStringLiteral("(%1)").arg(InputSource::id());
    if (reading.composing)
        line += QStringLiteral(" composing=true");
    DebugLog::log(line);
    co_return reading;
}

void ConversionController::declineUnreadable(const Reading &reading, qint64 keyCode, quint64 flags)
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

std::optional<ConversionController::Extracted> ConversionController::extract(const Reading &reading,
                                                                           TextRun::Scope scope) const
{
    const FocusedText::Snapshot &field = reading.snapshot;
    const QString &text = reading.text;
    std::optional<TextRun::Extraction> extraction;
    if (scope == TextRun::Scope::Line) {
        const QString following = field.caretAssumed ? QString() : field.following.value_or(QString());
        extraction = TextRun::extractLine(text, following);
    } else {
        extraction = TextRun::extract(text);
    }
    if (!extraction)
        return std::nullopt;
    Extracted extracted;
    extracted.extraction = *extraction;
    extracted.mode = extraction->proofread ? TextRun::Mode::Proofread : TextRun::Mode::Latin;
    const QString &run = extraction->run;

    DebugLog::log(QStringLiteral("convert: mode=%1 runLen=%2 target=%3 q=%4")
                      .arg(TextRun::modeName(extracted.mode))
                      .arg(Graphemes::count(run))
                      .arg(m_settings.targetLanguage(), m_settings.conversionQuality()));
    // A page's text is a peer's: it is quoted cleaned, the user's own field as it is.
    const auto quotedSource = [fromPage = reading.source == TextSource::bridge](const QString &part) {
        return fromPage ? LogText::quotedPeerText(part) : LogText::quoted(part);
    };
    if (DebugLog::mayQuoteUserText()) {
        QString runLine = QStringLiteral("convert: run=") + quotedSource(run);
        if (!extraction->trailing.isEmpty())
            runLine += QStringLiteral(" trailing=%1").arg(Graphemes::count(extraction->trailing));
        DebugLog::logUserText(runLine);
        DebugLog::logUserText(QStringLiteral("convert: source(tail)=") + quotedSource(Graphemes::suffix(text, sourceTailCharacters)));
    }

    const QString before = Graphemes::prefix(text, std::max<qsizetype>(0, Graphemes::count(text) - extraction->replaceCount));
    extracted.contextBefore = TextRun::contextBefore(before);
    extracted.contextAfter =
        field.following && !field.caretAssumed ? TextRun::contextAfter(*field.following) : std::nullopt;
    const std::optional<QString> &contextBefore = extracted.contextBefore;
    const std::optional<QString> &contextAfter = extracted.contextAfter;
    DebugLog::log(QStringLiteral("convert: ctxBefore=%1 ctxAfter=%2")
                      .arg(contextBefore ? Graphemes::count(*contextBefore) : 0)
                      .arg(contextAfter ? Graphemes::count(*contextAfter) : 0));
    if (DebugLog::mayQuoteUserText())
        DebugLog::logUserText(QStringLiteral("convert: ctxBefore=%1 ctxAfter=%2")
                                  .arg(quotedSource(contextBefore.value_or(QString())), LogText::quoted(contextAfter.value_or(QString()))));
    return extracted;
}

// The cycle a written result starts, before the service has answered: what was typed and where.
LastConversion ConversionController::cycleRecord(const Reading &reading, const Extracted &extracted)
{
    LastConversion record;
    record.original = extracted.extraction.run;
    record.trailing = extracted.extraction.trailing;
    record.mode = extracted.mode;
    record.context = extracted.contextBefore;
    record.contextAfter = extracted.contextAfter;
    record.targetBundleID = reading.target;
    record.viaBridgeOwner = reading.viaBridgeOwner;
    // Keys by count alone where no caret can be trusted: typed keys behind an assumed caret, or a field whose
    // reported caret was found stale.
    record.blindKeys = (reading.snapshot.caretAssumed && reading.source == TextSource::buffer) ||
                       reading.snapshot.caretUnreliable;
    return record;
}

void ConversionController::declineNoText(const Reading &reading, TextRun::Scope scope, qint64 keyCode, quint64 flags)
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
QCoro::Task<ConversionController::Answer> ConversionController::ask(const Reading &reading, const Extracted &extracted,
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
    if (m_editGeneration == startGeneration) {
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
QCoro::Task<ConversionController::Verdict> ConversionController::classify(const Answer &answer, const Reading &reading,
                                                                          const Extracted &extracted,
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
    } else if (m_editGeneration != startGeneration) {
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
        if (m_editGeneration != startGeneration)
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
    const bool noticed = m_lastEditReason.startsWith(QLatin1String("mouse")) ||
                         m_lastEditReason.startsWith(QLatin1String("app activated"));
    return Ending{QStringLiteral("convert: text touched while converting (%1) — result discarded").arg(m_lastEditReason),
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

// --- Cycling and refetch ---

QCoro::Task<void> ConversionController::cycleCandidate(LastConversion from)
{
    m_isConverting = true;
    if (from.unsettled) {
        co_await putBackTyped(from);
        finishStep();
        co_return;
    }
    const int startGeneration = m_editGeneration;
    LastConversion working = from;
    working.index = from.index + 1;
    if (working.index > working.candidates.size()) {
        if (working.candidates.size() < refetchLimit) {
            DebugLog::log(QStringLiteral("cycle: exhausted — asking for more candidates"));
            record(QStringLiteral("convert.reconvert"), {{QStringLiteral("app"), LogText::orQuestionMark(from.targetBundleID)},
                                                         {QStringLiteral("candidates"), qint64(from.candidates.size())},
                                                         {QStringLiteral("mode"), TextRun::modeName(from.mode)}});
            co_await refetchCandidates(from);
            finishStep();
            co_return;
        }
        working.index = 0;
    }
    const QString entry = working.entry(working.index);
    const QString expected = from.inserted + from.trailing;

    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    if (!from.viaBridgeOwner && snapshot.preceding) {
        if (!snapshot.preceding->endsWith(expected)) {
            DebugLog::log(QStringLiteral("cycle aborted: caret no longer follows the previous result"));
            m_last.reset();
            co_await convertBody(snapshot, 0, 0, TextRun::Scope::Run);
            finishStep();
            co_return;
        }
    } else if (from.viaBridgeOwner && from.targetBundleID) {
        const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*from.targetBundleID);
        if (page && !page->composing && !PageText::endsWith(page->text, expected)) {
            DebugLog::log(QStringLiteral("cycle aborted: the pane no longer ends with the previous result"));
            m_last.reset();
            const FocusedText::Snapshot empty = emptySnapshot();
            co_await convertBody(empty, 0, 0, TextRun::Scope::Run);
            finishStep();
            co_return;
        }
    }

    // Keys typed or a click while the field was read: the caret may be elsewhere now, so write nothing.
    if (m_editGeneration != startGeneration) {
        DebugLog::log(QStringLiteral("cycle: text touched during the step (%1) — nothing written").arg(m_lastEditReason));
        m_last.reset();
        finishStep();
        co_return;
    }

    const QString replacement = entry + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, expected, replacement, snapshot);
    working.inserted = entry;
    keepCycle(std::move(working), outcome, startGeneration, from.inserted);
    finishStep();
}

// After a write that stopped part-way the field shows the attempted text, what stood before it, or a mix that
// cannot be told apart. Where it shows one of the two, this press puts the typed text back; otherwise the
// press converts what is there, as after any other change.
QCoro::Task<void> ConversionController::putBackTyped(LastConversion from)
{
    const int startGeneration = m_editGeneration;
    m_last.reset();
    std::optional<QString> preceding;
    FocusedText::Snapshot snapshot;
    if (from.viaBridgeOwner && from.targetBundleID) {
        const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*from.targetBundleID);
        if (page && !page->composing)
            preceding = PageText::normalised(page->text);
    } else {
        snapshot = co_await inBackground([] { return FocusedText::read(); });
        if (snapshot.preceding && !snapshot.caretAssumed)
            preceding = *snapshot.preceding;
    }
    const auto shows = [&](const QString &entry) {
        const QString text = entry + from.trailing;
        return preceding && preceding->endsWith(from.viaBridgeOwner ? PageText::normalised(text) : text);
    };
    std::optional<QString> standing;
    if (shows(from.inserted))
        standing = from.inserted;
    else if (shows(from.previous))
        standing = from.previous;
    if (!standing) {
        DebugLog::log(QStringLiteral("cycle: the field shows neither the attempted nor the earlier text — converting "
                                     "what is there"));
        // Named first: g++ 12 destroys a temporary made inside a co_await expression twice.
        const FocusedText::Snapshot current = from.viaBridgeOwner ? emptySnapshot() : snapshot;
        co_await convertBody(current, 0, 0, TextRun::Scope::Run);
        co_return;
    }
    if (m_editGeneration != startGeneration) {
        DebugLog::log(QStringLiteral("cycle: text touched during the step (%1) — nothing written").arg(m_lastEditReason));
        co_return;
    }

    LastConversion typed = from;
    typed.index = int(from.candidates.size());
    typed.inserted = from.original;
    if (*standing == from.original) {
        DebugLog::log(QStringLiteral("cycle: the typed text is in place — nothing to put back"));
        keepCycle(std::move(typed), ResultWriter::Outcome::accessibility, startGeneration, QString());
        co_return;
    }
    DebugLog::log(QStringLiteral("cycle: putting the typed text back"));
    const QString replacement = from.original + from.trailing;
    const QString replaced = *standing + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, replaced, replacement, snapshot);
    keepCycle(std::move(typed), outcome, startGeneration, *standing);
}

QCoro::Task<void> ConversionController::refetchCandidates(LastConversion from)
{
    const int startGeneration = m_editGeneration;
    const FocusedText::Snapshot snapshot = co_await inBackground([] { return FocusedText::read(); });
    const QString expected = from.inserted + from.trailing;

    RunMarker::Run inserted{.text = from.inserted,
                            .trailingCount = from.trailing.size(),
                            .bundleID = from.targetBundleID,
                            .composing = snapshot.isComposing};
    if (from.viaBridgeOwner) {
        inserted.composing = false;
        inserted.viaBridgeOwner = true;
        co_await m_marker.hold(std::move(inserted));
    } else if (snapshot.preceding && snapshot.preceding->endsWith(expected)) {
        inserted.allowSelection = true;
        co_await m_marker.hold(std::move(inserted));
    } else if (!snapshot.preceding && from.targetBundleID && m_bridge.mightServe(*from.targetBundleID)) {
        co_await m_marker.hold(std::move(inserted));
    }

    m_messages.showWorking(CaretPlace::of(snapshot));

    CloudConvert::Request request = m_requests.requestFor(from, InputSource::isASCIIMode());
    const CloudConvert::Result result = co_await m_cloud.convert(std::move(request));

    if (m_editGeneration != startGeneration) {
        DebugLog::log(QStringLiteral("cycle: text touched while refetching (%1) — result discarded").arg(m_lastEditReason));
        m_marker.finish(TargetUnderline::Outcome::quiet);
        co_await m_marker.releaseSelection();
        m_messages.hide();
        m_last.reset();
        co_return;
    }
    if (result.kind != CloudConvert::Result::Kind::candidates) {
        DebugLog::log(QStringLiteral("cycle: refetch failed — staying on the current text"));
        m_marker.finish(TargetUnderline::Outcome::quiet);
        co_await m_marker.releaseSelection();
        m_messages.hide();
        // The typed text stays in the field; the next press asks the service again.
        LastConversion stored = from;
        stored.index = int(stored.candidates.size());
        stored.inserted = stored.original;
        stored.at = m_clock.now();
        m_last = stored;
        co_return;
    }

    QStringList fresh;
    for (const QString &candidate : result.candidates) {
        if (!from.candidates.contains(candidate) && candidate != from.original)
            fresh.append(candidate);
    }
    LastConversion working = from;
    QString entry;
    if (!fresh.isEmpty()) {
        DebugLog::log(QStringLiteral("cycle: got %1 new candidate(s)").arg(fresh.size()));
        if (DebugLog::mayQuoteUserText())
            DebugLog::logUserText(QStringLiteral("cycle: new candidates=") + LogText::quotedList(fresh));
        m_marker.finish(TargetUnderline::Outcome::success);
        co_await m_marker.releaseSelection();
        working.index = int(from.candidates.size());
        working.candidates = from.candidates + fresh;
        entry = fresh.first();
    } else {
        DebugLog::log(QStringLiteral("cycle: no new candidate — wrapping to the first"));
        m_marker.finish(TargetUnderline::Outcome::success);
        co_await m_marker.releaseSelection();
        working.index = 0;
        entry = working.candidates.value(0);
    }

    if (m_editGeneration != startGeneration) {
        DebugLog::log(QStringLiteral("cycle: text touched while refetching (%1) — result discarded").arg(m_lastEditReason));
        m_messages.hide();
        m_last.reset();
        co_return;
    }
    const QString replacement = entry + from.trailing;
    const ResultWriter::Outcome outcome = co_await applyAgain(from, expected, replacement, snapshot);
    working.inserted = entry;
    keepCycle(std::move(working), outcome, startGeneration, from.inserted);
}

// --- Applying a result ---

QCoro::Task<ResultWriter::Outcome>
ConversionController::applyAgain(const LastConversion &from, const QString &original, const QString &with,
                                 const FocusedText::Snapshot &snapshot)
{
    // What the bridge's owner has is not what the accessibility layer shows: neither its caret nor its focus.
    const TextReplacer::Request write{.original = original,
                                      .with = with,
                                      .bundleID = from.targetBundleID,
                                      .preferKeyboard = from.viaBridgeOwner,
                                      .blind = from.blindKeys,
                                      .focus = from.viaBridgeOwner ? FocusedText::Focus{} : snapshot.focus};
    const std::optional<QRectF> caretRect = from.viaBridgeOwner ? std::nullopt : snapshot.caretRect;
    const CaretPlace place{caretRect, QStringLiteral("none"), std::nullopt};
    const ResultWriter::Outcome outcome = co_await m_writer.write(write, place);
    co_return outcome;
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

// What the next press works from after a write of record.inserted: the new entry when it landed; after one
// that stopped part-way, both texts the field may show (previous stood before it); nothing after any other
// ending, or when the user edited meanwhile (that would have ended the cycle).
void ConversionController::keepCycle(LastConversion record, ResultWriter::Outcome outcome, int startGeneration,
                                     const QString &previous)
{
    m_last.reset();
    if (m_editGeneration != startGeneration)
        return;
    if (ResultWriter::succeeded(outcome)) {
        record.unsettled = false;
        record.previous.clear();
    } else if (outcome == ResultWriter::Outcome::unsettled) {
        record.unsettled = true;
        record.previous = previous;
    } else {
        return;
    }
    record.at = m_clock.now();
    m_last = std::move(record);
}

void ConversionController::recordOutcome(const LastConversion &dropped, const QString &reason)
{
    // No one knows what a write that stopped part-way left in the field.
    if (dropped.unsettled)
        return;
    const QString outcome = dropped.inserted == dropped.original ? QStringLiteral("reverted")
                            : dropped.index != 0                 ? QStringLiteral("pickedOther")
                                                                 : QStringLiteral("kept");
    record(QStringLiteral("convert.outcome"),
           {{QStringLiteral("outcome"), outcome},
            {QStringLiteral("index"), qint64(dropped.index)},
            {QStringLiteral("candidates"), qint64(dropped.candidates.size())},
            {QStringLiteral("app"), LogText::orQuestionMark(dropped.targetBundleID)},
            {QStringLiteral("mode"), TextRun::modeName(dropped.mode)},
            {QStringLiteral("secondsAfter"), dropped.at.secsTo(m_clock.now())},
            {QStringLiteral("reason"), reason.left(outcomeReasonCharacters)}});
}

void ConversionController::finishStep()
{
    m_isConverting = false;
    emit finished();
}
