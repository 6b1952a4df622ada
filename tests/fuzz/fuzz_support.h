// Shared set-up of the fuzz targets. The start-up buffers are made once per
// process (LLVMFuzzerInitialize); the readers find their files, under the
// names the program gives them, in a private scratch folder with data/ in it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wyrmhold::fuzz {

// Writes a file in the scratch folder (path relative to it, '/' separated), replacing it.
void write_scratch_file(const char* path, const uint8_t* data, size_t size);
// Removes a file of the scratch folder, if it is there.
void remove_scratch_file(const char* path);
// Size of a file in the scratch folder, -1 when it is missing.
int64_t scratch_file_size(const char* path);
// Reads up to size bytes from the start of a file in the scratch folder; the count read.
size_t read_scratch_file(const char* path, uint8_t* out, size_t size);

// The scratch folder is the working directory for the scope of one reader call,
// so that libFuzzer's own relative paths (corpus folders) keep their meaning.
class in_scratch {
public:
    in_scratch();
    ~in_scratch();
    in_scratch(const in_scratch&) = delete;
    in_scratch& operator=(const in_scratch&) = delete;
};

// Stops the process with a libFuzzer crash report when a reader broke its contract.
void require(bool holds, const char* what);

// A little-endian number from the input, 0 where the input ends first.
uint32_t take_le32(const uint8_t*& data, size_t& size);

}  // namespace wyrmhold::fuzz
