#include "platform/Paths.h"

#include "platform/Files.h"

namespace platform {
namespace {

bool IsSplitPoint(char c, const PathSyntax& s) {
    return c == s.separator || (s.drives && c == ':');
}

// Index of the last separator (or ':' with drives); npos when there is none.
std::size_t LastSplit(const std::string& path, const PathSyntax& s) {
    for (std::size_t i = path.size(); i-- > 0;)
        if (IsSplitPoint(path[i], s)) return i;
    return std::string::npos;
}

// Index of the extension's '.', or npos when the file name has none.
std::size_t ExtensionStart(const std::string& path, const PathSyntax& s) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] == '.') return i;
        if (IsSplitPoint(path[i], s)) break;
    }
    return std::string::npos;
}

}  // namespace

const PathSyntax& WindowsSyntax() {
    static const PathSyntax syntax{'\\', true};
    return syntax;
}

const PathSyntax& PosixSyntax() {
    static const PathSyntax syntax{'/', false};
    return syntax;
}

const PathSyntax& HostSyntax() {
#ifdef _WIN32
    return WindowsSyntax();
#else
    return PosixSyntax();
#endif
}

std::string FolderPart(const std::string& path, const PathSyntax& s) {
    const std::size_t split = LastSplit(path, s);
    return split == std::string::npos ? std::string() : path.substr(0, split + 1);
}

std::string FolderOfFile(const std::string& path, const PathSyntax& s) {
    std::string folder = FolderPart(path, s);
    const std::size_t last = folder.size();
    if (last < 2 || folder.back() != s.separator) return folder;
    // A root keeps its separator: the one at the very start ("/", "\"), the one after a
    // drive ("C:\"), and the second of two in a row, which the file system reads as one.
    if (IsSplitPoint(folder[last - 2], s)) return folder;
    folder.pop_back();
    return folder;
}

std::string FileNamePart(const std::string& path, const PathSyntax& s) {
    const std::size_t split = LastSplit(path, s);
    return split == std::string::npos ? path : path.substr(split + 1);
}

std::string ExtensionPart(const std::string& path, const PathSyntax& s) {
    const std::size_t dot = ExtensionStart(path, s);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeExtension(const std::string& path, const std::string& ext, const PathSyntax& s) {
    const std::size_t dot = ExtensionStart(path, s);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string JoinPath(const std::string& folder, const std::string& name, const PathSyntax& s) {
    return folder + s.separator + name;
}

std::string LowerAnsi(const std::string& text, const PathSyntax&) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string ExecutableFolder() {
    return FolderOfFile(ExecutablePath(), HostSyntax());
}

}  // namespace platform
