#pragma once

#include "core/system/UserPrompts.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The question for a password that a volume or a remote place asks before it is mounted (object
// name "PasswordDialog"): the system's words, the user and domain when they are asked, the
// password, and how long the desktop's keyring is to keep it when it can.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    PasswordDialog(const UserPrompts::PasswordRequest &request, QWidget *parent = nullptr);

    UserPrompts::PasswordAnswer answer() const;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_domain = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_anonymous = nullptr;
    QRadioButton *m_forget = nullptr;
    QRadioButton *m_session = nullptr;
    QRadioButton *m_always = nullptr;
};
