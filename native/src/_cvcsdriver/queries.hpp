// Installers of the query operations, one per concern file.
#pragma once

#include "driver.hpp"

namespace cvcs {

void add_log_methods(PyClassBuilder& cls);             // log.cpp (after the frame: it reads the date parser)
void add_revision_query_methods(PyClassBuilder& cls);  // revision_query.cpp
void add_diff_lines_methods(PyClassBuilder& cls);      // diff_lines.cpp
void add_diff_summary_methods(PyClassBuilder& cls);    // diff_summary.cpp
void add_blame_methods(PyClassBuilder& cls);           // blame.cpp
void add_status_methods(PyClassBuilder& cls);          // status.cpp
void add_file_list_methods(PyClassBuilder& cls);       // file_list.cpp
void add_repo_content_methods(PyClassBuilder& cls);    // repo_content.cpp

}  // namespace cvcs
