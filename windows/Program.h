#pragma once

namespace sealbook {

// Creates the three windows that live for the whole run, in the order the program relies on:
// the main window (which so becomes the main form), the settings dialog, the information window.
// Sets Form1, FormDatSys and Form4.
void CreateWindows();

// Destroys them in the reverse order and clears the three globals.
void DestroyWindows();

} // namespace sealbook
