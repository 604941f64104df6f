#!/usr/bin/python3
"""What the screen reader Orca speaks while a program is used by keys alone.

    orca_session.py [--work FOLDER] [--record] PROGRAM SCRIPT

Brings up a desktop of its own: an X server (Xvfb, on a free display), a session bus, the
accessibility (AT-SPI) bus, a PulseAudio server with a null sink, speech-dispatcher speaking
with espeak-ng into that sink, and Orca writing a debug log. Starts PROGRAM from its own
folder, waits until its window is up and known to the accessibility bus, then runs SCRIPT's
steps and compares what Orca speaks after each with what the step expects. Everything started
is ended by its process id at the end.

SCRIPT holds steps: a line ">> ACTION", then the lines Orca is expected to speak after it, one
utterance a line, in order (its echo of the key included). ACTION is "focus" (the program's
window gets the input focus, as a click would give it) or an xdotool command, such as
"key Down" or "type abc". Lines starting with "#" are comments.

Each step waits for its speech, and only as long as it takes: the next key goes as soon as
what the step expects has been heard, or as soon as something else was heard, or after
STEP_SECONDS (30 s). Whatever is spoken before the next step belongs to this one, so speech
nobody expected fails the step it follows; after the last step the harness listens on until
Orca has been quiet for 2 s.

With --record, nothing is compared: each step waits until Orca has been quiet for 2 s, and
what it spoke is printed in SCRIPT's own form, to be read or pasted into a script.

Prints what was heard, step by step, in SCRIPT's form. Exit status: 0 when every step was
heard as expected; 1 when not, or when the desktop did not come up; 77 when a tool it needs
is missing. Kept in the work folder: orca-debug.out (Orca's whole log), and the logs of the
program and of every server.
"""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # Orca and the accessibility bindings are Debian's
AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
STEP_SECONDS = float(os.environ.get("STEP_SECONDS", "30"))
START_SECONDS = 60  # for each server and the program to come up, on a machine however busy
QUIET_SECONDS = 2.0


class Failure(Exception):
    pass


def missing_tool():
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "pulseaudio", "pactl",
                 "speech-dispatcher", SYSTEM_PYTHON, AT_SPI_LAUNCHER):
        if not shutil.which(tool):
            return tool
    # Found, not imported: importing Orca connects to an accessibility bus.
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import importlib.util as u, sys; "
                            "sys.exit(not (u.find_spec('pyatspi') and u.find_spec('orca')))"])
    return "Orca or python3-pyatspi" if probe.returncode else None


def wait_until(what, condition, seconds=START_SECONDS, alive=None):
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if alive is not None and alive.poll() is not None:
            raise Failure(f"{what}: it exited (status {alive.returncode})")
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {seconds:.0f} s")
        time.sleep(0.1)


def read_line_from(pipe, what, process):
    """The first line a server writes to a pipe it was given (its display, its address)."""
    deadline = time.monotonic() + START_SECONDS
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Failure(f"{what}: nothing written within {START_SECONDS} s")
        ready, _, _ = select.select([pipe], [], [], min(left, 0.5))
        if ready:
            chunk = os.read(pipe, 256)
            if not chunk:
                raise Failure(f"{what}: exited (status {process.wait()})")
            data += chunk
    return data.decode().strip()


class Desktop:
    """The servers of one run, each started with this run's folders and ended by its pid."""

    def __init__(self, work):
        self.work = work
        self.logs = os.path.join(work, "logs")
        self.run = os.path.join(work, "run")
        self.started = []  # (name, process), in the order started
        self.tag = f"morvane-screen-reader-{uuid.uuid4().hex}"
        for folder in ("home", "config", "cache", "data", "orca-prefs", "logs", "run"):
            os.makedirs(os.path.join(work, folder), exist_ok=True)
        os.chmod(self.run, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS", "PULSE_SERVER", "SESSION_MANAGER")}
        self.env.update(
            HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
            XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_DATA_HOME=os.path.join(work, "data"),
            XDG_RUNTIME_DIR=self.run, PULSE_RUNTIME_PATH=os.path.join(self.run, "pulse"),
            PULSE_SERVER="unix:" + os.path.join(self.run, "pulse", "native"),
            # What D-Bus activation and the servers start carries it too: see end().
            MORVANE_SCREEN_READER_RUN=self.tag)

    def start(self, name, command, cwd=None, env=None, pass_fds=()):
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        process = subprocess.Popen(command, cwd=cwd, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, pass_fds=pass_fds)
        log.close()
        self.started.append((name, process))
        return process

    def quietly(self, *command):
        return subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def bring_up(self):
        # X, on a display number that the server picks free and tells through a pipe.
        reader, writer = os.pipe()
        xvfb = self.start("xvfb", ["Xvfb", "-displayfd", str(writer), "-screen", "0",
                                   "1280x800x24", "-nolisten", "tcp"], pass_fds=(writer,))
        os.close(writer)
        self.env["DISPLAY"] = ":" + read_line_from(reader, "Xvfb", xvfb)
        os.close(reader)

        reader, writer = os.pipe()
        bus = self.start("session-bus", ["dbus-daemon", "--session", "--nofork",
                                         f"--print-address={writer}"], pass_fds=(writer,))
        os.close(writer)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line_from(reader, "the session bus", bus)
        os.close(reader)

        launcher = self.start("at-spi", [AT_SPI_LAUNCHER, "--launch-immediately"])
        wait_until("the accessibility bus", lambda: self.quietly(
            "dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
            "org.a11y.Bus.GetAddress"), alive=launcher)

        pulse_config = os.path.join(self.work, "pulse.pa")
        with open(pulse_config, "w") as out:
            out.write(f"load-module module-native-protocol-unix "
                      f"socket={self.env['PULSE_SERVER'][5:]}\n"
                      "load-module module-null-sink sink_name=speakers\n"
                      "set-default-sink speakers\n")
        pulse = self.start("pulseaudio", ["pulseaudio", "-n", "-F", pulse_config,
                                          "--daemonize=no", "--exit-idle-time=-1"])
        wait_until("PulseAudio", lambda: self.quietly("pactl", "info"), alive=pulse)

        speech = self.start("speech-dispatcher", [
            "speech-dispatcher", "--run-single", "--timeout", "0",
            "--pid-file", os.path.join(self.run, "speech-dispatcher.pid"),
            "--log-dir", self.logs])
        socket = os.path.join(self.run, "speech-dispatcher", "speechd.sock")
        wait_until("speech-dispatcher", lambda: os.path.exists(socket), alive=speech)

        self.orca_log = os.path.join(self.logs, "orca-debug.out")
        orca = self.start("orca", [SYSTEM_PYTHON, os.path.join(HERE, "launch_orca.py"),
                                   self.orca_log, os.path.join(self.work, "orca-prefs")])
        # Ready once it has spoken its greeting.
        wait_until("Orca", lambda: Speech(self.orca_log).heard(), alive=orca)

    def start_program(self, program):
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("SDL_AUDIODRIVER", None)  # it plays through this desktop's sound server
        self.program = self.start("program", [program], cwd=os.path.dirname(program), env=env)
        pid = str(self.program.pid)
        self.window = wait_until("the program's window", lambda: self.output(
            "xdotool", "search", "--onlyvisible", "--pid", pid), alive=self.program).split()[0]
        # Its window's events reach Orca only once it is on the accessibility bus.
        wait_until("the program on the accessibility bus", lambda: self.quietly(
            SYSTEM_PYTHON, "-c", "import pyatspi, sys; sys.exit(not any(a is not None and "
            f"a.get_process_id() == {pid} for a in pyatspi.Registry.getDesktop(0)))"),
            alive=self.program)

    def output(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        return result.stdout.strip() if result.returncode == 0 else ""

    def act(self, action):
        if self.program.poll() is not None:
            raise Failure(f"the program exited (status {self.program.returncode})")
        if action == "focus":
            # No window manager: the pointer on the window, and the input focus given to it,
            # which the toolkit takes for the window's activation.
            geometry = dict(line.split("=", 1) for line in self.output(
                "xdotool", "getwindowgeometry", "--shell", self.window).splitlines())
            self.quietly("xdotool", "mousemove", str(int(geometry["X"]) + 20),
                         str(int(geometry["Y"]) + 10))
            command = ["xdotool", "windowfocus", "--sync", self.window]
        else:
            command = ["xdotool"] + action.split()
        if not self.quietly(*command):
            raise Failure(f"xdotool could not do {action!r}")

    def end(self):
        for name, process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()  # Orca may hang after its "Shutting down"
                    process.wait()
        # What the buses started (the accessibility registry, the settings service, the
        # accessibility bus's own daemon) and speech-dispatcher's modules: this run's by the
        # mark in their environment.
        for signal_number in (signal.SIGTERM, signal.SIGKILL):
            left = self.tagged()
            for pid in left:
                try:
                    os.kill(pid, signal_number)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while left and self.tagged() and time.monotonic() < deadline:
                time.sleep(0.1)

    def tagged(self):
        mark = f"MORVANE_SCREEN_READER_RUN={self.tag}".encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if mark in environ.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass
        return pids


class Speech:
    """What Orca has spoken, read from its debug log: records of one or more lines, each
    starting "HH:MM:SS.micros - ", a message going on over lines indented by 18 spaces."""

    RECORD = re.compile(r"\d\d:\d\d:\d\d\.\d{6} - ")
    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*(?:\{.*\}|\[.*\])?\s*$", re.S)

    def __init__(self, log, from_now=False):
        self.log = log
        self.offset = 0
        if from_now:
            # From the end of the last whole line: what ends later belongs to what comes.
            with open(log, "rb") as whole:
                self.offset = whole.read().rfind(b"\n") + 1

    def heard(self):
        """The utterances logged since the offset, those whose record has ended."""
        try:
            with open(self.log, "rb") as log:
                log.seek(self.offset)
                lines = log.read().decode("utf-8", errors="replace").split("\n")
        except FileNotFoundError:
            return []
        lines.pop()  # unfinished, or empty after the last newline
        records = []
        for line in lines:
            if self.RECORD.match(line):
                records.append(line[18:])
            elif records and line.startswith(" " * 18):
                records[-1] += " / " + line[18:]
        # The last record may go on over lines not yet written.
        spoken = [self.SPOKEN.match(record) for record in records[:-1]]
        return [match.group(1) for match in spoken if match]


def read_script(path):
    steps = []
    with open(path, encoding="utf-8") as script:
        for line in script:
            line = line.rstrip("\n")
            if line.startswith(">> "):
                steps.append((line[3:].strip(), []))
            elif line.strip() and not line.startswith("#"):
                if not steps:
                    raise Failure(f"{path}: speech before the first step: {line!r}")
                steps[-1][1].append(line)
    return steps


def listen(speech, expected, record):
    """Waits until the step's speech is heard, something else is, or the step's time is up."""
    deadline = time.monotonic() + STEP_SECONDS
    last, quiet_since = None, time.monotonic()
    while time.monotonic() < deadline:
        heard = speech.heard()
        if heard != last:
            last, quiet_since = heard, time.monotonic()
        quiet = time.monotonic() - quiet_since >= QUIET_SECONDS
        if record:
            if heard and quiet:
                break
        elif heard == expected:
            break
        elif heard[:len(expected)] != expected[:len(heard)] and quiet:
            break  # gone astray: what follows is kept for the report
        time.sleep(0.05)
    return speech.heard()


def run(desktop, program, steps, record):
    desktop.bring_up()
    print(f"# Orca up on display {desktop.env['DISPLAY']}", file=sys.stderr)
    desktop.start_program(program)
    failed = False
    for number, (action, expected) in enumerate(steps):
        speech = Speech(desktop.orca_log, from_now=True)
        desktop.act(action)
        heard = listen(speech, expected, record)
        if number == len(steps) - 1 and not record and heard == expected:
            time.sleep(QUIET_SECONDS)  # for anything said after all that was expected
            heard = speech.heard()
        print(">> " + action)
        for words in heard:
            print(words)
        sys.stdout.flush()
        if not record and heard != expected:
            print(f"# after {action!r} Orca was expected to say {expected!r}", file=sys.stderr)
            print(f"#   but said {heard!r}", file=sys.stderr)
            failed = True
            break
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--work", help="a folder for the run's servers and logs (kept)")
    parser.add_argument("--record", action="store_true",
                        help="print what Orca says after each step, comparing nothing")
    parser.add_argument("program")
    parser.add_argument("script")
    args = parser.parse_args()
    tool = missing_tool()
    if tool:
        print(f"{tool} is missing: the screen reader's desktop cannot be brought up")
        return 77
    program = os.path.abspath(args.program)
    steps = read_script(args.script)
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="orca-session-")
    # Ended by a signal (a test's time running out), it still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    desktop = Desktop(work)
    try:
        failed = run(desktop, program, steps, args.record)
    except Failure as failure:
        print(f"# {failure}", file=sys.stderr)
        failed = True
    finally:
        desktop.end()
    if failed:
        print(f"# the logs are kept in {desktop.logs}", file=sys.stderr)
    elif not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
