#include "externals.hpp"

#include <deque>
#include <map>
#include <system_error>

#include "external_place.hpp"
#include "externals_definition.hpp"
#include "externals_xml.hpp"

namespace cvcs {
namespace {

std::string joined(const py::list& lines) {
    std::string text;
    for (py::handle line : lines) {
        text += common::to_utf8(line);
        text += '\n';
    }
    return text;
}

std::string join_rel(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "/" + b;
}

// A query of the driver's: the caller's stall limit (180 seconds where it sets none), the English
// locale; info runs are logged as every info run is.
py::list query(py::handle self, std::vector<std::string> tokens, py::object interval) {
    Run run;
    run.tokens = std::move(tokens);
    run.locale_env = true;
    run.log_files = run.tokens[1] == "info";
    if (!interval.is_none()) run.interval = interval;
    return run_lines(self, run);
}

InfoEntry info_of(py::handle self, const std::string& path, py::object interval) {
    auto tokens = svn("info");
    tokens.emplace_back("--xml");
    tokens.push_back(at_safe(self, common::from_utf8(path)));
    InfoEntry entry;
    std::string error;
    if (!read_info_xml(joined(query(self, tokens, interval)), entry, error))
        raise(self, "ScmCommandError", "svn info of '" + path + "': " + error);
    return entry;
}

// "dir" or "file": what the definition's URL names at its revision.
std::string kind_of(py::handle self, const std::string& url, const ExternalItem& item, py::object interval) {
    auto tokens = svn("info");
    tokens.insert(tokens.end(), {"--show-item", "kind"});
    add_non_interactive(self, tokens);
    tokens.push_back(peg(url_operand(self, common::from_utf8(url)), self,
                         item.peg.empty() ? py::object(py::none()) : py::object(common::from_utf8(item.peg))));
    if (!item.revision.empty()) {
        tokens.emplace_back("--revision");
        tokens.push_back(revision_operand(self, common::from_utf8(item.revision)));
    }
    add_credentials(self, tokens);
    py::list lines = query(self, tokens, interval);
    std::string kind = lines.empty() ? std::string() : common::to_utf8(lines[0]);
    while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\r')) kind.pop_back();
    return kind;
}

struct Definition {
    std::string dir;  // the defining directory, relative to the working copy ("" for its root)
    ExternalItem item;
};

// The definitions below the working copy `wc_rel` (relative to the working copy root `working`).
std::vector<Definition> definitions_below(py::handle self, const std::string& working, const std::string& wc_rel,
                                          py::object interval) {
    const std::string wc = wc_rel.empty() ? working : working + "/" + wc_rel;
    auto tokens = svn("propget");
    tokens.insert(tokens.end(), {"svn:externals", "-R", "--xml"});
    tokens.push_back(at_safe(self, common::from_utf8(wc)));
    std::vector<ExternalsProperty> props;
    std::string error;
    if (!read_externals_xml(joined(query(self, tokens, interval)), props, error))
        raise(self, "ScmCommandError", "svn propget of '" + wc + "': " + error);
    std::vector<Definition> out;
    for (const ExternalsProperty& prop : props) {
        const std::string sub = common::to_utf8(
            os_path().attr("relpath")(common::from_utf8(prop.path), common::from_utf8(wc)));
        const std::string dir = join_rel(wc_rel, sub == "." ? "" : sub);
        std::vector<ExternalItem> items;
        if (!read_externals(prop.value, items, error))
            raise(self, "ScmCommandError", "invalid svn:externals definition on '" + prop.path + "': '" + error + "'");
        for (ExternalItem& item : items) out.push_back({dir, std::move(item)});
    }
    return out;
}

}  // namespace

void place_externals(py::object self, const TouchingRun& run, py::list entries, py::object interval) {
    std::string working = common::to_utf8(self.attr("_working_path"));
    while (working.size() > 1 && working.back() == '/') working.pop_back();
    const std::string real = common::to_utf8(os_path().attr("realpath")(common::from_utf8(working)));
    auto path_of = [&](const std::string& rel) { return rel.empty() ? working : working + "/" + rel; };
    auto append = [&](py::object more) {
        for (py::handle e : more) entries.append(e);
    };

    bool any = false;
    std::map<std::string, InfoEntry> dirs;  // the defining directories' (and the root's) info, one run each
    auto info_for = [&](const std::string& dir) -> const InfoEntry& {
        auto found = dirs.find(dir);
        if (found == dirs.end()) found = dirs.emplace(dir, info_of(self, path_of(dir), interval)).first;
        return found->second;
    };
    std::deque<std::string> working_copies{""};
    while (!working_copies.empty()) {
        const std::string wc_rel = working_copies.front();
        working_copies.pop_front();
        const std::vector<Definition> defs = definitions_below(self, working, wc_rel, interval);
        any = any || !defs.empty();
        // The whole level is checked before anything of it is placed: the target, and every other
        // word of its line that svn could take for it (the final update places externals as svn
        // reads the line, so no reading of ours may decide what goes unchecked).
        auto check = [&](const std::string& rel) {
            std::string link;
            try {
                link = link_on_the_way(real, rel);
            } catch (const std::system_error& e) {
                raise(self, "ScmCommandError", std::string("cannot check the svn external '") + path_of(rel) +
                                                   "': " + e.what());
            }
            if (!link.empty())
                raise(self, "ScmCommandError", "svn external '" + path_of(rel) + "' lies below the symbolic link '" +
                                                   path_of(link) + "': refused");
        };
        for (const Definition& d : defs) {
            check(join_rel(d.dir, d.item.target));
            for (const std::string& place : d.item.places)
                if (might_be_target(place)) check(join_rel(d.dir, place));
        }
        for (const Definition& d : defs) {
            const InfoEntry& dir = info_for(d.dir);
            std::string url;
            if (!resolve_external_url(d.item.url, dir.url, dir.root, url))
                raise(self, "ScmCommandError", "invalid svn:externals URL on '" + path_of(d.dir) + "': '" +
                                                   d.item.url + "'");
            if (kind_of(self, url, d.item, interval) != "dir") continue;  // a file: svn places it below
            const std::string rel = join_rel(d.dir, d.item.target);
            const py::object target = common::from_utf8(path_of(rel));
            const bool present = py::bool_(os_path().attr("isdir")(os_path().attr("join")(target, ".svn")));
            std::vector<std::string> tokens;
            if (present && info_of(self, path_of(rel), interval).url == url) {
                tokens = svn("update");
                tokens.push_back(at_safe(self, target));
            } else {
                tokens = svn(present ? "switch" : "checkout");
                if (present) tokens.emplace_back("--ignore-ancestry");
                tokens.push_back(peg(url_operand(self, common::from_utf8(url)), self,
                                     d.item.peg.empty() ? py::object(py::none())
                                                        : py::object(common::from_utf8(d.item.peg))));
                tokens.push_back(at_safe(self, target));
            }
            add_non_interactive(self, tokens);
            tokens.emplace_back("--ignore-externals");
            if (!d.item.revision.empty()) {
                tokens.emplace_back("--revision");
                tokens.push_back(revision_operand(self, common::from_utf8(d.item.revision)));
            }
            add_credentials(self, tokens);
            append(run(tokens));
            working_copies.push_back(rel);
        }
    }
    if (!any) return;
    // Every external is in its checked place at the revision it names: svn now records them, places
    // the file externals and finds the directories at their revisions.
    auto tokens = svn("update");
    tokens.push_back(at_safe(self, common::from_utf8(working)));
    add_non_interactive(self, tokens);
    tokens.emplace_back("--revision");
    tokens.push_back(revision_operand(self, common::from_utf8(info_for("").revision)));
    add_credentials(self, tokens);
    append(run(tokens));
}

}  // namespace cvcs
