#include "run.hpp"

#include "c_callback.hpp"
#include "text.hpp"

namespace common {

void run(const ModuleContext& ctx, std::vector<std::string> tokens, const RunOptions& opts) {
    py::object env = opts.env;
    if (opts.credentials || py::len(opts.env_add) > 0) {
        // A private copy: what this run adds never reaches the host's environment.
        py::dict child(env ? env : py::module_::import("os").attr("environ"));
        for (auto item : opts.env_add) child[item.first] = item.second;
        if (opts.credentials) opts.credentials(tokens, child);
        env = child;
    }
    py::list cmd;
    for (const auto& t : tokens) cmd.append(from_utf8(t));
    py::dict kw;
    if (opts.cwd) kw["cwd"] = opts.cwd;
    if (env) kw["env"] = env;
    if (opts.stdout_callback) kw["stdout_line_callback"] = opts.stdout_callback;
    if (opts.interval) kw["stdout_line_timeout"] = opts.interval;
    if (opts.stderr_callback) kw["stderr_line_callback"] = opts.stderr_callback;
    if (opts.stderr_buffer) kw["stderr_line_buffer"] = opts.stderr_buffer;
    if (opts.stdout_filepath) kw["stdout_filepath"] = opts.stdout_filepath;
    if (opts.stderr_filepath) kw["stderr_filepath"] = opts.stderr_filepath;
    if (opts.print_enable) kw["print_enable"] = opts.print_enable;
    if (opts.universal_newlines) kw["universal_newlines"] = opts.universal_newlines;
    if (opts.filter_keywords) kw["filter_keywords"] = opts.filter_keywords;
    if (opts.shell) kw["shell"] = opts.shell;
    ctx.runner()(cmd, **kw).attr("wait")();
}

void run(const ModuleContext& ctx, const Command& cmd, const RunOptions& opts) { run(ctx, cmd.tokens(), opts); }

py::list run_lines(const ModuleContext& ctx, const Command& cmd, RunOptions opts) {
    py::list lines;
    opts.stdout_callback = lines.attr("append");  // the cheapest callback a runner can call per line
    run(ctx, cmd, opts);
    return lines;
}

void run_each(const ModuleContext& ctx, const Command& cmd, RunOptions opts, const LineFn& sink) {
    CCallback cb = CCallback::line([&sink](py::handle line) { sink(line); });
    DisarmOnExit disarm(cb);
    opts.stdout_callback = cb.object();
    run(ctx, cmd, opts);
}

}  // namespace common
