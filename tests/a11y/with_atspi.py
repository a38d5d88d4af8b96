#!/usr/bin/python3
"""Runs a command on a desktop of its own that a screen reader could read.

    with_atspi.py COMMAND [ARGS...]

Starts an X server (Xvfb, on a free display), a session bus, the accessibility
bus (at-spi-bus-launcher) and its registry (at-spi2-registryd) in a scratch
folder, runs COMMAND there with DISPLAY and DBUS_SESSION_BUS_ADDRESS set, then
stops what it started, by process id, and removes the folder. A test
executable asked only for its list of tests runs without them.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Desktop:
    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="tarnwick-atspi-")
        self.processes = []
        self.env = dict(os.environ)
        for name in ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            self.env.pop(name, None)
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime

    def spawn(self, argv, **kwargs):
        # Each in a group of its own, so what it starts in turn goes with it.
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def start(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                    "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not display.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise SystemExit("Xvfb did not start")
                display += chunk
        self.env["DISPLAY"] = ":" + display.decode().strip()

        address_file = os.path.join(self.scratch, "bus-address")
        with open(address_file, "wb") as out:
            self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                        "--address=unix:path=" + os.path.join(self.scratch, "bus"), "--print-address=1"], stdout=out,
                       stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.wait_for_line(address_file)

        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked for its address too early, the bus would start a second launcher.
        self.wait_until(lambda: self.bus_name_owned("org.a11y.Bus"), "the accessibility bus did not start")
        a11y = self.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
        registry_env = dict(self.env, AT_SPI_BUS_ADDRESS=a11y)
        self.processes.append(subprocess.Popen(["/usr/libexec/at-spi2-registryd"],
                                               env=registry_env, start_new_session=True,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def wait_for_line(self, path, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(path) as f:
                line = f.readline()
            if line.endswith("\n"):
                return line.strip()
            time.sleep(0.02)
        raise SystemExit("no address in " + path)

    def wait_until(self, condition, failure, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise SystemExit(failure)

    def call(self, destination, path, interface, method, *args):
        from gi.repository import Gio, GLib
        bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            reply = bus.call_sync(destination, path, interface, method,
                                  GLib.Variant("(" + "s" * len(args) + ")", args) if args else None,
                                  None, Gio.DBusCallFlags.NONE, 10000, None)
            return reply.unpack()[0]
        finally:
            bus.close_sync(None)

    def bus_name_owned(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         name)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    if any(arg.startswith("--gtest_list_tests") for arg in argv[2:]):
        return subprocess.call(argv[1:])
    desktop = Desktop()
    try:
        desktop.start()
        # GIO's own files and mounts only: no gvfs daemons started on the private bus.
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", GIO_USE_VFS="local",
                   GIO_USE_VOLUME_MONITOR="unix")
        return subprocess.call(argv[1:], env=env)
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
