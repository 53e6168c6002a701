/*
 * Measures, cuts and escapes UTF-8 text for a terminal, and turns message-box flags into typed
 * choices and default answers. Widths come from decoding each character (NextCodePoint), giving it
 * a column count (Glyphs) and summing. FitToWidth and StatusLineText use those widths to cut text
 * in the middle, so both its start and its end stay visible. The choice helpers all switch on
 * flags & MB_TYPEMASK, so unknown box types fall back to OK or to no choices.
 */
#include "framework/console/ConsoleText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "framework/Types.h"

namespace framework::console {

namespace {

// Decodes the UTF-8 sequence at text[i]; a malformed byte counts as one character.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    // The lead byte decides how many continuation bytes follow; a byte below 0xC0 (ASCII or a
    // stray continuation) is returned as itself with extra 0. For example, C3 A9 gives cp 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9, and i moves on by two.
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = b;
    if (b >= 0xF0 && b < 0xF8) {
        extra = 3;
        cp = b & 0x07;
    } else if (b >= 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if (b >= 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    }
    // A sequence that would run past the end of the text gives up and consumes only the lead byte,
    // so the loop below never reads out of range.
    if (b >= 0xF8 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return b;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        const auto c = static_cast<unsigned char>(text[j]);
        // A missing continuation byte also consumes just one byte, so decoding resumes at the very
        // next byte and one bad byte never swallows a following good character.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i = j;
    return cp;
}

bool IsWide(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Splits the text into characters (byte ranges) with their widths.
struct Glyph {
    std::size_t begin, end;
    int width;
};
std::vector<Glyph> Glyphs(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t begin = i;
        const std::uint32_t cp = NextCodePoint(text, i);
        // Control characters take no column, matching how a terminal advances the cursor for them.
        const int width = cp < 0x20 || cp == 0x7F ? 0 : (IsWide(cp) ? 2 : 1);
        glyphs.push_back({begin, i, width});
    }
    return glyphs;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

int DisplayWidth(const std::string& text) {
    int width = 0;
    for (const Glyph& g : Glyphs(text)) width += g.width;
    return width;
}

std::string FitToWidth(const std::string& text, int columns) {
    // Text that already fits comes back unchanged, even when columns is zero or negative;
    // otherwise a non-positive limit gives an empty string.
    if (DisplayWidth(text) <= columns) return text;
    if (columns <= 0) return {};
    const std::vector<Glyph> glyphs = Glyphs(text);
    // The ellipsis gets one column, and the head gets the smaller half of the rest. For
    // "abcdefghij" in 5 columns: room 4, head 2, tail 2, giving "ab…ij".
    const int room = columns - 1;  // the ellipsis takes one column
    const int headRoom = room / 2;
    const int tailRoom = room - headRoom;
    std::size_t headEnd = 0;
    int used = 0;
    for (const Glyph& g : glyphs) {
        // A wide character that would cross the limit is left out whole, so the result can be one
        // column narrower than asked.
        if (used + g.width > headRoom) break;
        used += g.width;
        headEnd = g.end;
    }
    std::size_t tailBegin = text.size();
    used = 0;
    // The tail is collected backwards from the end, so the last characters (such as an extension)
    // are always the ones kept.
    for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) {
        if (used + it->width > tailRoom) break;
        used += it->width;
        tailBegin = it->begin;
    }
    return text.substr(0, headEnd) + "…" + text.substr(tailBegin);
}

std::string ProgressBarText(int position, int min, int max, int cells) {
    long long percent = 0;
    // An empty or inverted range stays at 0% instead of dividing by zero, and the position is
    // clamped so the bar never overfills. Computing in long long keeps (position - min) * 100 from
    // overflowing int.
    if (max > min) {
        const long long clamped = std::clamp<long long>(position, min, max);
        percent = (clamped - min) * 100 / (static_cast<long long>(max) - min);
    }
    const int filled = static_cast<int>(percent * cells / 100);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(cells - filled), '-') + "] ";
    const std::string number = std::to_string(percent);
    // The number is right-aligned in three columns, so 5, 25 and 100 all give bars of the same
    // width; 25 in 20 cells gives "[#####---------------]  25%".
    bar += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
    return bar;
}

std::string StatusLineText(const std::vector<std::string>& labels,
                           const std::vector<std::string>& bars, int columns) {
    std::vector<std::string> parts = labels;
    auto joined = [&] {
        std::string line;
        for (const std::string& p : parts) {
            if (!line.empty()) line += "  ";
            line += p;
        }
        for (const std::string& b : bars) {
            if (!line.empty()) line += "  ";
            line += b;
        }
        return line;
    };
    std::string line = joined();
    // With no limit, or no labels to shorten, the joined line is returned as it is, even if it is
    // too long.
    if (columns <= 0 || parts.empty()) return line;
    const int excess = DisplayWidth(line) - columns;
    if (excess <= 0) return line;
    // Only the widest label is cut, by exactly the excess. Labels "3/10" and a 30-column name in
    // 20 columns give a 36-column line: the excess is 16, so the name drops to 14 columns and the
    // line becomes 4 + 2 + 14 = 20.
    auto longest = std::max_element(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return DisplayWidth(a) < DisplayWidth(b);
    });
    *longest = FitToWidth(*longest, std::max(1, DisplayWidth(*longest) - excess));
    line = joined();
    // If cutting one label is not enough (bars or other labels are still too wide), the whole line
    // is cut in the middle as a last resort.
    return DisplayWidth(line) <= columns ? line : FitToWidth(line, columns);
}

std::vector<Choice> ChoicesFor(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK(O)", "OK"}, {IDCANCEL, "キャンセル(C)", "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "中止(A)", "Abort"},
                    {IDRETRY, "再試行(R)", "Retry"},
                    {IDIGNORE, "無視(I)", "Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "はい(Y)", "Yes"},
                    {IDNO, "いいえ(N)", "No"},
                    {IDCANCEL, "キャンセル(C)", "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "はい(Y)", "Yes"}, {IDNO, "いいえ(N)", "No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "再試行(R)", "Retry"}, {IDCANCEL, "キャンセル(C)", "Cancel"}};
        default:
            return {};
    }
}

std::string ChoicesText(const std::vector<Choice>& choices) {
    std::string text;
    for (const Choice& c : choices) {
        if (!text.empty()) text += "/";
        text += c.label;
    }
    return text;
}

std::optional<int> ParseAnswer(const std::string& line, const std::vector<Choice>& choices) {
    // Choices are checked in order and the first match wins: the whole English word, its first
    // letter, or the AnswerWord text. For example, " Y " trims and lowers to "y" and matches Yes.
    const std::string typed = Lower(Trim(line));
    if (typed.empty()) return std::nullopt;
    for (const Choice& c : choices) {
        const std::string word = Lower(c.word);
        if (typed == word || (typed.size() == 1 && typed[0] == word[0])) return c.answer;
        if (typed == AnswerWord(c.answer)) return c.answer;  // typed in Japanese
    }
    return std::nullopt;
}

int UnattendedAnswer(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_YESNOCANCEL:
            return IDNO;
        case MB_YESNO:
            return IDYES;
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

int StopAnswer(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_YESNOCANCEL:
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

std::string EscapeControls(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    auto hex = [](unsigned value, int digits) {
        std::string out;
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += kHex[(value >> shift) & 0xF];
        return out;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // ASCII controls (below 0x20, and DEL) are escaped byte by byte, so a newline or ESC in a
        // file name is shown as text and never reaches the terminal as a control.
        if (b < 0x20 || b == 0x7F) {
            switch (b) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case 0x1B:
                    out += "\\e";
                    break;
                default:
                    out += "\\x" + hex(b, 2);
                    break;
            }
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is kept, except the C1 controls (U+0080 to
        // U+009F), which some terminals obey; a stray byte is shown by its value.
        const int extra = b >= 0xC2 && b <= 0xDF   ? 1
                          : b >= 0xE0 && b <= 0xEF ? 2
                          : b >= 0xF0 && b <= 0xF4 ? 3
                                                   : -1;
        bool valid = extra > 0;
        std::uint32_t cp = extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= text.size()) {
                valid = false;
                break;
            }
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Decoded values that are overlong, above U+10FFFF or surrogates are rejected, so each
        // character has only one accepted encoding and none can pass as something else.
        if (valid &&
            ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
             (cp >= 0xD800 && cp <= 0xDFFF))) {
            valid = false;  // overlong, out of range or a surrogate
        }
        if (!valid) {
            out += "\\x" + hex(b, 2);
            ++i;
            continue;
        }
        if (cp <= 0x9F) {
            out += "\\u" + hex(cp, 4);
        } else {
            out.append(text, i, static_cast<std::size_t>(extra) + 1);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string AnswerWord(int answer) {
    switch (answer) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "キャンセル";
        case IDABORT:
            return "中止";
        case IDRETRY:
            return "再試行";
        case IDIGNORE:
            return "無視";
        case IDYES:
            return "はい";
        case IDNO:
            return "いいえ";
        default:
            // Answers with no word are shown by their number, so the text is never empty.
            return std::to_string(answer);
    }
}

}  // namespace framework::console
