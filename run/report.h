#pragma once
// The one way a run reports: a failure that ends it, and a notice that does
// not. Both write in the run's output form (output_form), so the stages that
// call them never learn what kind of request is running.

// Writes the message and ends the run with status 1. On the console and the
// page the message is written as formatted; an API answer is a 500 whose
// message names the quote file and the index by their bare names.
[[noreturn]] void fail(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Writes the message and goes on. An API answer carries no notices: its
// first bytes are its own header.
void notice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "dictorn: " and the message as one line to standard error (a CGI
// program's server keeps it in its error log), each control character
// replaced by '?', and goes on. The run's output carries nothing of it.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
