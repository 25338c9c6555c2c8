// A 40-character fix written with keys, from the call to the last key the application took, beside two floors:
// the same keys typed by `xdotool key --delay 0 … type --delay 0 …` (a process of its own, as a user's tool
// would be), and a true burst: every press and release of them sent through XTest in one write, with no
// round trip and no pause. Two applications:
//  - a GTK entry (zenity): the keyboard path of TextReplacer::replace with a full retype (the checks before
//    the keys included), done when the entry holds the fixed text;
//  - xterm, which has nothing on the accessibility bus: the keys of a blind full retype (40 backspaces, then
//    the text), done when the program behind the terminal has read all 80 bytes.
// Run inside the throw-away desktop:  tests/e2e/with-desktop.sh build/ci/bench/bench_KeyboardPathBench
#include "BenchZenityField.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Workspace.h"
#include "Support/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QCoroTask>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using BenchDesktop::waitUntil;

const QString typed = QStringLiteral("Teh quick borwn fox jumsp over teh dgo ");   // 40 characters
const QString fixedText = QStringLiteral("The quick brown fox jumps over the dog! ");

// xdotool's arguments for 40 backspaces and the fixed text, each without a pause.
QStringList floorArguments()
{
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")};
    for (qsizetype i = 0; i < typed.size(); ++i)
        arguments << QStringLiteral("BackSpace");
    arguments << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("0") << fixedText;
    return arguments;
}

// The burst floor: 40 backspaces and the fixed text, every key event of them in one write to the server.
class Burst
{
public:
    Burst()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Burst()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    void send()
    {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        for (qsizetype i = 0; i < typed.size(); ++i)
            key(XKeysymToKeycode(m_display, XK_BackSpace));
        for (const QChar c : fixedText) {
            const KeySym sym = c == u' ' ? XK_space : c == u'!' ? XK_exclam : KeySym(c.toLower().unicode());
            const bool shifted = c.isUpper() || c == u'!';
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
            key(XKeysymToKeycode(m_display, sym));
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        }
        XFlush(m_display);
    }

private:
    void key(KeyCode code)
    {
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    }
    Display *m_display;
};

BenchDesktop::ZenityField *g_field = nullptr;
// What the replacer learns about the bench's field stays in memory: a run never changes the user's settings.
UserDefaults *g_store = nullptr;

enum class Way { keyboardPath, xdotool, burst };

void gtkField(benchmark::State &state, Way way)
{
    Burst burst;
    for (auto _ : state) {
        g_field->set(typed);
        QElapsedTimer timer;
        timer.start();
        QProcess xdotool;
        std::optional<QCoro::Task<TextReplacer::Outcome>> task;
        if (way == Way::xdotool)
            xdotool.start(QStringLiteral("xdotool"), floorArguments());
        else if (way == Way::burst)
            burst.send();
        else
            task.emplace(TextReplacer::replace({.original = typed,
                                                .with = fixedText,
                                                .bundleID = QStringLiteral("org.example.bench"),
                                                .preferKeyboard = true,
                                                .retypeOnly = true,
                                                .defaults = g_store}));
        const bool landed = waitUntil([] { return g_field->value() == fixedText; }, 15000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (task)
            QCoro::waitFor(std::move(*task)); // the check after the keys
        xdotool.waitForFinished(5000);
        if (!landed) {
            state.SkipWithError("the fix did not land");
            break;
        }
    }
}

void BM_GtkFieldKeyboardPath40(benchmark::State &state)
{
    gtkField(state, Way::keyboardPath);
}
BENCHMARK(BM_GtkFieldKeyboardPath40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

void BM_GtkFieldXdotoolFloor40(benchmark::State &state)
{
    gtkField(state, Way::xdotool);
}
BENCHMARK(BM_GtkFieldXdotoolFloor40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

void BM_GtkFieldBurstFloor40(benchmark::State &state)
{
    gtkField(state, Way::burst);
}
BENCHMARK(BM_GtkFieldBurstFloor40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// A terminal whose program takes every byte as it comes and writes it to a file.
struct RawTerminal
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bytes"));
    QProcess process;

    bool start()
    {
        process.start(QStringLiteral("xterm"),
                      {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("stty raw -echo; exec dd bs=1 of='%1' status=none").arg(file)});
        return process.waitForStarted(5000) && waitUntil(
                                                   [&] {
                                                       const auto front = Workspace::shared().frontmostApplication();
                                                       return front && front->processId == process.processId();
                                                   },
                                                   15000)
            && waitUntil([&] { return QFileInfo::exists(file); }, 15000);
    }
    qint64 size() const { return QFileInfo(file).size(); }
    ~RawTerminal()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

RawTerminal *g_terminal = nullptr;

void terminal(benchmark::State &state, Way way)
{
    const qint64 keys = typed.size() + fixedText.size();
    Burst burst;
    for (auto _ : state) {
        const qint64 expected = g_terminal->size() + keys;
        QElapsedTimer timer;
        timer.start();
        QProcess xdotool;
        QFuture<bool> posted;
        if (way == Way::xdotool) {
            xdotool.start(QStringLiteral("xdotool"), floorArguments());
        } else if (way == Way::burst) {
            burst.send();
        } else {
            posted = QtConcurrent::run([] {
                return TextReplacer::postBackspaces(int(typed.size())) && TextReplacer::typeUnicode(fixedText);
            });
        }
        const bool landed = waitUntil([&] { return g_terminal->size() >= expected; }, 15000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        posted.waitForFinished();
        xdotool.waitForFinished(5000);
        if (!landed) {
            state.SkipWithError("the terminal did not get every key");
            break;
        }
    }
}

void BM_XtermKeyboardPath40(benchmark::State &state)
{
    terminal(state, Way::keyboardPath);
}
BENCHMARK(BM_XtermKeyboardPath40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

void BM_XtermXdotoolFloor40(benchmark::State &state)
{
    terminal(state, Way::xdotool);
}
BENCHMARK(BM_XtermXdotoolFloor40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

void BM_XtermBurstFloor40(benchmark::State &state)
{
    terminal(state, Way::burst);
}
BENCHMARK(BM_XtermBurstFloor40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const auto platform = LinuxPlatform::install();
    if (!BenchDesktop::accessibilityReady())
        return 1;
    {
        BenchDesktop::ZenityField field;
        if (!BenchDesktop::fieldReady(field))
            return 1;
        g_field = &field;
        UserDefaults store{QString()};
        g_store = &store;
        benchmark::ConsoleReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter, "Gtk");
        g_field = nullptr;
        g_store = nullptr;
    }
    RawTerminal terminal;
    if (!terminal.start()) {
        fprintf(stderr, "xterm did not come up focused\n");
        return 1;
    }
    g_terminal = &terminal;
    benchmark::ConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter, "Xterm");
    g_terminal = nullptr;
    benchmark::Shutdown();
    return 0;
}
