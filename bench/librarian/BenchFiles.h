#pragma once

// Files of the library benchmarks: a fresh path in one folder per run, and freed memory kept
// mapped so that each run does not pay the first touch of pages the previous one gave back.

#include <boost/filesystem.hpp>
#include <malloc.h>
#include <string>

namespace librarian::bench {

inline std::string freshFile(const char* name)
{
    static const std::string folder
        = (boost::filesystem::temp_directory_path() / boost::filesystem::unique_path()).string();
    boost::filesystem::create_directories(folder);
    const std::string file = folder + "/" + name;
    boost::system::error_code ec;
    boost::filesystem::remove(file, ec);
    boost::filesystem::remove(file + "-journal", ec);
    return file;
}

inline void keepFreedMemory()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

} // namespace librarian::bench
