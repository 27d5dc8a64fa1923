// Whether two paths name one file, for a host that must not write two
// outputs into one file.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/host_services.h"

namespace {

// The path with its directory resolved (links, ".", ".."), for a file that
// may not exist yet; the path as given when even its directory does not.
std::string resolved(const std::string &path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) != nullptr) return buffer;
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (realpath(directory.c_str(), buffer) == nullptr) return path;
    std::string out = buffer;
    if (out.empty() || out.back() != '/') out += '/';
    return out + name;
}

}  // namespace

bool plat_same_file(const char *a, const char *b) {
    struct stat sa, sb;
    if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved(a) == resolved(b);
}
