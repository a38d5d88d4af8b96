#include "viewer/WebPane.h"

#include <gtest/gtest.h>

TEST(WebPane, LetsOnlyLocalContentThrough)
{
    struct Case { const char *url; bool allowed; };
    const Case cases[] = {
        {"file:///home/me/page.html", true},
        {"FILE:///home/me/style.css", true},
        {"data:image/png;base64,AAAA", true},
        {"blob:file:///1234", true},
        {"about:blank", true},
        {"http://example.com/x.png", false},
        {"https://example.com/", false},
        {"ws://127.0.0.1:9000/", false},
        {"wss://example.com/", false},
        {"ftp://example.com/f", false},
        {"//example.com/protocol-relative", false},
        {"qrc:/logo.png", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebPane::isAllowedUrl(QUrl(c.url)), c.allowed) << c.url;
}

TEST(WebPane, FirstPageLoadsTheEngineModuleFromBesideTheProgram)
{
    WebPane pane;
    EXPECT_EQ(pane.view(), nullptr); // nothing of the engine before the first page
    pane.load(QStringLiteral("/nonexistent-page.html"));
    ASSERT_NE(pane.view(), nullptr);
    pane.clear();
}
