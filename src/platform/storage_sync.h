#pragma once
// Forcing written data out of the operating system's buffers onto the
// storage device, for files that must survive a power loss whole.

#include <cstdio>
#include <string>

namespace halvex::platform {

// Flushes the stream's buffer and the file's data to the device.
bool sync_stream_to_storage(std::FILE* file);
// Opens an existing file for reading and writing and forces its data to the
// device; false when it cannot be opened or the flush fails.
bool sync_file_to_storage(const std::string& path);
// Forces the directory that holds `path` (its entries: a rename or a new
// name) to the device. Best effort: some file systems refuse it.
void sync_parent_directory(const std::string& path);

}  // namespace halvex::platform
