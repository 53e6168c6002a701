/*
 * Passes UTF-8 source texts through unchanged, as program strings already are.
 */
#include "platform/Text.h"

namespace platform {

std::string SystemText(std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace platform
