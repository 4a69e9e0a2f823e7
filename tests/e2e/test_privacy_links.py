"""Links of the information document, as the desktop's opener receives them.

InfoApp.rtf may come from anyone; this one links to a web page, a mail address and to things
no document should open: a local file, a network share, a remote shell, a program's own
scheme, a script, paths relative to the program's working folder. A stand-in for the desktop's
opener (xdg-open, first on the PATH) records what it is given. The user rests the mouse on a
link and sees its address, then goes through the links with the keyboard and activates each;
then clicks a tile of the information page. Only the web and mail addresses, and the tile's
page, reach the opener.

The accessibility bus tells the test where the focus is and where the links and tiles lie.
"""

import os
import stat
import tempfile
import unittest

from desktop import INFO, SealBookTestCase
from privacy_harness import AccessibleProgram, PrivateSessionBus, descendants, pump_events

REFUSED = [
    ("un file del computer", "file:///etc/passwd"),
    ("una cartella condivisa", "smb://server/condivisa"),
    ("un accesso remoto", "ssh://utente@server"),
    ("un programma", "sealbook-prova:apri"),
    ("uno script", "javascript:alert(1)"),
    ("un percorso relativo", "documenti/leggimi.txt"),
    ("un percorso verso l'alto", "../fuori.txt"),
    ("un percorso assoluto", "/etc/passwd"),
]
OPENED = [
    ("il sito", "https://www.example.org/sicuro"),
    ("una pagina", "http://example.net/pagina"),
    ("scrivici", "mailto:amico@example.com"),
]
TILE = ("AgendaChiara", "https://www.example.com/agendachiara/")


def rtf_with_links(links):
    def escape(text):
        return "".join(c if ord(c) < 128 else "\\u%d?" % ord(c) for c in text) \
            .replace("'", "\\'27")
    paragraphs = "".join(
        '\\pard {\\field{\\*\\fldinst{HYPERLINK "%s"}}{\\fldrslt %s}}\\par\n'
        % (address, escape(label)) for label, address in links)
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n" + paragraphs + "}\n").encode("ascii")


class LinkPrivacy(SealBookTestCase, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.bus = PrivateSessionBus()
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        if Atspi.get_desktop(0) is None:
            raise AssertionError("no accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()

    def setUp(self):
        super().setUp()
        self.set_env("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1")
        # The stand-in for the desktop's opener, first on the PATH.
        folder = tempfile.mkdtemp(prefix="opener-", dir=self.d.root_dir)
        self.opened_log = os.path.join(folder, "opened")
        opener = os.path.join(folder, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(opener, stat.S_IRWXU)
        self.set_env("PATH", folder + os.pathsep + os.environ.get("PATH", ""))

    def set_env(self, name, value):
        saved = os.environ.get(name)
        os.environ[name] = value
        self.addCleanup(lambda: os.environ.__setitem__(name, saved) if saved is not None
                        else os.environ.pop(name))

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().splitlines()

    def key(self, *combos):
        for combo in combos:
            self.d.key(combo)
            pump_events(0.05)

    def find(self, root, role_name, name):
        for acc in descendants(root):
            if acc.get_role_name() == role_name and acc.get_name() == name:
                return acc
        raise AssertionError("no %s named %r" % (role_name, name))

    def point_of(self, window, acc, offset=None):
        """The window-relative point at the middle of an object, or of a character of its
        text."""
        from gi.repository import Atspi
        if offset is None:
            r = acc.get_extents(Atspi.CoordType.SCREEN)
        else:
            r = Atspi.Text.get_character_extents(acc, offset, Atspi.CoordType.SCREEN)
        return r.x + r.width // 2 - window.x, r.y + r.height // 2 - window.y

    def test_only_web_and_mail_links_reach_the_opener(self):
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        links = REFUSED + OPENED
        document = d.path("InfoApp.rtf")
        os.unlink(document)  # a link to the built one: never written through
        with open(document, "wb") as f:
            f.write(rtf_with_links(links))

        app, main = self.start_main()
        program = AccessibleProgram(d)
        self.key("F1")
        info = d.wait_window(INFO)
        for _ in range(6):
            focused = program.focused()
            if focused is not None and focused.get_name() == "Informazioni sul programma":
                break
            self.key("Tab")
        view = program.wait_focus("label", "Informazioni sul programma")
        text = program.text_of(view)

        # The mouse resting on a link that is refused shows where it leads.
        label, address = REFUSED[0]
        d.move_pointer(info, *self.point_of(info, view, text.index(label) + 2))

        def tooltip():
            pump_events(0.05)
            for i in range(program.app.get_child_count()):
                window = program.app.get_child_at_index(i)
                if window is None:
                    continue
                for acc in [window] + list(descendants(window)):
                    if acc.get_role_name() == "tool tip" and address in acc.get_name():
                        return acc
            return None
        d.wait_for(tooltip, "the link's address as its tooltip")
        d.screenshot(os.path.join(d.log_dir, "link-tooltip.png"))

        # Every link activated from the keyboard: the caret on its first character, Enter.
        self.key("ctrl+Home")
        for index, (label, _) in enumerate(links):
            if index:
                self.key("Down")
            self.key("Home", "shift+Right", "Return")
        d.wait_for(lambda: len(self.opened()) >= len(OPENED), "the opener to be called")
        self.key("ctrl+Tab")
        program.wait_focus("push button", "Chiudi")
        self.key("space")
        d.wait_gone(info)

        # A tile of the information page still opens its page.
        main_window = program.app.get_child_at_index(0)
        tile = self.find(main_window, "link", TILE[0])
        d.click(main, *self.point_of(main, tile))
        d.wait_for(lambda: len(self.opened()) >= len(OPENED) + 1, "the tile's page to open")
        pump_events(1.0)  # anything refused that was on its way would have arrived by now
        d.close(main)
        self.ended_cleanly(app)

        self.assertEqual(self.opened(), [address for _, address in OPENED] + [TILE[1]])


if __name__ == "__main__":
    unittest.main()
