/*
 * Builds the dialog from a PasswordRequest and checks it from outside: controls are found by
 * object name or caption, filled in, and then read back through answer(). The first test uses a
 * full request made by a helper. The second starts from a default request and changes only what it
 * needs, so it shows which controls depend on which request fields. No dialog is shown or run
 * modally, since answer() reads the controls' current state.
 */
#include "widgets/PasswordDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

UserPrompts::PasswordRequest request()
{
    UserPrompts::PasswordRequest r;
    r.message = QStringLiteral("连接到“sftp://me@host”需要用户“me”的密码。");
    r.detail = QStringLiteral("Enter password for “me” on “host”");
    r.user = QStringLiteral("me");
    r.needsUser = true;
    r.canRemember = true;
    return r;
}

// Gathers labels first, then check boxes, radio and push buttons alike, since all of those derive
// from QAbstractButton.
QStringList texts(const QWidget &dialog)
{
    QStringList out;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        out << l->text();
    for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        out << b->text();
    return out;
}

} // namespace

TEST(PasswordDialog, AsksInChineseAndGivesWhatWasTyped)
{
    PasswordDialog dialog(request());
    const QStringList shown = texts(dialog);
    // The captions are joined into one string, so an expected text may be just part of a label.
    // The detail below must equal a whole label.
    for (const char *expected : { "需要密码才能连接", "连接到“sftp://me@host”需要用户“me”的密码。", "用户名(&U)：",
             "密码(&P)：", "不保存密码", "在本次登录期间记住密码", "在密钥环中永久保存密码", "连接", "取消" })
        EXPECT_TRUE(shown.join('\n').contains(QString::fromUtf8(expected))) << expected;
    // The system's own words stay beside, in smaller print.
    EXPECT_TRUE(shown.contains(request().detail));
    EXPECT_EQ(dialog.findChild<QLineEdit *>("User")->text(), "me");
    EXPECT_EQ(dialog.findChild<QLineEdit *>("Password")->echoMode(), QLineEdit::Password);

    dialog.findChild<QLineEdit *>("Password")->setText(QStringLiteral("密 码'\""));
    UserPrompts::PasswordAnswer a = dialog.answer();
    EXPECT_EQ(a.user, "me");
    EXPECT_EQ(a.password, QStringLiteral("密 码'\""));
    // No radio button has been touched yet, so this is the preselected choice.
    EXPECT_EQ(a.remember, UserPrompts::Remember::ForSession);
    const struct
    {
        const char *option;
        UserPrompts::Remember remember;
    } options[] = { { "不保存密码", UserPrompts::Remember::Never },
        { "在密钥环中永久保存密码", UserPrompts::Remember::Always } };
    for (const auto &o : options) {
        // Checking one radio button unchecks the others of its group, so the same dialog serves
        // every option.
        for (QRadioButton *b : dialog.findChildren<QRadioButton *>())
            if (b->text() == QString::fromUtf8(o.option))
                b->setChecked(true);
        EXPECT_EQ(dialog.answer().remember, o.remember) << o.option;
    }
}

TEST(PasswordDialog, OffersOnlyWhatTheSystemAsksFor)
{
    UserPrompts::PasswordRequest r;
    r.message = QStringLiteral("“U盘”已加密，需要密码才能解锁。");
    PasswordDialog dialog(r);
    EXPECT_EQ(dialog.findChild<QLineEdit *>("User"), nullptr);
    EXPECT_EQ(dialog.findChild<QLineEdit *>("Domain"), nullptr);
    EXPECT_TRUE(dialog.findChildren<QRadioButton *>().isEmpty()) << "no keyring offered when the system has none";
    EXPECT_NE(dialog.findChild<QLineEdit *>("Password"), nullptr);

    // The request is changed and a second dialog built from it; the first one keeps its controls.
    r.anonymousAllowed = true;
    r.needsUser = true;
    PasswordDialog anonymous(r);
    anonymous.findChild<QCheckBox *>("Anonymous")->setChecked(true);
    EXPECT_FALSE(anonymous.findChild<QLineEdit *>("Password")->isEnabled());
    EXPECT_TRUE(anonymous.answer().anonymous);
}
