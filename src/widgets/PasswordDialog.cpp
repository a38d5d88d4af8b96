/*
 * Asks for the credentials a connection needs and hands them back as a plain answer. The
 * constructor creates only the fields the request calls for, and a null member afterwards means
 * that field was not wanted; the anonymous handler and answer() both rely on this. Nothing is
 * stored or sent from here: the caller runs the dialog and then reads answer().
 */
#include "widgets/PasswordDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const UserPrompts::PasswordRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("需要身份验证"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("<b>需要密码才能连接</b>"), this);
    layout->addWidget(heading);
    auto *message = new QLabel(request.message, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    // The text comes with the request, so it is shown letter for letter instead of being read as
    // markup.
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);
    // The detail is shown only when it adds something to the message.
    if (!request.detail.isEmpty() && request.detail != request.message) {
        auto *detail = new QLabel(request.detail, this);
        detail->setObjectName(QStringLiteral("Detail"));
        detail->setWordWrap(true);
        detail->setTextFormat(Qt::PlainText);
        // Disabled just to draw it greyed, as secondary text.
        detail->setEnabled(false);
        layout->addWidget(detail);
    }

    auto *form = new QFormLayout;
    if (request.anonymousAllowed) {
        m_anonymous = new QCheckBox(QStringLiteral("匿名连接"), this);
        m_anonymous->setObjectName(QStringLiteral("Anonymous"));
        form->addRow(m_anonymous);
    }
    if (request.needsUser) {
        m_user = new QLineEdit(request.user, this);
        m_user->setObjectName(QStringLiteral("User"));
        form->addRow(QStringLiteral("用户名(&U)："), m_user);
    }
    if (request.needsDomain) {
        m_domain = new QLineEdit(request.domain, this);
        m_domain->setObjectName(QStringLiteral("Domain"));
        form->addRow(QStringLiteral("域(&D)："), m_domain);
    }
    if (request.needsPassword) {
        m_password = new QLineEdit(this);
        m_password->setObjectName(QStringLiteral("Password"));
        // Unlike the user and the domain, the password is never filled in from the request.
        m_password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("密码(&P)："), m_password);
    }
    layout->addLayout(form);
    if (request.canRemember) {
        m_forget = new QRadioButton(QStringLiteral("不保存密码"), this);
        m_session = new QRadioButton(QStringLiteral("在本次登录期间记住密码"), this);
        m_always = new QRadioButton(QStringLiteral("在密钥环中永久保存密码"), this);
        // The three buttons share a parent, so Qt lets only one be checked at a time; remembering
        // for the session is the choice unless the user changes it.
        m_session->setChecked(true);
        for (QRadioButton *b : { m_forget, m_session, m_always })
            layout->addWidget(b);
    }
    if (m_anonymous) {
        // The fields are disabled but keep their text, so unchecking the box brings everything
        // back. The answer still carries that text too, so its anonymous flag has to be looked at
        // first.
        connect(m_anonymous, &QCheckBox::toggled, this, [this](bool anonymous) {
            // The casts give the list one element type; fields that were not created are null and
            // skipped.
            for (QWidget *w : { static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_domain),
                     static_cast<QWidget *>(m_password) })
                if (w)
                    w->setEnabled(!anonymous);
        });
    }
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("连接"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The cursor starts at the first thing left to type: the user name if it is empty, otherwise
    // the password.
    if (m_user && request.user.isEmpty())
        m_user->setFocus();
    else if (m_password)
        m_password->setFocus();
}

// A field that was not created gives an empty string, and a missing check box means not anonymous.
UserPrompts::PasswordAnswer PasswordDialog::answer() const
{
    UserPrompts::PasswordAnswer a;
    a.anonymous = m_anonymous && m_anonymous->isChecked();
    a.user = m_user ? m_user->text() : QString();
    a.domain = m_domain ? m_domain->text() : QString();
    a.password = m_password ? m_password->text() : QString();
    // When the request does not allow remembering there are no radio buttons, and the result falls
    // through to Never.
    a.remember = m_always && m_always->isChecked() ? UserPrompts::Remember::Always
        : m_session && m_session->isChecked()      ? UserPrompts::Remember::ForSession
                                                   : UserPrompts::Remember::Never;
    return a;
}
