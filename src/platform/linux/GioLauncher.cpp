// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/FileName.h"
#include "core/namespace/PathParts.h"
#include "core/navigation/OpenRequest.h"
#include "core/settings/AppPaths.h"
#include "core/system/InstanceChannel.h"
#include "core/system/Launcher.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace {

// Lets GPtr own exactly one reference. Only pointers that GIO hands over to the caller belong in
// it; a borrowed one would be released twice.
template <typename T> struct GObjectDeleter
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorHolder
{
    // Passed to GIO as &error.error, which must be null before the call. GIO fills it on failure
    // and the destructor frees it.
    GError *error = nullptr;
    ~GErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

QByteArray nativePath(const QString &path)
{
    return FileName::encode(path);
}

// The content type as the desktop sees it: sniffed from the file when it can be
// read, guessed from the name otherwise.
QByteArray contentTypeOf(const QString &path)
{
    QByteArray native = nativePath(path);
    GPtr<GFile> file(g_file_new_for_path(native.constData()));
    GPtr<GFileInfo> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info) {
        // The string belongs to info, so it is copied into the QByteArray before info is released.
        const char *type = g_file_info_get_content_type(info.get());
        if (type && *type)
            return QByteArray(type);
    }
    gboolean uncertain = FALSE;
    // With no data given, only the name counts, so this also works for a file that is missing or
    // unreadable. The returned string is the caller's to free.
    char *guessed = g_content_type_guess(native.constData(), nullptr, 0, &uncertain);
    QByteArray type(guessed ? guessed : "application/octet-stream");
    g_free(guessed);
    return type;
}

QString iconNameOf(GAppInfo *app)
{
    GIcon *icon = g_app_info_get_icon(app); // not owned
    if (!icon)
        return QString();
    if (G_IS_THEMED_ICON(icon)) {
        // A themed icon lists its names in order of preference, and only the first is used.
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        // The path is null for an icon file that has no local path, which then gives an empty
        // name. The result is thus either a theme name or a file path.
        char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        QString result = path ? FileName::decode(path) : QString();
        g_free(path);
        return result;
    }
    return QString();
}

Launcher::Application describe(GAppInfo *app)
{
    Launcher::Application result;
    const char *id = g_app_info_get_id(app);
    // The id may be null for an application without a desktop file. It also stands in for a
    // missing name.
    result.id = id ? QString::fromUtf8(id) : QString();
    const char *name = g_app_info_get_name(app);
    result.name = name ? QString::fromUtf8(name) : result.id;
    result.iconName = iconNameOf(app);
    return result;
}

// Runs in the forked child before exec, so only async-signal-safe calls here.
void changeToFolder(gpointer folder)
{
    // Exiting here keeps the program from starting in the wrong folder.
    if (chdir(static_cast<const char *>(folder)) != 0)
        _exit(127);
}

// One file handed to the application as a GFile: GIO expands it into exactly one
// argument (or one URI), whatever the name holds. The child starts in
// workingDirectory unless the desktop entry names its own folder.
Launcher::Result launch(GAppInfo *app, const QString &path, const QString &workingDirectory)
{
    QByteArray native = nativePath(path);
    GPtr<GFile> file(g_file_new_for_path(native.constData()));
    GPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // Its buffer is handed to changeToFolder as a raw pointer, so it must live until the launch
    // call has returned.
    QByteArray folder = nativePath(workingDirectory);
    GErrorHolder error;
    gboolean ok = FALSE;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        GDesktopAppInfo *desktop = G_DESKTOP_APP_INFO(app);
        // A missing key gives null and counts like an empty one. If the entry names a folder, no
        // setup function is passed and GIO changes to that folder itself.
        char *ownFolder = g_desktop_app_info_get_string(desktop, "Path");
        bool useOurs = !(ownFolder && *ownFolder) && !folder.isEmpty();
        g_free(ownFolder);
        char *uri = g_file_get_uri(file.get());
        // The list holds only a pointer to the string, and g_list_free frees just the nodes, so
        // uri is freed separately afterwards.
        GList *uris = g_list_append(nullptr, uri);
        ok = g_desktop_app_info_launch_uris_as_manager(desktop, uris, context.get(), G_SPAWN_SEARCH_PATH,
            useOurs ? changeToFolder : nullptr, useOurs ? static_cast<gpointer>(folder.data()) : nullptr, nullptr,
            nullptr, &error.error);
        g_list_free(uris);
        g_free(uri);
    } else {
        // The list borrows the GFile, which the GPtr still owns, so only the nodes are freed.
        GList *files = g_list_append(nullptr, file.get());
        ok = g_app_info_launch(app, files, context.get(), &error.error);
        g_list_free(files);
    }
    return ok ? Launcher::Result::Started : Launcher::Result::Failed;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// What the desktop gave this start to bring a window to the front, handed on to Tarnwick.
QByteArray activationToken()
{
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}

bool isProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Tarnwick is the file manager: a folder, or an item to show selected in its folder, goes to
// the Tarnwick that runs; else a new one starts with it, the one beside this program before an
// installed one. Only where none is found does the desktop's default file browser get the folder.
Launcher::Result showInTarnwick(const QString &path, const QString &folder)
{
    bool newWindow = false;
    switch (InstanceChannel::deliver(
        OpenRequest::encode({ { OpenRequest::Target::Kind::Path, path } }, activationToken()))) {
    case InstanceChannel::Delivery::Delivered:
        return Launcher::Result::Started;
    case InstanceChannel::Delivery::Failed:
        // One runs but does not answer: a window of its own rather than nothing.
        newWindow = true;
        break;
    case InstanceChannel::Delivery::NoneListening:
        break;
    }
    // By its URI, so the name arrives with its own bytes whatever they are.
    const QString uri = QString::fromLatin1(ClipboardFiles::uriOf(path));
    QStringList arguments;
    if (newWindow)
        arguments << QStringLiteral("--new-window");
    arguments << uri;
    for (const QString &program : { AppPaths::programFolder() + QStringLiteral("/tarnwick"),
             QStandardPaths::findExecutable(QStringLiteral("tarnwick")) }) {
        if (!program.isEmpty() && isProgram(program))
            return QProcess::startDetached(program, arguments, folder) ? Launcher::Result::Started
                                                                       : Launcher::Result::Failed;
    }
    if (!newWindow) {
        GPtr<GDesktopAppInfo> installed(
            g_desktop_app_info_new((AppPaths::tarnwickAppId() + QStringLiteral(".desktop")).toUtf8().constData()));
        if (installed)
            return launch(G_APP_INFO(installed.get()), path, folder);
    }
    GPtr<GAppInfo> app(g_app_info_get_default_for_type("inode/directory", FALSE));
    if (!app)
        return Launcher::Result::NoApplication;
    return launch(app.get(), folder, folder);
}

class GioLauncher final : public Launcher
{
public:
    Result openFile(const QString &path) override
    {
        QByteArray type = contentTypeOf(path);
        // FALSE also admits applications that take only local paths and no URIs. Null means that
        // nothing is registered for the type.
        GPtr<GAppInfo> app(g_app_info_get_default_for_type(type.constData(), FALSE));
        if (!app)
            return Result::NoApplication;
        return launch(app.get(), path, folderOf(path));
    }

    Result openFolder(const QString &path) override { return showInTarnwick(path, path); }

    Result showItem(const QString &path) override { return showInTarnwick(path, PathParts::parentOf(path)); }

    Result openWith(const QString &applicationId, const QString &path) override
    {
        // Expects a desktop file id, the same kind of id that describe() puts into
        // Application::id. An id that is no longer installed gives NoApplication.
        GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(applicationId.toUtf8().constData()));
        if (!app)
            return Result::NoApplication;
        return launch(G_APP_INFO(app.get()), path, folderOf(path));
    }

    Result openWithCommand(const QString &commandLine, const QString &path) override
    {
        // A "%" the user typed is meant literally, not as a desktop-entry field code.
        QString command = commandLine.trimmed();
        // GIO reads the command by the rules of a desktop entry's Exec line, where "%%" stands for
        // one percent sign: "tool --scale 50%" becomes "tool --scale 50%%" and the tool receives
        // "50%".
        command.replace(QLatin1Char('%'), QStringLiteral("%%"));
        if (command.isEmpty())
            return Result::Failed;
        GErrorHolder error;
        // GIO adds the place for the file after the command, so the path arrives as the last
        // argument. A command that cannot be parsed, for instance with an unclosed quote, gives
        // null.
        GPtr<GAppInfo> app(g_app_info_create_from_commandline(
            command.toUtf8().constData(), nullptr, G_APP_INFO_CREATE_NONE, &error.error));
        if (!app)
            return Result::Failed;
        return launch(app.get(), path, folderOf(path));
    }

    Result startProgram(const QString &program, const QString &workingDirectory) override
    {
        // The whole string is taken as the program, spaces included, since no shell or argument
        // splitting is involved.
        return QProcess::startDetached(program, QStringList(), workingDirectory) ? Result::Started : Result::Failed;
    }

    std::vector<Application> applicationsFor(const QString &path) override
    {
        QByteArray type = contentTypeOf(path);
        std::vector<Application> result;
        GList *apps = g_app_info_get_all_for_type(type.constData());
        for (GList *it = apps; it; it = it->next) {
            GAppInfo *app = G_APP_INFO(it->data);
            // Leaves out entries that ask to be hidden or do not belong to the current desktop.
            // The rest keep GIO's order.
            if (g_app_info_should_show(app))
                result.push_back(describe(app));
        }
        // Each element carries its own reference, so both the elements and the nodes are released.
        // The results are copies by then.
        g_list_free_full(apps, g_object_unref);
        return result;
    }

    std::vector<Application> allApplications() override
    {
        std::vector<Application> result;
        GList *apps = g_app_info_get_all();
        for (GList *it = apps; it; it = it->next) {
            GAppInfo *app = G_APP_INFO(it->data);
            if (g_app_info_should_show(app))
                result.push_back(describe(app));
        }
        g_list_free_full(apps, g_object_unref);
        QCollator collator;
        // Names are compared by the locale's rules without regard to case. The stable sort keeps
        // applications with equal names in GIO's order.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(result.begin(), result.end(),
            [&](const Application &a, const Application &b) { return collator.compare(a.name, b.name) < 0; });
        return result;
    }

    bool setDefaultApplication(const QString &applicationId, const QString &path) override
    {
        GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(applicationId.toUtf8().constData()));
        if (!app)
            return false;
        // The path only supplies the type: choosing an application for one text/plain file sets it
        // for all files of that type.
        QByteArray type = contentTypeOf(path);
        GErrorHolder error;
        return g_app_info_set_as_default_for_type(G_APP_INFO(app.get()), type.constData(), &error.error);
    }
};

} // namespace

Launcher *createPlatformLauncher()
{
    // Created on the first call and shared by later ones. The caller must not delete it.
    static GioLauncher launcher;
    return &launcher;
}
