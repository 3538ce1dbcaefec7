#pragma once
// The configuration file: its presence (or the page-head template's) turns
// on page mode, and its one key, cgiserver, sets the address the navigation
// forms call.

constexpr char configuration_name[] = "dictorn32.conf";

// Opens `name`, the configuration file or the page-head template, as
// support_file if there is one: either turns on page mode. A missing or
// unreadable file changes nothing. True when it is open. Ends the run only
// when the file's path is too long.
bool open_page_file(const char* name);

// Reads the open configuration file and closes it; unknown lines are warned
// about in a notice.
void read_configuration();
