#include "user_tunnel.hpp"

#include <algorithm>

#include "config_file.hpp"
#include "svn_settings.hpp"

namespace cvcs {
namespace {

// svn's own ssh tunnel, where [tunnels] names none.
constexpr std::string_view kSvnTunnel = "$SVN_SSH ssh -q --";
// The variable through which the launcher names svn's own tunnel, without sharing, where it is unset.
constexpr std::string_view kLauncherVar = "SVN_SSH";
constexpr std::string_view kNoSharing = " -o ControlMaster=no -o ControlPath=none";

bool is_word_space(char c) { return c == ' ' || c == '\t'; }

// The variable a definition "$VAR words..." names: up to the first blank, as svn reads it.
std::string variable_of(std::string_view definition) {
    definition.remove_prefix(1);
    return std::string(definition.substr(0, std::min(definition.find(' '), definition.size())));
}

// The command svn runs for `definition`; none where svn refuses it (an unset variable and nothing after).
std::optional<std::string> command_of(std::string_view definition,
                                      const std::function<std::optional<std::string>(const std::string&)>& env) {
    if (definition.empty() || definition[0] != '$') return std::string(definition);
    const std::string variable = variable_of(definition);
    if (std::optional<std::string> value = env(variable)) return value;
    std::string_view words = definition.substr(1 + variable.size());
    while (!words.empty() && words[0] == ' ') words.remove_prefix(1);
    if (words.empty()) return std::nullopt;
    return std::string(words);
}

// The program of a tunnel's command as svn splits it into words (blanks and tabs between them, a quote
// opening a word only at its start and running to its mate, a backslash taking the next character as
// it is), and where its word ends in `command`.
std::pair<std::string, size_t> program_of(std::string_view command) {
    size_t i = 0;
    while (i < command.size() && is_word_space(command[i])) ++i;
    std::string word;
    const bool quoted = i < command.size() && (command[i] == '"' || command[i] == '\'');
    const char quote = quoted ? command[i++] : 0;
    while (i < command.size() && (quoted ? command[i] != quote : !is_word_space(command[i]))) {
        if (command[i] == '\\' && i + 1 < command.size()) ++i;
        word += command[i++];
    }
    if (quoted && i < command.size()) ++i;
    return {word, i};
}

bool runs_ssh(const std::string& program) {
    const size_t slash = program.rfind('/');
    return program.substr(slash == std::string::npos ? 0 : slash + 1) == "ssh";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> unshared_tunnels(
    std::string_view config, const std::function<std::optional<std::string>(const std::string&)>& env,
    bool driver_tunnel) {
    std::vector<std::pair<std::string, std::string>> tunnels = section_options(config, "tunnels");
    if (std::none_of(tunnels.begin(), tunnels.end(), [](const auto& t) { return t.first == "ssh"; }))
        tunnels.emplace_back("ssh", kSvnTunnel);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, definition] : tunnels) {
        if (name == "ssh" && driver_tunnel) continue;
        // svn's own tunnel as it stands: the launcher names it, without sharing, through SVN_SSH.
        if (definition == kSvnTunnel && !env(std::string(kLauncherVar))) continue;
        std::optional<std::string> command = command_of(definition, env);
        if (!command) continue;
        const auto [program, end] = program_of(*command);
        if (!runs_ssh(program)) continue;
        command->insert(end, kNoSharing);
        out.emplace_back(name, std::move(*command));
    }
    return out;
}

void add_unshared_tunnels(py::handle self, std::vector<std::string>& tokens) {
    std::string config;
    settings_text("config", config);
    py::object environment = self.attr("_update_locale_env")();  // what svn runs with
    auto env = [&environment](const std::string& name) -> std::optional<std::string> {
        py::object value = environment.attr("get")(common::from_utf8(name));
        if (value.is_none()) return std::nullopt;
        return common::to_utf8(value);
    };
    for (const auto& [name, command] : unshared_tunnels(config, env, common::truthy(self.attr("_ssh_auth_cmd"))))
        tokens.push_back(q("--config-option=config:tunnels:" + name + "=" + command));
}

}  // namespace cvcs
