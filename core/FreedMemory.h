// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace sealbook {

// Has the allocator overwrite every block the process frees (glibc's M_PERTURB), so that what
// a library copied out of the notes and let go (the editor's text buffers, its undo history,
// the accessibility layer's copies) does not stay readable in freed memory. Blocks the library
// still holds are not reached. False when the allocator does not offer it (then nothing
// changes). Call first thing in main, before anything is allocated that could hold a note.
bool overwriteFreedMemory() noexcept;

} // namespace sealbook
