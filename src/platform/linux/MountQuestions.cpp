/*
 * Turns the signals of a GMountOperation into prompts and sends the user's answers back as
 * replies. make() ties the handlers and the display name to an operation; a handler builds its
 * text, takes a reference and hands UserPrompts a callback, which replies and drops that
 * reference. What must outlast a handler is kept as "tarnwick-" data on the operation itself. For
 * a busy volume, the answer and afterBusyAnswer may come in either order, and whichever is second
 * runs the continuation.
 */
#include "platform/linux/MountQuestions.h"

#include "core/system/UserPrompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <unistd.h>

namespace {

QString nameOf(GMountOperation *operation)
{
    const auto *name = static_cast<const char *>(g_object_get_data(G_OBJECT(operation), "tarnwick-name"));
    return QString::fromUtf8(name ? name : "");
}

void onAskPassword(GMountOperation *operation, const char *message, const char *user, const char *domain,
    GAskPasswordFlags flags, gpointer)
{
    UserPrompts::PasswordRequest request;
    request.detail = QString::fromUtf8(message ? message : "").trimmed();
    request.user = QString::fromUtf8(user ? user : "");
    request.domain = QString::fromUtf8(domain ? domain : "");
    request.needsUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    request.needsDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    request.needsPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    request.anonymousAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    request.canRemember = flags & G_ASK_PASSWORD_SAVING_SUPPORTED;
    const QString name = nameOf(operation);
    // An address asks for a login; a volume of this machine for the passphrase of its encryption.
    if (name.contains(QLatin1String("://")))
        request.message = request.user.isEmpty() || request.needsUser
            ? QStringLiteral("连接到“%1”需要用户名和密码。").arg(name)
            : QStringLiteral("连接到“%1”需要用户“%2”的密码。").arg(name, request.user);
    else
        request.message = QStringLiteral("“%1”已加密，需要密码才能解锁。").arg(name);
    // The operation waits for its answer: it is kept until the user gives one. GIO's own handler,
    // run after this one, would answer "not handled" from the next idle, which gvfs takes as a
    // cancel while the question is still open.
    g_signal_stop_emission_by_name(operation, "ask-password");
    // The callback captures a bare pointer and may run long after this handler has returned, so it
    // needs a reference of its own; both the aborted and the handled path end in the matching
    // unref.
    g_object_ref(operation);
    UserPrompts::instance().askPasswordLater(request, [operation](std::optional<UserPrompts::PasswordAnswer> answer) {
        if (!answer) {
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        } else {
            if (answer->anonymous) {
                g_mount_operation_set_anonymous(operation, TRUE);
            } else {
                g_mount_operation_set_username(operation, answer->user.toUtf8().constData());
                g_mount_operation_set_domain(operation, answer->domain.toUtf8().constData());
                g_mount_operation_set_password(operation, answer->password.toUtf8().constData());
            }
            // Credentials and the save mode must be in place before the reply, since the backend
            // reads them from the operation once it is told the question was handled.
            g_mount_operation_set_password_save(operation,
                answer->remember == UserPrompts::Remember::Always           ? G_PASSWORD_SAVE_PERMANENTLY
                    : answer->remember == UserPrompts::Remember::ForSession ? G_PASSWORD_SAVE_FOR_SESSION
                                                                            : G_PASSWORD_SAVE_NEVER);
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        }
        g_object_unref(operation);
    });
}

// The order and number of the entries must match GIO's null-terminated array, because the index
// the user picks goes back as the choice. A null array gives an empty list.
QStringList choicesOf(const char **choices)
{
    QStringList list;
    for (const char **c = choices; c && *c; ++c)
        list << MountQuestions::choiceText(QString::fromUtf8(*c));
    return list;
}

using AfterAnswer = std::function<void(int)>;

// Ends both kinds of choice question. It uses up the reference the signal handler took, so it must
// run once for each one taken; a negative choice means the user turned the question down.
void answerWith(GMountOperation *operation, int choice)
{
    // Shifted by 2 because object data of 0 can't be told from data never set: -1 is stored as 1
    // and the first choice, 0, as 2. afterBusyAnswer subtracts it again.
    g_object_set_data(G_OBJECT(operation), "tarnwick-choice", GINT_TO_POINTER(choice + 2));
    // Stealing takes the callback off the operation without running its destroy function, so the
    // delete below is the only one. It runs before the reply, so its owner knows the choice before
    // GIO acts on it.
    if (auto *after = static_cast<AfterAnswer *>(g_object_steal_data(G_OBJECT(operation), "tarnwick-after"))) {
        (*after)(choice);
        delete after;
    }
    if (choice < 0) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
    } else {
        g_mount_operation_set_choice(operation, choice);
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
    }
    g_object_unref(operation);
}

void onAskQuestion(GMountOperation *operation, const char *message, const char **choices, gpointer)
{
    const QString text
        = QStringLiteral("“%1”问：\n%2").arg(nameOf(operation), QString::fromUtf8(message ? message : ""));
    g_signal_stop_emission_by_name(operation, "ask-question"); // as for the password
    g_object_ref(operation);
    UserPrompts::instance().chooseLater(
        text, choicesOf(choices), [operation](int choice) { answerWith(operation, choice); });
}

void onShowProcesses(GMountOperation *operation, const char *, GArray *processes, const char **choices, gpointer)
{
    // gvfs asks again while the programs keep running: one question, answered once.
    if (g_object_get_data(G_OBJECT(operation), "tarnwick-asked"))
        return;
    QList<qint64> pids;
    // A null array leaves the list empty, and the text then says that the system named no
    // programs.
    for (guint i = 0; processes && i < processes->len; ++i)
        pids << qint64(g_array_index(processes, GPid, i));
    const QStringList names = MountQuestions::processNames(pids);
    const QString text = QStringLiteral(
        "“%1”正忙，无法卸载：以下程序正在使用它。\n\n%2\n\n关闭这些程序后再试，或者强行继续（未写完的数据可能丢失）。")
                             .arg(nameOf(operation),
                                 names.isEmpty() ? QStringLiteral("（系统没有说是哪些程序）")
                                                 : names.join(QLatin1Char('\n')));
    g_object_ref(operation);
    // Set before the question is put, so a repeated signal returns early above; afterBusyAnswer
    // also reads this mark to learn that a busy question was asked.
    g_object_set_data(G_OBJECT(operation), "tarnwick-asked", GINT_TO_POINTER(1));
    UserPrompts::instance().chooseLater(
        text, choicesOf(choices), [operation](int choice) { answerWith(operation, choice); });
}

} // namespace

namespace MountQuestions {

GMountOperation *make(const QString &name)
{
    GMountOperation *operation = g_mount_operation_new();
    // The operation owns this copy of the name and frees it when it is finalized, so the caller's
    // string need not live on.
    g_object_set_data_full(G_OBJECT(operation), "tarnwick-name", g_strdup(name.toUtf8().constData()), g_free);
    g_signal_connect(operation, "ask-password", G_CALLBACK(onAskPassword), nullptr);
    g_signal_connect(operation, "ask-question", G_CALLBACK(onAskQuestion), nullptr);
    g_signal_connect(operation, "show-processes", G_CALLBACK(onShowProcesses), nullptr);
    return operation;
}

// When this returns false, then is dropped without being called, and the caller has to carry on by
// itself.
bool afterBusyAnswer(GMountOperation *operation, std::function<void(int)> then)
{
    if (!operation || !g_object_get_data(G_OBJECT(operation), "tarnwick-asked"))
        return false;
    // Zero means no answer yet. Otherwise then runs inside this call, before it returns, with the
    // 2 taken off: a stored 1 becomes -1.
    if (const int stored = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(operation), "tarnwick-choice"))) {
        then(stored - 2);
        return true;
    }
    // The destroy function frees the callback, without calling it, if the operation ends
    // unanswered or a second call replaces it.
    g_object_set_data_full(G_OBJECT(operation), "tarnwick-after", new AfterAnswer(std::move(then)),
        [](gpointer p) { delete static_cast<AfterAnswer *>(p); });
    return true;
}

QString choiceText(const QString &choice)
{
    static const struct
    {
        const char *english;
        const char *chinese;
    } known[] = {
        { "Cancel", "取消" },
        { "Unmount Anyway", "强行卸载" },
        { "Eject Anyway", "强行弹出" },
        { "Log In Anyway", "仍然登录" },
        { "Yes", "是" },
        { "No", "否" },
        { "Continue", "继续" },
    };
    // GTK-style labels mark the shortcut key with an underscore, so it is removed for the
    // comparison only: "_Unmount Anyway" finds "强行卸载", while an unknown label is returned with its
    // underscore.
    QString plain = choice;
    plain.remove(QLatin1Char('_'));
    for (const auto &k : known)
        if (plain.compare(QLatin1String(k.english), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(k.chinese);
    return choice;
}

QStringList processNames(const QList<qint64> &pids)
{
    QStringList names;
    for (qint64 pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QString name;
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray all = cmdline.read(4096);
            // Arguments in cmdline are separated by NUL, so "/usr/bin/vim", NUL, "a.txt" gives
            // "vim". Without any NUL the result is empty and comm is tried next.
            name = QString::fromLocal8Bit(all.left(all.indexOf('\0'))).section(QLatin1Char('/'), -1);
        }
        // Kernel threads and zombies have an empty cmdline; comm still names them, though the
        // kernel may cut that name short.
        if (name.isEmpty()) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll().trimmed());
        }
        if (pid == qint64(::getpid()))
            name = QStringLiteral("本程序（%1）").arg(QCoreApplication::applicationName());
        // A process that has ended meanwhile, or can't be read, still gets its line with the
        // number, so the list has one entry per pid, in the order given.
        names << QStringLiteral("%1（进程号 %2）").arg(name.isEmpty() ? QStringLiteral("未知程序") : name).arg(pid);
    }
    return names;
}

} // namespace MountQuestions
