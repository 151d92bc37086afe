"""A generated source tree and the verbose log of a CMake/make build of it, shaped like a real one.

The tree has 20k warned files that exist: 16k C++ sources in 40 libraries and 4k headers. A few
libraries sit behind symbolic links (one inside the source tree, one outside it, whose warnings lie
outside the tree), and some are compiled by relative names from the build directory. The log: CMake's
configure lines, make's directory and progress lines, a long compiler command per translation unit,
and per warning its "In function" line, the warning with its source and caret lines, notes with theirs
and "In file included from" chains for warnings in headers. Units that compile cleanly fill it to the
size asked for.
"""
import os
import random

LIBS, MODULES, SOURCES_PER_MODULE, HEADERS_PER_LIB = 40, 10, 40, 100
LINKED_INSIDE = range(32, 36)    # src/libNN -> shared/libNN (inside the source tree)
LINKED_OUTSIDE = range(36, 40)   # src/libNN -> ../vendor/libNN (outside it)
RELATIVE = range(24, 32)         # compiled as ../src/libNN/... from the build directory

WARNINGS = [
    ("unused variable ‘{v}’", "unused-variable", "    int {v} = 0;", "        ^~~"),
    ("comparison of integer expressions of different signedness: ‘int’ and ‘std::vector<int>::size_type’"
     " {{aka ‘long unsigned int’}}", "sign-compare", "    for (int i = 0; i < {v}.size(); ++i)",
     "                      ~~^~~~~~~~~~~~~"),
    ("unused parameter ‘{v}’", "unused-parameter", "int handler(int {v}, const char* name)", "            ~~~~^~~"),
    ("‘int {v}::old_api(int)’ is deprecated: use new_api", "deprecated-declarations",
     "    return old_api({v}) + 1;", "           ~~~~~~~^~~~"),
    ("this statement may fall through", "implicit-fallthrough", "        {v} += 2;", "        ~~~^~~~"),
    ("‘{v}’ may be used uninitialized", "maybe-uninitialized", "    return {v} * factor;", "           ^~~"),
    ("enumeration value ‘K_{v}’ not handled in switch", "switch", "    switch (kind) {{", "           ^"),
    ("narrowing conversion of ‘{v}’ from ‘long int’ to ‘int’", "narrowing", "    int out{{{v}}};",
     "            ^~~"),
]
NOTES = [
    ("declared here", "int old_api(int x);", "    ^~~~~~~"),
    ("here", "    case 3:", "    ^~~~"),
    ("‘{v}’ was declared here", "    int {v};", "        ^~~"),
]


def tree_paths(root):
    """(sources, headers): the real paths of the files, by library."""
    src = os.path.join(root, "src")
    sources, headers = {}, {}
    for lib in range(LIBS):
        base = os.path.join(src, "lib%02d" % lib)
        sources[lib] = ["%s/mod%d/file%03d.cpp" % (base, m, k)
                        for m in range(MODULES) for k in range(SOURCES_PER_MODULE)]
        headers[lib] = ["%s/include/lib%02d/hdr%03d.h" % (base, lib, k) for k in range(HEADERS_PER_LIB)]
    return sources, headers


def make_tree(root):
    """The files and links under root/src (root/vendor holds the outside libraries)."""
    src = os.path.join(root, "src")
    for lib in range(LIBS):
        name = "lib%02d" % lib
        if lib in LINKED_INSIDE:
            real = os.path.join(src, "shared", name)
            link_to = os.path.join("shared", name)
        elif lib in LINKED_OUTSIDE:
            real = os.path.join(root, "vendor", name)
            link_to = os.path.join("..", "vendor", name)
        else:
            real = link_to = None
        if real:
            os.makedirs(real)
            os.symlink(link_to, os.path.join(src, name))
        base = os.path.join(src, name)
        for m in range(MODULES):
            os.makedirs(os.path.join(base, "mod%d" % m))
            for k in range(SOURCES_PER_MODULE):
                with open(os.path.join(base, "mod%d" % m, "file%03d.cpp" % k), "w") as f:
                    f.write('#include "%s/hdr%03d.h"\n\nint f%d(int a) { return a; }\n' % (name, k, k))
        os.makedirs(os.path.join(base, "include", name))
        for k in range(HEADERS_PER_LIB):
            with open(os.path.join(base, "include", name, "hdr%03d.h" % k), "w") as f:
                f.write("#pragma once\nint h%d(int);\n" % k)
    os.makedirs(os.path.join(root, "build"))


def spelled(root, path, lib, rng):
    """How the compiler names a file: mostly as CMake passed it; some libraries by relative names from
    the build directory, some names with a "." or ".." part."""
    if lib in RELATIVE:
        return os.path.join("..", os.path.relpath(path, root))
    if rng.random() < 0.05:
        head, tail = os.path.split(path)
        return "%s/../%s/./%s" % (head, os.path.basename(head), tail)
    return path


def command(root, lib, unit_object, source):
    build = os.path.join(root, "build", "src", "lib%02d" % lib)
    flags = ["-DLIB%02d_EXPORTS" % lib, "-DNDEBUG", "-D_GNU_SOURCE", "-DUSE_FEATURE_X=1"]
    flags += ["-I%s/src/lib%02d/include" % (root, d) for d in range(lib % 7, lib % 7 + 12)]
    flags += ["-isystem /usr/include/third/dep%02d" % d for d in range(6)]
    flags += ["-O2", "-g", "-DNDEBUG", "-fPIC", "-fvisibility=hidden", "-std=gnu++17", "-Wall", "-Wextra",
              "-Wpedantic", "-Wshadow", "-Wconversion", "-Wno-sign-conversion", "-Werror=return-type"]
    return ("cd %s && /usr/bin/c++ %s -MD -MT src/lib%02d/CMakeFiles/lib%02d.dir/%s -MF CMakeFiles/lib%02d.dir/%s.d"
            " -o CMakeFiles/lib%02d.dir/%s -c %s" % (build, " ".join(flags), lib, lib, unit_object, lib,
                                                     unit_object, lib, unit_object, source))


def warning_block(out, rng, file, func, n):
    """One warning on `file` with its source and caret lines and, sometimes, a note."""
    message, rule, code, caret = WARNINGS[rng.randrange(len(WARNINGS))]
    v = "v%d" % n
    line, column = rng.randint(5, 2000), rng.randint(1, 60)
    if func:
        out.append("%s: In function ‘int %s(int, const char*)’:" % (file, func))
    out.append("%s:%d:%d: warning: %s [-W%s]" % (file, line, column, message.format(v=v), rule))
    out.append("%5d | %s" % (line, code.format(v=v)))
    out.append("      | %s" % caret)
    if rng.random() < 0.3:
        note, ncode, ncaret = NOTES[rng.randrange(len(NOTES))]
        nline = max(1, line - rng.randint(1, 40))
        out.append("%s:%d:%d: note: %s" % (file, nline, rng.randint(1, 30), note.format(v=v)))
        out.append("%5d | %s" % (nline, ncode.format(v=v)))
        out.append("      | %s" % ncaret)


def write_log(root, path, warnings=100_000, size=200 * 1024 * 1024, seed=21):
    """Writes the log; returns the number of warnings written and the number inside root/src."""
    rng = random.Random(seed)
    sources, headers = tree_paths(root)
    units = [(lib, s) for lib in range(LIBS) for s in sources[lib]]
    rng.shuffle(units)
    # Every source and header gets at least one warning; the rest fall on sources at random.
    header_warnings = [(lib, h) for lib in range(LIBS) for h in headers[lib]]
    per_unit = {s: 1 for _, s in units}
    for _ in range(warnings - len(units) - len(header_warnings)):
        per_unit[units[rng.randrange(len(units))][1]] += 1
    header_queue = list(header_warnings)
    rng.shuffle(header_queue)

    written = inside = 0
    percent = 0
    with open(path, "w", encoding="utf-8") as f:
        f.write("-- The C compiler identification is GNU 12.2.0\n-- The CXX compiler identification is GNU 12.2.0\n"
                "-- Detecting CXX compiler ABI info - done\n-- Configuring done\n-- Generating done\n"
                "-- Build files have been written to: %s/build\n" % root)
        total_bytes = 0
        for index, (lib, source) in enumerate(units):
            out = []
            percent = index * 100 // len(units)
            unit_object = "/".join(source.split("/")[-2:]) + ".o"
            if index % 400 == 0:
                out.append("make[2]: Entering directory '%s/build'" % root)
                out.append("Consolidate compiler generated dependencies of target lib%02d" % lib)
            # clean units before this one, to spread the padding over the log
            target = size * (index + 1) // len(units)
            while total_bytes + 4096 < target:
                clean = units[rng.randrange(len(units))]
                clean_object = "/".join(clean[1].split("/")[-2:]) + ".o"
                text = ("[%3d%%] Building CXX object src/lib%02d/CMakeFiles/lib%02d.dir/%s\n%s\n"
                        % (percent, clean[0], clean[0], clean_object,
                           command(root, clean[0], clean_object, spelled(root, clean[1], clean[0], rng))))
                f.write(text)
                total_bytes += len(text.encode())
            name = spelled(root, source, lib, rng)
            out.append("[%3d%%] Building CXX object src/lib%02d/CMakeFiles/lib%02d.dir/%s" % (percent, lib, lib, unit_object))
            out.append(command(root, lib, unit_object, name))
            counted = lib not in LINKED_OUTSIDE
            if header_queue and rng.random() < len(header_warnings) / len(units) * 1.2:
                hlib, header = header_queue.pop()
                hname = spelled(root, header, hlib, rng)
                out.append("In file included from %s:1," % spelled(root, headers[hlib][0], hlib, rng))
                out.append("                 from %s:1:" % name)
                warning_block(out, rng, hname, "h%d" % index, written)
                written += 1
                inside += hlib not in LINKED_OUTSIDE
            for k in range(per_unit[source]):
                warning_block(out, rng, name, "f%d" % k if k % 2 == 0 else None, written)
                written += 1
                inside += counted
            if index % 400 == 399:
                out.append("[%3d%%] Linking CXX static library liblib%02d.a" % (percent, lib))
                out.append("[%3d%%] Built target lib%02d" % (percent, lib))
                out.append("make[2]: Leaving directory '%s/build'" % root)
            text = "\n".join(out) + "\n"
            f.write(text)
            total_bytes += len(text.encode())
        # headers that no unit took
        for hlib, header in header_queue:
            text_out = ["In file included from %s:1:" % sources[hlib][0]]
            warning_block(text_out, rng, header, None, written)
            written += 1
            inside += hlib not in LINKED_OUTSIDE
            f.write("\n".join(text_out) + "\n")
        f.write("[100%%] Built target app\nmake[1]: Leaving directory '%s/build'\n** BUILD SUCCEEDED **\n" % root)
    return written, inside
