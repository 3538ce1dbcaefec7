#pragma once
// The start of a page-mode run: the query string, the response header and
// the page head.

#include "render/template_copy.h"
#include "run/state.h"

constexpr char parameter_error[] = "Parameter error";

// Fills `options` from the QUERY_STRING entries of `environment`.
void read_request(char** environment, RequestOptions& options);

// Writes the response header and the page head (the open template or the
// built-in head). Ends the run with the error page for a bad query.
void write_page_head(bool head_template_open, const RequestOptions& options);
