// How long a program's window takes to answer, as the window manager sees it: the
// _NET_WM_PING of the window-manager specification, sent every few milliseconds to the
// top-level windows of one process on an X server, the answer timed. Optionally drives
// the window with random input meanwhile (keys and clicks through the XTEST extension),
// every action logged, so that a stall can be laid beside what caused it.
//
//     ping_probe --pid PID [--seconds N] [--random] [--seed N] [--log FILE] [--report MS]
//                [--query TEXT]... [--list X,Y,W,H] [--tarnwick]
//
// The random input is vindle's (its name box, buttons and result list) unless --tarnwick
// gives the file manager's: keys of its commands in the list, renames, the Trash, undo,
// tabs, typed paths, and the dialogs they open answered or dismissed.
//
// Prints every answer slower than --report (default 150 ms) with the actions just before it,
// and at the end the pings sent and answered and the worst answer. Exit 0 when the window
// answered to the end, 1 when it stopped answering or went away, 2 on bad use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so a change of the system's time cannot stretch or
// shrink a measured wait. All times in the main loop are taken against the one start point.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The defaults hold for whatever the command line leaves out. A pid of 0 means none was given,
// which parse() refuses.
struct Options
{
    long pid = 0;
    double seconds = 30;
    bool random = false;
    bool tarnwick = false;
    unsigned seed = 1;
    std::string log;
    double reportMs = 150;
    std::vector<std::string> queries;
    // Filled in command-line order. When it holds any step, the main loop plays the steps and ends
    // after the last one, even if random input was asked for too.
    std::vector<std::string> script; // steps instead of random input
    // Pixels from the window's top left corner. With these defaults inList() picks x from 230 to
    // 869 and y from 40 to 519.
    int listX = 230, listY = 40, listW = 640, listH = 480; // the result list, in the window
};

// The top-level windows of the process: direct children of the root (no window manager
// reparents them on the test server) that name the process in _NET_WM_PID and take pings.
std::vector<Window> windowsOf(Display *display, long pid)
{
    // False lets the server create an atom it does not know yet, so the lookups give usable atoms
    // even before any program has set these properties.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // Asks for one 32-bit item of type CARDINAL. A window without the property, or with
        // another type, gives no item and is passed over.
        if (XGetWindowProperty(
                display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                != Success
            || !data || items != 1) {
            // Xlib can hand back a buffer even when it holds no item, so it is freed on this path
            // as well.
            if (data)
                XFree(data);
            continue;
        }
        // Xlib delivers items of format 32 as longs, which take eight bytes on a 64-bit system,
        // hence the cast to unsigned long and not to a 32-bit type.
        const long owner = long(*reinterpret_cast<unsigned long *>(data));
        XFree(data);
        XWindowAttributes attributes;
        // Windows of other processes and windows not on screen are left out. A window still
        // unmapped can be found by a later call, since main() asks again until one qualifies.
        if (owner != pid || !XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        Atom *list = nullptr;
        int listed = 0;
        bool pings = false;
        // The list is set, and has to be freed, only when the call succeeds; a window without
        // WM_PROTOCOLS makes it return zero.
        if (XGetWMProtocols(display, children[i], &list, &listed)) {
            pings = std::find(list, list + listed, ping) != list + listed;
            XFree(list);
        }
        if (pings)
            found.push_back(children[i]);
    }
    // A root without children leaves the pointer null.
    if (children)
        XFree(children);
    return found;
}

// Turns one action at a time into fake key and button events through XTEST. These go to the server
// as a user's would, so keys reach whatever holds the focus and clicks whatever lies under the
// pointer, dialogs and menus included. Each action returns a description for the log.
class Input
{
public:
    Input(Display *display, Window window, const Options &options)
        : m_display(display)
        , m_window(window)
        , m_options(options)
        , m_random(options.seed)
    {
    }

    // One random action, or the scripted step; returns what it was.
    std::string act(const std::string &step = std::string())
    {
        // The window's place is looked up anew for every action, because XTEST wants root
        // coordinates while all positions here are relative to the window; a moved window is still
        // hit.
        XWindowAttributes a;
        XGetWindowAttributes(m_display, m_window, &a);
        Window child;
        int wx = 0, wy = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &wx, &wy, &child);
        // Screen -1 means the screen the pointer is on, and the last 0 asks for no delay.
        const auto at = [&](int x, int y) {
            XTestFakeMotionEvent(m_display, -1, wx + x, wy + y, 0);
            XFlush(m_display);
        };
        // The pointer is moved first, since a fake button event carries no position of its own.
        const auto click = [&](int x, int y, int button = 1) {
            at(x, y);
            XTestFakeButtonEvent(m_display, unsigned(button), True, 0);
            XTestFakeButtonEvent(m_display, unsigned(button), False, 0);
            XFlush(m_display);
        };
        const auto key = [&](KeySym sym, KeySym modifier = 0) {
            // A character the keyboard map lacks has no key: XTEST would refuse code 0.
            if (!XKeysymToKeycode(m_display, sym))
                return;
            // The modifier goes down before the key and up after it. Without the release it would
            // stay held on the server and change every later action.
            if (modifier)
                XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, 0);
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), True, 0);
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), False, 0);
            if (modifier)
                XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), False, 0);
            XFlush(m_display);
        };
        // Letters and other ASCII characters have keysyms equal to their codes. A capital is sent
        // as Shift with the small letter's key: "Z" becomes Shift and z.
        const auto type = [&](const std::string &text) {
            for (char c : text) {
                const bool upper = c >= 'A' && c <= 'Z';
                KeySym sym = c == '.' ? XK_period : c == '/' ? XK_slash : c == ' ' ? XK_space : KeySym(c);
                if (upper)
                    sym = KeySym(c - 'A' + 'a');
                key(sym, upper ? XK_Shift_L : 0);
            }
        };
        // A random point inside the list rectangle. The width and height must not be zero, as they
        // are divisors here.
        const auto inList = [&] {
            return std::pair { m_options.listX + int(m_random() % unsigned(m_options.listW)),
                m_options.listY + int(m_random() % unsigned(m_options.listH)) };
        };
        // Holds the description only. A long query is typed in full, but its description is cut to
        // fit.
        char text[160];
        // The verb ends at the first blank and the rest is its argument: "search new report" gives
        // "search" and "new report". A verb not listed sends no input. "wait" never gets here, as
        // the main loop handles it.
        if (!step.empty()) {
            const std::string verb = step.substr(0, step.find(' '));
            const std::string rest
                = step.find(' ') == std::string::npos ? std::string() : step.substr(step.find(' ') + 1);
            if (verb == "search") {
                click(100, 57);
                // Selects the text already in the box, so that the typed query replaces it.
                key(XK_a, XK_Control_L);
                type(rest);
                click(155, 350); // 搜索
            } else if (verb == "selectall") {
                // A click near the list's top corner, at 250,50 with the defaults, moves the focus
                // there, so that Ctrl+A is meant for the rows and not for the name box.
                click(m_options.listX + 20, m_options.listY + 10);
                key(XK_a, XK_Control_L);
            } else if (verb == "ctrl+c") {
                key(XK_c, XK_Control_L);
            } else if (verb == "ctrl+x") {
                key(XK_x, XK_Control_L);
            } else if (verb == "delete") {
                key(XK_Delete);
            } else if (verb == "escape") {
                key(XK_Escape);
            } else if (verb == "end") {
                key(XK_End);
            } else if (verb == "click") {
                int x = 0, y = 0;
                // Window coordinates, as in "click 60,338".
                std::sscanf(rest.c_str(), "%d,%d", &x, &y);
                click(x, y);
            }
            return step;
        }
        if (m_options.tarnwick) {
            actInTarnwick(click, key, type, inList, text, sizeof text);
            return text;
        }
        // One roll from 0 to 99 is held against rising bounds, so a branch's share is its bound
        // less the one before: below 12 is 12 percent, 12 to 29 is 18 percent. Changing one bound
        // changes the share of the next branch too.
        const unsigned roll = m_random() % 100;
        if (roll < 12) {
            // Without any --query a single random letter is searched for.
            const std::string query = m_options.queries.empty()
                ? std::string(1, char('a' + m_random() % 26))
                : m_options.queries[m_random() % m_options.queries.size()];
            click(100, 57); // the name box
            key(XK_a, XK_Control_L);
            type(query);
            if (m_random() % 2)
                key(XK_Return);
            else
                click(155, 350); // 搜索
            std::snprintf(text, sizeof text, "search \"%s\"", query.c_str());
        } else if (roll < 30) {
            const auto [x, y] = inList();
            click(x, y);
            std::snprintf(text, sizeof text, "click row at %d,%d", x, y);
        } else if (roll < 38) {
            const auto [x, y] = inList();
            click(x, y);
            key(XK_a, XK_Control_L);
            std::snprintf(text, sizeof text, "select all");
        } else if (roll < 50) {
            key(XK_c, XK_Control_L);
            std::snprintf(text, sizeof text, "ctrl+c");
        } else if (roll < 58) {
            key(XK_x, XK_Control_L);
            std::snprintf(text, sizeof text, "ctrl+x");
        } else if (roll < 70) {
            const auto [x, y] = inList();
            at(x, y);
            // X reports the wheel as buttons 4 (up) and 5 (down), and one press with its release
            // is one notch. Between 1 and 10 notches are sent at the same spot.
            const int button = m_random() % 2 ? 4 : 5;
            for (int i = 0, n = 1 + int(m_random() % 10); i < n; ++i)
                click(x, y, button);
            std::snprintf(text, sizeof text, "wheel %s", button == 4 ? "up" : "down");
        } else if (roll < 78) {
            const KeySym keys[] = { XK_Page_Down, XK_Page_Up, XK_End, XK_Home, XK_Down, XK_Up };
            const KeySym k = keys[m_random() % std::size(keys)];
            key(k, m_random() % 3 == 0 ? XK_Shift_L : 0);
            std::snprintf(text, sizeof text, "key %s", XKeysymToString(k));
        } else if (roll < 83) {
            key(XK_Delete);
            key(XK_Escape);
            std::snprintf(text, sizeof text, "delete, then escape");
        } else if (roll < 88) {
            click(150, 110); // 全选
            std::snprintf(text, sizeof text, "click all drives");
        } else if (roll < 92) {
            click(60, 86); // 区分大小写
            std::snprintf(text, sizeof text, "click case");
        } else if (roll < 96) {
            click(60, 338); // 停止
            std::snprintf(text, sizeof text, "click stop");
        } else {
            const auto [x, y] = inList();
            click(x, y, 3);
            key(XK_Escape);
            std::snprintf(text, sizeof text, "context menu, escape");
        }
        return text;
    }

private:
    // A template because the helpers are lambdas of act(), whose types have no name to write. The
    // buffer's size comes along since the array arrives as a bare pointer.
    template <typename Click, typename Key, typename Type, typename InList>
    void actInTarnwick(Click click, Key key, Type type, InList inList, char *text, size_t size)
    {
        // Shift is always part of it: chord(XK_Control_L, XK_n) presses Ctrl, Shift and N, and
        // lets them go in reverse order.
        const auto chord = [&](KeySym a, KeySym b) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, a), True, 0);
            key(b, XK_Shift_L);
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, a), False, 0);
            XFlush(m_display);
        };
        const auto ctrl = [&](KeySym k) { key(k, XK_Control_L); };
        const auto alt = [&](KeySym k) { key(k, XK_Alt_L); };
        // Names typed into renames and new folders: blanks, dots and Latin letters, since
        // XTEST types what the keyboard map holds.
        const auto someName = [&] {
            static const char *const names[] = { "a", "b.txt", "new name", "x.y.z", "..", ".hidden", "a b c", "Z" };
            return std::string(names[m_random() % std::size(names)]);
        };
        // Shares work as in act(): each bound less the one before is the branch's percentage.
        const unsigned roll = m_random() % 100;
        if (roll < 14) {
            const auto [x, y] = inList();
            click(x, y);
            std::snprintf(text, size, "click row at %d,%d", x, y);
        } else if (roll < 20) {
            const auto [x, y] = inList();
            // Two clicks at one point with no delay between them, so that they can count as a
            // double-click.
            click(x, y);
            click(x, y);
            std::snprintf(text, size, "double-click at %d,%d", x, y);
        } else if (roll < 34) {
            const KeySym keys[]
                = { XK_Page_Down, XK_Page_Up, XK_End, XK_Home, XK_Down, XK_Up, XK_Return, XK_BackSpace };
            const KeySym k = keys[m_random() % std::size(keys)];
            key(k, m_random() % 3 == 0 ? XK_Shift_L : 0);
            std::snprintf(text, size, "key %s", XKeysymToString(k));
        } else if (roll < 40) {
            // Each of the three arrows gets a third of the draws: one in three is Up, and the rest
            // is split evenly between Left and Right.
            alt(m_random() % 3 == 0 ? XK_Up : m_random() % 2 ? XK_Left : XK_Right);
            std::snprintf(text, size, "alt+arrow (up, back or forward)");
        } else if (roll < 47) {
            // Drawn before it is known whether it will be typed. In half of the cases the old name
            // is left as it was, yet the log line still shows this one.
            const std::string name = someName();
            key(XK_F2);
            if (m_random() % 2) {
                ctrl(XK_a);
                type(name);
            }
            // Three in four renames are confirmed, the others dropped.
            key(m_random() % 4 ? XK_Return : XK_Escape);
            key(XK_Return); // a question the rename asked, if any
            std::snprintf(text, size, "F2, \"%s\"", name.c_str());
        } else if (roll < 53) {
            ctrl(XK_c);
            std::snprintf(text, size, "ctrl+c");
        } else if (roll < 58) {
            ctrl(XK_x);
            std::snprintf(text, size, "ctrl+x");
        } else if (roll < 65) {
            ctrl(XK_v);
            key(m_random() % 2 ? XK_Return : XK_Escape);
            std::snprintf(text, size, "ctrl+v, then a question answered or dismissed");
        } else if (roll < 70) {
            key(XK_Delete);
            key(m_random() % 2 ? XK_Return : XK_Escape);
            std::snprintf(text, size, "delete, then a question answered or dismissed");
        } else if (roll < 76) {
            // Two in three are Ctrl+Z, the rest Ctrl+Y.
            ctrl(m_random() % 3 ? XK_z : XK_y);
            key(m_random() % 2 ? XK_Return : XK_Escape);
            std::snprintf(text, size, "undo or redo, then a question answered or dismissed");
        } else if (roll < 80) {
            if (m_random() % 2)
                ctrl(XK_Tab);
            else
                chord(XK_Control_L, XK_Tab);
            std::snprintf(text, size, "next or previous tab");
        } else if (roll < 83) {
            ctrl(XK_a);
            std::snprintf(text, size, "select all");
        } else if (roll < 86) {
            key(XK_F5);
            std::snprintf(text, size, "F5");
        } else if (roll < 89) {
            const std::string name = someName();
            chord(XK_Control_L, XK_n);
            type(name);
            // Return accepts the name; the Escape after it is there for whatever may still be
            // open, so that the next action does not land in it.
            key(XK_Return);
            key(XK_Escape);
            std::snprintf(text, size, "new folder \"%s\"", name.c_str());
        } else if (roll < 92) {
            static const char *const paths[] = { "/tmp", "/", "..", "/nowhere/at/all", "~" };
            const std::string path = paths[m_random() % std::size(paths)];
            ctrl(XK_l);
            ctrl(XK_a);
            type(path);
            key(XK_Return);
            key(XK_Escape);
            std::snprintf(text, size, "typed path \"%s\"", path.c_str());
        } else if (roll < 95) {
            // Return stands for Alt+Return here, which is why it is sent and described apart from
            // the function keys.
            const KeySym keys[] = { XK_F3, XK_F1, XK_Return };
            const KeySym k = keys[m_random() % std::size(keys)];
            if (k == XK_Return)
                alt(XK_Return);
            else
                key(k);
            key(XK_Escape);
            std::snprintf(text, size, "%s, then escape", k == XK_Return ? "properties" : XKeysymToString(k));
        } else if (roll < 97) {
            ctrl(XK_h);
            std::snprintf(text, size, "ctrl+h");
        } else {
            const auto [x, y] = inList();
            click(x, y, 3);
            key(XK_Escape);
            std::snprintf(text, size, "context menu, escape");
        }
    }

    // Borrowed: main() opens the connection and closes it once the loop is over.
    Display *m_display;
    Window m_window;
    // A reference, so the options must outlive this object.
    const Options &m_options;
    // Every choice of an action draws from this one generator. Adding, dropping or moving a draw
    // changes all later actions for a given seed, and runs before and after can no longer be
    // compared by seed.
    std::mt19937 m_random;
};

// Gives false on an unknown option, on an option whose value is missing, and without a positive
// pid. A pid that is not a number reads as 0 and is refused as well.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null at the last argument. Options that take a value test it first, so a trailing
        // "--seed" falls through to the refusal at the end.
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--random") {
            o.random = true;
        } else if (a == "--tarnwick") {
            o.tarnwick = true;
        } else if (next && a == "--pid") {
            o.pid = std::atol(argv[++i]);
        } else if (next && a == "--seconds") {
            o.seconds = std::atof(argv[++i]);
        } else if (next && a == "--seed") {
            o.seed = unsigned(std::atol(argv[++i]));
        } else if (next && a == "--log") {
            o.log = argv[++i];
        } else if (next && a == "--report") {
            o.reportMs = std::atof(argv[++i]);
        } else if (next && a == "--step") {
            o.script.emplace_back(argv[++i]);
        } else if (next && a == "--query") {
            o.queries.emplace_back(argv[++i]);
        } else if (next && a == "--list") {
            // All four numbers are needed; "230,40,640" is refused.
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &o.listX, &o.listY, &o.listW, &o.listH) != 4)
                return false;
        } else {
            return false;
        }
    }
    return o.pid > 0;
}

} // namespace

// Waits for the window, then runs one loop that sends a ping, collects answers and, once nothing
// is outstanding, does the next action. At most one ping is under way at a time, so each answer's
// time belongs to exactly one ping.
int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: ping_probe --pid PID [--seconds N] [--random] [--seed N] [--log FILE] "
            "[--report MS] [--query TEXT]... [--list X,Y,W,H] [--tarnwick]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "ping_probe: no X display\n");
        return 2;
    }
    // The run's length counts from here, so waiting for the window uses up part of it: with 30
    // seconds asked for and a window after 4, about 26 remain for pings.
    const Clock::time_point start = Clock::now();
    std::vector<Window> windows;
    // The program may have only just been started, so it gets up to 30 seconds to show a window.
    while (windows.empty() && msSince(start) < 30000) {
        windows = windowsOf(display, options.pid);
        if (windows.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (windows.empty()) {
        std::fprintf(stderr, "ping_probe: process %ld shows no window that takes pings\n", options.pid);
        return 1;
    }
    // Only this one window is pinged and watched. XQueryTree lists children from the bottom of the
    // stack up, so it is the lowest of those found.
    const Window window = windows.front();
    const Window root = DefaultRootWindow(display);
    // A client answers a ping by sending it to the root for the clients that select structure
    // (Qt) or substructure notes there (the window-manager specification's mask): select both.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // Null without --log and also when the file cannot be opened; every use tests for it.
    FILE *log = options.log.empty() ? nullptr : std::fopen(options.log.c_str(), "w");
    Input input(display, window, options);
    std::deque<std::pair<double, std::string>> recent; // the last actions, with when they were done

    // Numbers the pings. An answer carries the number back, so it can be matched to the ping that
    // is waiting.
    long stamp = 0;
    long sent = 0, answered = 0;
    double sentAt = 0;
    bool waiting = false;
    double worst = 0;
    std::string worstAfter;
    double nextAction = 0;
    double nextPing = 0;
    size_t step = 0;
    double stepWorst = 0;
    // The pauses have a generator of their own, so drawing them does not disturb the sequence of
    // actions in Input. Both follow from the seed.
    std::mt19937 pace(options.seed * 7 + 1);
    bool alive = true;
    const double end = options.seconds * 1000;
    while (msSince(start) < end) {
        const double now = msSince(start);
        if (!waiting && now >= nextPing) {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            // The layout the specification gives a ping: the atom, a time stamp, the window. The
            // stamp here is the running number, since the window only has to send it back.
            e.xclient.data.l[0] = long(ping);
            e.xclient.data.l[1] = ++stamp;
            e.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &e);
            XFlush(display);
            sentAt = now;
            waiting = true;
            ++sent;
        }
        // XPending keeps XNextEvent from blocking; the loop takes all events that have arrived, as
        // the root also reports other windows' changes.
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == stamp
                && waiting) {
                const double took = msSince(start) - sentAt;
                waiting = false;
                // Counted from the answer, not from the sending, so a slow answer is never
                // followed by a burst of pings.
                nextPing = msSince(start) + 10;
                ++answered;
                stepWorst = std::max(stepWorst, took);
                if (took > worst) {
                    // Blames the latest action, which was done before this ping went out or in the
                    // same pass of the loop, as no action starts while an answer is due.
                    worst = took;
                    worstAfter = recent.empty() ? std::string("(no action)") : recent.back().second;
                }
                if (took > options.reportMs) {
                    std::printf("%9.1f s  answer after %7.1f ms; the actions before it:\n", sentAt / 1000, took);
                    // Of the actions kept, only those from the five seconds before the ping are
                    // shown: for a ping sent at 12.0 s, those after 7.0 s.
                    for (const auto &[when, what] : recent)
                        if (when > sentAt - 5000)
                            std::printf("             %9.3f s  %s\n", when / 1000, what.c_str());
                    std::fflush(stdout);
                    if (log)
                        std::fprintf(log, "%.3f stall %.1f ms\n", sentAt / 1000, took);
                }
            } else if (e.type == DestroyNotify && e.xdestroywindow.window == window) {
                // The window is a child of the root, so the substructure mask selected there
                // brings this notice when it is destroyed.
                alive = false;
            }
        }
        if (!alive)
            break;
        if (waiting && now - sentAt > 60000) {
            std::printf("%9.1f s  no answer for a minute\n", sentAt / 1000);
            alive = false;
            break;
        }
        // The next action waits for the window's answer: input queued behind a stall is not
        // a second stall, and each action meets a window that has caught up.
        if (!options.script.empty() && !waiting && now >= nextAction) {
            // A step's result is printed when the next one is due, once the answers that followed
            // it are in. Since step already points at the next one, the finished step is step - 1.
            if (step > 0)
                std::printf("step %-28s worst answer %8.1f ms\n", options.script[step - 1].c_str(), stepWorst);
            stepWorst = 0;
            // Reached one pass after the last step, so that step's line has been printed too.
            if (step == options.script.size())
                break;
            const std::string &what = options.script[step++];
            recent.emplace_back(now, what);
            // "wait 2.5" puts the next step off by 2500 ms. It sends no input, and pings go on
            // meanwhile.
            if (what.rfind("wait ", 0) == 0)
                nextAction = now + std::atof(what.c_str() + 5) * 1000;
            else {
                input.act(what);
                // At least 100 ms per step leaves room for several pings while the window deals
                // with the input.
                nextAction = now + 100;
            }
            continue;
        }
        if (options.random && !waiting && now >= nextAction) {
            const std::string what = input.act();
            recent.emplace_back(now, what);
            if (recent.size() > 12)
                recent.pop_front();
            if (log) {
                std::fprintf(log, "%.3f %s\n", now / 1000, what.c_str());
                // Written out at once, so the log is up to date even if the run is cut off.
                std::fflush(log);
            }
            // A pause of 50 to 449 ms.
            nextAction = now + 50 + double(pace() % 400);
        }
        // Keeps the loop from spinning. It also limits the precision: an answer may be noticed a
        // millisecond or so after it came.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A ping still open at the end counts with the time waited so far, or a stall that outlasts
    // the run would not show in the worst value. It is not added to the answered ones.
    if (waiting && alive) {
        const double took = msSince(start) - sentAt;
        worst = std::max(worst, took);
    }
    std::printf(
        "pings: %ld sent, %ld answered; worst answer %.1f ms (after: %s)\n", sent, answered, worst, worstAfter.c_str());
    if (log)
        std::fclose(log);
    XCloseDisplay(display);
    return alive ? 0 : 1;
}
