#pragma once
// A fresh folder in the system's temporary folder, removed with everything in it when the
// object goes. Its path is UTF-8, as the program's paths are on both systems; join names
// to it with platform::JoinPath.

#include <string>

namespace testing_support {

class TempFolder {
  public:
    // A folder named after `prefix` and made unique; Path() is "" when none could be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace testing_support
