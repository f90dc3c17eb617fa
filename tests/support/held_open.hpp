#pragma once

#include <filesystem>

// Whether this process holds a descriptor of the file (a FIFO included),
// as one of its threads does once it has opened it.
bool heldOpen(const std::filesystem::path& file);
