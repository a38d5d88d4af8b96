#pragma once

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QString>

// What both programs set up before their first window: names, the Chinese
// translations of Qt's own dialogs, a CJK-capable font, an icon theme and the
// dialog implementation of the user questions.
namespace Application {

void setUp(const QString &name);

// Qt's Chinese catalogue, and the few texts of Qt's file dialogs that it lacks or words
// otherwise than this program's own windows do.
void installQtTranslations();

// The GL driver that a shared context loads keeps one allocation of its start in its
// own data; unloaded at exit, that would stand as a leak of an unknown module in the
// address-sanitizer build. It stays loaded to the end instead.
void keepGlDriverLoaded();

// The desktop's CJK sans font at the window size of the original design.
QFont windowFont();
// windowFont() for every widget, those a platform theme gives a font of their own too.
void applyWindowFont();

// Every SIGTERM, SIGINT or SIGHUP closes the open menus and dialogs (nested
// modal ones too, and any shown while the program ends), then the window, so
// its close sequence runs, and ends the event loop.
void closeOnTermination(QWidget *window);
// Once the window has closed the process ends, though dialogs without an owner
// are still open: they are closed too.
void endWithWindow(QWidget *window);
// Closes the open menus and rejects every open dialog.
void closeDialogs();
QFont fixedFont();

// The program's logo, 80 x 80, drawn sharp for a screen of that pixel ratio.
QPixmap logo(qreal devicePixelRatio);
QIcon logoIcon();

} // namespace Application
