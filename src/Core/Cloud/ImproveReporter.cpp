#include "ImproveReporter.h"

#include "BuildConfig.h"
#include "CloudHttp.h"
#include "ImproveConfig.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"
#include "Support/AppPaths.h"
#include "Support/Graphemes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QSemaphore>
#include <QSysInfo>
#include <qapplicationstatic.h>
#include <cmath>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// What the reporter and its worker share. The worker may outlive the reporter (its destructor waits only
// so long), so the worker reaches the reporter only through this, under the lock.
struct ImproveLink
{
    QMutex lock;
    ImproveReporter::TokenProvider tokenProvider;
    ImproveReporter *owner = nullptr; // none once the reporter is being destroyed

    bool ownerGone()
    {
        QMutexLocker locked(&lock);
        return !owner;
    }

    std::optional<QString> token()
    {
        ImproveReporter::TokenProvider provider;
        {
            QMutexLocker locked(&lock);
            if (!owner)
                return std::nullopt;
            provider = tokenProvider;
        }
        return provider ? provider() : std::nullopt;
    }

    void tellFlushFinished()
    {
        QMutexLocker locked(&lock);
        if (owner)
            QMetaObject::invokeMethod(owner, &ImproveReporter::flushFinished, Qt::QueuedConnection);
    }
};

// Owns the queue file; every method runs on the reporter's thread.
class ImproveQueueWorker : public QObject
{
public:
    ImproveQueueWorker(std::shared_ptr<ImproveLink> link, CloudEnvironment environment, QString path)
        : m_link(std::move(link)), m_environment(environment), m_path(std::move(path))
    {
    }

    void append(const QByteArray &line, double now)
    {
        appendLine(line);
        if (readAll().size() >= ImproveReporter::batchSize)
            startFlush(now, {});
    }

    void startFlush(double now, std::function<void()> completion)
    {
        // Detached: the task ends by itself; the completion tells the caller.
        flush(now, std::move(completion));
    }

    void clear()
    {
        ++m_generation;
        QFile::remove(m_path);
    }

private:
    // A line never joins a torn last line left by a killed process: that line is closed first, so only it
    // is lost.
    void appendLine(const QByteArray &line)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        QByteArray out;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
                out += '\n';
        }
        out += line;
        out += '\n';
        qsizetype written = 0;
        while (written < out.size()) {
            const ssize_t n = ::write(fd, out.constData() + written, size_t(out.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
    }

    QByteArray readBytes() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    static QList<QByteArray> linesOf(const QByteArray &bytes)
    {
        QList<QByteArray> lines;
        for (const QByteArray &piece : bytes.split('\n'))
            if (!piece.isEmpty())
                lines.append(piece);
        return lines;
    }

    QList<QByteArray> readAll() const { return linesOf(readBytes()); }

    void rewrite(const QList<QByteArray> &lines)
    {
        if (lines.isEmpty()) {
            QFile::remove(m_path);
            return;
        }
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (const QByteArray &line : lines) {
            file.write(line);
            file.write("\n", 1);
        }
        if (file.commit())
            AppPaths::restrictToOwner(m_path);
    }

    QCoro::Task<void> flush(double now, std::function<void()> completion)
    {
        struct Finish
        {
            std::function<void()> fn;
            std::shared_ptr<ImproveLink> link;
            ~Finish()
            {
                if (fn)
                    fn();
                link->tellFlushFinished();
            }
        } finish{std::move(completion), m_link};

        if (!ImproveConfig::enabled(*m_environment.defaults) || m_inFlight)
            co_return;
        const QByteArray bytes = readBytes();
        const QList<QByteArray> lines = linesOf(bytes);
        if (lines.isEmpty())
            co_return;

        const double cutoff = now - double(ImproveReporter::maxAgeSeconds);
        QJsonArray batch;
        QList<QByteArray> remainder;
        for (const QByteArray &line : lines) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                continue;
            const QJsonValue t = document.object().value(QStringLiteral("t"));
            const double time = t.isDouble() ? t.toDouble() : 0.0;
            if (time < cutoff)
                continue;
            if (batch.size() < ImproveReporter::batchSize)
                batch.append(document.object());
            else
                remainder.append(line);
        }
        if (batch.isEmpty()) {
            rewrite({});
            co_return;
        }

        const QJsonObject body{
            {QStringLiteral("app"), QStringLiteral("velloq")},
            {QStringLiteral("installID"), ImproveConfig::installID(*m_environment.defaults)},
            {QStringLiteral("appVersion"), QString::fromUtf8(BuildConfig::version)},
            {QStringLiteral("build"), QString::fromUtf8(BuildConfig::buildNumber)},
            {QStringLiteral("os"), QSysInfo::prettyProductName()},
            {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}, // "x86_64", "arm64", as crash reports say
            {QStringLiteral("locale"), QLocale::system().name()},
            {QStringLiteral("events"), batch},
        };

        m_inFlight = true;
        const quint64 generation = m_generation;
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        CloudHttp::Request request;
        request.method = "POST";
        request.url = ImproveConfig::endpoint(m_environment.baseUrl);
        request.token = m_link->token();
        // The reporter went away while the token was read (a keychain that took its time): its owner is
        // quitting, and the next run sends the batch.
        if (m_link->ownerGone()) {
            m_inFlight = false;
            co_return;
        }
        request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.timeoutMs = ImproveReporter::uploadTimeoutMs;
        const CloudHttp::Answer answer = co_await CloudHttp::send(*m_network, request);
        // The worker is being destroyed (its thread ended at quit): the batch stays for the next run.
        if (answer.kind == CloudHttp::Answer::Kind::cancelled)
            co_return;
        m_inFlight = false;
        // Flushes are a quarter of an hour apart: between them no network manager, and so no HTTP thread of
        // Qt's, is kept.
        m_network.reset();

        const int status = answer.kind == CloudHttp::Answer::Kind::http ? answer.status : 0;
        if (status < 200 || status > 499)
            co_return; // kept; the same events go out with a later flush
        // The user cleared the queue meanwhile: what is in the file now was recorded after that.
        if (generation != m_generation)
            co_return;
        const QByteArray now_ = readBytes();
        QList<QByteArray> kept = remainder;
        if (now_.size() >= bytes.size() && now_.startsWith(bytes))
            kept += linesOf(now_.mid(bytes.size()));
        rewrite(kept);
    }

    std::shared_ptr<ImproveLink> m_link;
    CloudEnvironment m_environment;
    QString m_path;
    bool m_inFlight = false;
    quint64 m_generation = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

namespace {
double nowSeconds()
{
    return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(ImproveReporter, s_improveReporter, CloudEnvironment::standard())

ImproveReporter &ImproveReporter::shared()
{
    return SharedInstance<ImproveReporter>::orElse([]() -> ImproveReporter & { return *s_improveReporter; });
}

void ImproveReporter::setShared(ImproveReporter *reporter)
{
    SharedInstance<ImproveReporter>::install(reporter);
}

ImproveReporter::ImproveReporter(CloudEnvironment environment, QString queuePath, QObject *parent)
    : QObject(parent), m_environment(environment),
      m_queuePath(queuePath.isEmpty() ? AppPaths::dataFile(QStringLiteral("improve-queue.jsonl")) : queuePath),
      m_link(std::make_shared<ImproveLink>()), m_thread(std::make_unique<QThread>()),
      m_firstTimer(this, [this] {
          postFlush({});
          m_timer.start(flushIntervalMs, true);
      }),
      m_timer(this, [this] { postFlush({}); })
{
    m_link->owner = this;
    m_thread->setObjectName(QStringLiteral("app.velloq.agent.improve"));
    m_unstartedWorker = std::make_unique<ImproveQueueWorker>(m_link, m_environment, m_queuePath);
    m_unstartedWorker->moveToThread(m_thread.get());
    m_worker = m_unstartedWorker.get();
}

ImproveQueueWorker *ImproveReporter::worker()
{
    if (!m_unstartedWorker)
        return m_worker;
    // From here on the thread owns the worker: it is deleted there once the thread's loop has ended.
    (void)m_unstartedWorker.release();
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    // Matters only for a thread the destructor leaves behind: a joined thread is deleted before this arrives.
    connect(m_thread.get(), &QThread::finished, m_thread.get(), &QObject::deleteLater);
    m_thread->start(QThread::LowPriority);
    for (const auto &[line, time] : std::exchange(m_held, {}))
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, line, time] { worker->append(line, time); },
                                  Qt::QueuedConnection);
    return m_worker;
}

ImproveReporter::~ImproveReporter()
{
    {
        QMutexLocker lock(&m_link->lock);
        m_link->owner = nullptr;
    }
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(quitWaitMs)))
        return;
    // The worker is stuck in a call that has not returned (a keychain prompt, a hung file system). Waiting
    // on would hold up the quit without limit; the thread ends, and deletes itself, when the call returns.
    m_thread.release();
}

void ImproveReporter::setTokenProvider(TokenProvider provider)
{
    QMutexLocker lock(&m_link->lock);
    m_link->tokenProvider = std::move(provider);
}

void ImproveReporter::start()
{
    if (m_started)
        return;
    m_started = true;
    m_firstTimer.start(firstFlushMs);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flushNow(true); });
    if (!ImproveConfig::enabled(*m_environment.defaults))
        clearQueue();
}

QJsonObject ImproveReporter::sanitise(const QVariantMap &properties)
{
    QJsonObject clean;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariant &value = it.value();
        switch (value.typeId()) {
        case QMetaType::QString:
            clean.insert(it.key(), Graphemes::prefix(value.toString(), 256));
            break;
        case QMetaType::Bool:
            clean.insert(it.key(), value.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            clean.insert(it.key(), value.toLongLong());
            break;
        case QMetaType::Double: {
            const double d = value.toDouble();
            if (std::isfinite(d))
                clean.insert(it.key(), d);
            break;
        }
        default:
            break; // arrays, maps, dates, null and other kinds are left out
        }
    }
    return clean;
}

std::optional<QByteArray> ImproveReporter::eventLine(const QString &name, const QVariantMap &properties,
                                                     double now) const
{
    if (!ImproveConfig::enabled(*m_environment.defaults))
        return std::nullopt;
    const QJsonObject event{{QStringLiteral("t"), now},
                            {QStringLiteral("n"), name},
                            {QStringLiteral("p"), sanitise(properties)}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

void ImproveReporter::record(const QString &name, const QVariantMap &properties)
{
    const double now = nowSeconds();
    const std::optional<QByteArray> line = eventLine(name, properties, now);
    if (!line)
        return;
    QMetaObject::invokeMethod(worker(), [worker = m_worker, line = *line, now] { worker->append(line, now); },
                              Qt::QueuedConnection);
}

void ImproveReporter::recordWithoutWaking(const QString &name, const QVariantMap &properties)
{
    const double now = nowSeconds();
    const std::optional<QByteArray> line = eventLine(name, properties, now);
    if (!line)
        return;
    if (m_unstartedWorker)
        m_held.append({*line, now});
    else
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, line = *line, now] { worker->append(line, now); },
                                  Qt::QueuedConnection);
}

void ImproveReporter::postFlush(std::function<void()> completion)
{
    const double now = nowSeconds();
    QMetaObject::invokeMethod(
        worker(), [worker = m_worker, now, completion = std::move(completion)] { worker->startFlush(now, completion); },
        Qt::QueuedConnection);
}

bool ImproveReporter::flushNow(bool sync, qint64 waitMs)
{
    if (!sync) {
        postFlush({});
        return true;
    }
    auto done = std::make_shared<QSemaphore>(0);
    postFlush([done] { done->release(); });
    return done->tryAcquire(1, int(waitMs));
}

void ImproveReporter::clearQueue()
{
    QMetaObject::invokeMethod(worker(), [worker = m_worker] { worker->clear(); }, Qt::QueuedConnection);
}

void ImproveReporter::waitForWorker()
{
    QMetaObject::invokeMethod(worker(), [] {}, Qt::BlockingQueuedConnection);
}
