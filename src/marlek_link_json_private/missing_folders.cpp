#include "marlek_link_json_private/missing_folders.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

MissingFolders::~MissingFolders()
{
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

ErrorObject MissingFolders::create(const std::filesystem::path& file)
{
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0 || errno != ENOENT) {
            break;
        }
        missing.push_back(folder);
        if (folder == folder.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0777) == 0) {
            made.push_back(*folder);
        } else if (errno != EEXIST) {
            return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}: {2}",
                               file.string(), "could not create the folder '" + folder->string() + "'",
                               std::string(std::strerror(errno)));
        }
    }
    return ErrorObject();
}
