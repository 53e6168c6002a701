// The shell on Linux: XDG folders, Desktop Entry files as shell links, xdg-open.

#include "platform/Shell.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::optional<std::string> HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home);
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return std::string(pw->pw_dir);
    }
    return std::nullopt;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base folder: the variable when it holds an absolute path (relative values are
// to be ignored), else $HOME/<fallback>.
std::optional<std::string> XdgBase(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
    auto home = HomeFolder();
    if (!home) return std::nullopt;
    return WithoutTrailingSlash(*home) + "/" + fallback;
}

// XDG_DESKTOP_DIR from user-dirs.dirs. The file is shell syntax written by
// xdg-user-dirs-update: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path in quotes.
std::optional<std::string> DesktopFromUserDirs(const std::string& home) {
    auto config = XdgBase("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    std::ifstream in(*config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.compare(i, key.size(), key) != 0) continue;
        i += key.size();
        if (i >= line.size() || line[i] != '"') continue;
        ++i;
        std::string raw;
        bool closed = false;
        for (; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                raw += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                raw += line[i];
            }
        }
        if (!closed) continue;
        std::string path;
        if (raw.rfind("$HOME", 0) == 0 && (raw.size() == 5 || raw[5] == '/')) {
            path = WithoutTrailingSlash(home) + raw.substr(5);
        } else if (!raw.empty() && raw[0] == '/') {
            path = raw;
        } else {
            continue;
        }
        return WithoutTrailingSlash(path);
    }
    return std::nullopt;
}

// Escapes a value of type string: backslash, newline, tab and carriage return get their
// escape sequences, and a leading blank becomes \s so that it is not stripped.
std::string EscapeString(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                out += (i == 0) ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Starts a program found on PATH with the given arguments, no shell in between. With
// `wait`, waits for it and returns whether it exited with status 0. Otherwise the child
// is reaped by a detached thread so that it leaves no zombie behind, which then calls
// `onFailure` (on that thread) when the program exited with another status. Returns
// false when the program could not be started.
bool Spawn(const std::vector<std::string>& args, bool wait,
           std::function<void()> onFailure = nullptr) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener must not hold our terminal's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    auto reap = [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };
    if (wait) {
        const int status = reap();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::thread([reap, onFailure = std::move(onFailure)] {
        const int status = reap();
        if (onFailure && WIFEXITED(status) && WEXITSTATUS(status) != 0) onFailure();
    }).detach();
    return true;
}

}  // namespace

std::optional<std::string> SpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Desktop: {
            auto home = HomeFolder();
            if (!home) return std::nullopt;
            if (auto dir = DesktopFromUserDirs(*home)) return dir;
            return WithoutTrailingSlash(*home) + "/Desktop";
        }
        case SpecialFolder::SendTo: {
            auto data = XdgBase("XDG_DATA_HOME", ".local/share");
            if (!data) return std::nullopt;
            return *data + "/Thunar/sendto";
        }
        case SpecialFolder::Applications: {
            auto data = XdgBase("XDG_DATA_HOME", ".local/share");
            if (!data) return std::nullopt;
            return *data + "/applications";
        }
        case SpecialFolder::NautilusScripts:
        case SpecialFolder::NemoActions:
        case SpecialFolder::ServiceMenus: {
            auto data = XdgBase("XDG_DATA_HOME", ".local/share");
            if (!data) return std::nullopt;
            if (folder == SpecialFolder::NautilusScripts) return *data + "/nautilus/scripts";
            if (folder == SpecialFolder::NemoActions) return *data + "/nemo/actions";
            return *data + "/kio/servicemenus";
        }
        case SpecialFolder::CajaScripts: {
            auto config = XdgBase("XDG_CONFIG_HOME", ".config");
            if (!config) return std::nullopt;
            return *config + "/caja/scripts";
        }
        case SpecialFolder::Home: {
            auto home = HomeFolder();
            if (!home) return std::nullopt;
            return WithoutTrailingSlash(*home);
        }
        case SpecialFolder::UserConfig: {
            auto config = XdgBase("XDG_CONFIG_HOME", ".config");
            if (!config) return std::nullopt;
            return *config + "/tovanek";
        }
    }
    return std::nullopt;
}

bool HostHasFolder(SpecialFolder) {
    return true;
}

std::string DesktopExecLine(const std::string& target) {
    // Quoting rule of the Exec key: the argument in double quotes, with the double quote,
    // backtick, dollar and backslash each preceded by a backslash; a literal % is %%.
    std::string quoted = "\"";
    for (char c : target) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += "\" %F";
    // The key is also a string value, whose escaping is undone before the quoting: every
    // backslash is doubled once more (a literal \ in the path becomes four).
    return EscapeString(quoted);
}

namespace {

// A word for the POSIX shell, and for GLib's shell parser (g_shell_parse_argv) alike: in
// single quotes, which take everything literally; a single quote itself as '\''.
std::string ShellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string ShellLink::Text(LinkKind kind) const {
    std::string entryName = name;
    if (entryName.empty()) {
        const auto slash = targetPath.find_last_of('/');
        entryName = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    }
    std::string exec = DesktopExecLine(targetPath);
    if (!arguments.empty()) {
        // Fixed arguments stand between the program and the dropped files; a literal %
        // must not be read as a field code.
        std::string args;
        for (char c : arguments) args += (c == '%') ? std::string("%%") : std::string(1, c);
        exec.insert(exec.size() - 3, " " + EscapeString(args));
    }
    std::ostringstream text;
    switch (kind) {
        case LinkKind::Launcher:
            text << "[Desktop Entry]\n"
                 << "Type=Application\n"
                 << "Version=1.0\n"
                 << "Name=" << EscapeString(entryName) << "\n"
                 << "Comment=" << EscapeString(description) << "\n"
                 << "Exec=" << exec << "\n";
            if (!workingDirectory.empty())
                text << "Path=" << EscapeString(workingDirectory) << "\n";
            if (!iconPath.empty()) text << "Icon=" << EscapeString(iconPath) << "\n";
            text << "Terminal=false\n"
                 << "MimeType=audio/x-wav;audio/wav;audio/mpeg;\n"
                 << "Categories=AudioVideo;Audio;\n";
            break;
        case LinkKind::Script:
            // The file manager runs the script in the selection's folder with the
            // selected files as arguments; they go on to the program unchanged.
            text << "#!/bin/sh\n"
                 << "exec " << ShellWord(targetPath);
            if (!arguments.empty()) text << " " << arguments;
            text << " \"$@\"\n";
            break;
        case LinkKind::NemoAction:
            // Nemo puts the selected paths in place of %F, each in the quotes that Quote
            // names (with any double quote in a name escaped), and splits the line as
            // GLib's shell parser does.
            text << "[Nemo Action]\n"
                 << "Name=" << EscapeString(entryName) << "\n"
                 << "Comment=" << EscapeString(entryName) << "\n"
                 << "Exec=" << EscapeString(ShellWord(targetPath)) << " %F\n";
            text << "Selection=notnone\n"
                 << "Extensions=wav;mp3;\n"
                 << "Quote=double\n";
            break;
        case LinkKind::ServiceMenu:
            text << "[Desktop Entry]\n"
                 << "Type=Service\n"
                 << "MimeType=audio/x-wav;audio/wav;audio/mpeg;\n"
                 << "Actions=convert;\n"
                 << "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                 << "\n"
                 << "[Desktop Action convert]\n"
                 << "Name=" << EscapeString(entryName) << "\n";
            if (!iconPath.empty()) text << "Icon=" << EscapeString(iconPath) << "\n";
            text << "Exec=" << exec << "\n";
            break;
    }
    return text.str();
}

bool ShellLink::Save(const std::string& path, LinkKind kind) const {
    const std::string content = Text(kind);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return false;
    const bool executable = kind == LinkKind::Script || kind == LinkKind::ServiceMenu;
    return ::chmod(path.c_str(), executable ? 0755 : 0644) == 0;
}

bool UpdateDesktopDatabase(const std::string& folder) {
    return Spawn({"update-desktop-database", "-q", folder}, true);
}

bool RemoveEarlierOpenWithEntry(const std::string& folder, const std::string& fileName,
                                const std::string& target) {
    const std::string path = folder + "/" + fileName;
    struct stat st {};
    // A regular file of the size such an entry has; anything else is not ours.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool header = false, hidden = false, mimeTypes = false, ours = false;
    const std::string exec = "Exec=" + DesktopExecLine(target);
    while (std::getline(in, line)) {
        if (!header) {
            header = line == "[Desktop Entry]";
            if (!header) return false;
        } else if (line == "NoDisplay=true") {
            hidden = true;
        } else if (line.rfind("MimeType=", 0) == 0) {
            mimeTypes = true;
        } else if (line == exec) {
            ours = true;
        } else if (!line.empty() && line[0] == '[') {
            return false;  // a group of some other program's entry
        }
    }
    if (!(header && hidden && mimeTypes && ours)) return false;
    if (::unlink(path.c_str()) != 0) return false;
    UpdateDesktopDatabase(folder);
    return true;
}

bool OpenDocument(const std::string& path, HWnd notify, std::uint32_t message) {
    // xdg-open ends with status 3 when it finds no application and no browser (and may
    // run the browser itself, in the foreground: so the wait is on another thread).
    std::function<void()> onFailure;
    if (notify != 0) onFailure = [notify, message] { PostMessage(notify, message, 0, 0); };
    return Spawn({"xdg-open", path}, false, std::move(onFailure));
}

bool MarkLauncherTrusted(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR | S_IXGRP | S_IXOTH) != 0) {
        return false;
    }
    // GNOME's file manager asks before it runs a launcher on the desktop unless the file
    // is marked trusted. Other desktops have no gio; its absence or failure is harmless.
    Spawn({"gio", "set", path, "metadata::trusted", "true"}, true);
    return true;
}

bool CreateFolderTree(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
