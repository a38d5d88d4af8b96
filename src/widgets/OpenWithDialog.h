#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Chooses the program that opens one file: the programs registered for its type,
// then every program, or a command typed by the user; optionally made the type's
// default. Launches only through Launcher.
class OpenWithDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenWithDialog(const QString &path, QWidget *parent = nullptr);

    // Shows a dialog for the file that deletes itself when closed; never blocks.
    static OpenWithDialog *showFor(const QString &path, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    QTreeWidget *applicationList() const { return m_list; }
    QLineEdit *commandEdit() const { return m_command; }
    QCheckBox *alwaysUseBox() const { return m_alwaysUse; }
    QPushButton *okButton() const { return m_ok; }

    // The id of the chosen application, empty when none is chosen.
    QString chosenApplication() const;

public slots:
    void accept() override;

private:
    void updateButtons();

    QString m_path;
    QTreeWidget *m_list = nullptr;
    QTreeWidgetItem *m_forType = nullptr;
    QTreeWidgetItem *m_others = nullptr;
    QLineEdit *m_command = nullptr;
    QCheckBox *m_alwaysUse = nullptr;
    QPushButton *m_ok = nullptr;
};
