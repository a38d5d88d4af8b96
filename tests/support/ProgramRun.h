#pragma once

#include "TempTree.h"
#include "core/namespace/FileName.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>

// One of the built programs started as its own process from a folder of its own,
// so it keeps its settings there, with a home, configuration and runtime folder
// of the test and the offscreen platform. Runs given one runtime folder share it, as the
// programs of one user do (the index, the running Tarnwick's channel).
class ProgramRun
{
public:
    explicit ProgramRun(const QString &name, const QString &runtime = QString())
        : m_name(name)
        , m_runtime(runtime)
    {
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The name of the folder the program stands in, as bytes; set before start().
    void setProgramFolderName(const QByteArray &name) { m_folderName = name; }
    QString programFolder() const { return FileName::decode(FileName::encode(m_tree.root()) + '/' + m_folderName); }
    // Programs given one runtime folder share the index folder in it; set before start().
    void setRuntimeFolder(const QString &folder) { m_runtime = folder; }
    QString runtimeFolder() const { return m_runtime.isEmpty() ? m_tree.path("runtime") : m_runtime; }
    QString settingsFile(const QString &name) const { return programFolder() + '/' + name; }
    QProcess &process() { return m_process; }

    bool start(const QStringList &arguments = {})
    {
        const QString built = QStringLiteral(TARNWICK_PROGRAM_DIR "/") + m_name;
        const QString copy = m_tree.folder("program") + '/' + m_name;
        // A link would be followed back to the build folder: the program must stand here itself.
        if (!QFile::copy(built, copy))
            return false;
        // A folder of another name, by its bytes: Qt would name it in UTF-8.
        const QByteArray folder = FileName::encode(programFolder());
        if (m_folderName != "program"
            && std::rename(QFile::encodeName(m_tree.path("program")).constData(), folder.constData()) != 0)
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_tree.folder("home"));
        env.insert("XDG_CONFIG_HOME", m_tree.folder("config"));
        if (m_runtime.isEmpty())
            m_tree.folder("runtime");
        // A runtime folder is its user's alone, as the system makes it.
        QFile::setPermissions(
            runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtimeFolder());
        env.insert("LC_ALL", "C.UTF-8");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_tree.path("home"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (m_folderName == "program") {
            m_process.start(copy, arguments);
        } else {
            // The shell is given the path's bytes as escapes, and becomes the program.
            QString escaped;
            for (const char c : folder + '/' + QFile::encodeName(m_name))
                escaped += QString::asprintf("\\%03o", unsigned(static_cast<unsigned char>(c)));
            m_process.start(QStringLiteral("/bin/sh"),
                QStringList { QStringLiteral("-c"), QStringLiteral("exec \"$(printf '%1')\" \"$@\"").arg(escaped),
                    QStringLiteral("sh") }
                    + arguments);
        }
        return m_process.waitForStarted(10000);
    }

    // True once the process catches the signal: its handler is in place.
    bool waitUntilCatching(int signal, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        const quint64 bit = quint64(1) << (signal - 1);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit))
                        return true;
                }
            }
            QTest::qSleep(10);
        }
        return false;
    }

    void send(int signal) { ::kill(pid_t(m_process.processId()), signal); }

    // Starts the program, sends it the signal once it catches it and waits for its
    // end; empty when it ended normally with 0, else what went wrong.
    QString endBy(int signal)
    {
        if (!start())
            return QStringLiteral("did not start");
        return end(signal);
    }

    // The same for a program already started.
    QString end(int signal)
    {
        if (!waitUntilCatching(signal, 30000))
            return QStringLiteral("never caught the signal");
        send(signal);
        if (!m_process.waitForFinished(60000))
            return QStringLiteral("did not end");
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return QStringLiteral("ended with %1").arg(m_process.exitCode());
        return QString();
    }

private:
    QString m_name;
    QByteArray m_folderName = "program";
    QString m_runtime;
    TempTree m_tree;
    QProcess m_process;
};
