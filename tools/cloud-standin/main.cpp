#include "CloudStandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>

// Runs the stand-in service on 127.0.0.1 until the process is ended.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in of the cloud service"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("port-file"), QStringLiteral("Write the port to this file once listening."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("email"), QStringLiteral("Account the sign-in page signs in."),
                      QStringLiteral("email"), QStringLiteral("tester@example.com")});
    parser.addOption({QStringLiteral("tier"), QStringLiteral("Tier of that account."), QStringLiteral("tier"),
                      QStringLiteral("free")});
    parser.addOption({QStringLiteral("parent-pid"), QStringLiteral("Quit once this process has ended."),
                      QStringLiteral("pid")});
    parser.process(app);

    bool ok = false;
    const uint requested = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || requested > 65535) {
        std::fprintf(stderr, "cloud-standin: bad port\n");
        return 2;
    }
    CloudStandin standin;
    standin.setSignInAccount(parser.value(QStringLiteral("email")), parser.value(QStringLiteral("tier")));
    const quint16 port = standin.start(quint16(requested));
    if (port == 0) {
        std::fprintf(stderr, "cloud-standin: cannot listen on 127.0.0.1:%u\n", requested);
        return 1;
    }
    if (parser.isSet(QStringLiteral("port-file"))) {
        QSaveFile file(parser.value(QStringLiteral("port-file")));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 || !file.commit()) {
            std::fprintf(stderr, "cloud-standin: cannot write the port file\n");
            return 1;
        }
    }
    QTimer watch;
    if (parser.isSet(QStringLiteral("parent-pid"))) {
        const pid_t parent = pid_t(parser.value(QStringLiteral("parent-pid")).toLongLong());
        QObject::connect(&watch, &QTimer::timeout, &app, [parent] {
            if (::kill(parent, 0) != 0 && errno == ESRCH)
                QCoreApplication::quit();
        });
        watch.start(1000);
    }
    std::printf("cloud-standin: listening on http://127.0.0.1:%u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
