#!/usr/bin/python3
"""Sign-in as a user does it, on a private desktop (run under tests/e2e/with-desktop.sh).

The agent runs with its tray item; the user opens Settings from the tray, picks the Account tab and presses
"Sign in". The desktop's default browser (browser.sh, registered through a .desktop file and xdg-mime in a
private XDG_DATA_HOME) loads the stand-in's sign-in page and opens the velloq: address it is sent to; the
desktop hands that to a second start of the agent, which forwards it to the running one. The account is
then signed in, the tab shows the e-mail, and the token is in the keyring and nowhere else. Sign-out
clears it.

Usage: sign_in.py <velloq> <velloq-cloud-standin> <register-url-scheme.sh> [screenshot folder]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EMAIL = "ada@example.com"
SERVICE = "app.velloq.agent.cloud"
HERE = os.path.dirname(os.path.abspath(__file__))


SHOTS = None  # where to put a picture of the screen when a step fails


DEBUG_APP = None


def dump(node, depth=0):
    if node is None or depth > 30:
        return
    print("  " * depth + "%s %r %s" % (node.get_role_name(), node.get_name(),
                                        node.get_state_set().contains(Atspi.StateType.SHOWING)))
    for i in range(node.get_child_count()):
        dump(node.get_child_at_index(i), depth + 1)


def fail(message):
    print("FAIL: " + message, flush=True)
    if os.environ.get("SIGNIN_DEBUG") and os.path.exists(os.environ.get("VELLOQ_BROWSER_LOG", "")):
        print(open(os.environ["VELLOQ_BROWSER_LOG"]).read())
    if os.environ.get("SIGNIN_DEBUG"):
        for root, _, files in os.walk(os.environ["HOME"]):
            for n in files:
                if n.startswith("tester.log"):
                    print(open(os.path.join(root, n), errors="replace").read()[-3000:])
    if DEBUG_APP is not None and os.environ.get("SIGNIN_DEBUG"):
        DEBUG_APP.clear_cache()
        dump(DEBUG_APP)
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "sign-in-failure.png")])
    sys.exit(1)


def step(message):
    print("-- " + message, flush=True)


def wait_for(what, condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def find(node, role, name, depth=0):
    """The first showing accessible below node with this role and name."""
    if depth == 0 and node is not None:
        # Nothing here runs the event loop that keeps the bus library's cache in step.
        node.clear_cache()
    if node is None or depth > 40:
        return None
    try:
        if node.get_role() == role and node.get_name() == name:
            states = node.get_state_set()
            if states.contains(Atspi.StateType.SHOWING):
                return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), role, name, depth + 1)
            if found:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def agent_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def click(node):
    """A real mouse click at the middle of the element, through the X server."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def keyring_token():
    result = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "account", "cloudToken"],
                            capture_output=True, text=True)
    return result.stdout.strip() or None


def main():
    global SHOTS
    agent, standin, register = sys.argv[1:4]
    if len(sys.argv) > 4:
        SHOTS = sys.argv[4]
        os.makedirs(SHOTS, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="velloq-signin-")
    home = os.path.join(scratch, "home")
    env = os.environ
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        # A desktop that launches entries through gio, which reads the quoted Exec line the registration
        # writes (xdg-open's generic mode cannot).
        "XDG_CURRENT_DESKTOP": "GNOME",
        "VELLOQ_BROWSER_LOG": os.path.join(scratch, "browser.log"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    env.pop("BROWSER", None)
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    children = []

    def start(args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        children.append(process)
        return process

    try:
        step("keyring")
        keyring = start(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        keyring.stdin.write(os.urandom(18).hex().encode())
        keyring.stdin.close()
        wait_for("the keyring", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
            capture_output=True, text=True).stdout.find("true") >= 0)

        step("service stand-in")
        port_file = os.path.join(scratch, "port")
        start([standin, "--port-file", port_file, "--email", EMAIL, "--tier", "pro",
               "--parent-pid", str(os.getpid())])
        port = wait_for("the stand-in's port", lambda: os.path.exists(port_file) and open(port_file).read().strip())
        base = "http://127.0.0.1:" + port
        env["VELLOQ_CLOUD_BASE_URL"] = base

        step("default browser and the velloq: handler")
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "test-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test Browser\n"
                        "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                        % os.path.join(HERE, "browser.sh"))
        for scheme in ("http", "https"):
            subprocess.run(["xdg-mime", "default", "test-browser.desktop", "x-scheme-handler/" + scheme], check=True)
        subprocess.run([register, agent], check=True, stdout=subprocess.DEVNULL)
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/velloq"],
                                 capture_output=True, text=True).stdout.strip()
        if handler != "velloq.desktop":
            fail("velloq: is handled by %r" % handler)

        step("tray host and the agent")
        start(["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
               "--SetDockType", "true", "--transparent", "false", "--expand", "false"],
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        agent_process = start([agent], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        app = wait_for("the agent on the accessibility bus", lambda: agent_app(agent_process.pid))
        global DEBUG_APP
        DEBUG_APP = app

        step("Settings from the tray menu")
        def tray_panel():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "trayer"],
                                   capture_output=True, text=True).stdout.split()
            for window in found:
                shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                       capture_output=True, text=True).stdout
                geometry = dict(line.split("=", 1) for line in shell.split())
                # The panel grows to hold the agent's icon.
                if int(geometry["WIDTH"]) >= 16 and int(geometry["HEIGHT"]) >= 16:
                    return geometry
            return None
        values = wait_for("the agent's icon in the tray", tray_panel)
        subprocess.run(["xdotool", "mousemove", "--sync", str(int(values["X"]) + int(values["HEIGHT"]) // 2),
                        str(int(values["Y"]) + int(values["HEIGHT"]) // 2), "click", "1"], check=True)
        # Popup menus are not on the accessibility bus; the keyboard picks the item, as a user may:
        # "Pause Velloq", then "Settings…".
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "--delay", "120", "Down", "Down", "Return"], check=True)

        step("Account tab")
        account = wait_for("the Account tab in the sidebar", lambda: find(app, Atspi.Role.LABEL, "Account"))
        click(account)
        sign_in = wait_for("the Sign in button", lambda: find(app, Atspi.Role.PUSH_BUTTON, "Sign in"))
        if keyring_token():
            fail("a token before sign-in")
        click(sign_in)

        step("the browser, the callback, the account")
        wait_for("the e-mail on the tab", lambda: find(app, Atspi.Role.LABEL, EMAIL), timeout=30)
        sign_out = wait_for("the Sign out button", lambda: find(app, Atspi.Role.PUSH_BUTTON, "Sign out"))
        if SHOTS:
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "sign-in-signed-in.png")])
        with open(env["VELLOQ_BROWSER_LOG"]) as log:
            browsed = log.read()
        print(browsed, end="")
        if ("opened %s/app/connect" % base) not in browsed or "redirected to velloq://auth" not in browsed:
            fail("the browser did not go through the sign-in page")
        if agent_process.poll() is not None:
            fail("the agent ended")

        token = wait_for("the token in the keyring", keyring_token)
        request = urllib.request.Request(base + "/api/me", headers={"Authorization": "Bearer " + token})
        me = json.load(urllib.request.urlopen(request))
        if me.get("email") != EMAIL:
            fail("the stored token belongs to %r" % me)

        step("the token is in the keyring only")
        needle = token.encode()
        for root, _, files in os.walk(home):
            for name in files:
                path = os.path.join(root, name)
                try:
                    with open(path, "rb") as f:
                        if needle in f.read():
                            fail("the token is in " + os.path.relpath(path, home))
                except OSError:
                    continue
        for pid in [p.pid for p in children]:
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if needle in f.read():
                        fail("the token is in the arguments of process %d" % pid)
            except OSError:
                continue
        logs = [os.path.join(root, n) for root, _, files in os.walk(home) for n in files if n.startswith("tester.log")]
        if not logs:
            fail("the agent wrote no log")

        step("sign-out")
        click(sign_out)
        wait_for("the Sign in button again", lambda: find(app, Atspi.Role.PUSH_BUTTON, "Sign in"))
        wait_for("the keyring without the token", lambda: keyring_token() is None)

        def revoked():
            try:
                urllib.request.urlopen(urllib.request.Request(base + "/api/me",
                                                              headers={"Authorization": "Bearer " + token}))
                return False
            except urllib.error.HTTPError as error:
                return error.code == 401
        wait_for("the service to forget the token", revoked)
        print("PASS: signed in through the browser, token in the keyring only, signed out", flush=True)
    finally:
        for process in reversed(children):
            if process.poll() is None:
                process.terminate()
        for process in reversed(children):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
