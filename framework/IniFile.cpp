/*
 * Reads and writes INI settings by handing fileName_ straight to the platform profile functions,
 * with nothing cached in between; a failed write or deletion becomes an EIniFileException naming
 * the path.
 */
#include "framework/IniFile.h"

#include "framework/EIniFileException.h"
#include "platform/Profile.h"

namespace framework {

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    return platform::GetPrivateProfileString(section, key, defaultValue, fileName_);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const {
    // An empty text and a missing key both give the default.
    std::string text = platform::GetPrivateProfileString(section, key, "", fileName_);
    return platform::ParseProfileInteger(text, defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    if (!platform::WritePrivateProfileString(section, key, value, fileName_)) {
        // A failed write is never silent: the exception carries the file's path so the caller can
        // report which file failed.
        throw EIniFileException(fileName_ + " に書き込めません");
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key,
                            std::int32_t value) {
    // std::to_string gives plain decimal text, so -42 is stored as "-42"; failures then follow
    // WriteString's rule.
    WriteString(section, key, std::to_string(value));
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    if (!platform::DeletePrivateProfileKey(section, key, fileName_)) {
        // Raises the same exception as a failed write, so callers can handle both alike.
        throw EIniFileException(fileName_ + " に書き込めません");
    }
}

std::string TIniFile::StoredForm(const std::string& text) {
    // Lets a caller compare a value with what a later ReadString would return, without touching
    // any file.
    return platform::ProfileStoredForm(text);
}

}  // namespace framework
