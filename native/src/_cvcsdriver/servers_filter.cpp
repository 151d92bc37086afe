/*
 * Strips credential-storage options from svn servers config text: walk_config hands each parsed
 * ConfigLine to is_storage_setting, which matches the three option names (and their continuation
 * lines) outside [groups], and without_storage_settings copies every other line's raw text
 * unchanged.
 */
#include "servers_filter.hpp"

#include <algorithm>

#include "config_file.hpp"

namespace cvcs {
namespace {

constexpr std::string_view kStorageOptions[] = {"store-passwords", "store-auth-creds",
                                                "store-plaintext-passwords"};

bool is_storage_setting(const ConfigLine& line) {
    return (line.kind == ConfigLine::Option || line.kind == ConfigLine::Continuation) && line.section != "groups" &&
           std::find(std::begin(kStorageOptions), std::end(kStorageOptions), line.name) != std::end(kStorageOptions);
}

}  // namespace

std::string without_storage_settings(std::string_view text) {
    std::string out;
    // The output is never longer than the input, so one reservation covers it.
    out.reserve(text.size());
    walk_config(text, [&](const ConfigLine& line) {
        if (!is_storage_setting(line)) out.append(line.raw);
        else if (!line.raw.empty() && line.raw.back() == '\n') out += '\n';
    });
    return out;
}

}  // namespace cvcs
