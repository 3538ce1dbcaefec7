#pragma once
// The page templates beside the quote file, copied into the page as they
// are: the head by the page's start, the tail by the footer.

constexpr char head_template_name[] = "dictorn32head.htm";
constexpr char tail_template_name[] = "dictorn32tail.htm";

// Copies the open template (support_file) to standard output, a line feed
// after each piece, and closes it.
void copy_template();
