// The command-line splitter of util.forkpoint against shlex.split, which it replaces: the same words,
// or the same error, for any text. Undecodable bytes arrive as lone surrogates, as from the runner, and
// words are compared as the bytes the shell gets (surrogateescape): a quote between two such bytes
// may make them one character of the word's text, which reaches the command as the same bytes.
#include "common/text.hpp"
#include "fuzz_support.hpp"
#include "util/forkpoint/shell_words.hpp"

namespace py = fuzz::py;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensure_python();
    static py::object split = py::module_::import("shlex").attr("split");
    const py::str command = common::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const forkpoint::SplitResult result = forkpoint::split_shell_words(common::to_utf8(command));
    py::object ours;
    if (result.error == forkpoint::SplitError::NoClosingQuotation) {
        ours = py::make_tuple("ValueError", "No closing quotation");
    } else if (result.error == forkpoint::SplitError::NoEscapedCharacter) {
        ours = py::make_tuple("ValueError", "No escaped character");
    } else {
        py::list words;
        for (const auto& word : result.words) words.append(py::bytes(word.text));
        ours = py::make_tuple("ok", words);
    }
    fuzz::same("shlex.split", ours, fuzz::outcome([&] {
        py::list words;
        for (py::handle word : split(command)) words.append(word.attr("encode")("utf-8", "surrogateescape"));
        return words;
    }));
    return 0;
}
