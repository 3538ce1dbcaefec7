#pragma once
// The configuration file: its presence turns on page mode, and its one key,
// cgiserver, sets the address the navigation forms call.

constexpr char configuration_name[] = "dictorn32.conf";

// Opens the configuration file if there is one; an opened file turns on page
// mode. A missing or unreadable file changes nothing. True when it is open
// for read_configuration. Ends the run only when the file's path is too long.
bool open_configuration();

// Reads the open configuration file and closes it; unknown lines are warned
// about in a notice.
void read_configuration();
