/*
 * Drops empty lines and the no-newline marker, and from the named file's property-section header
 * on, drops every later line.
 */
#include "diff_text_filter.hpp"

#include "../../common/hunk_walker.hpp"

namespace cvcs {

bool DiffTextFilter::keep(std::string_view line) {
    if (line.empty() || line == "\\ No newline at end of file") return false;
    if (common::property_section_start(line, name_)) {
        properties_ = true;
        return false;
    }
    return !properties_;
}

}  // namespace cvcs
