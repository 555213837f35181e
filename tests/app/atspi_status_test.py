#!/usr/bin/python3
"""What a screen reader hears of the connection status, through AT-SPI itself.

Runs W_dx610 on a virtual display with the accessibility bus up (the caller starts it
under xvfb-run and dbus-run-session), connects it to the virtual module over UDP on
127.0.0.1 through the menu and the dialog's buttons as AT-SPI presses them, and asserts
that the status label's accessible name is the text it shows: before, after a good
connection, and after a failed one, in Czech and in English.

    atspi_status_test.py BIN_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

DEADLINE = 60.0  # seconds for anything to show up: generous on a loaded machine


def wait_for(what, probe, heard=None, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # an object that went away while being read: look again
            found = None
        if found:
            return found
        time.sleep(0.2)
    last = f" (last read: {heard[-1]!r})" if heard else ""
    raise AssertionError(f"within {deadline:.0f} s: {what}{last}")


def find(node, pred):
    if node is None:
        return None
    try:
        if pred(node):
            return node
    except Exception:
        pass
    for i in range(node.childCount):
        hit = find(node.getChildAtIndex(i), pred)
        if hit is not None:
            return hit
    return None


def press(node):
    # A press that opens a modal dialog returns only when the dialog closes: AT-SPI's
    # reply times out meanwhile, and the dialog is there all the same.
    try:
        node.queryAction().doAction(0)
    except Exception:
        pass


def start_module(folder, bin_dir):
    log = open(os.path.join(folder, "dx61x-sim.log"), "w+")
    sim = subprocess.Popen([os.path.join(bin_dir, "dx61x-sim"), "--module", "1", "--udp", "0",
                            "--no-console"], stdout=log, stderr=subprocess.STDOUT)

    def port():
        log.seek(0)
        for line in log:
            if line.startswith("QLink-2 over UDP on 127.0.0.1:"):
                return line.strip().rsplit(":", 1)[1]
        return None

    return sim, wait_for("the virtual module reports its UDP port", port)


# What each language shows: the menu item, the dialog, the status label's caption, the
# button, and the status before connecting, after a good and after a failed connection.
LANGUAGES = [
    ("cs", "Připojení", "Připojení modulu", "Status připojení", "Inicializace připojení",
     ["Připojení modulu dosud neinicializováno",
      "Připojení úspěšně inicializováno. Připojen modul   DX-610",
      "převodník LAN není dosažitelný"]),
    ("en", "Connection", "Module connection", "Connection status", "Initialize connection",
     ["Module connection not initialized yet",
      "Connection initialized successfully. Connected module   DX-610",
      "the LAN converter cannot be reached"]),
]


def run_program(bin_dir, language, menu, title, caption, button_name, statuses):
    folder = tempfile.mkdtemp(prefix="dx-atspi-")
    sim = program = None
    try:
        sim, port = start_module(folder, bin_dir)
        # The program with its driver libraries, translations and settings file beside it.
        shutil.copy(os.path.join(bin_dir, "W_dx610"), folder)
        for name in os.listdir(bin_dir):
            if name.startswith("lib") and name.endswith(".so"):
                shutil.copy(os.path.join(bin_dir, name), folder)
        if os.path.isdir(os.path.join(bin_dir, "translations")):
            shutil.copytree(os.path.join(bin_dir, "translations"),
                            os.path.join(folder, "translations"))
        ini = ("[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=1\r\nRychlost=9600\r\n"
               f"[DX-1738]\r\nIP adresa=127.0.0.1\r\nUDP port={port}\r\nUDP timeout=300\r\n")
        with open(os.path.join(folder, "W_dx610.ini"), "wb") as f:
            f.write(ini.encode("cp1250"))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LANG="C.UTF-8", LANGUAGE="", LC_ALL="", LC_MESSAGES="")
        program = subprocess.Popen(["./W_dx610", "--lang", language], cwd=folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("W_dx610 on the accessibility bus", lambda: next(
            (a for a in desktop if a is not None and "DX-610" in (a.name or "") and
             find(a, lambda n: n.getRoleName() == "menu item" and n.name.strip() == menu)),
            None))
        press(find(app, lambda n: n.getRoleName() == "menu item" and n.name.strip() == menu))
        dialog = wait_for("the connection dialog", lambda: find(
            app, lambda n: n.getRoleName() == "dialog" and title in n.name))

        def status():
            return find(dialog, lambda n: n.getRoleName() == "label" and
                        n.description == caption)

        wait_for("the status label, described as " + caption, status)
        heard = []

        def reads(expected_start):
            name = status().name
            heard.append(name)
            return name.startswith(expected_start)

        before, good, failed = statuses
        wait_for("the status before connecting", lambda: reads(before), heard)
        button = find(dialog, lambda n: n.getRoleName() == "push button" and
                      n.name == button_name)
        assert button is not None, "no button " + button_name
        press(button)
        wait_for("the status of a good connection", lambda: reads(good), heard)
        # The module goes away: the error the dialog shows is read as well.
        sim.send_signal(signal.SIGTERM)
        sim.wait(timeout=DEADLINE)
        sim = None
        press(button)
        wait_for("the status of a failed connection", lambda: reads(failed), heard)
        print(f"read through AT-SPI ({language}):", *dict.fromkeys(heard), sep="\n  ")
    finally:
        for p in (program, sim):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    bin_dir = sys.argv[1]
    # Qt looks for the accessibility bus once, as it starts: the session bus starts it on
    # this first question, and the program comes after.
    wait_for("the accessibility bus", lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0)
    for language, *texts in LANGUAGES:
        try:
            run_program(bin_dir, language, *texts)
        except AssertionError as e:
            raise AssertionError(f"{language}: {e}") from None


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
