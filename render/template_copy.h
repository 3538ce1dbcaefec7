#pragma once
// The page templates beside the quote file, copied into the page as they
// are: the head by the page's start, the tail by the footer.

constexpr char head_template_name[] = "dictorn32head.htm";
constexpr char tail_template_name[] = "dictorn32tail.htm";

// Copies the open template (support_file) to standard output, a line feed
// after each piece, and closes it. A template that declares UTF-8 as the
// page's character set (charset=utf-8) sets page_utf8.
void copy_template();
