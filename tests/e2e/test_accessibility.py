# SPDX-License-Identifier: GPL-3.0-or-later

"""SealBook as a screen reader and a keyboard-only user meet it.

The real program runs with accessibility on, on the driver's private accessibility bus
(AT-SPI). The test reads the program's tree over that bus, as a screen reader does, and drives
the program with real key events only, reading where the focus is from the bus after every
step: the roles and names of the controls, the wrong password told on the password
field, a group chosen with the arrow keys, the password prompt brought back, the settings
dialog's font size, the information window left without the mouse, and the close.

Needs Debian's python3-gi and gir1.2-atspi-2.0, at-spi2-core and dbus.
"""

import unittest
import warnings

from desktop import INFO, SETTINGS, Atspi, SealBookTestCase, scaled


# ---- The tree as a screen reader reads it -------------------------------------------------------

def role(acc):
    return acc.get_role_name()


def states(acc):
    return {s.value_nick for s in acc.get_state_set().get_states()}


def actions(acc):
    if "Action" not in acc.get_interfaces():
        return {}
    with warnings.catch_warnings():
        # The bindings call the name's getter deprecated, for one that they do not expose.
        warnings.simplefilter("ignore", DeprecationWarning)
        return {Atspi.Action.get_action_name(acc, i): Atspi.Action.get_key_binding(acc, i)
                for i in range(Atspi.Action.get_n_actions(acc))}


def descendants(acc):
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            yield child
            yield from descendants(child)


def describe(acc):
    return "nothing" if acc is None else "%s %r" % (role(acc), acc.get_name())


def text_of(acc):
    return Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))


def caret_of(acc):
    return Atspi.Text.get_caret_offset(acc)


# What the controls must be, by the name they carry.
EXPECTED_ROLES = {
    "Inserire password": "password text",
    "Leggi": "push button", "Salva": "push button", "Trova": "push button",
    "Successivo": "push button", "Chiudi": "push button", "Nascondi": "push button",
    "Copia negli appunti": "push button", "Personalizza": "push button",
    "Informazioni": "push button", "Annulla": "push button", "Ripristina": "push button",
    "Auto": "check box",
    "Personali": "radio button", "Lavoro": "radio button", "Casa": "radio button",
    "Hobby": "radio button",
    "Mostra password": "link", "zoom +": "link", "zoom -": "link",
    "Secondi prima della chiusura": "label",
    "Elencare i gruppi in cui suddividere gli appunti": "text",
    "Informazioni sul programma": "label",
}

# Roles that say what a control is; a filler or a bare panel that can be focused or pressed
# would tell a screen reader nothing.
CONTROL_ROLES = {"push button", "check box", "radio button", "password text", "text", "link",
                 "menu item", "menu", "page tab", "page tab list", "spin button", "label"}

PASSWORD = "segreto"
CASA_NOTES = ["Appunti di casa", "Chiamare l'idraulico"]
GROUPS = ["Personali", "Lavoro", "Casa", "Hobby"]


class Accessibility(SealBookTestCase, unittest.TestCase):

    # --- helpers over the bus -----------------------------------------------------------------

    def window_named(self, prefix):
        for i in range(self.app.get_child_count()):
            w = self.app.get_child_at_index(i)
            if w is not None and w.get_name().startswith(prefix) and "showing" in states(w):
                return w
        return None

    def find(self, root, role_name, name):
        for acc in descendants(root):
            if role(acc) == role_name and acc.get_name() == name:
                return acc
        raise AssertionError("no %s named %r in %r" % (role_name, name, root.get_name()))

    def focused(self):
        for i in range(self.app.get_child_count()):
            w = self.app.get_child_at_index(i)
            if w is None or "active" not in states(w):
                continue
            for acc in descendants(w):
                if "focused" in states(acc):
                    return acc
        return None

    def wait_focus(self, role_name, name, timeout=scaled(10)):
        def on_it():
            acc = self.focused()
            return acc if acc is not None and (role(acc), acc.get_name()) == (role_name, name) \
                else None
        try:
            return self.d.wait_for(on_it, "the focus on %s %r" % (role_name, name), timeout)
        except AssertionError as e:
            raise AssertionError("%s; it is on %s" % (e, describe(self.focused()))) from None

    def tab_to(self, role_name, name, presses=20):
        """Tab until the screen reader reports the focus on that control; each Tab waits for
        the focus to move."""
        for _ in range(presses):
            here = describe(self.focused())
            if here == "%s %r" % (role_name, name):
                break
            self.d.key("Tab")
            self.d.wait_for(lambda: describe(self.focused()) != here,
                            "the focus to leave " + here)
        return self.wait_focus(role_name, name)

    def check_tree(self, window):
        """Every shown control that can be focused or pressed has a name and the role of what
        it is; returns how many there are. Hidden ones are checked when they show (the window
        tests check every one)."""
        count = 0
        for acc in descendants(window):
            acts = set(actions(acc)) - {"SetFocus"}
            if not ("focusable" in states(acc) or acts) or "visible" not in states(acc):
                continue
            if role(acc) in ("scroll bar", "popup menu", "separator"):
                continue
            count += 1
            self.assertIn(role(acc), CONTROL_ROLES, describe(acc) + " has no control's role")
            self.assertNotEqual(acc.get_name().strip(), "",
                                "an unnamed %s in %r" % (role(acc), window.get_name()))
            expected = EXPECTED_ROLES.get(acc.get_name())
            if expected and role(acc) != "menu item":
                self.assertEqual(role(acc), expected, describe(acc))
        return count

    # --- the walk-through ---------------------------------------------------------------------

    def test_screen_reader_and_keyboard_only(self):
        self.d.write_settings(GROUPS, AutoClose=1, CloseSeconds=900, ShowInfo=0, FontSize=8)
        self.d.encode_notes("Vuvuzir.dat", PASSWORD, "Appunti personali\n")
        self.d.encode_notes("Vuvuzir2.dat", PASSWORD, "".join(l + "\n" for l in CASA_NOTES))
        descriptions = []

        def on_description(event):
            # The event names the object; its description is read as a screen reader reads it.
            descriptions.append((event.source.get_name(), event.source.get_description()))

        listener = Atspi.EventListener.new(on_description)
        listener.register("object:property-change:accessible-description")
        self.addCleanup(listener.deregister, "object:property-change:accessible-description")

        app, main_window = self.start_main()
        self.app = self.d.application(app).acc
        main = self.d.wait_for(lambda: self.window_named("SealBook"),
                               "the main window on the bus")

        # The main window: a frame of named controls, the menu's keys as key bindings, the
        # countdown a fixed name with the seconds as its value.
        self.assertEqual(role(main), "frame")
        self.assertGreaterEqual(self.check_tree(main), 15)
        field = self.wait_focus("password text", "Inserire password")
        self.assertEqual(actions(self.find(main, "menu item", "Leggi")).get("Press"), "F2")
        self.assertEqual(actions(self.find(main, "menu item", "Esci")).get("Press"), "Ctrl+X")
        countdown = self.find(main, "label", "Secondi prima della chiusura")
        seconds = lambda: Atspi.Value.get_current_value(countdown)
        self.d.wait_for(lambda: seconds() < 0, "the countdown to count")
        first = seconds()
        self.d.wait_for(lambda: seconds() != first, "the next second", scaled(5))
        self.assertEqual(countdown.get_name(), "Secondi prima della chiusura")

        # A wrong password: the notice is told on the field that keeps the focus, once for
        # every wrong read; the field never shows what was typed.
        def notices():
            return [d for n, d in descriptions
                    if n == "Inserire password" and "Password non corretta" in d]
        self.d.type("sbagliata")
        self.d.key("Return")
        self.d.wait_for(notices, "the notice on the password field")
        self.d.linger(0.5)
        self.assertEqual(len(notices()), 1)
        self.assertIn("Password non corretta", field.get_description())
        self.wait_focus("password text", "Inserire password")
        self.d.key("Return")
        self.d.wait_for(lambda: len(notices()) >= 2, "the notice of the second wrong read")
        self.d.linger(0.5)
        self.assertEqual(len(notices()), 2)
        self.assertNotIn("sbagliata", text_of(field))

        # The third group, chosen with the arrow keys: each move reads the group at once.
        self.d.key("ctrl+a", "BackSpace")
        self.d.type(PASSWORD)
        self.d.key("shift+Tab")
        self.wait_focus("radio button", "Personali")
        self.d.key("Right")  # Lavoro has no notes yet: an empty editor takes the focus
        self.wait_focus("text", " Lavoro ")
        self.d.key("Tab")
        self.wait_focus("radio button", "Lavoro")
        self.d.key("Right")
        editor = self.wait_focus("text", " Casa ")
        self.assertIn("checked", states(self.find(main, "radio button", "Casa")))
        self.assertEqual(text_of(editor).replace("\r", "").split("\n")[:2], CASA_NOTES)
        self.assertNotIn("Password non corretta", field.get_description())
        self.assertGreaterEqual(self.check_tree(main), 20)

        # The password prompt again, from the keyboard, with the focus in the field.
        show = self.find(main, "link", "Mostra password")
        self.assertEqual(actions(show).get("Press"), "Alt+M")
        self.assertNotIn("showing", states(field))
        self.d.key("alt+m")
        self.d.wait_for(lambda: "showing" in states(field), "the password field again")
        self.assertNotIn("showing", states(show))
        self.wait_focus("password text", "Inserire password")

        # The settings dialog's font size, with its zoom keys, saved with "Salva".
        self.tab_to("push button", "Personalizza")
        self.d.key("space")
        dialog_window = self.d.wait_window(SETTINGS)
        dialog = self.d.wait_for(lambda: self.window_named("Personalizza"),
                                 "the dialog on the bus")
        self.assertEqual(role(dialog), "dialog")
        self.assertIn("modal", states(dialog))
        self.assertGreaterEqual(self.check_tree(dialog), 7)
        self.assertEqual(actions(self.find(dialog, "link", "zoom +")).get("Press"), "F6")
        self.assertEqual(actions(self.find(dialog, "link", "zoom -")).get("Press"), "F5")
        self.d.key("F6", "F6", "F6", "F5")
        self.tab_to("push button", "Salva")
        self.d.key("space")
        self.d.wait_gone(dialog_window)
        self.d.wait_for(lambda: self.d.read_settings()[1]["FontSize"] == 10,
                        "the font size saved")

        # The information window: Tab stays in the text, the caret reads it line by line,
        # Ctrl+Tab leaves for "Chiudi".
        self.d.key("F1")
        info_window = self.d.wait_window(INFO)
        info = self.d.wait_for(lambda: self.window_named("Informazioni"), "the window on the bus")
        self.assertEqual(role(info), "dialog")
        self.assertGreaterEqual(self.check_tree(info), 2)
        view = self.tab_to("label", "Informazioni sul programma", 4)
        self.d.key("Tab", "Tab")
        self.wait_focus("label", "Informazioni sul programma")
        caret = caret_of(view)
        self.d.key("Down", "Down")
        self.d.wait_for(lambda: caret_of(view) > caret, "the caret to move")
        self.d.key("ctrl+Tab")
        self.wait_focus("push button", "Chiudi")
        self.d.key("space")
        self.d.wait_gone(info_window)

        # And the close, from the keyboard.
        self.wait_focus("text", " Casa ")
        self.d.key("ctrl+x")
        self.ended_cleanly(app)
        del main_window


if __name__ == "__main__":
    unittest.main()
