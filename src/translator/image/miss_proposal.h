#pragma once
// The entries a play session missed, read back from the miss proposal its
// exit report wrote (the TOML fragment of [[extra_func]] tables: addr, mode,
// note), so the next translation takes them as seeds. The fragment's header
// names the cartridge by its SHA-1; a proposal of another cartridge is not
// used.

#include <cstdint>
#include <string>
#include <vector>

#include "translator/image/image_translation.h"

namespace halvex {

struct MissProposal {
    std::string sha1;                // the "# sha1:" line of the header; empty when absent or "(unknown)"
    std::vector<ImageSeed> entries;  // in file order, without repeats
};

// Parses a proposal's text. False with a message naming the line when an
// [[extra_func]] table lacks its address, holds an address that is not a
// number, or a mode other than "arm" or "thumb"; other tables and keys are
// skipped.
bool parse_miss_proposal(const std::string& text, MissProposal* out, std::string* error);

// The proposal files a path names: the file itself, or every regular file
// ending in ".toml.frag" in the folder, by name.
std::vector<std::string> miss_proposal_files(const std::string& path, std::string* error);

}  // namespace halvex
