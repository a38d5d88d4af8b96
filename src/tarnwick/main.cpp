#include "core/fileops/FileSystemOps.h"
#include "core/navigation/OpenRequest.h"
#include "core/settings/AppPaths.h"
#include "core/system/InstanceChannel.h"
#include "core/system/Workers.h"
#include "tarnwick/MainWindow.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/PreViewer.h"
#include "widgets/Application.h"
#include "widgets/CommandLine.h"

#include <QDir>
#include <QThread>

int main(int argc, char **argv)
{
    CommandLine::Parsed command;
    if (const std::optional<int> code = CommandLine::answer(CommandLine::Program::Tarnwick, argc, argv, &command))
        return *code;
    // Relative names are the starting shell's, so they are made whole here, before they travel.
    const QList<OpenRequest::Target> targets = OpenRequest::fromArguments(command.positional, QDir::currentPath());
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qgetenv("DESKTOP_STARTUP_ID");
    // The Tarnwick that runs already shows them; this start then ends.
    InstanceChannel::Delivery delivery = InstanceChannel::Delivery::NoneListening;
    std::unique_ptr<InstanceChannel> channel
        = InstanceChannel::claim(OpenRequest::encode(targets, token), !command.newWindow, &delivery);
    if (!channel && delivery == InstanceChannel::Delivery::Delivered)
        return 0;
    // Beside a running window, this one takes the later starts once that one has gone.
    if (!channel)
        channel = InstanceChannel::standBy();
    // Looked at before there is a window to keep waiting.
    QList<OpenRequest::Shown> start;
    for (const OpenRequest::Target &target : targets)
        start << OpenRequest::lookUp(target);

    PreViewer::prepareProcess();
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("Tarnwick"));
    // What a copy or move of an earlier run that was killed left half-written goes now, wherever it is.
    FileSystemOps::setWorkRecordFolder(AppPaths::settingsFile(QStringLiteral("work-in-progress")));
    QThread *leftovers = QThread::create([] { FileSystemOps::removeLeftoversOfEndedRuns(); });
    QObject::connect(leftovers, &QThread::finished, leftovers, &QObject::deleteLater);
    Workers::track(leftovers, {});
    leftovers->start(QThread::LowPriority);
    MainWindow window(start);
    PreviewWindow preview;
    window.setPreviewWindow(&preview);
    Application::closeOnTermination(&window);
    Application::endWithWindow(&window);
    if (channel) {
        QObject::connect(channel.get(), &InstanceChannel::requested, &window, [&window](const QByteArray &request) {
            if (const std::optional<OpenRequest::Request> decoded = OpenRequest::decode(request))
                window.showRequested(decoded->targets);
        });
        channel->start();
    }
    window.show();
    const int code = app.exec();
    // Later starts run on their own from here: this window no longer shows what they ask.
    channel.reset();
    // Every worker stops and is waited for while the windows it reports to still exist.
    Workers::stopAll();
    return code;
}
