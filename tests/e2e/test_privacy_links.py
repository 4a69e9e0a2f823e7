# SPDX-License-Identifier: GPL-3.0-or-later

"""Links of the information document, as the desktop's opener receives them.

InfoApp.rtf may come from anyone; this one links to a web page, a mail address and to things
no document should open: a local file, a network share, a remote shell, a program's own
scheme, a script, paths relative to the program's working folder. A stand-in for the desktop's
opener (xdg-open, first on the PATH) records what it is given. The user rests the mouse on a
link and sees its address, goes through the links with the keyboard and activates each, clicks
each with the mouse, then clicks a tile of the information page. Only the web and mail
addresses, and the tile's page, reach the opener.

The accessibility tree tells the test where the focus is and where the tiles are. The links
inside the document's view have no node of their own there: the view's text tells where each
link's characters are drawn, and the mouse goes there.
"""

import os
import stat
import tempfile
import unittest

from desktop import INFO, GLib, SealBookTestCase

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
VIEW = ("label", "Informazioni sul programma")


def rtf_with_links(links):
    def escape(text):
        return "".join(c if ord(c) < 128 else "\\u%d?" % ord(c) for c in text) \
            .replace("'", "\\'27")
    paragraphs = "".join(
        '\\pard {\\field{\\*\\fldinst{HYPERLINK "%s"}}{\\fldrslt %s}}\\par\n'
        % (address, escape(label)) for label, address in links)
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n" + paragraphs + "}\n").encode("ascii")


def is_on(control, role_and_name):
    return control is not None and (control.role, control.name) == role_and_name


class LinkPrivacy(SealBookTestCase, unittest.TestCase):

    def setUp(self):
        super().setUp()
        # The stand-in for the desktop's opener, first on the PATH.
        folder = tempfile.mkdtemp(prefix="opener-", dir=self.d.root_dir)
        self.opened_log = os.path.join(folder, "opened")
        opener = os.path.join(folder, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(opener, stat.S_IRWXU)
        saved = os.environ["PATH"]
        os.environ["PATH"] = folder + os.pathsep + saved
        self.addCleanup(os.environ.__setitem__, "PATH", saved)

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().splitlines()

    def activate(self, address, action):
        """Does what activates a link; when the link is one that opens, waits for the opener,
        so that the addresses reach it in order."""
        before = len(self.opened())
        action()
        if address in [a for _, a in OPENED]:
            self.d.wait_for(lambda: len(self.opened()) > before, "the opener given " + address)

    def tooltip(self, program, text):
        """The program's shown tooltip holding text, or None."""
        try:
            for window in program.children():
                for c in [window] + list(window.descendants()):
                    if c.role == "tool tip" and text in c.name:
                        return c
        except GLib.Error:
            pass  # a window came or went during the walk: ask again
        return None

    def test_only_web_and_mail_links_reach_the_opener(self):
        d = self.d
        d.write_settings(["Personali", "Lavoro"], AutoClose=0, ShowInfo=0)
        links = REFUSED + OPENED
        document = d.path("InfoApp.rtf")
        os.unlink(document)  # a link to the built one: never written through
        with open(document, "wb") as f:
            f.write(rtf_with_links(links))

        app, main = self.start_main()
        d.key("F1")
        info = d.wait_window(INFO)
        # Tab into the document's text (Tab stays there once it is in).
        for _ in range(4):
            here = d.wait_for(lambda: d.focused_control(info), "the focus in the window")
            if is_on(here, VIEW):
                break
            d.key("Tab")
            d.wait_for(lambda: not is_on(d.focused_control(info), (here.role, here.name)),
                       "the focus to leave %r" % here)
        view = d.wait_focus(info, *VIEW)
        text = view.text
        starts = [text.index(label) for label, _ in links]

        # The mouse resting on a link that is refused shows where it leads.
        label, address = REFUSED[0]
        where = view.character_extents(starts[0] + 2)
        d.move_pointer(info, where.x + where.width // 2 - info.x,
                       where.y + where.height // 2 - info.y)
        program = d.application(app)
        d.wait_for(lambda: self.tooltip(program, address), "the link's address as its tooltip")
        d.screenshot(os.path.join(d.log_dir, "link-tooltip.png"))

        # Every link activated from the keyboard: the caret on its first character, Enter.
        d.key("ctrl+Home")
        for index, (label, address) in enumerate(links):
            if index:
                d.key("Down")
            self.activate(address, lambda: d.key("Home", "shift+Right", "Return"))

        # Every link clicked, in the middle of its text.
        for (label, address), start in zip(links, starts):
            self.activate(address, lambda: d.click_text(info, view, start + len(label) // 2))

        d.key("ctrl+Tab")
        d.wait_focus(info, "push button", "Chiudi")
        d.key("space")
        d.wait_gone(info)

        # A tile of the information page still opens its page.
        d.click(main, "link", TILE[0])
        d.wait_for(lambda: len(self.opened()) >= 2 * len(OPENED) + 1, "the tile's page to open")
        d.linger(1.0)  # anything refused that was on its way would have arrived by now
        d.close(main)
        self.ended_cleanly(app)

        self.assertEqual(self.opened(), [address for _, address in OPENED] * 2 + [TILE[1]])


if __name__ == "__main__":
    unittest.main()
