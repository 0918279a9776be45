#pragma once
// Replacing a file all-or-nothing: temporary file in the target folder, fsync, rename.

#include <cstddef>
#include <string>

#include "imageio/SaveError.h"

namespace tess {

// Throws SaveError as "Could not save "path": cause."
[[noreturn]] void throwSaveError(const std::string& path, const std::string& cause);

// Writes size bytes to path. Throws SaveError naming path and the cause; then no
// temporary file remains and an existing file at path is untouched. A symlink at path is
// followed (the file it points to is replaced, the link stays); an existing file keeps
// its permission bits.
void writeFileAtomically(const std::string& path, const void* data, std::size_t size);

}  // namespace tess
