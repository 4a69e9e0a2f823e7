// SPDX-License-Identifier: GPL-3.0-or-later
// Program: creates, starts and destroys the windows that live for the whole run.

#pragma once

namespace sealbook {

// Creates the three windows that live for the whole run, in the order the program relies on:
// the main window (which so becomes the main form), the settings dialog, the information window.
// Sets Form1, FormDatSys and Form4.
void createWindows();

// Everything the program does before its event loop runs, once the application object exists:
// fonts, the folder of the user's files, the application's title and icon, the three windows,
// and the main window shown. The program entry and the start-up benchmark share it. With no
// folder for the user's files (NoHomeFolder) it tells the user in the error box and throws.
void startProgram();

// Destroys them in the reverse order and clears the three globals.
void destroyWindows();

} // namespace sealbook
