// Win32 shell: special folders (SHGetSpecialFolderPathW), shell links (IShellLinkW with
// IPersistFile), opening a document (ShellExecuteW), folder trees (CreateDirectoryW).
#include "platform/Shell.h"

#include <memory>
#include <vector>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"
// clang-format off
// (after our headers)
#include "platform/win32/SystemHeaders.h"
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
// clang-format on

namespace platform {
namespace {

// Asks the shell for the folder by its CSIDL number without creating it (last argument FALSE). A
// failed call and an empty conversion both give nullopt, so callers never receive an empty path.
std::optional<std::string> CsidlPath(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::nullopt;
    std::string path = Utf8(buffer);
    if (path.empty()) return std::nullopt;
    return path;
}

// COM for the calling thread for the life of the object (when it was not already on).
class ComScope {
  public:
    // S_FALSE, returned when COM is already on for this thread, counts as SUCCEEDED and still
    // needs its own CoUninitialize. A failure, such as a thread already in another apartment
    // model, leaves hr_ failed, and nothing is undone.
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one initialization.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT hr_;
};

// Deleter for std::unique_ptr that calls Release instead of delete, since a COM object frees
// itself when its reference count drops to zero.
template <typename T>
struct Releaser {
    void operator()(T* p) const {
        if (p) p->Release();
    }
};

}  // namespace

// UserConfig is a fixed subfolder of the roaming application-data folder and is not created here.
// The final return is reached only for a value outside the enumeration.
std::optional<std::string> SpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Desktop:
            return CsidlPath(CSIDL_DESKTOPDIRECTORY);
        case SpecialFolder::SendTo:
            return CsidlPath(CSIDL_SENDTO);
        case SpecialFolder::Applications:
        case SpecialFolder::NautilusScripts:
        case SpecialFolder::NemoActions:
        case SpecialFolder::CajaScripts:
        case SpecialFolder::ServiceMenus:
            // Linux file managers' folders; the "Open With" list of Windows needs no entry
            // of ours.
            return std::nullopt;
        case SpecialFolder::UserConfig:
            if (auto appData = CsidlPath(CSIDL_APPDATA)) return JoinPath(*appData, "Tovanek");
            return std::nullopt;
        case SpecialFolder::Home:
            return CsidlPath(CSIDL_PROFILE);
    }
    return std::nullopt;
}

// Must agree with SpecialFolderPath: the four folders answered true here are the only ones that
// function can give a path for.
bool HostHasFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Desktop:
        case SpecialFolder::SendTo:
        case SpecialFolder::UserConfig:
        case SpecialFolder::Home:
            return true;
        default:
            return false;
    }
}

// The quotes keep a target with spaces as one argument. For example, C:\Apps\x.exe becomes
// "C:\Apps\x.exe" %F.
std::string DesktopExecLine(const std::string& target) {
    return "\"" + target + "\" %F";
}

// A Windows shell link is a binary file written by Save, so there is no text form to give.
std::string ShellLink::Text(LinkKind) const {
    return {};
}

bool ShellLink::Save(const std::string& path, LinkKind) const {
    // Declared before the interface pointers so that it is destroyed after them: both Release
    // calls run before CoUninitialize. The setters' results are not checked; only creation,
    // QueryInterface and the final Save decide the result.
    ComScope com;
    IShellLinkW* rawLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&rawLink))))
        return false;
    std::unique_ptr<IShellLinkW, Releaser<IShellLinkW>> link(rawLink);
    link->SetPath(Utf16(targetPath).c_str());
    link->SetDescription(Utf16(description).c_str());
    link->SetWorkingDirectory(Utf16(workingDirectory).c_str());
    link->SetArguments(Utf16(arguments).c_str());
    // With an empty icon path no icon location is set on the link.
    if (!iconPath.empty()) link->SetIconLocation(Utf16(iconPath).c_str(), iconIndex);
    link->SetShowCmd(showCommand);
    // The WORD holds the virtual key in its low byte and the modifier flags in its high byte.
    link->SetHotkey(static_cast<WORD>(hotkey));
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile))))
        return false;
    std::unique_ptr<IPersistFile, Releaser<IPersistFile>> file(rawFile);
    // TRUE makes the saved file the link object's current file.
    return SUCCEEDED(file->Save(Utf16(path).c_str(), TRUE));
}

// ShellExecuteW returns a status in an HINSTANCE: values above 32 mean success, and 32 or less are
// error codes. The window and flag arguments are ignored.
bool OpenDocument(const std::string& path, HWnd, std::uint32_t) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Utf16(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool UpdateDesktopDatabase(const std::string&) {
    // Windows keeps no such cache.
    return true;
}

bool RemoveEarlierOpenWithEntry(const std::string&, const std::string&, const std::string&) {
    return false;  // no such entry was ever made here
}

// True only when the path exists, whatever kind of file it is.
bool MarkLauncherTrusted(const std::string& path) {
    // A shell link needs no mark to be started.
    return ::GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolderTree(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = Utf16(path);
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = FolderOfFile(path, WindowsSyntax());
    if (!parent.empty() && parent != path && !CreateFolderTree(parent)) return false;
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD b = ::GetFileAttributesW(wide.c_str());
    return b != INVALID_FILE_ATTRIBUTES && (b & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
