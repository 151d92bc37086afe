/*
 * Turns RunOptions into keyword arguments for the runner the module context supplies, calls it
 * with the tokens as str, and waits for the exit status. bridge_options fills the SCM-shaped
 * options from a bridge object. run_lines and run_each put their own stdout callback over run, and
 * rewrite_error_lines edits the collected stderr lines once the run is over.
 */
#include "run.hpp"

#include "c_callback.hpp"
#include "no_nul.hpp"
#include "text.hpp"

namespace common {

RunOptions bridge_options(py::handle self, py::dict datadict, bool log_stdout, bool log_stderr,
                          py::object stderr_callback) {
    RunOptions o;
    // A null callback falls back to the bridge's handler; any other object, None included, is
    // kept.
    o.stderr_callback = stderr_callback ? std::move(stderr_callback) : py::object(self.attr("_base_error_callback"));
    o.stderr_buffer = std::move(datadict);
    // None rather than null is stored, so run() passes stdout_filepath=None explicitly.
    o.stdout_filepath = log_stdout ? py::object(self.attr("stdout_filepath")) : py::object(py::none());
    o.stderr_filepath = log_stderr ? py::object(self.attr("stderr_filepath")) : py::object(py::none());
    o.print_enable = self.attr("print_enable");
    return o;
}

void rewrite_error_lines(py::dict datadict, const LineRewrite& rewrite) {
    if (!rewrite) return;  // most runs: no look into the datadict at all
    py::object lines = datadict.attr("get")("errlines");
    // A missing key gives None, and anything other than a list is left untouched.
    if (!PyList_Check(lines.ptr())) return;
    py::list list = py::reinterpret_borrow<py::list>(lines);
    // Items are replaced in place, so the list inside datadict itself holds the rewritten lines.
    for (size_t i = 0; i < list.size(); ++i) list[i] = rewrite(list[i]);
}

ExitStatus run(const ModuleContext& ctx, std::vector<std::string> tokens, const RunOptions& opts) {
    py::object env = opts.env;
    // A copy is made only when something would change the environment; otherwise opts.env, or null
    // to inherit, is passed through as it is.
    if (opts.credentials || py::len(opts.env_add) > 0 || !opts.env_drop.empty()) {
        // A private copy: what this run adds or drops never reaches the host's environment.
        py::dict child(env ? env : py::module_::import("os").attr("environ"));
        for (auto item : opts.env_add) child[item.first] = item.second;
        for (const auto& name : opts.env_drop)
            if (PyDict_DelItemString(child.ptr(), name.c_str()) != 0) PyErr_Clear();  // absent: nothing to drop
        // The hook runs after the additions and drops, so it sees the final environment and may
        // still edit it and this call's own copy of the tokens.
        if (opts.credentials) opts.credentials(tokens, child);
        env = child;
    }
    // The last door before the shell: a word the builder never saw (a caller's own token list) is
    // refused here as the builder refuses one.
    py::list cmd;
    for (const auto& t : tokens) {
        refuse_nul(t);
        cmd.append(from_utf8(t));
    }
    if (opts.cwd) refuse_nul(opts.cwd);
    py::dict kw;
    if (opts.cwd) kw["cwd"] = opts.cwd;
    if (env) kw["env"] = env;
    if (opts.stdout_callback) kw["stdout_line_callback"] = opts.stdout_callback;
    // These tests are for null and not for truth: None, zero or False is still passed as the
    // keyword.
    if (opts.interval) kw["stdout_line_timeout"] = opts.interval;
    if (opts.stderr_callback) kw["stderr_line_callback"] = opts.stderr_callback;
    if (opts.stderr_buffer) kw["stderr_line_buffer"] = opts.stderr_buffer;
    if (opts.stdout_filepath) kw["stdout_filepath"] = opts.stdout_filepath;
    if (opts.stderr_filepath) kw["stderr_filepath"] = opts.stderr_filepath;
    if (opts.print_enable) kw["print_enable"] = opts.print_enable;
    if (opts.universal_newlines) kw["universal_newlines"] = opts.universal_newlines;
    if (opts.filter_keywords) kw["filter_keywords"] = opts.filter_keywords;
    if (opts.shell) kw["shell"] = opts.shell;
    return ExitStatus::of(ctx.runner()(cmd, **kw).attr("wait")());
}

ExitStatus run(const ModuleContext& ctx, const Command& cmd, const RunOptions& opts) {
    return run(ctx, cmd.tokens(), opts);
}

Lines run_lines(const ModuleContext& ctx, const Command& cmd, RunOptions opts) {
    Lines out;
    // The runner appends each stdout line straight into the returned list, in output order.
    opts.stdout_callback = out.lines.attr("append");  // the cheapest callback a runner can call per line
    out.status = run(ctx, cmd, opts);
    return out;
}

ExitStatus run_each(const ModuleContext& ctx, const Command& cmd, RunOptions opts, const LineFn& sink) {
    // The lambda holds sink by reference, so it refers to a live sink only while run_each is
    // running.
    CCallback cb = CCallback::line([&sink](py::handle line) { sink(line); });
    DisarmOnExit disarm(cb);
    opts.stdout_callback = cb.object();
    return run(ctx, cmd, opts);
}

}  // namespace common
