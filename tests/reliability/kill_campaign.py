#!/usr/bin/env python3
"""Kills zkefx with SIGKILL at random moments of commands that write files and
checks that every file they write is left either as it was or as a complete
run leaves it, never in between.

    tests/reliability/kill_campaign.py build/release/hosts/cli/zkefx [KILLS] [SEED]

The commands: a render that replaces a picture, saves a graph file and stores
its settings; a numbered render long enough to park frames under hidden
names; a settings commit; a settings export over an INI file that holds the
section and another one; register and unregister in turn. Each trial starts
from the same files, kills the command after a random part of the time a
whole run takes, then compares every file with the old and the new bytes.
The hidden temporaries a killed command leaves are counted, and a last run of
each command checks that they are gone afterwards.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def snapshot(folder):
    """Every file under the folder, hidden ones too, with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class Scenario:
    def __init__(self, name, args, prepare, watched, toggles=None):
        self.name = name
        self.args = args          # the command's arguments after zkefx
        self.prepare = prepare    # writes the old files into the work folder
        self.watched = watched    # the files that must be old or new
        self.toggles = toggles    # for register/unregister: the two commands


def is_temporary(name):
    base = os.path.basename(name)
    return ".zkefx-" in base or ".tmp-" in base


def main():
    zkefx = os.path.abspath(sys.argv[1])
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    work = tempfile.mkdtemp(prefix="zkefx-kills-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               ZKEFX_MACHINE_CONFIG_DIR=os.path.join(work, "machine"))
    user_hive = "config/zkefx/registry/user.reg"
    machine_hive = "machine/registry/machine.reg"
    maze_key = "[SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX\\Maze]\n"

    def write(path, data):
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def reset():
        for entry in os.listdir(work):
            full = os.path.join(work, entry)
            shutil.rmtree(full) if os.path.isdir(full) else os.remove(full)

    def old_render():
        write("out.png", b"old picture")
        write("look.zkg", b"old graph")
        write(user_hive, maze_key.encode() + b'"Divisions"=dword:00000003\n')

    def old_numbered():
        for n in range(1, 151):
            write("seq_%03d.png" % n, b"old frame %d" % n)

    def old_settings():
        write(user_hive, maze_key.encode() + b'"Divisions"=dword:00000003\n')

    def old_export():
        write("look.ini", b"[Other]\r\nKept=1\r\n\r\n[NELM Video EFX Maze Filter]\r\nDivisions=3\r\n")

    scenarios = [
        Scenario("render --commit --save-graph",
                 ["render", "--effect", "maze", "--set", "Divisions=12", "--size", "320x240",
                  "--frames", "30", "-o", "out.png", "--commit", "--save-graph", "look.zkg"],
                 old_render, ["out.png", "look.zkg", user_hive]),
        Scenario("numbered render",
                 ["render", "--effect", "maze", "--size", "32x24", "--frames", "150",
                  "-o", "seq_%03d.png"],
                 old_numbered, ["seq_%03d.png" % n for n in range(1, 151)]),
        Scenario("settings commit",
                 ["settings", "commit", "--effect", "maze", "--set", "Divisions=30"],
                 old_settings, [user_hive]),
        Scenario("settings export",
                 ["settings", "export", "--effect", "maze", "look.ini", "--set", "Divisions=12"],
                 old_export, ["look.ini"]),
        Scenario("register / unregister", None, lambda: None, [machine_hive],
                 toggles=(["register"], ["unregister"])),
    ]

    def run(args):
        return subprocess.run([zkefx] + args, cwd=work, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode

    totals = {"kills": 0, "between": 0, "old": 0, "new": 0, "mixed_runs": 0}
    per_scenario = kills // len(scenarios)
    for scenario in scenarios:
        # The old and the new files, and how long a whole run takes.
        reset()
        if scenario.toggles:
            # Registering from nothing gives `registered`; unregistering that
            # gives `unregistered`.
            duration = 0.0
            hives = []
            for args in scenario.toggles:
                start = time.monotonic()
                if run(args) != 0:
                    sys.exit("kill campaign: %s failed before any kill" % args[0])
                duration = max(duration, time.monotonic() - start)
                hives.append(snapshot(work).get(machine_hive))
            registered, unregistered = hives
        else:
            scenario.prepare()
            old = snapshot(work)
            start = time.monotonic()
            if run(scenario.args) != 0:
                sys.exit("kill campaign: %s failed before any kill" % scenario.name)
            duration = time.monotonic() - start
            new = snapshot(work)

        left_temporaries = 0
        between = 0
        for trial in range(per_scenario):
            reset()
            if scenario.toggles:
                registering = trial % 2 == 0
                if not registering:
                    run(scenario.toggles[0])
                before = snapshot(work).get(machine_hive)
                args = scenario.toggles[0] if registering else scenario.toggles[1]
                expected_new = registered if registering else unregistered
            else:
                scenario.prepare()
                args = scenario.args
            process = subprocess.Popen([zkefx] + args, cwd=work, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, duration))
            process.send_signal(signal.SIGKILL)
            process.wait()
            totals["kills"] += 1
            now = snapshot(work)
            states_seen = set()
            for path in scenario.watched:
                got = now.get(path)
                if scenario.toggles:
                    choices = {"old": before, "new": expected_new}
                else:
                    choices = {"old": old.get(path), "new": new.get(path)}
                state = next((k for k, v in choices.items() if v == got), None)
                if state is None:
                    between += 1
                    print("  %s: %s is neither old nor new (%s bytes)" %
                          (scenario.name, path, "no" if got is None else len(got)))
                else:
                    states_seen.add(state)
            totals["mixed_runs"] += len(states_seen) > 1
            left_temporaries += sum(1 for name in now if is_temporary(name))
        totals["between"] += between

        # A whole run after a kill leaves no temporaries behind.
        if scenario.toggles:
            run(scenario.toggles[0])
        else:
            run(scenario.args)
        stale = [name for name in snapshot(work) if is_temporary(name)
                 and not name.endswith(".lock")]
        print("%-30s %3d kills, %d files between, %d temporaries left by kills, "
              "%d after the next run%s" % (scenario.name, per_scenario, between,
                                           left_temporaries, len(stale),
                                           (": " + ", ".join(stale[:5])) if stale else ""))
    shutil.rmtree(work)
    print("kill campaign: %d kills, %d files between old and new, %d runs with some files "
          "old and some new" % (totals["kills"], totals["between"], totals["mixed_runs"]))
    sys.exit(1 if totals["between"] else 0)


if __name__ == "__main__":
    main()
