# SPDX-License-Identifier: GPL-3.0-or-later

"""Two real Syncthing instances on the loopback address, sharing one folder between two
directories, as a user's laptop and desktop share the notes folder.

    with SyncthingPair(dir_a, dir_b, log_dir=d.log_dir) as pair:   # both up and connected
        ... write into dir_a ...
        pair.wait_for_file("b", "Vuvuzir.dat", content=b"...")      # the path, once it is there
        pair.pause()                                 # the link cut: each side changes alone
        ... write different versions on both sides ...
        pair.resume()                                # both sides scanned, then connected again
        pair.wait_for_file("a", "Vuvuzir.sync-conflict-*.dat")
        pair.wait_in_sync()                          # both idle, each side has all of the other
        pair.scan("a"); pair.device_id("a"); pair.rest("b", "GET", "/rest/db/status?folder=...")

Sides are "a" and "b". Each instance has a home of its own under a temporary folder, which goes
on exit however the test ends; its log goes to log_dir as syncthing-a.log / syncthing-b.log
(by default where Desktop keeps its logs: SEALBOOK_E2E_LOGS when set, else removed with the
homes).

Nothing leaves 127.0.0.1: every address is a loopback one, and global and local discovery,
relays, NAT traversal (UPnP and STUN), usage and crash reporting and upgrades are off in the
configuration before an instance first starts; the URLs those services would use point at a
closed loopback port besides. Only names starting with "Vuvuzir" sync (the notes files, their
backups and the conflict copies), nothing else of the folder. maxConflicts is set: without it
Debian's Syncthing 1.19 keeps no conflict copy at all, and one side's version is lost.

Every wait is bounded by desktop.TIMEOUT, stretched by SEALBOOK_E2E_TIMEOUT_SCALE.
"""

import fnmatch
import json
import os
import secrets
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from desktop import TIMEOUT, scaled

FOLDER_ID = "sealbook-notes"
# First match wins: the notes files, their backups and conflict copies, then nothing else.
IGNORES = "!/Vuvuzir*\n*\n"
MAX_CONFLICTS = 10
WATCHER_DELAY_S = 1
# Where a service that should never be used would go, should an option be overlooked: a
# loopback port nothing listens on.
NOWHERE = "http://127.0.0.1:1/"

SIDES = ("a", "b")

# Syncthing would send its traffic through these.
_PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                    "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY")

# The test's own requests go straight to the loopback address, never through a proxy.
_OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def _free_ports(count):
    """Ports free on the loopback address when asked; Syncthing binds them moments later.
    All are held until all are chosen, so no two are the same."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sockets.append(s)
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _set(parent, tag, text):
    element = parent.find(tag)
    if element is None:
        element = ET.SubElement(parent, tag)
    element.text = str(text)


def _device_element(device_id, name, address):
    device = ET.Element("device", id=device_id, name=name, compression="metadata",
                        introducer="false", skipIntroductionRemovals="false", introducedBy="")
    ET.SubElement(device, "address").text = address
    for tag, text in (("paused", "false"), ("autoAcceptFolders", "false")):
        ET.SubElement(device, tag).text = text
    return device


class _Instance:
    def __init__(self, side, root, shared_dir, log_dir, gui_port, sync_port):
        self.side = side
        self.home = os.path.join(root, "home-" + side)
        self.shared_dir = os.path.abspath(shared_dir)
        self.log_path = os.path.join(log_dir, "syncthing-%s.log" % side)
        self.gui_port = gui_port
        self.sync_port = sync_port
        self.api_key = secrets.token_urlsafe(24)
        self.process = None
        self.device_id = None

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in _PROXY_VARIABLES}
        # HOME too: nothing of the user's own Syncthing is read or touched.
        env.update(HOME=self.home, STNORESTART="1", STNOUPGRADE="1", STNODEFAULTFOLDER="1")
        return env

    def generate(self):
        result = subprocess.run(
            ["syncthing", "generate", "--home=" + self.home, "--no-default-folder",
             "--skip-port-probing"],
            capture_output=True, env=self.env(), timeout=TIMEOUT)
        output = result.stdout.decode() + result.stderr.decode()
        if result.returncode != 0:
            raise AssertionError("syncthing generate failed: " + output)
        for line in output.splitlines():
            if line.startswith("Device ID:"):
                self.device_id = line.split(":", 1)[1].strip()
        if not self.device_id:
            raise AssertionError("syncthing generate gave no device ID: " + output)

    def configure(self, peer):
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        config = tree.getroot()

        for device in config.findall("device"):
            config.remove(device)
        for folder in config.findall("folder"):
            config.remove(folder)
        # Devices and folders come first in the file, as Syncthing writes it.
        config.insert(0, _device_element(peer.device_id, "side-" + peer.side,
                                          "tcp://127.0.0.1:%d" % peer.sync_port))
        config.insert(0, _device_element(self.device_id, "side-" + self.side,
                                         "tcp://127.0.0.1:%d" % self.sync_port))

        gui = config.find("gui")
        gui.set("enabled", "true")
        gui.set("tls", "false")
        _set(gui, "address", "127.0.0.1:%d" % self.gui_port)
        _set(gui, "apikey", self.api_key)

        options = config.find("options")
        for tag, text in (
                ("listenAddress", "tcp://127.0.0.1:%d" % self.sync_port),
                ("globalAnnounceEnabled", "false"),
                ("globalAnnounceServer", NOWHERE),
                ("localAnnounceEnabled", "false"),
                ("relaysEnabled", "false"),
                ("natEnabled", "false"),
                ("stunKeepaliveStartS", "0"),  # 0 turns STUN off
                ("stunServer", "127.0.0.1:1"),
                ("announceLANAddresses", "false"),
                ("urAccepted", "-1"),  # declined, never asked
                ("urSeen", "3"),
                ("urURL", NOWHERE),
                ("crashReportingEnabled", "false"),
                ("crashReportingURL", NOWHERE),
                ("autoUpgradeIntervalH", "0"),
                ("releasesURL", NOWHERE),
                ("startBrowser", "false"),
                # A dial that came before the peer listened is tried again soon.
                ("reconnectionIntervalS", "1"),
                ("setLowPriority", "false")):
            elements = options.findall(tag)
            for extra in elements[1:]:
                options.remove(extra)
            _set(options, tag, text)

        # The folder starts as a copy of the defaults Syncthing itself would give a new one.
        folder = ET.fromstring(ET.tostring(config.find("defaults/folder")))
        folder.set("id", FOLDER_ID)
        folder.set("label", FOLDER_ID)
        folder.set("path", self.shared_dir)
        folder.set("type", "sendreceive")
        folder.set("fsWatcherEnabled", "true")
        folder.set("fsWatcherDelayS", str(WATCHER_DELAY_S))
        for device in folder.findall("device"):
            folder.remove(device)
        for device_id in (self.device_id, peer.device_id):
            shared = ET.Element("device", id=device_id, introducedBy="")
            ET.SubElement(shared, "encryptionPassword")
            folder.insert(0, shared)
        _set(folder, "maxConflicts", MAX_CONFLICTS)
        config.insert(2, folder)
        tree.write(path, encoding="utf-8", xml_declaration=False)

        # The folder marker Syncthing looks for before it touches the folder, and the ignores.
        os.makedirs(os.path.join(self.shared_dir, ".stfolder"), exist_ok=True)
        with open(os.path.join(self.shared_dir, ".stignore"), "w", encoding="utf-8") as f:
            f.write(IGNORES)

    def start(self):
        with open(self.log_path, "ab") as log:
            # Ended with the test process even when that is killed.
            self.process = subprocess.Popen(
                ["setpriv", "--pdeathsig", "TERM", "--", "syncthing", "serve",
                 "--home=" + self.home, "--no-browser", "--no-restart", "--no-upgrade",
                 "--no-default-folder", "--logflags=3"],
                env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def rest(self, method, path, timeout=TIMEOUT):
        """The JSON answer of Syncthing's REST interface, None for an empty one."""
        request = urllib.request.Request(
            "http://127.0.0.1:%d%s" % (self.gui_port, path), method=method,
            headers={"X-API-Key": self.api_key}, data=b"" if method == "POST" else None)
        with _OPENER.open(request, timeout=timeout) as answer:
            body = answer.read()
        return json.loads(body) if body.strip() else None

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""


class SyncthingPair:
    def __init__(self, dir_a, dir_b, log_dir=None):
        self.root = tempfile.mkdtemp(prefix="sealbook-e2e-sync-")
        if log_dir is None:
            keep = os.environ.get("SEALBOOK_E2E_LOGS")
            if keep:
                os.makedirs(keep, exist_ok=True)
            log_dir = tempfile.mkdtemp(prefix="sync-", dir=keep) if keep else self.root
        self.log_dir = log_dir
        self.folder_id = FOLDER_ID
        ports = _free_ports(4)
        self._sides = {"a": _Instance("a", self.root, dir_a, log_dir, *ports[:2]),
                       "b": _Instance("b", self.root, dir_b, log_dir, *ports[2:])}

    # --- Life cycle ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            a, b = self._sides["a"], self._sides["b"]
            a.generate()
            b.generate()
            # Every service that would leave the machine is off before the first start.
            a.configure(b)
            b.configure(a)
            a.start()
            b.start()
            for side in SIDES:
                self._wait(lambda s=side: self._answers(s), "Syncthing %s to answer" % side)
            self._wait_connected(True)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for instance in self._sides.values():
            instance.stop()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    # --- Looking -----------------------------------------------------------------------------

    def _side(self, side):
        if side not in self._sides:
            raise ValueError("a side is 'a' or 'b', not %r" % (side,))
        return self._sides[side]

    def _peer(self, side):
        return self._sides["b" if side == "a" else "a"]

    def device_id(self, side):
        return self._side(side).device_id

    def dir(self, side):
        return self._side(side).shared_dir

    def log(self, side):
        return self._side(side).log()

    def process(self, side):
        """The side's running Syncthing process (a Popen), None once stopped."""
        return self._side(side).process

    def rest(self, side, method, path):
        return self._side(side).rest(method, path)

    def _answers(self, side):
        instance = self._side(side)
        if instance.process.poll() is not None:
            raise AssertionError("Syncthing %s ended (%d); its log:\n%s"
                                 % (side, instance.process.returncode, instance.log()))
        try:
            return instance.rest("GET", "/rest/system/ping", timeout=scaled(2)) == {"ping": "pong"}
        except (OSError, urllib.error.URLError):
            return False

    def _connected(self, side):
        peer = self._peer(side).device_id
        connections = self.rest(side, "GET", "/rest/system/connections")["connections"]
        return bool(connections.get(peer, {}).get("connected"))

    def _wait(self, condition, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                tails = "".join("\n--- Syncthing %s, last lines:\n%s" % (
                    side, "\n".join(self.log(side).splitlines()[-15:])) for side in SIDES)
                raise AssertionError("waited %.0f s in vain for %s%s"
                                     % (timeout, what, tails))
            time.sleep(0.1)

    def _wait_connected(self, connected):
        self._wait(lambda: all(self._connected(s) == connected for s in SIDES),
                   "both Syncthing instances %s" % ("connected" if connected else "apart"))

    # --- Acting ------------------------------------------------------------------------------

    def pause(self):
        """Cuts the link: each side pauses the other, and both are apart when this returns."""
        self._link("pause")
        self._wait_connected(False)

    def resume(self, scan_first=True):
        """Restores the link and waits until both sides are connected again. Both folders are
        scanned first, so whatever was written while apart meets the other side as a change of
        its own rather than racing the watcher's delay."""
        if scan_first:
            for side in SIDES:
                self.scan(side)
        self._link("resume")
        self._wait_connected(True)

    def _link(self, action):
        for side in SIDES:
            peer = urllib.parse.quote(self._peer(side).device_id)
            self.rest(side, "POST", "/rest/system/%s?device=%s" % (action, peer))

    def scan(self, side):
        """Has the side scan the shared folder now; returns when the scan is done."""
        self.rest(side, "POST", "/rest/db/scan?folder=" + urllib.parse.quote(self.folder_id))

    def _in_sync(self):
        folder = urllib.parse.quote(self.folder_id)
        totals = []
        for side in SIDES:
            if not self._connected(side):
                return False
            status = self.rest(side, "GET", "/rest/db/status?folder=" + folder)
            if status.get("state") != "idle" or status.get("needTotalItems", 1) != 0:
                return False
            completion = self.rest(side, "GET", "/rest/db/completion?folder=%s&device=%s" % (
                folder, urllib.parse.quote(self._peer(side).device_id)))
            if completion.get("completion") != 100 or completion.get("needItems", 1) != 0:
                return False
            totals.append((status.get("globalFiles"), status.get("globalBytes"),
                           status.get("localFiles"), status.get("localBytes")))
        # Both sides see the same global and local state.
        return totals[0] == totals[1] and totals[0][:2] == totals[0][2:]

    def wait_in_sync(self, scan_first=True):
        """Waits until both sides are connected and idle, neither needs anything and each has
        all of the other. Both folders are scanned first (unless told not to), so a change
        still in the watcher's delay counts."""
        if scan_first:
            for side in SIDES:
                self.scan(side)
        self._wait(self._in_sync, "both Syncthing sides in sync")

    def files(self, side, pattern):
        """The names in the side's folder matching the shell pattern, Syncthing's own
        temporary files aside, sorted."""
        return sorted(n for n in os.listdir(self.dir(side))
                      if fnmatch.fnmatchcase(n, pattern) and not n.startswith(".syncthing."))

    def wait_for_file(self, side, pattern, content=None):
        """Waits until a name matching the shell pattern is in the side's folder (holding
        exactly content when that is given); returns its path. Syncthing puts a file in place
        whole, by a rename, so what is found is complete."""

        def found():
            for name in self.files(side, pattern):
                path = os.path.join(self.dir(side), name)
                if content is None:
                    return path
                try:
                    with open(path, "rb") as f:
                        if f.read() == content:
                            return path
                except FileNotFoundError:
                    pass
            return None

        what = "%r on side %s" % (pattern, side) + ("" if content is None else " with its bytes")
        return self._wait(found, what)
