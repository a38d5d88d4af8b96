#pragma once

#include "core/namespace/IdList.h"
#include "core/namespace/ShellFolderIntf.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

// A control that takes part in the commands chosen from a shell menu it shows.
// Identifier {7D2A7245-2376-4D33-8008-A130935A2E8B}.
class IShellVerbHook
{
public:
    virtual ~IShellVerbHook() = default;
    // Before the command runs; setting handled keeps the command from running.
    virtual void BeforeVerb(const QString &verb, bool &handled) = 0;
    virtual void AfterVerb(const QString &verb, bool succeeded) = 0;
};

using TIDArray = std::vector<PCItemIdList>;

// The verbs offered for children of folder: open, Open-With (a submenu of the
// type's programs), cut, copy, paste (one folder), delete, rename, properties;
// in the Trash restore, delete and properties. Each action's data is its verb.
QMenu *CreateShellMenu(const ShellFolderPtr &folder, const TIDArray &ids, QWidget *parent);

// Shows that menu at pos (control's client coordinates), then runs the chosen
// verb, letting control's IShellVerbHook handle it first.
void ShowShellMenu(QWidget *control, const ShellFolderPtr &folder, const TIDArray &ids, const QPoint &pos);

// Runs a verb on children of folder; false when it failed or the items do not offer it.
// "open" shows a folder in owner when owner is a file list, instead of another program.
// The Open-With submenu's entries are the verb "openwith" with the program's id as argument.
bool InvokeShellVerb(const QString &verb, const ShellFolderPtr &folder, const TIDArray &ids, QWidget *owner,
    const QString &argument = QString());

// Who picks from a shown menu: a person (QMenu::exec) unless a test says otherwise.
using ShellMenuChooser = std::function<QAction *(QMenu &menu, const QPoint &globalPos)>;
void setShellMenuChooser(ShellMenuChooser chooser);

// Installs the widget layer's answer to the item verbs (TShellFolder::InvokeVerb,
// OpenDefault) once; later calls do nothing.
void InstallShellVerbs();
