// Test equipment only (never installed): exposes the shared layer to pytest so it can be checked
// apart from any one module.
#include <pybind11/stl.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "../../native/common/c_callback.hpp"
#include "../../native/common/command.hpp"
#include "../../native/common/module_context.hpp"
#include "../../native/common/posix_path.hpp"
#include "../../native/common/put_back.hpp"
#include "../../native/common/run.hpp"
#include "../../native/common/scrub.hpp"
#include "../../native/common/text.hpp"
#include "../../native/common/url_userinfo.hpp"

namespace py = pybind11;
using namespace common;

namespace {

// Shared by every probe function and bound once at import; kRevision and kUrl are the error kinds
// that build hands to its rules.
ModuleContext ctx;
HostError kRevision, kUrl;

// Any name other than "posix" or "path", a misspelt one included, falls to Frame.
Quoting rule_of(const std::string& name) {
    if (name == "posix") return Quoting::Posix;
    if (name == "path") return Quoting::FramePath;
    return Quoting::Frame;
}

// pieces: a list of (kind, text) pairs forming one token each; kind "word" "value" "rev" "url" "path"
// "op" (text "2>&1", ">", "|").
py::list build(py::list tokens, std::string value_rule, bool dot_slash, py::object password) {
    CommandRules rules;
    rules.value = rule_of(value_rule);
    // Paths follow Posix only under the posix rule; under "path" and "frame" alike they use
    // FramePath.
    rules.path = value_rule == "posix" ? Quoting::Posix : Quoting::FramePath;
    rules.dash_path = dot_slash ? DashPath::DotSlash : DashPath::Keep;
    rules.context = &ctx;
    rules.revision_error = kRevision;
    rules.url_error = kUrl;
    // The account's user name is always "user"; the password is passed as given, None included.
    rules.scrub = Scrub::of_account(py::str("user"), password);
    Command cmd(rules);
    // Tokens of an unknown kind match no branch and add nothing to the command.
    for (py::handle t : tokens) {
        // Each token must be a two-item sequence whose first item is a str; anything else raises a
        // pybind11 cast error.
        auto pair = t.cast<std::pair<std::string, py::object>>();
        const std::string& kind = pair.first;
        py::object v = pair.second;
        if (kind == "word") cmd.word(to_utf8(v));
        else if (kind == "value") cmd.arg(common::Value(v));
        else if (kind == "rev") cmd.arg(common::Rev(v));
        else if (kind == "url") cmd.arg(common::Url(v));
        else if (kind == "path") cmd.arg(common::Path(v));
        else if (kind == "range") cmd.arg(common::Rev(v[py::int_(0)]), "..", common::Rev(v[py::int_(1)]));
        else if (kind == "peg") cmd.peg(common::Path(v[py::int_(0)]), to_utf8(v[py::int_(1)]));
        else if (kind == "op") {
            const std::string s = to_utf8(v);
            // Any op text other than "2>&1" or ">", not only "|", becomes a pipe.
            cmd.op(s == "2>&1" ? Shell::MergeStderr : s == ">" ? Shell::RedirectOut : Shell::Pipe);
        }
    }
    return cmd.to_list();
}

py::str scrub(py::str text, py::object user, py::object password, py::list urls) {
    Scrub s = Scrub::of_account(user, password);
    // The URLs are added to the account's scrubber, so text is scrubbed of both.
    for (py::handle u : urls) s.add_url(to_utf8(u));
    return s(text);
}

// The URL's user name and password (None where absent), the URL without the password and its "#"
// suffix (None without one).
py::dict userinfo_of(py::str url) {
    const std::string text = to_utf8(url);
    const UrlUserinfo info = common::split_userinfo(text);
    py::dict out;
    out["user"] = info.present ? py::object(from_utf8(info.user)) : py::object(py::none());
    out["password"] = info.has_password ? py::object(from_utf8(info.password)) : py::object(py::none());
    out["without_password"] = from_utf8(without_password(text));
    const size_t hash = fragment_start(text);
    // The fragment is the text after the "#", without it; None only when fragment_start finds
    // none.
    out["fragment"] = hash == std::string::npos ? py::object(py::none()) : py::object(from_utf8(text.substr(hash + 1)));
    return out;
}

py::dict filter_keywords(py::object user, py::object password) {
    return Scrub::of_account(user, password).filter_keywords();
}

// A callback whose C++ body throws the named exception (or calls fn with the line).
py::object thrower(std::string what) {
    // Any other name throws nothing, so the callback then returns normally.
    return CCallback::line([what](py::handle line) {
        if (what == "bad_alloc") throw std::bad_alloc();
        if (what == "invalid_argument") throw std::invalid_argument("bad " + to_utf8(line));
        if (what == "out_of_range") throw std::out_of_range("out " + to_utf8(line));
        if (what == "runtime") throw std::runtime_error("boom");
        if (what == "int") throw 5;
        if (what == "python") throw py::value_error("from python");
    }).object();
}

// Runs cmd through the module's SubProcController with the given options; returns the stdout lines.
py::list run_probe(py::list tokens, py::dict options, bool scm_shape) {
    RunOptions o;
    // Unknown option keys are ignored; env_drop must be a list of str or the cast raises.
    for (auto item : options) {
        const std::string k = py::str(item.first);
        py::object v = py::reinterpret_borrow<py::object>(item.second);
        if (k == "cwd") o.cwd = v;
        else if (k == "env") o.env = v;
        else if (k == "env_add") o.env_add = v;
        else if (k == "env_drop") o.env_drop = v.cast<std::vector<std::string>>();
        else if (k == "interval") o.interval = v;
        else if (k == "shell") o.shell = v;
    }
    py::list errors;
    if (scm_shape) {
        py::dict buffer;
        // Stderr lines are gathered through setdefault, so the "errlines" key exists only once a
        // first line has arrived.
        o.stderr_callback = CCallback::line_buffer([](py::handle line, py::handle buffer) {
            py::reinterpret_borrow<py::object>(buffer).attr("setdefault")("errlines", py::list()).attr("append")(line);
        }).object();
        o.stderr_buffer = buffer;
    }
    Command cmd;
    for (py::handle t : tokens) cmd.word(to_utf8(t));
    py::list out;
    run_each(ctx, cmd, o, [&](py::handle line) { out.append(line); });
    // The buffer dict always comes last, after every stdout line, so callers read it from the end
    // of the list.
    if (scm_shape) out.append(o.stderr_buffer);
    return out;
}

py::object put_back(py::object work, py::object restore) {
    // The scrubber uses a fixed test account, so any message raised or logged during work or
    // restore is checked with its password removed.
    return with_put_back(ctx, Scrub::of_account(py::str("u"), py::str("s3cret")), [&] { return work(); },
                         [&] { restore(); });
}

// realpath of each path (bytes) with one cache, as a reader walks them; None where the host answers.
py::list realpaths(py::list paths) {
    // One RealPaths for the whole list, so its cache carries over from path to path.
    posix_path::RealPaths real;
    py::list out;
    for (py::handle p : paths) {
        const std::optional<std::string> r = real.realpath(p.cast<std::string>());
        out.append(r ? py::object(py::bytes(*r)) : py::object(py::none()));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_commonprobe, m) {
    py::module_ builtins = py::module_::import("builtins");
    // These names go on the module before ctx.bind and error_kind, which look them up there.
    m.attr("ScmRevisionNotFoundError") = builtins.attr("LookupError");
    m.attr("ScmCommandError") = builtins.attr("RuntimeError");
    m.attr("SubProcController") = py::none();
    ctx.bind(m, "commonprobe");
    kRevision = ctx.error_kind("ScmRevisionNotFoundError");
    kUrl = ctx.error_kind("ScmCommandError");
    m.def("build", &build, py::arg("tokens"), py::arg("rule") = "frame", py::arg("dot_slash") = false,
          py::arg("password") = py::none());
    m.def("scrub", &scrub, py::arg("text"), py::arg("user") = py::none(), py::arg("password") = py::none(),
          py::arg("urls") = py::list());
    m.def("filter_keywords", &filter_keywords);
    m.def("split_userinfo", &userinfo_of);
    m.def("thrower", &thrower);
    // scm_shape defaults to true, so the stderr buffer is appended unless a caller turns it off.
    m.def("run", &run_probe, py::arg("tokens"), py::arg("options") = py::dict(), py::arg("scm_shape") = true);
    m.def("put_back", &put_back);
    m.def("realpaths", &realpaths);
    m.def("from_utf8", [](py::bytes b) { return from_utf8(std::string(b)); });
    m.def("relpath", [](py::bytes path, py::bytes start) {
        // The base for relative paths is the working directory as this fresh RealPaths reports it.
        posix_path::RealPaths real;
        return py::bytes(posix_path::relpath(std::string(path), std::string(start), *real.cwd()));
    });
    m.def("normpath", [](py::bytes path) { return py::bytes(posix_path::normpath(std::string(path))); });
    m.def("cut_last_name", [](py::bytes path) {
        const std::string text(path);
        const auto [dir, name] = posix_path::cut_last_name(text);
        return py::make_tuple(py::bytes(std::string(dir)), py::bytes(std::string(name)));
    });
    m.def("without_dot_parts", [](py::bytes path) -> py::object {
        const std::optional<std::string> tidy = posix_path::without_dot_parts(std::string(path));
        return tidy ? py::object(py::bytes(*tidy)) : py::object(py::none());
    });
    // Returns nothing; it only resolves the name, so a failed lookup surfaces as a Python error.
    m.def("error_kind", [](const char* name) { ctx.error_kind(name); });
    m.def("exit_status", [](py::object waited, std::vector<std::string> tokens) {
        const ExitStatus s = ExitStatus::of(waited);
        // The tuple is (known, failed, message), with the message built from the given tokens.
        return py::make_tuple(s.known(), s.failed(), failure_message(tokens, s));
    });
}
