# SPDX-License-Identifier: GPL-3.0-or-later

"""SealBook as Debian's screen reader, Orca, hears it: no character of a password, whatever
the user does in the password field, and the wrong password told at once.

The real program runs with accessibility on the driver's private accessibility bus, with Orca
listening there with its debug log on; the test types with real key events, waiting for each
edit of the password field to show in the tree, and at the end reads what Orca said from its
log, placing each spoken line by its time against the steps of the test. Orca speaks to no one:
no speech server runs, the log is the proof. Beside Orca, the test records what the bus itself
carries from the password field.

Needs Debian's orca, python3-gi, gir1.2-atspi-2.0, at-spi2-core, dbus and xclip.
"""

import unittest

from desktop import Atspi, SealBookTestCase, scaled
from privacy_harness import (EventRecorder, OtherProgramCopies, ScreenReader, now_seconds,
                             spoken_lines)

PASSWORD = "kqz7xjv"
WRONG = "wvj7qzk"
PASTED = "fhy3bnt"
GROUPS = ["Personali", "Lavoro"]
NOTES = ["Appunti personali", "Seconda riga"]
FIELD = ("password text", "Inserire password")


def windows_of(secret):
    """The pieces of three characters a secret is made of: any of them spoken gives it away."""
    return {secret[i:i + 3] for i in range(len(secret) - 2)}


def length(field):
    return Atspi.Text.get_character_count(field.acc)


def selected(field):
    """(start, end) of the field's selection as the tree tells it, or None."""
    if Atspi.Text.get_n_selections(field.acc) == 0:
        return None
    r = Atspi.Text.get_selection(field.acc, 0)
    return r.start_offset, r.end_offset


class ScreenReaderPrivacy(SealBookTestCase, unittest.TestCase):

    def edit(self, orca, key, field, state, what):
        """Presses a key in the password field, waits for its effect as the tree tells it and
        for Orca to have dealt with it: each edit reaches Orca on its own, none merged into the
        next."""
        self.d.key(key)
        self.d.wait_for(lambda: state(field), what)
        orca.wait_idle()

    def test_orca_speaks_no_password_and_the_wrong_one_at_once(self):
        d = self.d
        d.write_settings(GROUPS, AutoClose=0, ShowInfo=0)
        d.encode_notes("Vuvuzir.dat", PASSWORD, "".join(l + "\n" for l in NOTES))
        orca = ScreenReader(d)
        self.addCleanup(orca.kill)
        orca.wait_listening()
        bus = EventRecorder("object:text-changed", "object:property-change",
                            "object:text-selection-changed")
        self.addCleanup(bus.close)

        app, main = self.start_main()
        field = d.wait_focus(main, *FIELD)
        orca.wait_idle()
        steps = {}

        # A wrong password, typed key by key, then Enter: the notice at once, the focus kept.
        steps["typing"] = now_seconds()
        d.type(WRONG)
        d.wait_for(lambda: length(field) == len(WRONG), "the field to hold the wrong password")
        orca.wait_idle()
        steps["enter"] = now_seconds()
        d.key("Return")
        d.wait_for(lambda: "Password non corretta" in field.description,
                   "the notice on the field")
        d.wait_focus(main, *FIELD)
        orca.wait_idle()

        # The right one over it (select all and type again): the group is read, the notes get
        # the focus.
        steps["read"] = now_seconds()
        d.key("ctrl+a")
        d.type(PASSWORD)
        d.key("Return")
        d.wait_focus(main, "text", " Personali ")
        orca.wait_idle()

        # "Mostra password" from the keyboard, into the field (the password in it, selected); a
        # part of the password selected and deleted, a text pasted from another program, all
        # selected and typed over.
        steps["show"] = now_seconds()
        d.key("alt+m")
        d.wait_focus(main, *FIELD)
        orca.wait_idle()
        n = len(PASSWORD)
        self.edit(orca, "End", field, lambda f: selected(f) is None and length(f) == n,
                  "the caret at the end")
        for k in (1, 2, 3):
            self.edit(orca, "shift+Left", field, lambda f: selected(f) == (n - k, n),
                      "%d characters selected" % k)
        self.edit(orca, "Delete", field, lambda f: length(f) == n - 3, "three characters deleted")
        other = OtherProgramCopies(d, "CLIPBOARD", PASTED)
        self.addCleanup(other.close)
        self.edit(orca, "ctrl+v", field, lambda f: length(f) == n - 3 + len(PASTED), "the paste")
        self.edit(orca, "ctrl+a", field, lambda f: selected(f) == (0, n - 3 + len(PASTED)),
                  "everything selected")
        d.type(PASSWORD)
        d.wait_for(lambda: length(field) == len(PASSWORD), "the field to hold the password again")
        shown = field.text
        orca.wait_idle()
        # Closed with the close box: a key that ends the program would leave Qt's bridge waiting
        # for the screen reader's answer about it, and that copy of the key is never freed.
        steps["close"] = now_seconds()
        d.close(main)
        self.ended_cleanly(app)

        spoken = orca.stop()
        said = "\n".join("%.2f %s" % line for line in spoken)

        # Orca heard the typing: it echoed the mask, as it does for a desktop password entry.
        typed = [t for when, t in spoken if steps["typing"] <= when < steps["enter"]]
        self.assertIn("*", typed, "Orca said, while the wrong password was typed:\n" + said)

        # Nothing it said gives away a character of the passwords or of the pasted text.
        secrets = [PASSWORD, WRONG, PASTED]
        for when, text in spoken:
            stripped = text.strip().lower()
            for secret in secrets:
                self.assertFalse(len(stripped) == 1 and stripped in secret,
                                 "Orca spoke %r at %.2f:\n%s" % (text, when, said))
                for piece in windows_of(secret):
                    self.assertNotIn(piece, text.lower(), "Orca spoke %r:\n%s" % (text, said))

        # The wrong password told at once: after Enter and before anything else was done.
        told = [when for when, t in spoken if "Password non corretta" in t]
        self.assertTrue(told, "Orca did not say the notice; it said:\n" + said)
        self.assertTrue(steps["enter"] <= told[0] < min(steps["read"],
                                                         steps["enter"] + scaled(10)),
                        "the notice at %.2f, Enter at %.2f:\n%s" % (told[0], steps["enter"], said))

        # The field reads as the mask, as a desktop password entry does; and the bus itself
        # carried nothing else from the field.
        self.assertEqual(shown, "*" * len(PASSWORD))
        from_field = [(t, data) for t, name, data in bus.events
                      if name == "Inserire password" and t.startswith("object:text-changed")]
        self.assertTrue(from_field, "no text event from the password field")
        for t, data in from_field:
            self.assertEqual(set(str(data)) - {"*"}, set(), "%s carried %r" % (t, data))


class SpokenLines(unittest.TestCase):
    """The screen reader's log is read whole: every form it writes a spoken text in, and a line
    it cannot read fails, so no spoken password character can hide in one."""

    def test_forms_of_the_log(self):
        for line, text in (
                ("12:00:01.5 - SPEECH OUTPUT: '*' {'established': False}", "*"),
                ("12:00:01.5 - SPEECH OUTPUT: 'selected'{'established': False}", "selected"),
                ("12:00:01.5 - SPEECH OUTPUT: ' 7 star characters'[{'established': False}]",
                 " 7 star characters"),
                ("12:00:01.5 - SPEECH OUTPUT: \"l'accento\" voice=system", "l'accento"),
                ("12:00:01.5 - SPEECH OUTPUT: ['Inserire', 'password']", "Inserire password")):
            with self.subTest(line):
                self.assertEqual(spoken_lines([line]), [(43201.5, text)])

    def test_a_line_it_cannot_read_fails(self):
        for line in ("12:00:01.5 - SPEECH OUTPUT: 'a text that goes on",
                     "SPEECH OUTPUT: 'without its time'"):
            with self.subTest(line), self.assertRaises(AssertionError):
                spoken_lines([line])


if __name__ == "__main__":
    unittest.main()
