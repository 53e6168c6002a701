/*
 * Splits one command line into arguments as the C run-time library builds argv: the program name
 * first, with quotes taken whole, then each further argument built byte by byte under the
 * backslash and quote rules.
 */
#include "platform/CommandLine.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };

    // The program: quotes taken whole, no escapes.
    std::string program;
    // An unclosed opening quote makes the rest of the line the program name.
    if (i < n && line[i] == '"') {
        for (++i; i < n && line[i] != '"'; ++i) program += line[i];
        if (i < n) ++i;  // the closing quote
    } else {
        for (; i < n && !blank(i); ++i) program += line[i];
    }
    args.push_back(std::move(program));

    // Each pass skips blanks and yields one argument, so "" alone gives an empty argument.
    for (;;) {
        while (i < n && blank(i)) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(i))) {
            if (line[i] == '\\') {
                std::size_t count = 0;
                while (i < n && line[i] == '\\') ++count, ++i;
                // Example: three backslashes then a quote give one backslash and a literal quote;
                // four give two backslashes, and the quote stays unread to toggle quoting.
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                // Example: "a""b" yields a"b, with the doubled quote also ending the quoting.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += line[i++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace platform
